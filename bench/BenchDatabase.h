// The benchmark's card databases: N cards with the columns of a real site,
// K of them carrying the old code, made afresh and identically for every run.
#pragma once

#include <cstdint>
#include <string>

struct BenchTarget {
  std::string name;             // what the program's database box gets
  std::string sysdba_password;  // empty for the embedded engine
};

struct BenchCards {
  int cards = 100000;
  int matching = 10000;
  std::uint32_t old_code = 1;
  std::uint32_t new_code = 3;
};

// The parameter buffer of a SYSDBA attachment to the target, in WIN1251.
std::string SysdbaParams(const BenchTarget& target);

// Creates (replacing any earlier one) the card database with forced writes on or off.
void CreateBenchDatabase(const BenchTarget& target, const BenchCards& cards, bool forced_writes);
// Gives it a database trigger on every commit that does nothing: the
// database of a site with its own rules about transactions, which the
// program walks with a transaction per card from the client.
void AddTransactionTrigger(const BenchTarget& target);
// Drops it.
void DropBenchDatabase(const BenchTarget& target);
