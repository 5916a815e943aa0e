// A card database on the test server over loopback, made and read from the
// Windows test program through the client library under its Firebird face.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "tests/support/CardDatabase.h"

struct ServerLogin {
  std::string host, sysdba_password, user, password, scratch;
  // From the environment the test script sets; nothing without a server.
  static std::unique_ptr<ServerLogin> FromEnvironment();
};

class ServerDatabase : public CardDatabase {
 public:
  // A new database in the scratch folder, with the card table (ID, CARD_NUM,
  // HOLDER) and every right on it for the test login.
  explicit ServerDatabase(const ServerLogin& login, const std::string& extra_ddl = {});
  ~ServerDatabase() override;

  const std::string& Name() const override { return name_; }
  const std::string& User() const override { return user_; }
  const std::string& Password() const override { return password_; }
  void Execute(std::string_view sql) override;
  void InsertCards(const std::vector<std::int32_t>& cards);
  // `count` cards of `code`, serials 0, 1, ..., in one statement.
  void InsertSeries(std::uint32_t code, int count);
  std::vector<std::int32_t> Cards() override;
  std::int64_t OtherAttachments() override;
  // The first column of every row of the query, as whole numbers.
  std::vector<std::int64_t> Integers(const std::string& sql);
  std::int64_t Number(std::string_view sql) override { return Integers(std::string(sql)).at(0); }
  // Runs the statement in a transaction that stays open, holding what it
  // changed, as another user at work does, until Release rolls it back.
  void Hold(const std::string& sql);
  void Release();

 private:
  std::string name_, user_, password_;
  std::unique_ptr<TIBDatabase> connection_;
  std::unique_ptr<TIBTransaction> holder_;
  std::unique_ptr<TIBQuery> held_;
};

// The card database of the tests that need one and no engine of their
// own: on Windows, the test server's (there is no embedded engine here);
// with its card table, empty. Null when the environment names no server.
std::unique_ptr<CardDatabase> NearestCardDatabase();

// The client the tests' commands run through: the real one under its
// Firebird face.
std::shared_ptr<ClientLibrary> TestClient();
