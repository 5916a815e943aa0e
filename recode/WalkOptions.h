// What a command's walk may be told beyond its cards: the program's own
// settings, which the tests make smaller so that their walks meet every
// edge within a few cards.
#pragma once

#include <chrono>

#include "recode/BatchBlocks.h"

struct WalkOptions {
  // Which walk: the one the database and the client allow (the batches
  // where they can), or the per-card transactions whatever they allow.
  enum class Walk { Chosen, PerCard };
  Walk walk = Walk::Chosen;

  // The most cards one call carries on the batch walk (at most what the
  // batch's text holds).
  int most_cards_per_batch = kMostCardsPerBatch;

  // The batch walk's surrounding transaction is ended and another started
  // once it has carried this many cards (at the next batch): while it is
  // open the server keeps the old version of every card moved since it
  // started, and a walk of many thousand cards would hold back the
  // collection of that garbage. Its end and start are two calls; after
  // this many cards they add a ten-thousandth of one per card.
  int cards_per_surrounding_transaction = 20000;

  // What the silent-server watch lets one call of the walk take (the
  // command sets the watch's own); a batch is sized well inside it.
  std::chrono::milliseconds walk_bound{30000};
};
