// The batch walk's two blocks and what they speak: the batch block, which
// moves many cards of one code in one call, each card in a transaction of
// its own on the server, and answers with every card's count; and the
// kept-answers block, which reads back what a batch's cards were told when
// the batch's call ended without its answer (a statement timeout, a cancel
// from another attachment, any failure of the call itself).
//
// The batch block takes the batch's number, the card number of the old
// code at serial 0, the same of the new code, and the batch as one text,
// each card's serial in kSerialWidth digits ("00005" "00017" ...); each
// card's number is its code's number plus its serial, as a card number is
// composed. Card after card, in the order sent, it runs the card's UPDATE
// in an autonomous transaction, committed when the card is done and rolled
// back alone when its update or its commit is refused; a card another
// transaction held is tried once more at once, in a new transaction (what
// Firebird 4 does for a client's own statement after an update conflict),
// and otherwise not. Its answer, in the field CHANGED, is the counts in the
// order sent, each followed by a comma ("1,-1,"): the rows changed, or one
// of the refusals below.
//
// As it goes, the block keeps each card's answer in the attachment's own
// context variables (USER_SESSION: no transaction undoes them, and they go
// with the attachment), under the batch's number: it clears what an
// earlier batch kept, then sets its number, so that what is read back
// after a failed call is this batch's answers or nothing. A card past its
// update, before its commit, is kept as in flight with its batch's number
// and place. The kept-answers block takes the batch's number, its old
// code's base and its serials as the batch sent them, and answers with the
// counts of the cards that ended, in order, then the count of the card that
// was in flight if its commit took effect (no row of its old number is
// left); NULL when the batch's block never ran.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recode/CardWriter.h"

class TIBQuery;
class TStringList;

// The attachment's context variables (USER_SESSION) the batch block keeps
// its answers in: the batch's number, its answers in parts numbered from 0
// after the name (a context value holds at most 255 bytes), and the card in
// flight as "batch,place,count" (its place in the batch from 0).
inline constexpr char kBatchVariable[] = "CARDRECODE_BATCH";
inline constexpr char kAnswersVariable[] = "CARDRECODE_ANSWERS_";
inline constexpr char kInFlightVariable[] = "CARDRECODE_IN_FLIGHT";

// A card's answer other than its count of rows changed.
inline constexpr int kAnswerRefused = -1;
inline constexpr int kAnswerHeld = -2;
inline constexpr int kAnswerTaken = -3;
// The reason of a refusal answer (kAnswerRefused and the like); Refused for
// any other negative answer.
Refusal RefusalOfAnswer(int answer);

// The longest batch text the block takes, each serial's width in it, and
// so the most cards a batch holds.
inline constexpr std::size_t kBatchTextLongest = 32000;
inline constexpr int kSerialWidth = 5;
inline constexpr int kMostCardsPerBatch = static_cast<int>(kBatchTextLongest) / kSerialWidth;

// The blocks' texts as they go to the server (their own variables written
// with a colon: the query's ParamCheck is false, and the parameters are the
// question marks, by place).
std::string BatchBlockText();
std::string KeptAnswersBlockText();
void SetBatchBlock(TStringList& sql);
void SetKeptAnswersBlock(TStringList& sql);

// The serials of a batch as the blocks take them.
std::string SerialsText(Cards cards);
// A block's answer as counts; nothing when it is not of the blocks' form.
std::optional<std::vector<int>> ParseAnswers(std::string_view answer);

// Runs the batch block (prepared in `block`, in its transaction) for the
// cards of `batch`, which share their old code and their new one; the
// counts in their order. A failed call raises; an answer not of the form,
// or for another number of cards, raises EIBClientError.
std::vector<int> RunBatchBlock(TIBQuery& block, int batch_number, Cards batch);
// Runs the kept-answers block for the batch of that number: the counts of
// its cards that ended, in order; nothing when the batch's block never
// ran. More answers than the batch had raise EIBClientError.
std::optional<std::vector<int>> ReadKeptAnswers(TIBQuery& kept, int batch_number, Cards batch);
