#include "platform/ibx/Handles.h"

#include <limits>

#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/SqlDescriptor.h"

namespace {

// A statement text's length as the client takes it; 0 tells it to read up to
// the terminating NUL, for a text too long to count in 16 bits.
unsigned short TextLength(const std::string& text) {
  return text.size() <= std::numeric_limits<unsigned short>::max()
             ? static_cast<unsigned short>(text.size())
             : static_cast<unsigned short>(0);
}

short InfoLength(std::size_t size) {
  return static_cast<short>(std::min<std::size_t>(size, std::numeric_limits<short>::max()));
}

}  // namespace

AttachmentHandle::~AttachmentHandle() {
  try {
    Detach();
  } catch (...) {
  }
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

void AttachmentHandle::Create(const std::string& sql, unsigned short dialect) {
  if (library_->isc_dsql_execute_immediate == nullptr)
    throw EIBClientError("The client library " + library_->LoadedName() +
                         " cannot create a database");
  if (sql.size() > std::numeric_limits<unsigned short>::max())
    throw EIBClientError("Database name is too long");
  ISC_STATUS_ARRAY status = {};
  isc_db_handle handle = 0;
  isc_tr_handle no_transaction = 0;
  library_->isc_dsql_execute_immediate(status, &handle, &no_transaction,
                                       static_cast<unsigned short>(sql.size()), sql.c_str(),
                                       dialect, nullptr);
  CheckStatus(*library_, status);
  handle_ = handle;
}

void AttachmentHandle::Detach() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_detach_database(status, &handle_);
  if (StatusFailed(status) && handle_ != 0 && library_->fb_cancel_operation != nullptr) {
    // The server would not let go, most likely of a transaction that could
    // not be ended. Cutting the connection makes it roll back whatever is
    // still open there, so that nothing stays held after the handle is gone.
    ISC_STATUS_ARRAY abort_status = {};
    library_->fb_cancel_operation(abort_status, &handle_, fb_cancel_abort);
    ISC_STATUS_ARRAY detach_status = {};
    library_->isc_detach_database(detach_status, &handle_);
  }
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

std::string AttachmentHandle::Info(std::string_view items, std::size_t answer_size) {
  std::string answer(answer_size, '\0');
  ISC_STATUS_ARRAY status = {};
  library_->isc_database_info(status, &handle_, InfoLength(items.size()), items.data(),
                              InfoLength(answer.size()), answer.data());
  CheckStatus(*library_, status);
  return answer;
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
  TransactionExistenceBlock teb{&attachment.handle_, static_cast<ISC_LONG>(tpb.size()), tpb.data()};
  ISC_STATUS_ARRAY status = {};
  isc_tr_handle handle = 0;
  library_->isc_start_multiple(status, &handle, 1, &teb);
  CheckStatus(*library_, status);
  handle_ = handle;
}

void TransactionHandle::Commit() {
  ISC_STATUS_ARRAY status = {};
  library_->isc_commit_transaction(status, &handle_);
  Ended(status);
}

void TransactionHandle::Rollback() {
  ISC_STATUS_ARRAY status = {};
  library_->isc_rollback_transaction(status, &handle_);
  Ended(status);
}

void TransactionHandle::Ended(const ISC_STATUS* status) {
  try {
    CheckStatus(*library_, status);
  } catch (const EIBError& error) {
    // On a lost connection the transaction is gone with it, and the handle
    // is released. Refused on a live one, the transaction is still open on
    // the server, holding what it wrote: the handle is kept, for another try.
    if (error.ConnectionLost()) handle_ = 0;
    throw;
  }
  handle_ = 0;
}

StatementHandle::~StatementHandle() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_free_statement(status, &handle_, DSQL_drop);
}

void StatementHandle::Allocate(AttachmentHandle& attachment) {
  ISC_STATUS_ARRAY status = {};
  isc_stmt_handle handle = 0;
  library_->isc_dsql_allocate_statement(status, &attachment.handle_, &handle);
  CheckStatus(*library_, status);
  handle_ = handle;
}

void StatementHandle::Prepare(TransactionHandle& transaction, const std::string& sql,
                              unsigned short dialect, SqlDescriptor& columns) {
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_prepare(status, &transaction.handle_, &handle_, TextLength(sql), sql.c_str(),
                             dialect, columns.get());
  CheckStatus(*library_, status);
  if (columns.Columns() > columns.get()->sqln) {
    columns.Resize(columns.Columns());
    ISC_STATUS_ARRAY describe_status = {};
    library_->isc_dsql_describe(describe_status, &handle_, SQLDA_VERSION1, columns.get());
    CheckStatus(*library_, describe_status);
  }
}

void StatementHandle::Execute(TransactionHandle& transaction) {
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_execute(status, &transaction.handle_, &handle_, SQLDA_VERSION1, nullptr);
  CheckStatus(*library_, status);
}

bool StatementHandle::Fetch(SqlDescriptor& columns) {
  ISC_STATUS_ARRAY status = {};
  const ISC_STATUS result =
      library_->isc_dsql_fetch(status, &handle_, SQLDA_VERSION1, columns.get());
  if (result == 100) return false;
  CheckStatus(*library_, status);
  return true;
}

std::string StatementHandle::Info(std::string_view items, std::size_t answer_size) {
  std::string answer(answer_size, '\0');
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_sql_info(status, &handle_, InfoLength(items.size()), items.data(),
                              InfoLength(answer.size()), answer.data());
  CheckStatus(*library_, status);
  return answer;
}

void StatementHandle::Close() {
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_free_statement(status, &handle_, DSQL_close);
  CheckStatus(*library_, status);
}

void StatementHandle::Drop() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_free_statement(status, &handle_, DSQL_drop);
  handle_ = 0;
  CheckStatus(*library_, status);
}
