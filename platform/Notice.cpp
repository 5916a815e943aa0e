#include "platform/Notice.h"

#include <cstdio>
#include <utility>

#include "platform/Win1251.h"

namespace {

NoticeSink& CurrentSink() {
  static NoticeSink sink;
  return sink;
}

}  // namespace

NoticeSink SetNoticeSink(NoticeSink sink) { return std::exchange(CurrentSink(), std::move(sink)); }

void ShowNotice(const std::string& title, const std::string& text, NoticeIcon icon,
                const std::string& details) {
  const Notice notice{title, text, icon, details};
  if (auto& sink = CurrentSink()) {
    sink(notice);
    return;
  }
  // No window to show it in: the notice still must not be lost.
  std::fprintf(stderr, "%s: %s\n", Win1251ToUtf8(title).c_str(), Win1251ToUtf8(text).c_str());
}
