// The query component: runs the text of SQL on Database in Transaction.
// Opened, it holds its rows in a RowBuffer and walks them; ExecSQL runs a
// statement that returns no rows, with the values of its Params, and records
// how many rows it changed; prepared once, it runs again without a prepare.
#pragma once

#include <ibase.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"
#include "platform/ibx/Handles.h"
#include "platform/ibx/IBField.h"
#include "platform/ibx/RowBuffer.h"
#include "platform/ibx/SqlDescriptor.h"
#include "platform/ibx/SqlParams.h"

class TIBDatabase;
class TIBTransaction;

// A parameter of a query's statement, by the name written after its colon.
// It holds a whole number, a text (its bytes, sent as they are) or NULL (the
// value it starts with).
class TParam {
 public:
  explicit TParam(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  bool IsNull() const { return null_ != 0; }
  std::int32_t AsInteger() const { return IsNull() || is_text_ ? 0 : value_; }
  void SetAsInteger(std::int32_t value) {
    value_ = value;
    is_text_ = false;
    null_ = 0;
  }
  // At most 32,765 bytes, as a VARCHAR parameter holds (raises
  // EIBClientError beyond).
  void SetAsString(std::string_view text);
  void Clear() { null_ = -1; }

 private:
  friend class TIBQuery;
  std::string name_;
  ISC_LONG value_ = 0;
  bool is_text_ = false;
  // A VARCHAR as the client reads it: its length, then its bytes.
  std::vector<char> text_;
  ISC_SHORT null_ = -1;  // as the client reads a null indicator
};

class TIBQuery {
 public:
  TIBQuery() = default;
  ~TIBQuery();
  TIBQuery(const TIBQuery&) = delete;
  TIBQuery& operator=(const TIBQuery&) = delete;

  TStringList SQL;
  // true: ":NAME" in the text is a parameter (see Params). false: the text
  // goes to the server as written, as PSQL (EXECUTE BLOCK, a trigger's body)
  // needs, whose variables are written the same way; its parameters are
  // then its question marks, named by their place: "1", "2", ….
  bool ParamCheck = true;
  int BufferChunks = 1000;  // the row buffer grows by this many rows

  TIBDatabase* Database() const { return database_; }
  void SetDatabase(TIBDatabase* database);
  TIBTransaction* Transaction() const { return transaction_; }
  void SetTransaction(TIBTransaction* transaction);

  bool Active() const { return active_; }
  // true: prepares and executes the text in Transaction and stands on the
  // first row (Eof at once when there is none). false: closes the result and
  // frees its buffer.
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // Fetches every remaining row into the buffer and stays on the current row;
  // `fetched` is told the rows in the buffer after each one, and stops the
  // fetching by returning false. Running out of memory on the way raises
  // EOutOfMemory, as any fetch does.
  void FetchAll(const std::function<bool(std::int64_t rows)>& fetched = {});
  bool Eof() const { return eof_; }
  void Next();
  // Rows fetched into the buffer so far, and the current one (from 1).
  int RecordCount() const { return static_cast<int>(rows_.Count()); }
  int RecNo() const { return static_cast<int>(current_) + 1; }

  // The column of that name (compared without case); FieldByName raises
  // EIBClientError when there is none, FindField gives nullptr.
  TField* FieldByName(std::string_view name);
  TField* FindField(std::string_view name);
  int FieldCount() const { return static_cast<int>(fields_.size()); }

  // The parameters of the text in SQL (":NAME"), in order of first use, with
  // the values they had under the same names before the text last changed.
  // ParamByName raises EIBClientError when the text has no such parameter.
  TParam* ParamByName(std::string_view name);
  int ParamCount();

  // Prepares the text in Transaction, which must be active; the statement
  // stays prepared for later transactions until the text changes or the
  // connection closes. Prepared() is true while it is, for the current text.
  void Prepare();
  bool Prepared() const;
  // Executes the statement once in Transaction with the parameters' values,
  // preparing it first unless it is prepared.
  void ExecSQL();
  // Rows inserted, updated or deleted by the last ExecSQL.
  int RowsAffected() const { return rows_affected_; }
  // Executes the statement once, as ExecSQL does, and takes the one row it
  // answers with (a block that suspends once, EXECUTE PROCEDURE) in the
  // same call to the server; its columns are then the fields, until the
  // next run. False, with nothing run, on a client that cannot (then
  // ExecSQL and a fetch are the way); RowsAffected is not read.
  bool ExecRow();
  // Whether the client can run ExecRow.
  bool CanExecRow() const;

  const RowBuffer& Rows() const { return rows_; }
  const std::byte* CurrentRecord() const;

 private:
  friend class TIBDatabase;
  friend class TIBTransaction;
  // The connection is closing: drop the statement while the attachment lives.
  void Disconnecting();
  // The attachment is gone, and the statement with it.
  void Released();
  // Closes the result: its rows and fields go, the statement stays.
  void ForgetResult();
  void DropStatement();
  // The parameters follow the text in SQL, read again when it has changed.
  void SyncParams();
  void Prepare(TIBTransaction& transaction);
  // Points the input descriptor at the parameters' values.
  const SqlDescriptor* BindParams();
  bool FetchOne();
  TIBTransaction& ActiveTransaction();
  // Reads the rows changed by the statement just run, and whether it is a SELECT.
  bool ReadCounts();

  TIBDatabase* database_ = nullptr;
  TIBTransaction* transaction_ = nullptr;
  std::optional<StatementHandle> statement_;
  std::optional<std::string> prepared_text_;  // the SQL text the statement holds
  SqlDescriptor description_;
  std::string parsed_text_;  // the SQL text the parameters were read from
  bool parsed_param_check_ = true;
  SqlWithParams parsed_;
  std::vector<TParam> params_;
  std::vector<std::size_t> param_at_;  // the parameter of each '?', in order
  SqlDescriptor inputs_;
  RowBuffer rows_;
  std::vector<TField> fields_;
  bool active_ = false;
  bool row_held_ = false;  // the fields hold the row of the last ExecRow
  bool eof_ = true;
  bool fetched_all_ = false;
  std::size_t current_ = 0;
  int rows_affected_ = -1;
};
