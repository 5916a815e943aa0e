#include "recode/BatchSizer.h"

#include <algorithm>

BatchSizer::BatchSizer(int most_cards, std::chrono::milliseconds walk_bound)
    : most_cards_(std::max(most_cards, 1)),
      walk_bound_(walk_bound),
      next_(std::min(kFirstBatch, most_cards_)) {}

BatchSizer::Duration BatchSizer::Target() const {
  return std::min({Duration(kServerTime), server_limit_, walk_bound_ / kBoundShare});
}

void BatchSizer::Answered(int cards, Duration took) {
  if (cards < next_) return;
  using Ms = std::chrono::duration<double, std::milli>;
  const double call_ms = Ms(took).count();
  // The server's part: never taken as less than a tenth of the call.
  const double server_ms = std::max({call_ms - Ms(round_trip_).count(), call_ms / 10, 0.1});
  const double fitting = cards * Ms(Target()).count() / server_ms;
  const double next = std::clamp(fitting, cards / 2.0, static_cast<double>(cards) * kGrowth);
  next_ = std::clamp(static_cast<int>(next), 1, most_cards_);
}

void BatchSizer::TimedOut(Duration took) {
  server_limit_ = std::min(server_limit_, took / 2);
  next_ = 1;
}
