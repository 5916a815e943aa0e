/*
 * Opens, closes, creates and drops the attachment, keeping the queries and transactions registered
 * on it in step. Opening attaches first and then asks the server for the database's dialect, which
 * caps the one statements run in. Closing goes through queries, then transactions, then the
 * attachment itself, carrying on past failures. The two lists hold plain pointers that this code
 * walks but never deletes.
 */
#include "platform/ibx/IBDatabase.h"

#include <algorithm>
#include <exception>

#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/ibx/InfoBuffer.h"
#include "platform/ibx/ParamBuffers.h"

namespace {

// A string literal for SQL text: quoted, with its quotes doubled.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    // The name O'Brien comes out as 'O''Brien'.
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  return quoted + "'";
}

}  // namespace

TIBDatabase::TIBDatabase(std::shared_ptr<ClientLibrary> library)
    : library_(std::move(library)), attachment_(library_) {}

TIBDatabase::~TIBDatabase() {
  try {
    Close();
  } catch (...) {
  }
  // These components can outlive the database, so their back pointers are cleared before it is
  // gone.
  for (auto* query : queries_) query->database_ = nullptr;
  for (auto* transaction : transactions_) transaction->database_ = nullptr;
}

void TIBDatabase::SetConnected(bool connected) {
  if (connected)
    Open();
  else
    Close();
}

void TIBDatabase::Open() {
  if (Connected()) return;
  const std::string dpb = BuildDatabaseParams(Params);
  attachment_.Attach(DatabaseName, dpb);
  try {
    ReadDialect();
  } catch (...) {
    // A connection whose dialect cannot be read is not kept open. A failure of this detach is
    // swallowed, so that the throw below still raises the one from ReadDialect.
    try {
      attachment_.Detach();
    } catch (...) {
    }
    throw;
  }
}

void TIBDatabase::Close() {
  if (!Connected()) return;
  // The rules are those at the declaration. The first failure is raised once
  // everything that can be is released.
  std::exception_ptr failure;
  bool lost = false;
  // Call it only inside a catch block: the bare throw re-raises the exception in hand to sort it
  // by type. A loss sets the flag and is not stored; of the rest, the first is kept.
  const auto keep_first = [&failure, &lost] {
    try {
      throw;
    } catch (const EIBError& error) {
      if (error.ConnectionLost()) {
        lost = true;
        return;
      }
    } catch (...) {
    }
    if (!failure) failure = std::current_exception();
  };
  for (auto* query : queries_) {
    try {
      query->Disconnecting();
    } catch (...) {
      keep_first();
    }
  }
  for (auto* transaction : transactions_) {
    try {
      transaction->EndForDisconnect();
    } catch (...) {
      keep_first();
    }
  }
  // Is a failure that is not the loss the server's own answer?
  if (failure && !lost) {
    // The dialect query serves as the probe: if it fails with a loss, keep_first sets lost and the
    // stored failure is not raised at the end.
    try {
      ReadDialect();
    } catch (...) {
      keep_first();
    }
  }
  try {
    attachment_.Detach();
  } catch (...) {
    keep_first();
  }
  if (!attachment_) {
    ReleaseEverything();
    db_dialect_ = 0;
  }
  if (failure && !lost) std::rethrow_exception(failure);
}

void TIBDatabase::ReleaseEverything() {
  for (auto* query : queries_) query->Released();
  for (auto* transaction : transactions_) transaction->Released();
}

unsigned short TIBDatabase::StatementDialect() const {
  // The lower one wins: a dialect 1 database with SQLDialect 3 gives 1, and so does a dialect 3
  // database with SQLDialect 1.
  const int dialect = db_dialect_ > 0 ? std::min(db_dialect_, SQLDialect) : SQLDialect;
  return static_cast<unsigned short>(dialect);
}

void TIBDatabase::ReadDialect() {
  const char items[] = {isc_info_db_sql_dialect, isc_info_end};
  const std::string answer = attachment_.Info(std::string_view(items, sizeof items));
  // A server that does not know the item predates dialects: dialect 1.
  const auto dialect = InfoBuffer::Find(answer, isc_info_db_sql_dialect);
  db_dialect_ = dialect && !dialect->empty() ? static_cast<int>(InfoBuffer::Integer(*dialect)) : 1;
}

void TIBDatabase::CreateDatabase(std::string_view options) {
  if (Connected()) throw EIBClientError("Database is already connected");
  std::string sql = "CREATE DATABASE " + Quoted(DatabaseName);
  const std::string user = Params.Values("user_name");
  const std::string password = Params.Values("password");
  if (!user.empty()) sql += " USER " + Quoted(user);
  if (!password.empty()) sql += " PASSWORD " + Quoted(password);
  if (!options.empty()) sql.append(" ").append(options);
  attachment_.Create(sql, static_cast<unsigned short>(SQLDialect));
  ReadDialect();
}

void TIBDatabase::DropDatabase() {
  if (!Connected()) throw EIBClientError("Database is not connected");
  // A failure here or in a rollback leaves before the drop, with the attachment still held.
  for (auto* query : queries_) query->Disconnecting();
  for (auto* transaction : transactions_)
    if (transaction->InTransaction()) transaction->Rollback();
  attachment_.Drop();
  db_dialect_ = 0;
}

AttachmentHandle& TIBDatabase::Attachment() {
  if (!Connected()) throw EIBClientError("Database is not connected");
  return attachment_;
}
