// What every test needs of a card database, whatever holds it: the
// embedded engine or the test server (Linux: TestDatabase), or the test
// server reached through the client's Windows face (Windows:
// ServerDatabase). A card number is composed as the program composes it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "recode/CardNumber.h"

// Card numbers from code and serial, for readable fixtures.
constexpr std::int32_t Card(std::uint32_t code, std::uint32_t serial) {
  return ComposeCardNumber(code, serial);
}

// Which engine a test's database is on.
enum class Engine { Embedded, Server };
// As a test's parameter shows it.
inline void PrintTo(Engine engine, std::ostream* out) {
  *out << (engine == Engine::Server ? "the server" : "the embedded engine");
}

class CardDatabase {
 public:
  virtual ~CardDatabase() = default;
  // What the operator types into the database box, and the login the
  // program's boxes take for it.
  virtual const std::string& Name() const = 0;
  virtual const std::string& User() const = 0;
  virtual const std::string& Password() const = 0;
  // The statement in a transaction of its own, committed.
  virtual void Execute(std::string_view sql) = 0;
  // The one number a query answers (a count, a sequence's value).
  virtual std::int64_t Number(std::string_view sql) = 0;
  // The card table's numbers by ID (a row without one reads 0).
  virtual std::vector<std::int32_t> Cards() = 0;
  // Attachments to the database other than the test's own connection.
  virtual std::int64_t OtherAttachments() = 0;
};
