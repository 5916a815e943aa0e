/*
 * Reads a query's rows with bare client calls: attach, start a transaction, allocate, prepare,
 * bind a buffer to each column, execute and fetch. Each call reports through one shared status
 * array, which Check turns into an exception before the next call can overwrite it. Text then
 * converts each fetched column from the buffer its descriptor points to. On failure the handles
 * still open are released before the exception goes on.
 */
#include "tests/support/RawRows.h"

#include <ibase.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace {

void Check(const ISC_STATUS* status) {
  // An error is a first element of 1 with a nonzero code after it; success and bare warnings pass.
  if (status[0] != 1 || status[1] == 0) return;
  std::string message;
  char line[1024];
  const ISC_STATUS* cursor = status;
  while (fb_interpret(line, sizeof line, &cursor) > 0) message += std::string(line) + "\n";
  throw std::runtime_error(message);
}

void AddString(std::string& dpb, char item, const std::string& value) {
  dpb += item;
  // The length takes a single byte, so a value must not exceed 255 bytes.
  dpb += static_cast<char>(value.size());
  dpb += value;
}

std::string Text(const XSQLVAR& var) {
  // The low bit of the type marks a nullable column. Only then does the indicator count, and a
  // negative one means NULL. The switch masks the bit off so that nullable and plain columns share
  // a case.
  if ((var.sqltype & 1) != 0 && *var.sqlind < 0) return "<null>";
  const char* data = var.sqldata;
  switch (var.sqltype & ~1) {
    case SQL_SHORT:
      return std::to_string(*reinterpret_cast<const ISC_SHORT*>(data));
    case SQL_LONG:
      return std::to_string(*reinterpret_cast<const ISC_LONG*>(data));
    case SQL_INT64:
      return std::to_string(*reinterpret_cast<const ISC_INT64*>(data));
    case SQL_TEXT:
      return std::string(data, static_cast<std::size_t>(var.sqllen));
    case SQL_VARYING:
      // A VARCHAR buffer opens with a two-byte length, and the text follows it.
      return std::string(data + 2, *reinterpret_cast<const unsigned short*>(data));
    case SQL_TYPE_DATE: {
      std::tm date{};
      isc_decode_sql_date(reinterpret_cast<const ISC_DATE*>(data), &date);
      char text[16];
      std::strftime(text, sizeof text, "%Y-%m-%d", &date);
      return text;
    }
    default:
      throw std::runtime_error("a column of a type this read does not take");
  }
}

}  // namespace

std::vector<std::vector<std::string>> RawRows(const std::string& database, const std::string& user,
                                              const std::string& password, const std::string& sql) {
  ISC_STATUS_ARRAY status = {};
  std::string dpb(1, isc_dpb_version1);
  AddString(dpb, isc_dpb_lc_ctype, "WIN1251");
  AddString(dpb, isc_dpb_user_name, user);
  if (!password.empty()) AddString(dpb, isc_dpb_password, password);
  // The attachment is made outside the try block, since a failed one leaves no handle to release.
  isc_db_handle db = 0;
  isc_attach_database(status, static_cast<short>(database.size()), database.c_str(), &db,
                      static_cast<short>(dpb.size()), dpb.data());
  Check(status);

  std::vector<std::vector<std::string>> rows;
  isc_tr_handle tr = 0;
  isc_stmt_handle st = 0;
  try {
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                               isc_tpb_rec_version, isc_tpb_nowait};
    isc_start_transaction(status, &tr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb);
    Check(status);
    isc_dsql_allocate_statement(status, &db, &st);
    Check(status);
    std::vector<char> da_storage(XSQLDA_LENGTH(40));
    auto* da = reinterpret_cast<XSQLDA*>(da_storage.data());
    da->version = SQLDA_VERSION1;
    da->sqln = 40;
    isc_dsql_prepare(status, &tr, &st, 0, sql.c_str(), 3, da);
    Check(status);
    // Prepare fills at most sqln descriptors but sets sqld to the real column count, so reading on
    // with 41 columns would run past the array.
    if (da->sqld > da->sqln) throw std::runtime_error("more columns than this read takes");
    std::vector<std::vector<char>> values(static_cast<std::size_t>(da->sqld));
    std::vector<ISC_SHORT> nulls(static_cast<std::size_t>(da->sqld));
    for (int i = 0; i < da->sqld; ++i) {
      // sqllen leaves out the length prefix of a VARCHAR: a 40-byte column needs 42 bytes and gets
      // 48.
      values[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(da->sqlvar[i].sqllen) +
                                                 8);
      da->sqlvar[i].sqldata = values[static_cast<std::size_t>(i)].data();
      da->sqlvar[i].sqlind = &nulls[static_cast<std::size_t>(i)];
    }
    isc_dsql_execute(status, &tr, &st, SQLDA_VERSION1, nullptr);
    Check(status);
    // The end of the rows and an error both stop the loop; the Check after it raises only for the
    // error.
    while (isc_dsql_fetch(status, &st, SQLDA_VERSION1, da) == 0) {
      auto& row = rows.emplace_back();
      for (int i = 0; i < da->sqld; ++i) row.push_back(Text(da->sqlvar[i]));
    }
    Check(status);
    isc_dsql_free_statement(status, &st, DSQL_drop);
    Check(status);
    isc_commit_transaction(status, &tr);
    Check(status);
  } catch (...) {
    // Cleanup has its own status array and ignores failures, so the first error is the one
    // reported. A statement or transaction already ended has a zero handle and is skipped.
    ISC_STATUS_ARRAY ignored = {};
    if (st) isc_dsql_free_statement(ignored, &st, DSQL_drop);
    if (tr) isc_rollback_transaction(ignored, &tr);
    isc_detach_database(ignored, &db);
    throw;
  }
  isc_detach_database(status, &db);
  Check(status);
  return rows;
}
