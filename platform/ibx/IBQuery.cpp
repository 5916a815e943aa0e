#include "IBQuery.h"

#include <ibase.h>

#include <algorithm>
#include <limits>

#include "IBDatabase.h"
#include "IBError.h"
#include "IBTransaction.h"

namespace {

// A little-endian integer of the info buffers.
std::int64_t InfoInteger(const char* data, int length) {
  std::uint64_t value = 0;
  for (int i = length - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(data[i]);
  return static_cast<std::int64_t>(value);
}

}  // namespace

TIBQuery::~TIBQuery() {
  statement_.reset();  // frees the statement, dropping any failure
  if (database_) {
    auto& list = database_->queries_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TIBQuery::SetDatabase(TIBDatabase* database) {
  if (database == database_) return;
  if (active_ || statement_) throw EIBClientError("Cannot change the database of a prepared query");
  if (database_) {
    auto& list = database_->queries_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  database_ = database;
  if (database_) database_->queries_.push_back(this);
}

TIBTransaction& TIBQuery::ActiveTransaction() {
  if (database_ == nullptr || !database_->Connected())
    throw EIBClientError("Database is not connected");
  if (transaction_ == nullptr) throw EIBClientError("Query has no transaction");
  if (!transaction_->InTransaction()) throw EIBClientError("Transaction is not active");
  return *transaction_;
}

void TIBQuery::Prepare(TIBTransaction& transaction) {
  const ClientLibrary& library = *database_->Library();
  if (!statement_) {
    statement_.emplace(database_->Library());
    try {
      statement_->Allocate(database_->Attachment());
    } catch (...) {
      statement_.reset();
      throw;
    }
  }
  const std::string text = SQL.Text();
  // A length of 0 tells the library to read up to the terminating NUL.
  const auto length = text.size() <= std::numeric_limits<unsigned short>::max()
                          ? static_cast<unsigned short>(text.size())
                          : static_cast<unsigned short>(0);
  const unsigned short dialect = database_->StatementDialect();
  ISC_STATUS_ARRAY status = {};
  library.isc_dsql_prepare(status, transaction.Handle().get(), statement_->get(), length,
                           text.c_str(), dialect, description_.get());
  CheckStatus(library, status);
  if (description_.get()->sqld > description_.get()->sqln) {
    description_.Resize(description_.get()->sqld);
    library.isc_dsql_describe(status, statement_->get(), SQLDA_VERSION1, description_.get());
    CheckStatus(library, status);
  }
}

void TIBQuery::SetActive(bool active) {
  if (active == active_) return;
  if (!active) {
    active_ = false;
    eof_ = true;
    fields_.clear();
    rows_.Clear();
    current_ = 0;
    DropStatement();
    return;
  }
  TIBTransaction& transaction = ActiveTransaction();
  Prepare(transaction);
  rows_.Reset(description_, BufferChunks);
  fields_.clear();
  for (std::size_t i = 0; i < rows_.Columns().size(); ++i) fields_.emplace_back(*this, i);
  const ClientLibrary& library = *database_->Library();
  ISC_STATUS_ARRAY status = {};
  library.isc_dsql_execute(status, transaction.Handle().get(), statement_->get(), SQLDA_VERSION1,
                           nullptr);
  CheckStatus(library, status);
  active_ = true;
  fetched_all_ = false;
  current_ = 0;
  eof_ = !FetchOne();
}

bool TIBQuery::FetchOne() {
  if (fetched_all_) return false;
  const ClientLibrary& library = *database_->Library();
  rows_.BindNewRow(description_);
  ISC_STATUS_ARRAY status = {};
  const ISC_STATUS result =
      library.isc_dsql_fetch(status, statement_->get(), SQLDA_VERSION1, description_.get());
  if (result == 100) {
    rows_.DropLast();
    fetched_all_ = true;
    return false;
  }
  if (StatusFailed(status)) {
    rows_.DropLast();
    CheckStatus(library, status);
  }
  return true;
}

void TIBQuery::FetchAll() {
  if (!active_) throw EIBClientError("Query is not open");
  while (FetchOne()) {
  }
}

void TIBQuery::Next() {
  if (!active_) throw EIBClientError("Query is not open");
  if (eof_) return;
  if (current_ + 1 < rows_.Count() || FetchOne())
    ++current_;
  else
    eof_ = true;
}

const std::byte* TIBQuery::CurrentRecord() const {
  if (!active_ || rows_.Count() == 0) throw EIBClientError("Query has no current row");
  return rows_.Row(current_);
}

TField* TIBQuery::FindField(std::string_view name) {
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
  TIBTransaction& transaction = ActiveTransaction();
  rows_affected_ = -1;
  Prepare(transaction);
  const ClientLibrary& library = *database_->Library();
  ISC_STATUS_ARRAY status = {};
  library.isc_dsql_execute(status, transaction.Handle().get(), statement_->get(), SQLDA_VERSION1,
                           nullptr);
  CheckStatus(library, status);
  bool is_select = false;
  ReadCounts(is_select);
  if (is_select) {
    library.isc_dsql_free_statement(status, statement_->get(), DSQL_close);
    CheckStatus(library, status);
  }
}

void TIBQuery::ReadCounts(bool& is_select) {
  const ClientLibrary& library = *database_->Library();
  const char items[] = {isc_info_sql_stmt_type, isc_info_sql_records, isc_info_end};
  char buffer[128];
  ISC_STATUS_ARRAY status = {};
  library.isc_dsql_sql_info(status, statement_->get(), sizeof items, items, sizeof buffer, buffer);
  CheckStatus(library, status);
  int affected = 0;
  std::size_t p = 0;
  while (p + 3 <= sizeof buffer && static_cast<unsigned char>(buffer[p]) != isc_info_end) {
    const auto item = static_cast<unsigned char>(buffer[p]);
    if (item == isc_info_truncated) throw EIBClientError("Statement information was truncated");
    const auto length = static_cast<int>(InfoInteger(buffer + p + 1, 2));
    const char* data = buffer + p + 3;
    if (p + 3 + static_cast<std::size_t>(length) > sizeof buffer) break;
    if (item == isc_info_sql_stmt_type) {
      is_select = InfoInteger(data, length) == isc_info_sql_stmt_select;
    } else if (item == isc_info_sql_records) {
      int q = 0;
      while (q + 3 <= length && static_cast<unsigned char>(data[q]) != isc_info_end) {
        const auto count_item = static_cast<unsigned char>(data[q]);
        const auto count_length = static_cast<int>(InfoInteger(data + q + 1, 2));
        if (q + 3 + count_length > length) break;
        const auto count = InfoInteger(data + q + 3, count_length);
        if (count_item == isc_info_req_insert_count || count_item == isc_info_req_update_count ||
            count_item == isc_info_req_delete_count)
          affected += static_cast<int>(count);
        q += 3 + count_length;
      }
    }
    p += 3 + static_cast<std::size_t>(length);
  }
  rows_affected_ = affected;
}

void TIBQuery::Disconnecting() {
  if (active_) {
    SetActive(false);
    return;
  }
  DropStatement();
}

void TIBQuery::DropStatement() {
  if (!statement_) return;
  try {
    statement_->Drop();
  } catch (...) {
    statement_.reset();
    throw;
  }
  statement_.reset();
}
