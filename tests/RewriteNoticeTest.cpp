// The command's last notice as the operator reads it: the count's two
// lines, then the cards left behind by reason, the first ten of each in
// the box and every one in its details.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Win1251.h"
#include "recode/CardNumber.h"
#include "recode/RewriteNotice.h"

namespace {

// One row of the table below, filled by position, so the order of the fields must match the
// initialisers.
struct Case {
  const char* name;
  CardRewriteResult result;
  const char* text;     // UTF-8
  // Null skips the text comparison and leaves only the line count to check, while an empty string
  // demands empty details.
  const char* details;  // UTF-8, or only its count of lines below
  // Counts newlines, so headings and the blank lines between groups are included: three headings,
  // four cards and two blank lines make 9.
  std::size_t detail_lines;
};

// A walk that ran to its end. The two arguments are independent: the notice's second line counts
// the refused cards, and with none of them it is left out.
CardRewriteResult Done(int changed, std::vector<RefusedCard> refused = {}) {
  CardRewriteResult result;
  result.end = CardRewriteResult::End::Done;
  result.changed = changed;
  result.refused = std::move(refused);
  return result;
}

// Distinct cards of code 7 with serials from 0 to count - 1, all refused for one reason, so the
// list expected in the box can be written out by hand.
std::vector<RefusedCard> Many(Refusal reason, std::uint32_t count) {
  std::vector<RefusedCard> cards;
  for (std::uint32_t serial = 0; serial < count; ++serial)
    cards.push_back({ComposeCardNumber(7, serial), reason});
  return cards;
}

// Groups follow a fixed order of reasons, but cards within a group keep the walk's order:
// 65535,00000 stays ahead of 1,00009. Ten cards are the most shown without a cut; with 2500 the
// box ends by telling of the other 2490.
TEST(RewriteNotice, TellsTheCountThenTheCardsLeftByReason) {
  const Case cases[] = {
      {"every card moved", Done(3), "Изменены коды 3 карт.", "", 0},
      {"each reason, in its order, whatever the walk's",
       Done(1, {{ComposeCardNumber(1, 7), Refusal::Refused},
                {ComposeCardNumber(65535, 0), Refusal::Taken},
                {ComposeCardNumber(1, 65535), Refusal::Held},
                {ComposeCardNumber(1, 9), Refusal::Taken}}),
       "Изменены коды 1 карт.\nНе изменены коды 4 карт: они заняты или отклонены базой данных.\n"
       "\nНовый номер уже есть у другой карты (2): 65535,00000; 1,00009."
       "\nКарта занята другим пользователем (1): 1,65535."
       "\nИзменение отклонено базой данных (1): 1,00007.",
       "Новый номер уже есть у другой карты (2):\n65535,00000\n1,00009\n"
       "\nКарта занята другим пользователем (1):\n1,65535\n"
       "\nИзменение отклонено базой данных (1):\n1,00007\n",
       9},
      {"ten shown whole", Done(0, Many(Refusal::Held, 10)),
       "Изменены коды 0 карт.\nНе изменены коды 10 карт: они заняты или отклонены базой данных.\n"
       "\nКарта занята другим пользователем (10): 7,00000; 7,00001; 7,00002; 7,00003; 7,00004; "
       "7,00005; 7,00006; 7,00007; 7,00008; 7,00009.",
       nullptr, 11},
      {"more cut", Done(2, Many(Refusal::Refused, 2500)),
       "Изменены коды 2 карт.\nНе изменены коды 2500 карт: они заняты или отклонены базой "
       "данных.\n\nИзменение отклонено базой данных (2500): 7,00000; 7,00001; 7,00002; 7,00003; "
       "7,00004; 7,00005; 7,00006; 7,00007; 7,00008; 7,00009 и ещё 2490.",
       nullptr, 2501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RewriteNotice notice = NoticeOf(c.result);
    // Refused cards do not turn a finished walk into an error.
    EXPECT_EQ(notice.icon, NoticeIcon::Information);
    // The notice is in WIN1251 and the literals here are in UTF-8, so it is converted before
    // comparing.
    EXPECT_EQ(Win1251ToUtf8(notice.text), c.text);
    if (c.details != nullptr) {
      EXPECT_EQ(Win1251ToUtf8(notice.details), c.details);
    }
    // Every card left is in the details, one a line under its reason.
    EXPECT_EQ(
        static_cast<std::size_t>(std::count(notice.details.begin(), notice.details.end(), '\n')),
        c.detail_lines);
  }
}

TEST(RewriteNotice, AFailedWalkTellsTheReadFailureAlone) {
  CardRewriteResult failed;
  failed.end = CardRewriteResult::End::Failed;
  // Refused cards are present on purpose: they must reach neither the text nor the details once
  // the walk has failed.
  failed.refused = Many(Refusal::Taken, 3);
  const RewriteNotice notice = NoticeOf(failed);
  EXPECT_EQ(Win1251ToUtf8(notice.text), "Не могу открыть таблицу карт!");
  EXPECT_EQ(notice.icon, NoticeIcon::Error);
  EXPECT_TRUE(notice.details.empty());
}

}  // namespace
