// The one pair of conversions between the window's texts and the WIN1251
// texts of the program's core.
#pragma once

#include <QString>
#include <string_view>

#include "platform/Win1251.h"

Win1251Text ToWin1251(const QString& text);
QString FromWin1251(std::string_view bytes);
