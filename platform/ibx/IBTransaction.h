// The transaction component: a transaction on its DefaultDatabase, started
// with the parameter buffer built from the lines of Params. It knows the
// queries set to it and lets go of them when it goes.
#pragma once

#include <memory>
#include <vector>

#include "platform/StringList.h"
#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/Handles.h"

class TIBDatabase;
class TIBQuery;

enum class TTransactionAction { TARollback, TACommit };

class TIBTransaction {
 public:
  // Creating the component loads the client library (raises Exception when it cannot).
  explicit TIBTransaction(std::shared_ptr<ClientLibrary> library = ClientLibrary::Default());
  // Ends an active transaction by DefaultAction, dropping any failure.
  ~TIBTransaction();
  TIBTransaction(const TIBTransaction&) = delete;
  TIBTransaction& operator=(const TIBTransaction&) = delete;

  TStringList Params;
  // How an active transaction ends when its connection closes under it.
  TTransactionAction DefaultAction = TTransactionAction::TACommit;

  TIBDatabase* DefaultDatabase() const { return database_; }
  void SetDefaultDatabase(TIBDatabase* database);

  bool InTransaction() const { return static_cast<bool>(handle_); }
  // Raises when the transaction is already active or the database is not connected.
  void StartTransaction();
  // Both end the transaction. Refused on a live connection, it stays active
  // and holds what it wrote: after a failed commit, for a rollback; after a
  // failed rollback, for another, and from then on it can only be rolled
  // back (Commit refuses it, and closing the connection rolls it back
  // whatever DefaultAction says). On a lost connection it has ended with the
  // connection. The connection's own rules are at TIBDatabase::Close.
  void Commit();
  void Rollback();

 private:
  friend class TIBDatabase;
  friend class TIBQuery;
  // The transaction, for the queries that run in it; raises when not active.
  TransactionHandle& Handle();
  void EndForDisconnect();
  // The attachment is gone, and the transaction with it.
  void Released();

  TransactionHandle handle_;
  bool rollback_due_ = false;
  TIBDatabase* database_ = nullptr;
  std::vector<TIBQuery*> queries_;
};
