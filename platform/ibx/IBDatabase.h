// The connection component: one attachment to a database, opened from
// DatabaseName and the "name=value" lines of Params. It knows the
// transactions and queries set to it, and closes them with itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"
#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/Handles.h"

class TIBTransaction;
class TIBQuery;

class TIBDatabase {
 public:
  // Creating the component loads the client library (raises Exception when it cannot).
  explicit TIBDatabase(std::shared_ptr<ClientLibrary> library = ClientLibrary::Default());
  // Closes as Connected = false does, dropping any failure, and lets go of
  // its transactions and queries.
  ~TIBDatabase();
  TIBDatabase(const TIBDatabase&) = delete;
  TIBDatabase& operator=(const TIBDatabase&) = delete;

  std::string DatabaseName;
  TStringList Params;
  int SQLDialect = 3;

  // Settings of the component model that nothing here acts on: there is no
  // login dialog (the credentials come only from Params), no idle timer, and
  // no transaction is started on the database's behalf. They are kept as a
  // stored layout gives them.
  bool LoginPrompt = true;
  int IdleTimer = 0;
  TIBTransaction* DefaultTransaction() const { return default_transaction_; }
  void SetDefaultTransaction(TIBTransaction* transaction);

  bool Connected() const { return static_cast<bool>(attachment_); }
  // true: attaches with the parameter buffer built from Params, then reads the
  // database's dialect. false: closes the open queries, ends the active
  // transactions by their DefaultAction, detaches. The current state again does nothing.
  void SetConnected(bool connected);
  void Open();
  void Close();

  // The database's own dialect (0 while closed), and the one statements run in.
  int DBSQLDialect() const { return db_dialect_; }
  unsigned short StatementDialect() const;

  // Creates the database named by DatabaseName with the user name and password
  // of Params; `options` follows the name in CREATE DATABASE (page size,
  // default character set). Runs in SQLDialect, which becomes the database's.
  // Leaves the new database attached.
  void CreateDatabase(std::string_view options = {});
  // Drops the attached database.
  void DropDatabase();

  const std::shared_ptr<ClientLibrary>& Library() const { return library_; }

 private:
  friend class TIBTransaction;
  friend class TIBQuery;
  // The attachment, for the components that work on it; raises when closed.
  AttachmentHandle& Attachment();
  void ReadDialect();

  std::shared_ptr<ClientLibrary> library_;
  AttachmentHandle attachment_;
  int db_dialect_ = 0;
  TIBTransaction* default_transaction_ = nullptr;
  std::vector<TIBTransaction*> transactions_;
  std::vector<TIBQuery*> queries_;
};
