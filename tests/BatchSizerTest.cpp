// The batch sizer's figures, and the batch walk's blocks as they are sent.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "recode/BatchBlocks.h"
#include "recode/BatchSizer.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// What the sizer is told, in order, and the batch it gives after each.
struct Told {
  enum class What { Answered, TimedOut } what;
  int cards;
  milliseconds took;
  int next;
};

struct SizerCase {
  const char* name;
  int most_cards;
  milliseconds walk_bound;
  milliseconds round_trip;
  std::vector<Told> told;
};

using W = Told::What;

const SizerCase kSizerCases[] = {
    // One card first; then to a quarter of a second of the server's time,
    // at most a hundredfold a batch.
    {"grows a hundredfold at most",
     6400,
     seconds(30),
     milliseconds(0),
     {{W::Answered, 1, milliseconds(1), 100}, {W::Answered, 100, milliseconds(10), 2500}}},
    {"sizes to a quarter of a second",
     6400,
     seconds(30),
     milliseconds(0),
     {{W::Answered, 1, milliseconds(50), 5}, {W::Answered, 5, milliseconds(500), 2}}},
    // The link's round trip is not the server's time.
    {"takes the round trip off",
     6400,
     seconds(30),
     milliseconds(40),
     {{W::Answered, 1, milliseconds(50), 25}}},
    // ... but the server's part is at least a tenth of the call.
    {"never less than a tenth",
     6400,
     seconds(30),
     milliseconds(200),
     {{W::Answered, 10, milliseconds(100), 250}}},
    // Never more than the batch text holds, nor less than half the last.
    {"most cards", 50, seconds(30), milliseconds(0), {{W::Answered, 1, milliseconds(1), 50}}},
    {"at least half",
     6400,
     seconds(30),
     milliseconds(0),
     {{W::Answered, 1, milliseconds(1), 100}, {W::Answered, 100, seconds(5), 50}}},
    // A short batch (the walk's last) says little.
    {"a short batch",
     6400,
     seconds(30),
     milliseconds(0),
     {{W::Answered, 1, milliseconds(1), 100}, {W::Answered, 3, seconds(5), 100}}},
    // A small bound for the walk: an eighth of it.
    {"within the walk's bound",
     6400,
     milliseconds(800),
     milliseconds(0),
     {{W::Answered, 1, milliseconds(10), 10}}},
    // A statement timeout: the next batch one card, and every batch after
    // it sized to half the time that ran out (200 ms: 100 ms).
    {"a timeout",
     6400,
     seconds(30),
     milliseconds(0),
     {{W::Answered, 1, milliseconds(1), 100},
      {W::TimedOut, 60, milliseconds(200), 1},
      {W::Answered, 1, milliseconds(20), 5},
      {W::Answered, 5, milliseconds(100), 5}}},
    // A later, longer timeout leaves the shorter limit.
    {"the shortest timeout holds",
     6400,
     seconds(30),
     milliseconds(0),
     {{W::TimedOut, 1, milliseconds(200), 1},
      {W::TimedOut, 1, seconds(2), 1},
      {W::Answered, 1, milliseconds(10), 10}}},
};

TEST(BatchSizer, SizesEachBatchFromWhatTheLastOneTook) {
  for (const SizerCase& c : kSizerCases) {
    SCOPED_TRACE(c.name);
    BatchSizer sizer(c.most_cards, c.walk_bound);
    sizer.SetRoundTrip(c.round_trip);
    EXPECT_EQ(sizer.Next(), 1) << "the first batch";
    int step = 0;
    for (const Told& told : c.told) {
      SCOPED_TRACE(++step);
      if (told.what == W::Answered)
        sizer.Answered(told.cards, told.took);
      else
        sizer.TimedOut(told.took);
      EXPECT_EQ(sizer.Next(), told.next);
    }
  }
}

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The blocks' texts as the server gets them, against the copies kept
// beside this test: a change to a block is a change to these files too.
TEST(BatchBlocks, AreSentAsWritten) {
  EXPECT_EQ(BatchBlockText() + "\n", FileText(CARDRECODE_TEST_DATA "/batch-block.sql"));
  EXPECT_EQ(KeptAnswersBlockText() + "\n",
            FileText(CARDRECODE_TEST_DATA "/kept-answers-block.sql"));
}

TEST(BatchBlocks, AnswersAreCountsEachFollowedByAComma) {
  EXPECT_EQ(ParseAnswers(""), std::vector<int>{});
  EXPECT_EQ(ParseAnswers("1,-1,0,-3,"), (std::vector<int>{1, -1, 0, -3}));
  for (const char* wrong : {"1", "1,,", "x,", "1,2", " 1,"})
    EXPECT_EQ(ParseAnswers(wrong), std::nullopt) << wrong;
}

}  // namespace
