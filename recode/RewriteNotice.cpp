#include "recode/RewriteNotice.h"

#include <cstdio>
#include <vector>

#include "platform/Win1251.h"
#include "recode/CardNumber.h"

namespace {

// Each reason as the operator reads it, in the order the notice tells
// them. The database's own message is never shown: the reason is chosen
// by the error's code.
struct Reason {
  Refusal refusal;
  const char* phrase;  // UTF-8
};
constexpr Reason kReasons[] = {
    {Refusal::Taken, "Новый номер уже есть у другой карты"},
    {Refusal::Held, "Карта занята другим пользователем"},
    {Refusal::Refused, "Изменение отклонено базой данных"},
};

std::vector<std::int32_t> CardsOf(const CardRewriteResult& result, Refusal refusal) {
  std::vector<std::int32_t> cards;
  for (const RefusedCard& card : result.refused)
    if (card.reason == refusal) cards.push_back(card.card_num);
  return cards;
}

// "Новый номер уже есть у другой карты (12)"
std::string Heading(const Reason& reason, std::size_t count) {
  return W1251(reason.phrase) + " (" + std::to_string(count) + ")";
}

}  // namespace

std::string CardText(std::int32_t card_num) {
  char serial[8];
  std::snprintf(serial, sizeof serial, "%05u", static_cast<unsigned>(CardSerial(card_num)));
  return std::to_string(CardCode(card_num)) + "," + serial;
}

RewriteNotice NoticeOf(const CardRewriteResult& result) {
  if (result.end == CardRewriteResult::End::Failed)
    return {W1251("Не могу открыть таблицу карт!"), NoticeIcon::Error, {}};
  std::string text = W1251("Изменены коды ") + std::to_string(result.changed) + W1251(" карт.");
  if (result.refused.empty()) return {text, NoticeIcon::Information, {}};
  // What was left undone is said, so that the operator knows to run the
  // command again for the rest, and which cards, and why.
  text += "\n" + W1251("Не изменены коды ") + std::to_string(result.refused.size()) +
          W1251(" карт: они заняты или отклонены базой данных.") + "\n";
  std::string details;
  for (const Reason& reason : kReasons) {
    const std::vector<std::int32_t> cards = CardsOf(result, reason.refusal);
    if (cards.empty()) continue;
    const std::string heading = Heading(reason, cards.size());
    text += "\n" + heading + ": ";
    for (std::size_t i = 0; i < cards.size() && i < kRefusedCardsShown; ++i)
      text += (i == 0 ? "" : "; ") + CardText(cards[i]);
    if (cards.size() > kRefusedCardsShown)
      text += W1251(" и ещё ") + std::to_string(cards.size() - kRefusedCardsShown);
    text += ".";
    details += (details.empty() ? "" : "\n") + heading + ":\n";
    for (const std::int32_t card : cards) details += CardText(card) + "\n";
  }
  return {text, NoticeIcon::Information, details};
}
