// The transaction component: a transaction on its DefaultDatabase, started
// with the parameter buffer built from the lines of Params.
#pragma once

#include <memory>

#include "../StringList.h"
#include "ClientLibrary.h"
#include "Handles.h"

class TIBDatabase;

enum class TAutoStopAction { saNone, saRollback, saCommit, saRollbackRetaining, saCommitRetaining };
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
  TAutoStopAction AutoStopAction = TAutoStopAction::saNone;
  // How an active transaction ends when its connection closes under it.
  TTransactionAction DefaultAction = TTransactionAction::TACommit;

  TIBDatabase* DefaultDatabase() const { return database_; }
  void SetDefaultDatabase(TIBDatabase* database);

  bool InTransaction() const { return static_cast<bool>(handle_); }
  // Raises when the transaction is already active or the database is not connected.
  void StartTransaction();
  // Both end the transaction; a failed commit leaves it active, for a rollback.
  void Commit();
  void Rollback();

  TransactionHandle& Handle();

 private:
  friend class TIBDatabase;
  void EndForDisconnect();

  TransactionHandle handle_;
  TIBDatabase* database_ = nullptr;
};
