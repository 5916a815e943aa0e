// What the work costs at the least: the same work written directly on the
// client API, with nothing the program's components add.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchDatabase.h"

// The read of one code's cards: the range of their numbers, written in.
std::string CardRangeRead(std::uint32_t code);

// Attaches, reads the cards of `old_code` (CardRangeRead) in a read-only
// transaction into one reused row buffer, and detaches. Collects them into
// `matching` when given.
std::int64_t LeanRead(const BenchTarget& target, std::uint32_t old_code,
                      std::vector<std::int32_t>* matching);

// The whole job in the program's shape, with nothing added: one attachment;
// the cards of the old code read in a read-only transaction that stays
// open for the walk; then per card: start a transaction with the write transaction's
// parameters, run an UPDATE with that card's numbers written into its text
// (a prepare per card), read its count of changed rows, commit. Returns the
// rows changed.
std::int64_t PerCardFloor(const BenchTarget& target, std::uint32_t old_code,
                          std::uint32_t new_code);

// The same with the UPDATE prepared once, before the walk, with the new and
// the old card number as its two parameters: per card only the start, the
// execute, the count and the commit.
std::int64_t PreparedOnceFloor(const BenchTarget& target, std::uint32_t old_code,
                               std::uint32_t new_code);

// The walk of one call per card with nothing added, as the program walked
// before its batches: the read as above, then one surrounding transaction
// with the write transaction's parameters, in which a block that moves one
// card in a transaction of its own and answers with its count is prepared
// once and executed per card.
std::int64_t OneCallFloor(const BenchTarget& target, std::uint32_t old_code,
                          std::uint32_t new_code);

// The batch walk with nothing added: the read as above, then one
// surrounding transaction with the write transaction's parameters for the
// walk, in which the program's batch block (each card an UPDATE in a
// transaction of its own, the counts answered in the same call) is
// prepared once and executed with `cards_per_batch` cards a call.
std::int64_t BatchFloor(const BenchTarget& target, std::uint32_t old_code, std::uint32_t new_code,
                        int cards_per_batch);

// One UPDATE that recodes every card of the old code in one transaction.
std::int64_t SetBasedUpdate(const BenchTarget& target, std::uint32_t old_code,
                            std::uint32_t new_code);
