// The card walk driven directly, as the command runs it, on a real
// Firebird: a fixture over the two engines and the two walks (the batches,
// and the per-card transactions that a server without the block gets), so
// that every walk test runs on each walk by its fixture.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ibx/ClientLibrary.h"
#include "recode/CardRewrite.h"
#include "recode/WalkOptions.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Walks.h"

// What one command's walk did: its result, the notice the command shows
// for it (UTF-8) with its first two lines apart, and the calls it made, in
// order.
struct WalkRun {
  CardRewriteResult result;
  std::string notice;
  std::string summary;
  std::string details;
  std::vector<WalkCall> calls;
  int Calls(WalkCall call) const;
};

// The first two lines of the notice of a walk that moved `changed` cards
// and left `refused` (UTF-8): what the count says, whatever the list of the
// cards left says after it.
std::string Summary(int changed, int refused = 0);

// The components of one command, with their stored settings, on a client.
class WalkComponents {
 public:
  explicit WalkComponents(std::shared_ptr<ClientLibrary> library = ClientLibrary::Default());
  ~WalkComponents();

  // Attaches to `db` as the command does (its name, user and password),
  // moves the cards of `old_code` to `new_code` with `options`, and
  // detaches. `step`, when given, is told each step first (from the walk's
  // own thread) and may stop the walk by returning false.
  WalkRun Move(const CardDatabase& db, std::uint32_t old_code, std::uint32_t new_code,
               const WalkOptions& options,
               const std::function<bool(const RewriteProgress&)>& step = {});

  TIBDatabase IBDatabase1;
  TIBTransaction tranRead;
  TIBTransaction tranWrite;
  TIBQuery qryRead;
  TIBQuery qryWrite;
};

// Each test gets a fresh database of its engine in db_, and moves cards on
// its walk with Move (options_ may be changed first).
class OnEachEngineAndWalk : public ::testing::TestWithParam<std::tuple<Engine, Walk>> {
 protected:
  void SetUp() override {
    db_ = TestDatabase::On(std::get<0>(GetParam()));
    options_ = OptionsFor(TheWalk());
  }
  Walk TheWalk() const { return std::get<1>(GetParam()); }
  bool OnBatches() const { return TheWalk() == Walk::Batches; }

  // Cards with IDs 1, 2, ... in this order, on a card table whose CARD_NUM
  // has `ddl` after it (a key, say).
  void GivenCards(const std::vector<std::optional<std::int32_t>>& cards, std::string_view ddl = {});
  // Moves the cards of `old_code` on a client of the test's own (the
  // default one unless `client_` is set), and expects no attachment of it
  // left.
  WalkRun Move(std::uint32_t old_code, std::uint32_t new_code,
               const std::function<bool(const RewriteProgress&)>& step = {});
  // The card numbers by ID.
  std::vector<std::optional<std::int64_t>> CardsById();

  std::unique_ptr<TestDatabase> db_;
  WalkOptions options_;
  std::shared_ptr<ClientLibrary> client_;
};

std::string EngineAndWalkName(const ::testing::TestParamInfo<std::tuple<Engine, Walk>>& info);

#define INSTANTIATE_ON_EACH_ENGINE_AND_WALK(suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(OnEachEngineAndWalk, suite,                                             \
                           ::testing::Combine(::testing::Values(Engine::Embedded, Engine::Server), \
                                              ::testing::Values(Walk::Batches, Walk::PerCard)),    \
                           EngineAndWalkName)
