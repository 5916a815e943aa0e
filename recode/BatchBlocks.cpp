#include "recode/BatchBlocks.h"

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "platform/StringList.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBQuery.h"
#include "recode/CardNumber.h"

namespace {

// A part of the answers is closed once it holds more than this less the
// longest answer of one card ("-2147483648,"), so that none holds more
// than this: short, since rewriting it card after card costs the same for
// every card.
constexpr int kAnswersPartLength = 200;
constexpr int kLongestCardAnswer = 12;

// The places of the blocks' parameters, as their question marks stand.
constexpr char kBatchNumberPlace[] = "1";
constexpr char kOldBasePlace[] = "2";
constexpr char kNewBasePlace[] = "3";
constexpr char kSerialsPlace[] = "4";
constexpr char kKeptBatchNumberPlace[] = "1";
constexpr char kKeptOldBasePlace[] = "2";
constexpr char kKeptSerialsPlace[] = "3";
constexpr char kAnswersField[] = "CHANGED";

// {NAME} stands for the value of NAME below.
constexpr char kBatchBlock[] = R"(EXECUTE BLOCK (
  BATCH INTEGER = ?,
  OLD_BASE INTEGER = ?,
  NEW_BASE INTEGER = ?,
  SERIALS VARCHAR({LONGEST}) CHARACTER SET NONE = ?)
RETURNS (CHANGED VARCHAR({LONGEST}) CHARACTER SET NONE)
AS
  DECLARE READ_AT INTEGER = 1;
  DECLARE CARD INTEGER = 0;
  DECLARE SERIAL INTEGER;
  DECLARE OLD_CARD_NUM INTEGER;
  DECLARE NEW_CARD_NUM INTEGER;
  DECLARE ROWS_CHANGED INTEGER;
  DECLARE TRIES INTEGER;
  DECLARE PART INTEGER = 0;
  DECLARE PART_AT INTEGER = 1;
  DECLARE IGNORED INTEGER;
BEGIN
  CHANGED = '';
  WHILE (RDB$GET_CONTEXT('USER_SESSION', '{ANSWERS}' || PART) IS NOT NULL) DO
  BEGIN
    IGNORED = RDB$SET_CONTEXT('USER_SESSION', '{ANSWERS}' || PART, NULL);
    PART = PART + 1;
  END
  PART = 0;
  IGNORED = RDB$SET_CONTEXT('USER_SESSION', '{BATCH}', BATCH);
  WHILE (READ_AT + {WIDTH} - 1 <= CHAR_LENGTH(SERIALS)) DO
  BEGIN
    SERIAL = CAST(SUBSTRING(SERIALS FROM READ_AT FOR {WIDTH}) AS INTEGER);
    OLD_CARD_NUM = OLD_BASE + SERIAL;
    NEW_CARD_NUM = NEW_BASE + SERIAL;
    READ_AT = READ_AT + {WIDTH};
    TRIES = 0;
    WHILE (TRIES < 2) DO
    BEGIN
      TRIES = TRIES + 1;
      IN AUTONOMOUS TRANSACTION DO
      BEGIN
        UPDATE CARDS SET CARD_NUM = :NEW_CARD_NUM WHERE CARD_NUM = :OLD_CARD_NUM;
        ROWS_CHANGED = ROW_COUNT;
        IGNORED = RDB$SET_CONTEXT('USER_SESSION', '{IN_FLIGHT}',
          BATCH || ',' || CARD || ',' || ROWS_CHANGED);
      END
      TRIES = 2;
      WHEN ANY DO
        IF (GDSCODE IN ({HELD_CODES})) THEN
          ROWS_CHANGED = {HELD};
        ELSE
        BEGIN
          ROWS_CHANGED = IIF(GDSCODE IN ({TAKEN_CODES}), {TAKEN}, {REFUSED});
          TRIES = 2;
        END
    END
    CHANGED = CHANGED || ROWS_CHANGED || ',';
    IGNORED = RDB$SET_CONTEXT('USER_SESSION', '{ANSWERS}' || PART, SUBSTRING(CHANGED FROM PART_AT));
    IF (CHAR_LENGTH(CHANGED) - PART_AT + 1 > {PART_FULL}) THEN
    BEGIN
      PART = PART + 1;
      PART_AT = CHAR_LENGTH(CHANGED) + 1;
    END
    CARD = CARD + 1;
  END
  SUSPEND;
END)";

constexpr char kKeptAnswersBlock[] = R"(EXECUTE BLOCK (
  BATCH INTEGER = ?,
  OLD_BASE INTEGER = ?,
  SERIALS VARCHAR({LONGEST}) CHARACTER SET NONE = ?)
RETURNS (CHANGED VARCHAR({LONGEST}) CHARACTER SET NONE)
AS
  DECLARE PART INTEGER = 0;
  DECLARE ANSWERED INTEGER;
  DECLARE IN_FLIGHT VARCHAR(255);
  DECLARE MARK VARCHAR(30);
BEGIN
  CHANGED = NULL;
  IF (RDB$GET_CONTEXT('USER_SESSION', '{BATCH}') IS NOT DISTINCT FROM CAST(BATCH AS VARCHAR(11))) THEN
  BEGIN
    CHANGED = '';
    WHILE (RDB$GET_CONTEXT('USER_SESSION', '{ANSWERS}' || PART) IS NOT NULL) DO
    BEGIN
      CHANGED = CHANGED || RDB$GET_CONTEXT('USER_SESSION', '{ANSWERS}' || PART);
      PART = PART + 1;
    END
    ANSWERED = CHAR_LENGTH(CHANGED) - CHAR_LENGTH(REPLACE(CHANGED, ',', ''));
    IN_FLIGHT = RDB$GET_CONTEXT('USER_SESSION', '{IN_FLIGHT}');
    MARK = BATCH || ',' || ANSWERED || ',';
    IF (IN_FLIGHT STARTING WITH MARK AND ANSWERED * {WIDTH} < CHAR_LENGTH(SERIALS)) THEN
      IF (NOT EXISTS (SELECT 1 FROM CARDS WHERE CARD_NUM = :OLD_BASE +
          CAST(SUBSTRING(:SERIALS FROM :ANSWERED * {WIDTH} + 1 FOR {WIDTH}) AS INTEGER))) THEN
        CHANGED = CHANGED || SUBSTRING(IN_FLIGHT FROM CHAR_LENGTH(MARK) + 1) || ',';
  END
  SUSPEND;
END)";

template <std::size_t N>
std::string CodeList(const long (&codes)[N]) {
  std::string list;
  for (const long code : codes) list += (list.empty() ? "" : ", ") + std::to_string(code);
  return list;
}

// The template with each {NAME} replaced by its value.
std::string Filled(std::string_view text) {
  const std::pair<std::string_view, std::string> values[] = {
      {"LONGEST", std::to_string(kBatchTextLongest)},
      {"WIDTH", std::to_string(kSerialWidth)},
      {"BATCH", kBatchVariable},
      {"ANSWERS", kAnswersVariable},
      {"IN_FLIGHT", kInFlightVariable},
      {"PART_FULL", std::to_string(kAnswersPartLength - kLongestCardAnswer)},
      {"HELD_CODES", CodeList(kHeldCodes)},
      {"TAKEN_CODES", CodeList(kTakenCodes)},
      {"HELD", std::to_string(kAnswerHeld)},
      {"TAKEN", std::to_string(kAnswerTaken)},
      {"REFUSED", std::to_string(kAnswerRefused)},
  };
  std::string filled;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open);
    filled.append(text.substr(at, open - at));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    bool known = false;
    for (const auto& [placeholder, value] : values)
      if (placeholder == name) {
        filled += value;
        known = true;
      }
    if (!known) throw EIBClientError("The card blocks' text has no value for " + std::string(name));
    at = close + 1;
  }
  filled.append(text.substr(at));
  return filled;
}

void SetLines(TStringList& sql, const std::string& text) {
  sql.Clear();
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    sql.Add(text.substr(at, end - at));
    at = end + 1;
  }
}

// The card numbers of the batch's old and new codes at serial 0: the cards
// of a batch share their codes.
std::int32_t OldBase(Cards batch) { return ComposeCardNumber(CardCode(batch.front().card_num), 0); }
std::int32_t NewBase(Cards batch) {
  return ComposeCardNumber(CardCode(batch.front().new_card_num), 0);
}

}  // namespace

Refusal RefusalOfAnswer(int answer) {
  switch (answer) {
    case kAnswerTaken:
      return Refusal::Taken;
    case kAnswerHeld:
      return Refusal::Held;
    default:
      return Refusal::Refused;
  }
}

std::string BatchBlockText() { return Filled(kBatchBlock); }
std::string KeptAnswersBlockText() { return Filled(kKeptAnswersBlock); }
void SetBatchBlock(TStringList& sql) { SetLines(sql, BatchBlockText()); }
void SetKeptAnswersBlock(TStringList& sql) { SetLines(sql, KeptAnswersBlockText()); }

std::string SerialsText(Cards cards) {
  std::string serials;
  serials.reserve(cards.size() * kSerialWidth);
  for (const CardMove& card : cards) {
    char serial[kSerialWidth + 1];
    std::snprintf(serial, sizeof serial, "%05u", static_cast<unsigned>(CardSerial(card.card_num)));
    serials.append(serial, kSerialWidth);
  }
  return serials;
}

std::optional<std::vector<int>> ParseAnswers(std::string_view answer) {
  std::vector<int> counts;
  while (!answer.empty()) {
    const std::size_t comma = answer.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    int count = 0;
    const char* first = answer.data();
    const char* last = first + comma;
    const auto [end, error] = std::from_chars(first, last, count);
    if (error != std::errc() || end != last) return std::nullopt;
    counts.push_back(count);
    answer.remove_prefix(comma + 1);
  }
  return counts;
}

std::vector<int> RunBatchBlock(TIBQuery& block, int batch_number, Cards batch) {
  block.ParamByName(kBatchNumberPlace)->SetAsInteger(batch_number);
  block.ParamByName(kOldBasePlace)->SetAsInteger(OldBase(batch));
  block.ParamByName(kNewBasePlace)->SetAsInteger(NewBase(batch));
  block.ParamByName(kSerialsPlace)->SetAsString(SerialsText(batch));
  if (!block.ExecRow()) throw EIBClientError("The client cannot run the cards' block");
  const std::optional<std::vector<int>> answers =
      ParseAnswers(block.FieldByName(kAnswersField)->AsString());
  if (!answers || answers->size() != batch.size())
    throw EIBClientError("The cards' block did not answer for the " + std::to_string(batch.size()) +
                         " cards of its batch");
  return *answers;
}

std::optional<std::vector<int>> ReadKeptAnswers(TIBQuery& kept, int batch_number, Cards batch) {
  kept.ParamByName(kKeptBatchNumberPlace)->SetAsInteger(batch_number);
  kept.ParamByName(kKeptOldBasePlace)->SetAsInteger(OldBase(batch));
  kept.ParamByName(kKeptSerialsPlace)->SetAsString(SerialsText(batch));
  if (!kept.ExecRow()) throw EIBClientError("The client cannot run the kept-answers block");
  const TField* field = kept.FieldByName(kAnswersField);
  if (field->IsNull()) return std::nullopt;
  std::optional<std::vector<int>> answers = ParseAnswers(field->AsString());
  if (!answers || answers->size() > batch.size())
    throw EIBClientError("The batch's kept answers are not of its " + std::to_string(batch.size()) +
                         " cards");
  return answers;
}
