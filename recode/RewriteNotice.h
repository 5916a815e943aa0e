// The notice that ends the command: the summary of the cards changed, with
// a second line for the cards that could not be changed, if any; or the
// failure to read the card table.
#pragma once

#include <string>

#include "platform/Notice.h"
#include "recode/CardRewrite.h"

struct RewriteNotice {
  std::string text;  // WIN1251
  NoticeIcon icon;
};
RewriteNotice NoticeOf(const CardRewriteResult& result);
