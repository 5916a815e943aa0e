// How many cards the next batch carries. A batch is sized from what the
// server and the link show, to take about a quarter of a second of the
// server's time, so that a stop request waits a fraction of a second for
// the batch in flight and the progress moves several times a second,
// whatever the link. Pure: it is told what each batch took, and keeps no
// clock of its own.
#pragma once

#include <chrono>

class BatchSizer {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // The server's time a batch is sized to take.
  static constexpr std::chrono::milliseconds kServerTime{250};
  // The first batch is one card, whose cost nothing tells beforehand: a
  // card that its own transaction moves within the walk's bound, a batch
  // moves too.
  static constexpr int kFirstBatch = 1;
  // A batch may be this many times larger than the one before it.
  static constexpr int kGrowth = 100;
  // No batch is sized to take more than this part of the walk's bound (the
  // silent-server watch's, for one call): the time a batch is sized from
  // may be its server's best.
  static constexpr int kBoundShare = 8;

  // `most_cards`: what one call may carry; `walk_bound`: what the silent-
  // server watch lets one call of the walk take.
  BatchSizer(int most_cards, std::chrono::milliseconds walk_bound);

  // The cards of the next batch.
  int Next() const { return next_; }

  // The link's round trip, measured at a call that asks the server next to
  // nothing (the look for transaction triggers): the part of a batch's time
  // that is not the server's.
  void SetRoundTrip(Duration round_trip) { round_trip_ = round_trip; }

  // A batch of `cards` answered whole after `took`: the next is sized to
  // the server's time, at most kGrowth times this one and at least half of
  // it. A short batch (the walk's last) says little, and changes nothing.
  void Answered(int cards, Duration took);

  // A batch met the server's statement timeout after `took`: a limit to fit
  // under. From here on a batch is sized to at most half the time that ran
  // out, and the next one is one card, whose time sizes the batches again:
  // the cards that fitted tell nothing of those that did not (a slow card
  // among quick ones ended the call).
  void TimedOut(Duration took);

  // The server's time the next batch is sized to take.
  Duration Target() const;

 private:
  int most_cards_;
  Duration walk_bound_;
  Duration round_trip_{};
  Duration server_limit_ = std::chrono::hours(1);
  int next_;
};
