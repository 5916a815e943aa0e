#include "bench/Floors.h"

#include <ibase.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/StringList.h"
#include "platform/ibx/ClientLibrary.h"
#include "platform/ibx/Handles.h"
#include "platform/ibx/InfoBuffer.h"
#include "platform/ibx/SqlDescriptor.h"
#include "recode/BatchBlocks.h"
#include "recode/CardNumber.h"

namespace {

const std::string kReadTpb = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                              isc_tpb_rec_version, isc_tpb_nowait};
const std::string kWriteTpb = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};

// One card's UPDATE with its numbers written into the text.
std::string CardUpdateText(std::int32_t new_card_num, std::int32_t old_card_num) {
  return "UPDATE CARDS\n  SET CARD_NUM = " + std::to_string(new_card_num) +
         "\n  WHERE CARD_NUM = " + std::to_string(old_card_num);
}

// The rows the statement just run changed.
std::int64_t ChangedRows(StatementHandle& statement) {
  const char items[] = {isc_info_sql_records, isc_info_end};
  const std::string answer = statement.Info(std::string_view(items, sizeof items));
  std::int64_t changed = 0;
  if (const auto records = InfoBuffer::Find(answer, isc_info_sql_records)) {
    InfoBuffer counts(*records);
    while (const auto count = counts.Next())
      if (count->item == isc_info_req_update_count || count->item == isc_info_req_insert_count ||
          count->item == isc_info_req_delete_count)
        changed += static_cast<std::int64_t>(InfoBuffer::Integer(count->data));
  }
  return changed;
}

// Prepares and executes a statement that returns no rows; the rows it changed.
std::int64_t ExecuteCounting(TransactionHandle& transaction, StatementHandle& statement,
                             const std::string& sql, SqlDescriptor& shape) {
  statement.Prepare(transaction, sql, 3, shape);
  statement.Execute(transaction);
  return ChangedRows(statement);
}

// Reads the cards of `old_code` (the range of their numbers, as the program
// reads them) into one reused row buffer; collects them into `matching`
// when given.
std::int64_t FetchCards(AttachmentHandle& attachment, TransactionHandle& transaction,
                        std::uint32_t old_code, std::vector<std::int32_t>* matching) {
  StatementHandle statement(ClientLibrary::Default());
  statement.Allocate(attachment);
  SqlDescriptor out(16);
  statement.Prepare(transaction, CardRangeRead(old_code), 3, out);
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
  statement.Execute(transaction);
  std::int64_t rows = 0;
  while (statement.Fetch(out)) {
    ++rows;
    if (matching && card_column >= 0) {
      const auto card = *reinterpret_cast<const ISC_LONG*>(out[card_column].sqldata);
      if (CardCode(card) == old_code) matching->push_back(card);
    }
  }
  statement.Drop();
  return rows;
}

// The card's new and old number as a statement's two parameters, bound in
// place: the object stays where it was made.
struct CardNumberParams {
  CardNumberParams() : inputs(2) {
    inputs.get()->sqld = 2;
    for (int i = 0; i < 2; ++i) {
      inputs[i].sqltype = SQL_LONG | 1;
      inputs[i].sqllen = sizeof(ISC_LONG);
      inputs[i].sqlscale = 0;
      inputs[i].sqlsubtype = 0;
      inputs[i].sqldata = reinterpret_cast<ISC_SCHAR*>(&values[i]);
      inputs[i].sqlind = &nulls[i];
    }
  }
  CardNumberParams(const CardNumberParams&) = delete;
  CardNumberParams& operator=(const CardNumberParams&) = delete;
  void Set(std::int32_t new_card_num, std::int32_t card_num) {
    values[0] = new_card_num;
    values[1] = card_num;
  }
  ISC_LONG values[2] = {0, 0};
  ISC_SHORT nulls[2] = {0, 0};
  SqlDescriptor inputs;
};

// An attachment of SYSDBA's to the target, a transaction started on it and
// a statement allocated; End() drops, commits and detaches, as the program
// ends its command.
struct Session {
  Session(const BenchTarget& target, const std::string& tpb) {
    attachment.Attach(target.name, SysdbaParams(target));
    transaction.Start(attachment, tpb);
    statement.Allocate(attachment);
  }
  void End() {
    statement.Drop();
    transaction.Commit();
    attachment.Detach();
  }
  AttachmentHandle attachment{ClientLibrary::Default()};
  TransactionHandle transaction{ClientLibrary::Default()};
  StatementHandle statement{ClientLibrary::Default()};
};

// The block the program ran before its batches: one card a call, in a
// transaction of its own, its count answered in the same call.
void SetOneCardBlock(TStringList& sql) {
  sql = {"EXECUTE BLOCK (NEW_CARD_NUM INTEGER = ?, OLD_CARD_NUM INTEGER = ?)",
         "RETURNS (CHANGED INTEGER)",
         "AS",
         "BEGIN",
         "  IN AUTONOMOUS TRANSACTION DO",
         "  BEGIN",
         "    UPDATE CARDS SET CARD_NUM = :NEW_CARD_NUM WHERE CARD_NUM = :OLD_CARD_NUM;",
         "    CHANGED = ROW_COUNT;",
         "  END",
         "  SUSPEND;",
         "END"};
}

// The block floors' shape: the read as the others, then one surrounding
// transaction with the write transaction's parameters for the walk, in
// which the block is prepared once; End() commits it and ends the session.
struct SurroundedBlock {
  SurroundedBlock(const BenchTarget& target, std::uint32_t old_code, const TStringList& block)
      : session(target, kReadTpb) {
    FetchCards(session.attachment, session.transaction, old_code, &cards);
    surrounding.Start(session.attachment, kWriteTpb);
    session.statement.Prepare(surrounding, block.Text(), 3, output);
  }
  void End() {
    surrounding.Commit();
    session.End();
  }
  Session session;
  std::vector<std::int32_t> cards;
  TransactionHandle surrounding{ClientLibrary::Default()};
  SqlDescriptor output{1};
};

}  // namespace

// The read of one code's cards, its bounds written in.
std::string CardRangeRead(std::uint32_t code) {
  return "SELECT CARD_NUM FROM CARDS WHERE CARD_NUM BETWEEN " +
         std::to_string(ComposeCardNumber(code, 0)) + " AND " +
         std::to_string(ComposeCardNumber(code, 0xFFFF)) + " ORDER BY CARD_NUM";
}

std::int64_t LeanRead(const BenchTarget& target, std::uint32_t old_code,
                      std::vector<std::int32_t>* matching) {
  Session session(target, kReadTpb);
  const std::int64_t rows = FetchCards(session.attachment, session.transaction, old_code, matching);
  session.End();
  return rows;
}

std::int64_t PerCardFloor(const BenchTarget& target, std::uint32_t old_code,
                          std::uint32_t new_code) {
  // The read transaction stays open for the walk, as the program's does.
  Session session(target, kReadTpb);
  std::vector<std::int32_t> cards;
  FetchCards(session.attachment, session.transaction, old_code, &cards);
  // Given a descriptor at prepare, the client learns the statement's shape
  // from the prepare's own answer and asks no more before the execute.
  SqlDescriptor shape(1);
  std::int64_t changed = 0;
  for (const std::int32_t card : cards) {
    TransactionHandle transaction(ClientLibrary::Default());
    transaction.Start(session.attachment, kWriteTpb);
    changed +=
        ExecuteCounting(transaction, session.statement,
                        CardUpdateText(ComposeCardNumber(new_code, CardSerial(card)), card), shape);
    transaction.Commit();
  }
  session.End();
  return changed;
}

std::int64_t PreparedOnceFloor(const BenchTarget& target, std::uint32_t old_code,
                               std::uint32_t new_code) {
  Session session(target, kReadTpb);
  std::vector<std::int32_t> cards;
  FetchCards(session.attachment, session.transaction, old_code, &cards);
  // Prepared in the read transaction: a statement outlives the transaction
  // it was prepared in.
  SqlDescriptor shape(1);
  session.statement.Prepare(session.transaction, "UPDATE CARDS SET CARD_NUM = ? WHERE CARD_NUM = ?",
                            3, shape);
  CardNumberParams params;
  std::int64_t changed = 0;
  for (const std::int32_t card : cards) {
    TransactionHandle transaction(ClientLibrary::Default());
    transaction.Start(session.attachment, kWriteTpb);
    params.Set(ComposeCardNumber(new_code, CardSerial(card)), card);
    session.statement.Execute(transaction, &params.inputs);
    changed += ChangedRows(session.statement);
    transaction.Commit();
  }
  session.End();
  return changed;
}

std::int64_t OneCallFloor(const BenchTarget& target, std::uint32_t old_code,
                          std::uint32_t new_code) {
  TStringList block;
  SetOneCardBlock(block);
  SurroundedBlock walk(target, old_code, block);
  SqlDescriptor& output = walk.output;
  ISC_LONG count = 0;
  ISC_SHORT count_null = 0;
  output[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&count);
  output[0].sqlind = &count_null;
  CardNumberParams params;
  std::int64_t changed = 0;
  for (const std::int32_t card : walk.cards) {
    params.Set(ComposeCardNumber(new_code, CardSerial(card)), card);
    walk.session.statement.ExecuteForRow(walk.surrounding, &params.inputs, output);
    changed += count;
  }
  walk.End();
  return changed;
}

std::int64_t BatchFloor(const BenchTarget& target, std::uint32_t old_code, std::uint32_t new_code,
                        int cards_per_batch) {
  TStringList block;
  SetBatchBlock(block);
  SurroundedBlock walk(target, old_code, block);
  const std::vector<std::int32_t>& cards = walk.cards;
  SqlDescriptor& output = walk.output;
  // The answer: a VARCHAR, its length then its bytes.
  std::vector<char> answer(sizeof(ISC_USHORT) + kBatchTextLongest);
  ISC_SHORT answer_null = 0;
  output[0].sqltype = SQL_VARYING | 1;
  output[0].sqllen = static_cast<ISC_SHORT>(kBatchTextLongest);
  output[0].sqldata = answer.data();
  output[0].sqlind = &answer_null;
  std::vector<char> text(sizeof(ISC_USHORT) + kBatchTextLongest);
  // The batch's number, then the two codes' card numbers at serial 0.
  ISC_LONG numbers[3] = {0, ComposeCardNumber(old_code, 0), ComposeCardNumber(new_code, 0)};
  ISC_SHORT not_null[4] = {0, 0, 0, 0};
  SqlDescriptor input(4);
  input.get()->sqld = 4;
  for (int i = 0; i < 4; ++i) {
    input[i].sqlscale = 0;
    input[i].sqlsubtype = 0;
    input[i].sqlind = &not_null[i];
  }
  for (int i = 0; i < 3; ++i) {
    input[i].sqltype = SQL_LONG | 1;
    input[i].sqllen = sizeof(ISC_LONG);
    input[i].sqldata = reinterpret_cast<ISC_SCHAR*>(&numbers[i]);
  }
  input[3].sqltype = SQL_VARYING | 1;
  input[3].sqldata = text.data();
  std::int64_t changed = 0;
  for (std::size_t first = 0; first < cards.size();
       first += static_cast<std::size_t>(cards_per_batch)) {
    ++numbers[0];
    std::string batch;
    const std::size_t end =
        std::min(cards.size(), first + static_cast<std::size_t>(cards_per_batch));
    for (std::size_t i = first; i < end; ++i) {
      char serial[kSerialWidth + 1];
      std::snprintf(serial, sizeof serial, "%05u", static_cast<unsigned>(CardSerial(cards[i])));
      batch.append(serial, kSerialWidth);
    }
    const auto length = static_cast<ISC_USHORT>(batch.size());
    std::memcpy(text.data(), &length, sizeof length);
    std::memcpy(text.data() + sizeof length, batch.data(), batch.size());
    input[3].sqllen = static_cast<ISC_SHORT>(batch.size());
    walk.session.statement.ExecuteForRow(walk.surrounding, &input, output);
    ISC_USHORT answered = 0;
    std::memcpy(&answered, answer.data(), sizeof answered);
    const std::string counts(answer.data() + sizeof answered, answered);
    for (std::size_t at = 0, comma; (comma = counts.find(',', at)) != std::string::npos;
         at = comma + 1)
      changed += std::max(0, std::stoi(counts.substr(at, comma - at)));
  }
  walk.End();
  return changed;
}

std::int64_t SetBasedUpdate(const BenchTarget& target, std::uint32_t old_code,
                            std::uint32_t new_code) {
  Session session(target, kWriteTpb);
  const std::int64_t low = ComposeCardNumber(old_code, 0);
  const std::int64_t shift = (static_cast<std::int64_t>(new_code) - old_code) * 65536;
  SqlDescriptor shape(1);
  const std::int64_t changed = ExecuteCounting(
      session.transaction, session.statement,
      "UPDATE CARDS SET CARD_NUM = CARD_NUM + (" + std::to_string(shift) +
          ") WHERE CARD_NUM BETWEEN " + std::to_string(low) + " AND " + std::to_string(low + 65535),
      shape);
  session.End();
  return changed;
}
