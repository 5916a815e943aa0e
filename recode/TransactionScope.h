// A transaction of the walk as a scope: started with it, rolled back at its
// end unless it was committed or rolled back. Where the walk must know that
// a rollback was refused (a refused rollback ends the walk), it rolls back
// itself; the scope's own rollback at its end is for the paths that leave
// early (a lost or cut connection), and drops a refusal, which the
// connection's close then meets (TIBDatabase::Close).
#pragma once

#include "platform/ibx/IBTransaction.h"

class TransactionScope {
 public:
  explicit TransactionScope(TIBTransaction& transaction) : transaction_(transaction) {
    transaction_.StartTransaction();
  }
  ~TransactionScope() {
    if (ended_ || !transaction_.InTransaction()) return;
    try {
      transaction_.Rollback();
    } catch (...) {
      // Left to the close.
    }
  }
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

  // A refused commit leaves the transaction to be rolled back.
  void Commit() {
    transaction_.Commit();
    ended_ = true;
  }
  // Tried once: a refused rollback is not tried again at the scope's end.
  void Rollback() {
    ended_ = true;
    if (transaction_.InTransaction()) transaction_.Rollback();
  }

 private:
  TIBTransaction& transaction_;
  bool ended_ = false;
};
