/*
 * Carries a query from its SQL text to its results. The text is parsed into parameters, prepared
 * on the database's attachment and executed with the parameters' current values. Opening a query
 * buffers rows as Next or FetchAll asks for them; ExecSQL only counts changes, and ExecRow keeps a
 * single row in the same buffer. Fields read through CurrentRecord, so they depend on either an
 * open result or a held row. The database and the transaction list the queries set to them, and
 * each change of either link must update those lists.
 */
#include "platform/ibx/IBQuery.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Exception.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/ibx/InfoBuffer.h"

namespace {

// An item that is not in the list leaves it unchanged.
template <typename T>
void Forget(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

void TParam::SetAsString(std::string_view text) {
  constexpr std::size_t kLongest = 32765;
  if (text.size() > kLongest) throw EIBClientError("Parameter " + name_ + ": text too long");
  const auto length = static_cast<ISC_USHORT>(text.size());
  // Length and bytes share one buffer, which the input descriptor points into: "abc" takes five
  // bytes. Resizing may move it, so BindParams takes the address again for each run.
  text_.resize(sizeof length + text.size());
  std::memcpy(text_.data(), &length, sizeof length);
  std::memcpy(text_.data() + sizeof length, text.data(), text.size());
  is_text_ = true;
  null_ = 0;
}

TIBQuery::~TIBQuery() {
  statement_.reset();  // frees the statement, dropping any failure
  // Leaves both lists, so that neither the database nor the transaction keeps a pointer to a
  // destroyed query.
  if (database_) Forget(database_->queries_, this);
  if (transaction_) Forget(transaction_->queries_, this);
}

void TIBQuery::SetDatabase(TIBDatabase* database) {
  if (database == database_) return;
  // A statement belongs to the attachment it was allocated on, so it cannot follow the query to
  // another database.
  if (active_ || statement_) throw EIBClientError("Cannot change the database of a prepared query");
  if (database_) Forget(database_->queries_, this);
  database_ = database;
  if (database_) database_->queries_.push_back(this);
}

void TIBQuery::SetTransaction(TIBTransaction* transaction) {
  if (transaction == transaction_) return;
  if (transaction_) Forget(transaction_->queries_, this);
  transaction_ = transaction;
  if (transaction_) transaction_->queries_.push_back(this);
}

// The connection is tested before the transaction, so a closed database is reported as such.
TIBTransaction& TIBQuery::ActiveTransaction() {
  if (database_ == nullptr || !database_->Connected())
    throw EIBClientError("Database is not connected");
  if (transaction_ == nullptr) throw EIBClientError("Query has no transaction");
  if (!transaction_->InTransaction()) throw EIBClientError("Transaction is not active");
  return *transaction_;
}

void TIBQuery::SyncParams() {
  std::string text = SQL.Text();
  // Both are compared because the same text yields different parameters under each setting of
  // ParamCheck.
  if (text == parsed_text_ && ParamCheck == parsed_param_check_) return;
  parsed_ = ParamCheck ? ParseSqlParams(text) : ParseSqlMarkers(text);
  parsed_param_check_ = ParamCheck;
  parsed_text_ = std::move(text);
  std::vector<TParam> params;
  param_at_.clear();
  // Each name takes a place in param_at_, but a repeated one shares its parameter: X, Y, x give
  // two parameters and the places 0, 1, 0.
  for (const auto& name : parsed_.names) {
    auto same = std::find_if(params.begin(), params.end(),
                             [&](const TParam& p) { return SameText(p.Name(), name); });
    if (same == params.end()) {
      // A value set under this name before the text changed is kept.
      auto kept = std::find_if(params_.begin(), params_.end(),
                               [&](const TParam& p) { return SameText(p.Name(), name); });
      params.push_back(kept != params_.end() ? *kept : TParam(name));
      same = params.end() - 1;
    }
    param_at_.push_back(static_cast<std::size_t>(same - params.begin()));
  }
  // The old list goes only after its values were copied. Pointers that ParamByName gave out
  // earlier are invalid from here on.
  params_ = std::move(params);
}

TParam* TIBQuery::ParamByName(std::string_view name) {
  SyncParams();
  for (auto& param : params_)
    if (SameText(param.Name(), name)) return &param;
  throw EIBClientError("Parameter " + std::string(name) + " not found");
}

int TIBQuery::ParamCount() {
  SyncParams();
  return static_cast<int>(params_.size());
}

// Compares with the live text, so an edit of SQL counts at once, before the parameters are read
// again.
bool TIBQuery::Prepared() const { return statement_ && prepared_text_ == SQL.Text(); }

void TIBQuery::Prepare() {
  if (active_) throw EIBClientError("Query is open");
  Prepare(ActiveTransaction());
}

void TIBQuery::Prepare(TIBTransaction& transaction) {
  SyncParams();
  // A row held from the statement before is not this one's: its fields
  // describe the other's columns.
  if (row_held_) ForgetResult();
  if (!statement_) {
    statement_.emplace(database_->Library());
    try {
      statement_->Allocate(database_->Attachment());
    } catch (...) {
      // A handle whose allocation failed must not stay, or the next Prepare would skip Allocate
      // and use it.
      statement_.reset();
      throw;
    }
  }
  // Cleared first and set again only on success, so after a failed prepare the statement is not
  // taken for ready.
  prepared_text_.reset();
  statement_->Prepare(transaction.Handle(), parsed_.text, database_->StatementDialect(),
                      description_);
  prepared_text_ = parsed_text_;
}

// The descriptor gets addresses inside params_, not copies, so bind directly before executing; a
// later change of the parameters can leave those addresses stale.
const SqlDescriptor* TIBQuery::BindParams() {
  if (param_at_.empty()) return nullptr;
  const int count = static_cast<int>(param_at_.size());
  // The descriptor only grows; sqld tells how many of its entries this statement uses.
  if (inputs_.get()->sqln < count) inputs_.Resize(count);
  inputs_.get()->sqld = static_cast<ISC_SHORT>(count);
  for (int i = 0; i < count; ++i) {
    TParam& param = params_[param_at_[static_cast<std::size_t>(i)]];
    XSQLVAR& var = inputs_[i];
    var.sqlscale = 0;
    var.sqlsubtype = 0;
    if (param.is_text_) {
      // The low bit of the type marks the value as nullable, which makes the client look at
      // sqlind.
      var.sqltype = SQL_VARYING | 1;
      // The length leaves out the two-byte prefix that sqldata starts with.
      var.sqllen = static_cast<ISC_SHORT>(param.text_.size() - sizeof(ISC_USHORT));
      var.sqldata = param.text_.data();
    } else {
      var.sqltype = SQL_LONG | 1;
      var.sqllen = sizeof param.value_;
      var.sqldata = reinterpret_cast<ISC_SCHAR*>(&param.value_);
    }
    var.sqlind = &param.null_;
  }
  return &inputs_;
}

void TIBQuery::SetActive(bool active) {
  if (active == active_) return;
  if (!active) {
    // The result is forgotten first, so the query counts as closed even if dropping the statement
    // raises. Closing also gives up the prepared statement.
    ForgetResult();
    DropStatement();
    return;
  }
  TIBTransaction& transaction = ActiveTransaction();
  Prepare(transaction);
  row_held_ = false;
  // Buffer and fields take their columns from the description, which Prepare has just filled.
  rows_.Reset(description_, BufferChunks);
  fields_.clear();
  for (std::size_t i = 0; i < rows_.Columns().size(); ++i) fields_.emplace_back(*this, i);
  statement_->Execute(transaction.Handle(), BindParams());
  // Set only after Execute succeeds, so a refused statement leaves the query closed.
  active_ = true;
  fetched_all_ = false;
  current_ = 0;
  eof_ = !FetchOne();
}

bool TIBQuery::FetchOne() {
  if (fetched_all_) return false;
  try {
    // The row is added before the fetch so that the client has a place to write it; both the end
    // of the rows and a failure must take it away again.
    rows_.BindNewRow(description_);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory for the rows of the result");
  }
  bool fetched = false;
  try {
    fetched = statement_->Fetch(description_);
  } catch (...) {
    rows_.DropLast();
    throw;
  }
  if (!fetched) {
    rows_.DropLast();
    // Remembered so that no later call fetches past the end of the cursor.
    fetched_all_ = true;
  }
  return fetched;
}

void TIBQuery::FetchAll(const std::function<bool(std::int64_t rows)>& fetched) {
  if (!active_) throw EIBClientError("Query is not open");
  // The current row does not move. When the callback stops the loop, a later Next or FetchAll goes
  // on from the same cursor.
  while (FetchOne())
    if (fetched && !fetched(static_cast<std::int64_t>(rows_.Count()))) return;
}

void TIBQuery::Next() {
  if (!active_) throw EIBClientError("Query is not open");
  if (eof_) return;
  // Rows already buffered are walked before the server is asked. At the end current_ stays on the
  // last row, which can still be read.
  if (current_ + 1 < rows_.Count() || FetchOne())
    ++current_;
  else
    eof_ = true;
}

const std::byte* TIBQuery::CurrentRecord() const {
  if ((!active_ && !row_held_) || rows_.Count() == 0)
    throw EIBClientError("Query has no current row");
  return rows_.Row(current_);
}

TField* TIBQuery::FindField(std::string_view name) {
  // With duplicate column names the first one wins. The pointer holds until the fields are cleared
  // by closing, reopening or another run.
  for (auto& field : fields_)
    if (SameText(field.FieldName(), name)) return &field;
  return nullptr;
}

TField* TIBQuery::FieldByName(std::string_view name) {
  if (TField* field = FindField(name)) return field;
  throw EIBClientError("Field " + std::string(name) + " not found");
}

void TIBQuery::ExecSQL() {
  if (active_) throw EIBClientError("Query is open");
  if (row_held_) ForgetResult();
  TIBTransaction& transaction = ActiveTransaction();
  // Stays -1 if the run fails before its counts are read.
  rows_affected_ = -1;
  SyncParams();
  if (!statement_ || prepared_text_ != parsed_text_) Prepare(transaction);
  statement_->Execute(transaction.Handle(), BindParams());
  // A SELECT run this way leaves a cursor open; nothing is fetched from it.
  if (ReadCounts()) statement_->Close();
}

bool TIBQuery::CanExecRow() const {
  // The entry point is null when the loaded client library does not have it.
  return database_ != nullptr && database_->Library()->isc_dsql_execute2 != nullptr;
}

bool TIBQuery::ExecRow() {
  if (active_) throw EIBClientError("Query is open");
  TIBTransaction& transaction = ActiveTransaction();
  rows_affected_ = -1;
  SyncParams();
  const bool prepare = !statement_ || prepared_text_ != parsed_text_;
  if (prepare) Prepare(transaction);
  if (description_.Columns() == 0) throw EIBClientError("The statement answers with no row");
  // The row of the run before takes this one's, in the same place: a walk
  // that runs the statement per card allocates nothing per card.
  if (prepare || !row_held_) {
    ForgetResult();
    rows_.Reset(description_, 1);
    for (std::size_t i = 0; i < rows_.Columns().size(); ++i) fields_.emplace_back(*this, i);
    rows_.BindNewRow(description_);
  }
  // Until the call succeeds the buffer may hold a partly written row, so CurrentRecord must refuse
  // it.
  row_held_ = false;
  bool ran = false;
  try {
    ran = statement_->ExecuteForRow(transaction.Handle(), BindParams(), description_);
  } catch (...) {
    ForgetResult();
    throw;
  }
  if (!ran) {
    ForgetResult();
    return false;
  }
  row_held_ = true;
  return true;
}

bool TIBQuery::ReadCounts() {
  const char items[] = {isc_info_sql_stmt_type, isc_info_sql_records, isc_info_end};
  // The InfoBuffer below only views these bytes, so the string has to outlive it.
  const std::string answer = statement_->Info(std::string_view(items, sizeof items));
  bool is_select = false;
  int affected = 0;
  InfoBuffer info(answer);
  while (const auto cluster = info.Next()) {
    if (cluster->item == isc_info_sql_stmt_type) {
      is_select = InfoBuffer::Integer(cluster->data) == isc_info_sql_stmt_select;
    } else if (cluster->item == isc_info_sql_records) {
      // The record counts are a buffer of clusters nested inside the outer one. Rows merely
      // selected are left out: 2 inserted and 3 updated give 5.
      InfoBuffer counts(cluster->data);
      while (const auto count = counts.Next())
        if (count->item == isc_info_req_insert_count || count->item == isc_info_req_update_count ||
            count->item == isc_info_req_delete_count)
          affected += static_cast<int>(InfoBuffer::Integer(count->data));
    }
  }
  rows_affected_ = affected;
  return is_select;
}

void TIBQuery::Disconnecting() {
  // Closing an open query drops its statement as well, so both paths end without one.
  if (active_) {
    SetActive(false);
    return;
  }
  DropStatement();
}

// Leaves fetched_all_ as it was; SetActive resets it when it opens the next result.
void TIBQuery::ForgetResult() {
  active_ = false;
  row_held_ = false;
  eof_ = true;
  fields_.clear();
  rows_.Clear();
  current_ = 0;
}

void TIBQuery::Released() {
  ForgetResult();
  // The handle forgets its statement before it is destroyed, since destroying it would otherwise
  // free the statement on an attachment that is gone.
  if (statement_) statement_->Forget();
  statement_.reset();
  prepared_text_.reset();
}

void TIBQuery::DropStatement() {
  prepared_text_.reset();
  if (!statement_) return;
  try {
    // Dropped explicitly so that a failure reaches the caller; either way the query ends up with
    // no statement.
    statement_->Drop();
  } catch (...) {
    statement_.reset();
    throw;
  }
  statement_.reset();
}
