#include "IBTransaction.h"

#include <algorithm>

#include "IBDatabase.h"
#include "IBError.h"
#include "ParamBuffers.h"

TIBTransaction::TIBTransaction(std::shared_ptr<ClientLibrary> library)
    : handle_(std::move(library)) {}

TIBTransaction::~TIBTransaction() {
  try {
    EndForDisconnect();
  } catch (...) {
  }
  if (database_) {
    auto& list = database_->transactions_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
  if (database == database_) return;
  if (InTransaction()) throw EIBClientError("Cannot change the database of an active transaction");
  if (database_) {
    auto& list = database_->transactions_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  database_ = database;
  if (database_) database_->transactions_.push_back(this);
}

void TIBTransaction::StartTransaction() {
  if (InTransaction()) throw EIBClientError("Transaction is active");
  if (database_ == nullptr) throw EIBClientError("Transaction has no database");
  const std::string tpb = BuildTransactionParams(Params);
  handle_.Start(database_->Attachment(), tpb);
}

void TIBTransaction::Commit() {
  if (!InTransaction()) throw EIBClientError("Transaction is not active");
  handle_.Commit();
}

void TIBTransaction::Rollback() {
  if (!InTransaction()) throw EIBClientError("Transaction is not active");
  handle_.Rollback();
}

TransactionHandle& TIBTransaction::Handle() {
  if (!InTransaction()) throw EIBClientError("Transaction is not active");
  return handle_;
}

void TIBTransaction::EndForDisconnect() {
  if (!InTransaction()) return;
  if (DefaultAction == TTransactionAction::TARollback) {
    handle_.Rollback();
    return;
  }
  try {
    handle_.Commit();
  } catch (...) {
    // What could not be committed is rolled back, so that nothing is left
    // pending on a connection that is going away; the commit's failure stands.
    try {
      handle_.Rollback();
    } catch (...) {
    }
    throw;
  }
}
