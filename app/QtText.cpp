/*
 * Converts both ways through UTF-16, the encoding QString holds, with explicit lengths, so no
 * terminator is searched for.
 */
#include "app/QtText.h"

Win1251Text ToWin1251(const QString& text) {
  return Win1251FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

QString FromWin1251(std::string_view bytes) {
  const std::u16string text = Win1251ToUtf16(bytes);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
