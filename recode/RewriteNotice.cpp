#include "recode/RewriteNotice.h"

#include "platform/Win1251.h"

RewriteNotice NoticeOf(const CardRewriteResult& result) {
  if (result.end == CardRewriteResult::End::Failed)
    return {W1251("Не могу открыть таблицу карт!"), NoticeIcon::Error};
  std::string text = W1251("Изменены коды ") + std::to_string(result.changed) + W1251(" карт.");
  // What was left undone is said, so that the operator knows to run the
  // command again for the rest.
  if (!result.refused.empty())
    text += "\n" + W1251("Не изменены коды ") + std::to_string(result.refused.size()) +
            W1251(" карт: они заняты или отклонены базой данных.");
  return {text, NoticeIcon::Information};
}
