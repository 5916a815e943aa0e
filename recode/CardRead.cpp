#include "recode/CardRead.h"

#include "platform/ibx/IBQuery.h"
#include "recode/CardNumber.h"

namespace {

// The read of a card table whose card numbers are text.
const TStringList kWholeTableRead = {"SELECT CARD_NUM FROM CARDS", "ORDER BY CARD_NUM"};

// The stored read's text, given back however the read ends.
struct KeepText {
  TStringList& sql;
  const TStringList stored = sql;
  ~KeepText() { sql = stored; }
};

}  // namespace

std::optional<std::vector<CardMove>> ReadCardMoves(
    TIBQuery& qryRead, std::uint32_t old_code, std::uint32_t new_code,
    const std::function<bool(std::int64_t rows)>& fetched) {
  const KeepText keep_text{qryRead.SQL};
  qryRead.ParamByName(kLowestCardParam)->SetAsInteger(ComposeCardNumber(old_code, 0));
  qryRead.ParamByName(kHighestCardParam)->SetAsInteger(ComposeCardNumber(old_code, 0xFFFF));
  qryRead.Open();
  if (!qryRead.FieldByName("CARD_NUM")->IsNumber()) {
    qryRead.Close();
    qryRead.SQL = kWholeTableRead;
    qryRead.Open();
  }
  // Every card is read before the first update, so a rewritten card is
  // never met again in the walk.
  bool stopped = false;
  qryRead.FetchAll([&](std::int64_t rows) {
    if (!fetched || fetched(rows)) return true;
    stopped = true;
    return false;
  });
  std::vector<CardMove> cards;
  if (!stopped) {
    cards.reserve(static_cast<std::size_t>(qryRead.RecordCount()));
    for (; !qryRead.Eof(); qryRead.Next()) {
      const TField* card = qryRead.FieldByName("CARD_NUM");
      if (card->IsNull()) continue;
      const std::int32_t card_num = card->AsInteger();
      cards.push_back({ComposeCardNumber(new_code, CardSerial(card_num)), card_num});
    }
  }
  qryRead.Close();
  if (stopped) return std::nullopt;
  return cards;
}
