// How the cards of one command are written: one call to the server at a
// time, each card in a write transaction of its own, every card counted
// once as it ends. Two writers share this interface: the batch writer (many
// cards in one call, BatchWriter.h) and the per-card writer (a transaction
// per card from the client, PerCardWriter.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "recode/CallFailure.h"

// A card to move: its number now, and the number it gets.
struct CardMove {
  std::int32_t new_card_num;
  std::int32_t card_num;
};
using Cards = std::span<const CardMove>;

// A card that kept its old number, and why.
struct RefusedCard {
  std::int32_t card_num;
  Refusal reason;
  bool operator==(const RefusedCard&) const = default;
};

// What the walk has counted so far.
struct CardCounts {
  int changed = 0;  // rows the committed updates changed
  std::vector<RefusedCard> refused;

  void Changed(int rows) { changed += rows; }
  void Refuse(const CardMove& card, Refusal reason) { refused.push_back({card.card_num, reason}); }
};

// The calls a walk makes, each one step for the progress, the stop and the
// silent-server watch.
enum class WalkCall {
  None,         // no call: the read's rows, the walk's first paint
  Batch,        // a batch of cards in one call
  KeptAnswers,  // after a batch's failed call, what its cards were told
  Card,         // one card's transaction from the client
};

// What one step settled.
struct WriteStep {
  WalkCall call = WalkCall::None;
  // The cards from the front that ended, each counted: none, where a call
  // ended before any card was settled (its cards come again at the next
  // step).
  std::size_t settled = 0;
  // The rest of the walk goes on the per-card transactions: the writer has
  // ended what it held.
  bool leave_batches = false;
};

class CardWriter {
 public:
  virtual ~CardWriter() = default;
  // One step for the cards at the front of `cards` (never empty): one call
  // to the server, or one card's transaction. A lost or cut connection, or
  // a transaction the database will neither commit nor roll back, leaves
  // as an exception: the walk ends there, and each card in flight has then
  // either moved or not.
  virtual WriteStep WriteNext(Cards cards, CardCounts& counts) = 0;
  // The walk is over (every card settled, or told to stop): ends what the
  // writer holds.
  virtual void Finish() {}
};
