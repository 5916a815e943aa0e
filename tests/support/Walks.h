// The two walks a command can take, as the tests name them: the batches,
// and the per-card transactions that a server without the batch block
// gets. For every test program, Windows's too.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "recode/WalkOptions.h"

enum class Walk { Batches, PerCard };
inline void PrintTo(Walk walk, std::ostream* out) {
  *out << (walk == Walk::Batches ? "the batches" : "the per-card transactions");
}
inline std::string WalkName(Walk walk) { return walk == Walk::Batches ? "Batches" : "PerCard"; }

// The walk's options for `walk`, with the program's settings otherwise.
inline WalkOptions OptionsFor(Walk walk) {
  WalkOptions options;
  options.walk = walk == Walk::Batches ? WalkOptions::Walk::Chosen : WalkOptions::Walk::PerCard;
  return options;
}

#define INSTANTIATE_ON_EACH_WALK(suite)                                                        \
  INSTANTIATE_TEST_SUITE_P(OnEachWalk, suite, ::testing::Values(Walk::Batches, Walk::PerCard), \
                           [](const auto& info) { return WalkName(info.param); })
