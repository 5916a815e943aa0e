// The notice that ends the command: the summary of the cards changed, with
// a second line for the cards that could not be changed, if any, and after
// those two lines the cards not changed, as people write them, by reason;
// or the failure to read the card table.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Notice.h"
#include "recode/CardRewrite.h"

// The cards of each reason the notice's own text names; the rest are in
// its details.
inline constexpr std::size_t kRefusedCardsShown = 10;

struct RewriteNotice {
  std::string text;  // WIN1251
  NoticeIcon icon;
  // Every card not changed, one a line under its reason (WIN1251); empty
  // when there is none.
  std::string details;
};
RewriteNotice NoticeOf(const CardRewriteResult& result);

// A card number as people write it: its code, a comma and its serial in
// five digits ("1,00005").
std::string CardText(std::int32_t card_num);
