/*
 * Runs one transaction at a time on a database and keeps its links to that database and to its
 * queries. Whether it is active is read from the handle alone, while rollback_due_ records that a
 * rollback was asked for and bars a commit until the next start. When the connection closes or the
 * object is destroyed, an active transaction is ended first.
 */
#include "platform/ibx/IBTransaction.h"

#include <algorithm>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "platform/ibx/ParamBuffers.h"

namespace {

template <typename T>
void Forget(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

TIBTransaction::TIBTransaction(std::shared_ptr<ClientLibrary> library)
    : handle_(std::move(library)) {}

TIBTransaction::~TIBTransaction() {
  // A destructor must not let an exception out. The transaction ends first, while database_ and
  // the queries are still linked.
  try {
    EndForDisconnect();
  } catch (...) {
  }
  for (auto* query : queries_) query->transaction_ = nullptr;
  if (database_) Forget(database_->transactions_, this);
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
  if (database == database_) return;
  if (InTransaction()) throw EIBClientError("Cannot change the database of an active transaction");
  if (database_) Forget(database_->transactions_, this);
  database_ = database;
  if (database_) database_->transactions_.push_back(this);
}

void TIBTransaction::StartTransaction() {
  if (InTransaction()) throw EIBClientError("Transaction is active");
  if (database_ == nullptr) throw EIBClientError("Transaction has no database");
  const std::string tpb = BuildTransactionParams(Params);
  handle_.Start(database_->Attachment(), tpb);
  // Cleared only once the start has succeeded; a successful Rollback leaves it set until then.
  rollback_due_ = false;
}

void TIBTransaction::Commit() {
  if (!InTransaction()) throw EIBClientError("Transaction is not active");
  if (rollback_due_) throw EIBClientError("Transaction can only be rolled back");
  handle_.Commit();
}

void TIBTransaction::Rollback() {
  if (!InTransaction()) throw EIBClientError("Transaction is not active");
  // Set before the call, so that it stands when the rollback fails.
  rollback_due_ = true;
  handle_.Rollback();
}

TransactionHandle& TIBTransaction::Handle() {
  if (!InTransaction()) throw EIBClientError("Transaction is not active");
  return handle_;
}

void TIBTransaction::Released() {
  handle_.Forget();
  rollback_due_ = false;
}

void TIBTransaction::EndForDisconnect() {
  if (!InTransaction()) return;
  // A rollback that failed earlier outweighs a DefaultAction of commit.
  if (DefaultAction == TTransactionAction::TARollback || rollback_due_) {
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
