// A card database on the test server over loopback, made and read from the
// Windows test program through the client library under its Firebird face.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ibx/IBDatabase.h"

struct ServerLogin {
  std::string host, sysdba_password, user, password, scratch;
  // From the environment the test script sets; nothing without a server.
  static std::unique_ptr<ServerLogin> FromEnvironment();
};

class ServerDatabase {
 public:
  // A new database in the scratch folder, with the card table (ID, CARD_NUM,
  // HOLDER) and every right on it for the test login.
  explicit ServerDatabase(const ServerLogin& login, const std::string& extra_ddl = {});
  ~ServerDatabase();

  // What the operator types into the database box.
  const std::string& Name() const { return name_; }
  void Execute(const std::string& sql);
  void InsertCards(const std::vector<std::int32_t>& cards);
  // `count` cards of `code`, serials 0, 1, ..., in one statement.
  void InsertSeries(std::uint32_t code, int count);
  // The card numbers by ID.
  std::vector<std::int32_t> Cards();
  // Attachments to the database other than this one's own.
  std::int64_t OtherAttachments();
  // The first column of every row of the query, as whole numbers.
  std::vector<std::int64_t> Integers(const std::string& sql);
  // The one number a query answers (a count, a sequence's value).
  std::int64_t Number(const std::string& sql) { return Integers(sql).at(0); }

 private:
  std::string name_;
  std::unique_ptr<TIBDatabase> connection_;
};

constexpr std::int32_t Card(std::uint32_t code, std::uint32_t serial) {
  return static_cast<std::int32_t>((code << 16) | serial);
}
