#include "platform/ibx/Handles.h"

#include <cstddef>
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
  HandleCell<isc_db_handle> handle;
  // An empty name would be taken as a NUL-terminated one by the library.
  library_->isc_attach_database(status, static_cast<short>(name.size()),
                                name.empty() ? "" : name.data(), handle.get(),
                                static_cast<short>(dpb.size()), dpb.data());
  CheckStatus(*library_, status);
  Hold(handle);
}

void AttachmentHandle::Create(const std::string& sql, unsigned short dialect) {
  if (library_->isc_dsql_execute_immediate == nullptr)
    throw EIBClientError("The client library " + library_->LoadedName() +
                         " cannot create a database");
  if (sql.size() > std::numeric_limits<unsigned short>::max())
    throw EIBClientError("Database name is too long");
  ISC_STATUS_ARRAY status = {};
  HandleCell<isc_db_handle> handle;
  HandleCell<isc_tr_handle> no_transaction;
  library_->isc_dsql_execute_immediate(status, handle.get(), no_transaction.get(),
                                       static_cast<unsigned short>(sql.size()), sql.c_str(),
                                       dialect, nullptr);
  CheckStatus(*library_, status);
  Hold(handle);
}

void AttachmentHandle::Hold(HandleCell<isc_db_handle> handle) {
  handle_ = handle;
  cut_ = false;
  published_ = handle.Value();
}

void AttachmentHandle::Release() {
  published_ = 0;
  handle_.Reset();
}

bool AttachmentHandle::Cut(CutKind kind) {
  if (library_->fb_cancel_operation == nullptr) return false;
  const std::unique_lock closing(closing_, std::try_to_lock);
  if (!closing.owns_lock()) return false;
  auto handle = HandleCell<isc_db_handle>::FromValue(published_);
  if (!handle) return false;
  cut_ = true;
  // Whatever the client answers, the call is ending or has ended: no call
  // to cancel, another cancel under way, or the cancel itself.
  ISC_STATUS_ARRAY status = {};
  library_->fb_cancel_operation(status, handle.get(),
                                kind == CutKind::Raise ? fb_cancel_raise : fb_cancel_abort);
  return true;
}

void AttachmentHandle::Detach() {
  if (!handle_) return;
  const std::lock_guard closing(closing_);
  ISC_STATUS_ARRAY status = {};
  library_->isc_detach_database(status, handle_.get());
  if (StatusFailed(status) && handle_ && !StatusSaysConnectionLost(status)) {
    // The server would not let go, most likely of a transaction that could
    // not be ended, and it still holds what that transaction wrote.
    if (library_->fb_cancel_operation == nullptr) {
      // Forgetting the handle would leave it held for the program's life:
      // it is kept, so that the attachment can be ended later.
      CheckStatus(*library_, status);
    }
    // Cutting the connection makes the server roll back whatever is still
    // open there, so that nothing stays held after the handle is gone.
    ISC_STATUS_ARRAY abort_status = {};
    library_->fb_cancel_operation(abort_status, handle_.get(), fb_cancel_abort);
    ISC_STATUS_ARRAY detach_status = {};
    library_->isc_detach_database(detach_status, handle_.get());
  }
  Release();
  CheckStatus(*library_, status);
}

void AttachmentHandle::Drop() {
  if (!handle_) return;
  if (library_->isc_drop_database == nullptr)
    throw EIBClientError("The client library " + library_->LoadedName() +
                         " cannot drop a database");
  const std::lock_guard closing(closing_);
  ISC_STATUS_ARRAY status = {};
  library_->isc_drop_database(status, handle_.get());
  CheckStatus(*library_, status);
  Release();
}

std::string AttachmentHandle::Info(std::string_view items, std::size_t answer_size) {
  std::string answer(answer_size, '\0');
  ISC_STATUS_ARRAY status = {};
  library_->isc_database_info(status, handle_.get(), InfoLength(items.size()), items.data(),
                              InfoLength(answer.size()), answer.data());
  CheckStatus(*library_, status);
  return answer;
}

TransactionHandle::~TransactionHandle() {
  if (!handle_) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_rollback_transaction(status, handle_.get());
}

namespace {

// One database of a transaction, as isc_start_multiple takes it. Its length
// is an ISC_LONG in Firebird's header and a long in InterBase's, 4 or 8
// bytes in a 64-bit program: after the pointer before it, either starts at
// the same place, and a zeroed pointer-wide field reads right as either.
struct TransactionExistenceBlock {
  void* database;
  std::intptr_t tpb_length;
  const char* tpb;
};
// Both clients' layouts: three pointer-wide fields, the length second.
static_assert(offsetof(TransactionExistenceBlock, tpb_length) == sizeof(void*));
static_assert(offsetof(TransactionExistenceBlock, tpb) == 2 * sizeof(void*));
static_assert(sizeof(TransactionExistenceBlock) == 3 * sizeof(void*));

}  // namespace

void TransactionHandle::Start(AttachmentHandle& attachment, const std::string& tpb) {
  TransactionExistenceBlock teb{attachment.handle_.get(), static_cast<std::intptr_t>(tpb.size()),
                                tpb.data()};
  ISC_STATUS_ARRAY status = {};
  HandleCell<isc_tr_handle> handle;
  library_->isc_start_multiple(status, handle.get(), 1, &teb);
  CheckStatus(*library_, status);
  handle_ = handle;
}

void TransactionHandle::Commit() {
  ISC_STATUS_ARRAY status = {};
  library_->isc_commit_transaction(status, handle_.get());
  Ended(status);
}

void TransactionHandle::Rollback() {
  ISC_STATUS_ARRAY status = {};
  library_->isc_rollback_transaction(status, handle_.get());
  Ended(status);
}

void TransactionHandle::Ended(const ISC_STATUS* status) {
  try {
    CheckStatus(*library_, status);
  } catch (const EIBError& error) {
    // On a lost connection the transaction is gone with it, and the handle
    // is released. Refused on a live one, the transaction is still open on
    // the server, holding what it wrote: the handle is kept, for another try.
    if (error.ConnectionLost()) handle_.Reset();
    throw;
  }
  handle_.Reset();
}

StatementHandle::~StatementHandle() {
  if (!handle_) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_free_statement(status, handle_.get(), DSQL_drop);
}

void StatementHandle::Allocate(AttachmentHandle& attachment) {
  ISC_STATUS_ARRAY status = {};
  HandleCell<isc_stmt_handle> handle;
  library_->isc_dsql_allocate_statement(status, attachment.handle_.get(), handle.get());
  CheckStatus(*library_, status);
  handle_ = handle;
}

void StatementHandle::Prepare(TransactionHandle& transaction, const std::string& sql,
                              unsigned short dialect, SqlDescriptor& columns) {
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_prepare(status, transaction.handle_.get(), handle_.get(), TextLength(sql),
                             sql.c_str(), dialect, columns.get());
  CheckStatus(*library_, status);
  if (columns.Columns() > columns.get()->sqln) {
    columns.Resize(columns.Columns());
    ISC_STATUS_ARRAY describe_status = {};
    library_->isc_dsql_describe(describe_status, handle_.get(), SQLDA_VERSION1, columns.get());
    CheckStatus(*library_, describe_status);
  }
}

void StatementHandle::Execute(TransactionHandle& transaction, const SqlDescriptor* inputs) {
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_execute(status, transaction.handle_.get(), handle_.get(), SQLDA_VERSION1,
                             inputs != nullptr ? inputs->get() : nullptr);
  CheckStatus(*library_, status);
}

bool StatementHandle::ExecuteForRow(TransactionHandle& transaction, const SqlDescriptor* inputs,
                                    SqlDescriptor& outputs) {
  if (library_->isc_dsql_execute2 == nullptr) return false;
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_execute2(status, transaction.handle_.get(), handle_.get(), SQLDA_VERSION1,
                              inputs != nullptr ? inputs->get() : nullptr, outputs.get());
  CheckStatus(*library_, status);
  return true;
}

bool StatementHandle::Fetch(SqlDescriptor& columns) {
  ISC_STATUS_ARRAY status = {};
  const ISC_STATUS result =
      library_->isc_dsql_fetch(status, handle_.get(), SQLDA_VERSION1, columns.get());
  if (result == 100) return false;
  CheckStatus(*library_, status);
  return true;
}

std::string StatementHandle::Info(std::string_view items, std::size_t answer_size) {
  std::string answer(answer_size, '\0');
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_sql_info(status, handle_.get(), InfoLength(items.size()), items.data(),
                              InfoLength(answer.size()), answer.data());
  CheckStatus(*library_, status);
  return answer;
}

void StatementHandle::Close() {
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_free_statement(status, handle_.get(), DSQL_close);
  CheckStatus(*library_, status);
}

void StatementHandle::Drop() {
  if (!handle_) return;
  ISC_STATUS_ARRAY status = {};
  library_->isc_dsql_free_statement(status, handle_.get(), DSQL_drop);
  handle_.Reset();
  CheckStatus(*library_, status);
}
