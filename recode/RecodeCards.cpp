// The card rewrite of the Execute command, with its summary notice.
#include <QLineEdit>

#include "CardRewrite.h"
#include "app/Unit1.h"
#include "platform/StrToInt.h"

// CheckInput has already passed both texts, as different codes within 0..65535, and
// ConnectDatabase has succeeded, before butExecuteClick calls this. The disconnect is left to that
// caller, so the walk and its notice both run with the connection open.
void TForm1::RecodeCards() {
  const std::int32_t old_code = StrToInt(TextOf(edOldCode).bytes);
  const std::int32_t new_code = StrToInt(TextOf(edNewCode).bytes);
  const CardRewriteResult result = RewriteCardCodes(
      tranRead, qryRead, tranWrite, qryWrite, old_code, new_code,
      [this](std::int64_t visited, std::int64_t total) { ShowProgress(visited, total); });
  if (result.read_ok)
    Notify(W1251("Изменены коды ") + std::to_string(result.changed) + W1251(" карт."),
           NoticeIcon::Information);
  else
    Notify(W1251("Не могу открыть таблицу карт!"), NoticeIcon::Error);
}
