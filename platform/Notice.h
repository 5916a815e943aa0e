// Notices: the program's modal message boxes. Every message of the program
// goes through ShowNotice; the window installs the sink that draws the real
// box, and tests install one that records what was shown.
#pragma once

#include <functional>
#include <string>

enum class NoticeIcon { Error, Information };

struct Notice {
  std::string title;  // WIN1251
  std::string text;   // WIN1251
  NoticeIcon icon;
  // The whole of what the text names in part (every card not changed), for
  // the operator to see and take; empty for most notices. WIN1251.
  std::string details;
};

using NoticeSink = std::function<void(const Notice&)>;

// Installs the sink and returns the one it replaces.
NoticeSink SetNoticeSink(NoticeSink sink);

// Shows the notice and returns when the operator has closed it.
void ShowNotice(const std::string& title, const std::string& text, NoticeIcon icon,
                const std::string& details = {});
