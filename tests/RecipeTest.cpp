// A walk test on both engines and both walks, as the developer's guide
// shows it (HACKING.md), kept in the tree so that the guide's recipe
// compiles and runs as written.
#include <gtest/gtest.h>

#include "tests/support/WalkFixture.h"

namespace {

class Recipe : public OnEachEngineAndWalk {};

TEST_P(Recipe, MovesEveryCardOfTheOldCode) {
  GivenCards({Card(1, 5), Card(2, 5)});
  const WalkRun run = Move(1, 3);
  EXPECT_EQ(run.summary, Summary(1));
  EXPECT_EQ(CardsById(), (std::vector<std::optional<std::int64_t>>{Card(3, 5), Card(2, 5)}));
}

INSTANTIATE_ON_EACH_ENGINE_AND_WALK(Recipe);

}  // namespace
