#include "Floors.h"

#include <ibase.h>

#include <string>

#include "platform/StringList.h"
#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/Handles.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/SqlDescriptor.h"
#include "recode/CardNumber.h"
#include "recode/CardUpdateStatement.h"

namespace {

const ClientLibrary& Api() { return *ClientLibrary::Default(); }

const std::string kReadTpb = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                              isc_tpb_rec_version, isc_tpb_nowait};
const std::string kWriteTpb = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};

void Check(const ISC_STATUS* status) { CheckStatus(Api(), status); }

void Prepare(TransactionHandle& transaction, StatementHandle& statement, const std::string& sql,
             SqlDescriptor* out) {
  ISC_STATUS_ARRAY status = {};
  Api().isc_dsql_prepare(status, transaction.get(), statement.get(),
                         static_cast<unsigned short>(sql.size()), sql.c_str(), 3,
                         out ? out->get() : nullptr);
  Check(status);
}

std::int64_t ChangedRows(StatementHandle& statement) {
  const char items[] = {isc_info_sql_records, isc_info_end};
  char buffer[64];
  ISC_STATUS_ARRAY status = {};
  Api().isc_dsql_sql_info(status, statement.get(), sizeof items, items, sizeof buffer, buffer);
  Check(status);
  std::int64_t changed = 0;
  const int length = static_cast<unsigned char>(buffer[1]) | static_cast<unsigned char>(buffer[2])
                                                                 << 8;
  for (int q = 3; q < 3 + length && buffer[q] != isc_info_end;) {
    const int item = static_cast<unsigned char>(buffer[q]);
    const int size =
        static_cast<unsigned char>(buffer[q + 1]) | static_cast<unsigned char>(buffer[q + 2]) << 8;
    std::int64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
      value = (value << 8) | static_cast<unsigned char>(buffer[q + 3 + i]);
    if (item == isc_info_req_update_count || item == isc_info_req_insert_count ||
        item == isc_info_req_delete_count)
      changed += value;
    q += 3 + size;
  }
  return changed;
}

// Prepares and executes a statement that returns no rows; the rows it changed.
std::int64_t ExecuteCounting(TransactionHandle& transaction, StatementHandle& statement,
                             const std::string& sql, SqlDescriptor& shape) {
  Prepare(transaction, statement, sql, &shape);
  ISC_STATUS_ARRAY status = {};
  Api().isc_dsql_execute(status, transaction.get(), statement.get(), SQLDA_VERSION1, nullptr);
  Check(status);
  return ChangedRows(statement);
}

// Reads the card table into one reused row buffer; collects the card numbers
// of `old_code` into `matching` when given.
std::int64_t FetchCards(AttachmentHandle& attachment, TransactionHandle& transaction,
                        std::uint32_t old_code, std::vector<std::int32_t>* matching) {
  StatementHandle statement(ClientLibrary::Default());
  statement.Allocate(attachment);
  SqlDescriptor out(16);
  Prepare(transaction, statement, "SELECT * FROM CARDS ORDER BY CARD_NUM", &out);
  ISC_STATUS_ARRAY status = {};
  if (out.Columns() > out.get()->sqln) {
    out.Resize(out.Columns());
    Api().isc_dsql_describe(status, statement.get(), SQLDA_VERSION1, out.get());
    Check(status);
  }
  std::vector<std::vector<char>> values(static_cast<std::size_t>(out.Columns()));
  std::vector<ISC_SHORT> nulls(static_cast<std::size_t>(out.Columns()));
  int card_column = -1;
  for (int i = 0; i < out.Columns(); ++i) {
    values[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(out[i].sqllen) + 2);
    out[i].sqldata = values[static_cast<std::size_t>(i)].data();
    out[i].sqlind = &nulls[static_cast<std::size_t>(i)];
    if (std::string(out[i].aliasname, static_cast<std::size_t>(out[i].aliasname_length)) ==
        "CARD_NUM")
      card_column = i;
  }
  Api().isc_dsql_execute(status, transaction.get(), statement.get(), SQLDA_VERSION1, nullptr);
  Check(status);
  std::int64_t rows = 0;
  while (Api().isc_dsql_fetch(status, statement.get(), SQLDA_VERSION1, out.get()) == 0) {
    ++rows;
    if (matching && card_column >= 0) {
      const auto card = *reinterpret_cast<const ISC_LONG*>(out[card_column].sqldata);
      if (CardCode(card) == old_code) matching->push_back(card);
    }
  }
  Check(status);
  statement.Drop();
  return rows;
}

}  // namespace

std::int64_t LeanRead(const BenchTarget& target, std::uint32_t old_code,
                      std::vector<std::int32_t>* matching) {
  AttachmentHandle attachment(ClientLibrary::Default());
  attachment.Attach(target.name, SysdbaParams(target));
  TransactionHandle transaction(ClientLibrary::Default());
  transaction.Start(attachment, kReadTpb);
  const std::int64_t rows = FetchCards(attachment, transaction, old_code, matching);
  transaction.Commit();
  attachment.Detach();
  return rows;
}

std::int64_t PerCardFloor(const BenchTarget& target, std::uint32_t old_code,
                          std::uint32_t new_code) {
  AttachmentHandle attachment(ClientLibrary::Default());
  attachment.Attach(target.name, SysdbaParams(target));
  TransactionHandle read(ClientLibrary::Default());
  read.Start(attachment, kReadTpb);
  std::vector<std::int32_t> cards;
  FetchCards(attachment, read, old_code, &cards);

  StatementHandle statement(ClientLibrary::Default());
  statement.Allocate(attachment);
  // Given a descriptor at prepare, the client learns the statement's shape
  // from the prepare's own answer and asks no more before the execute.
  SqlDescriptor shape(1);
  TStringList sql;
  std::int64_t changed = 0;
  for (const std::int32_t card : cards) {
    TransactionHandle transaction(ClientLibrary::Default());
    transaction.Start(attachment, kWriteTpb);
    SetCardUpdateStatement(sql, ComposeCardNumber(new_code, CardSerial(card)), card);
    const std::int64_t rows = ExecuteCounting(transaction, statement, sql.Text(), shape);
    transaction.Commit();
    changed += rows;
  }
  statement.Drop();
  read.Commit();
  attachment.Detach();
  return changed;
}

std::int64_t SetBasedUpdate(const BenchTarget& target, std::uint32_t old_code,
                            std::uint32_t new_code) {
  AttachmentHandle attachment(ClientLibrary::Default());
  attachment.Attach(target.name, SysdbaParams(target));
  TransactionHandle transaction(ClientLibrary::Default());
  transaction.Start(attachment, kWriteTpb);
  StatementHandle statement(ClientLibrary::Default());
  statement.Allocate(attachment);
  const std::int64_t low = ComposeCardNumber(old_code, 0);
  const std::int64_t shift = (static_cast<std::int64_t>(new_code) - old_code) * 65536;
  SqlDescriptor shape(1);
  const std::int64_t changed = ExecuteCounting(
      transaction, statement,
      "UPDATE CARDS SET CARD_NUM = CARD_NUM + (" + std::to_string(shift) +
          ") WHERE CARD_NUM BETWEEN " + std::to_string(low) + " AND " + std::to_string(low + 65535),
      shape);
  statement.Drop();
  transaction.Commit();
  attachment.Detach();
  return changed;
}
