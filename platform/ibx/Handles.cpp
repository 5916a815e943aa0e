#include "Handles.h"

#include <limits>

#include "ClientLibrary.h"
#include "IBError.h"

AttachmentHandle::~AttachmentHandle() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_detach_database(status, &handle_);
}

void AttachmentHandle::Attach(const std::string& name, const std::string& dpb) {
  if (name.size() > static_cast<std::size_t>(std::numeric_limits<short>::max()))
    throw EIBClientError("Database name is too long");
  if (dpb.size() > static_cast<std::size_t>(std::numeric_limits<short>::max()))
    throw EIBClientError("Database parameter buffer is too long");
  ISC_STATUS_ARRAY status = {};
  isc_db_handle handle = 0;
  // An empty name would be taken as a NUL-terminated one by the library.
  library_->isc_attach_database(status, static_cast<short>(name.size()),
                                name.empty() ? "" : name.data(), &handle,
                                static_cast<short>(dpb.size()), dpb.data());
  CheckStatus(*library_, status);
  handle_ = handle;
}

void AttachmentHandle::Detach() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_detach_database(status, &handle_);
  handle_ = 0;
  CheckStatus(*library_, status);
}

void AttachmentHandle::Drop() {
  if (handle_ == 0) return;
  if (library_->isc_drop_database == nullptr)
    throw EIBClientError("The client library " + library_->LoadedName() +
                         " cannot drop a database");
  ISC_STATUS_ARRAY status = {};
  library_->isc_drop_database(status, &handle_);
  CheckStatus(*library_, status);
  handle_ = 0;
}

TransactionHandle::~TransactionHandle() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_rollback_transaction(status, &handle_);
}

namespace {

// One database of a transaction, as isc_start_multiple takes it.
struct TransactionExistenceBlock {
  isc_db_handle* database;
  ISC_LONG tpb_length;
  const char* tpb;
};

}  // namespace

void TransactionHandle::Start(AttachmentHandle& attachment, const std::string& tpb) {
  TransactionExistenceBlock teb{attachment.get(), static_cast<ISC_LONG>(tpb.size()), tpb.data()};
  ISC_STATUS_ARRAY status = {};
  isc_tr_handle handle = 0;
  library_->isc_start_multiple(status, &handle, 1, &teb);
  CheckStatus(*library_, status);
  handle_ = handle;
}

void TransactionHandle::Commit() {
  ISC_STATUS_ARRAY status = {};
  library_->isc_commit_transaction(status, &handle_);
  try {
    CheckStatus(*library_, status);
  } catch (const EIBError& error) {
    // On a lost connection the transaction is gone with it: nothing is left
    // to roll back, and the handle is released.
    if (error.ConnectionLost()) handle_ = 0;
    throw;
  }
  handle_ = 0;
}

void TransactionHandle::Rollback() {
  ISC_STATUS_ARRAY status = {};
  library_->isc_rollback_transaction(status, &handle_);
  handle_ = 0;
  CheckStatus(*library_, status);
}

StatementHandle::~StatementHandle() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_free_statement(status, &handle_, DSQL_drop);
}

void StatementHandle::Allocate(AttachmentHandle& attachment) {
  ISC_STATUS_ARRAY status = {};
  isc_stmt_handle handle = 0;
  library_->isc_dsql_allocate_statement(status, attachment.get(), &handle);
  CheckStatus(*library_, status);
  handle_ = handle;
}

void StatementHandle::Drop() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_free_statement(status, &handle_, DSQL_drop);
  handle_ = 0;
  CheckStatus(*library_, status);
}
