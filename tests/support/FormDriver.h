// Drives the window as the operator does, and records the notices it shows.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/Notice.h"
#include "platform/Win1251.h"
#include "tests/support/TestClient.h"

struct ShownNotice {
  std::string title;  // UTF-8
  std::string text;   // UTF-8
  NoticeIcon icon;
  std::string details = {};  // UTF-8: what the box shows behind "Show Details..."
  bool operator==(const ShownNotice&) const = default;
};

class FormDriver {
 public:
  // A window of the driver's own, on the default client library or another.
  explicit FormDriver(std::shared_ptr<ClientLibrary> library = TestClient())
      : owned_(std::make_unique<TForm1>(std::move(library))), form(owned_.get()) {
    RecordNotices();
  }
  // The window the program made at its start.
  explicit FormDriver(TForm1& existing) : form(&existing) { RecordNotices(); }
  ~FormDriver() { SetNoticeSink(std::move(previous_)); }

  // Types the five boxes (UTF-8 texts).
  void Fill(const std::string& database, const std::string& user, const std::string& password,
            const std::string& old_code, const std::string& new_code) {
    form->edDatabase->setText(QString::fromUtf8(database));
    form->edUser->setText(QString::fromUtf8(user));
    form->edPassword->setText(QString::fromUtf8(password));
    form->edOldCode->setText(QString::fromUtf8(old_code));
    form->edNewCode->setText(QString::fromUtf8(new_code));
  }

  // Clicks Execute and returns the notices the command showed.
  std::vector<ShownNotice> Execute() {
    notices.clear();
    form->butExecute->click();
    return notices;
  }

  // The one notice of a command, as (text, icon).
  static ShownNotice Info(const std::string& text, const std::string& details = {}) {
    return {"Изменение кода карт СКУД Velmora", text, NoticeIcon::Information, details};
  }
  static ShownNotice Error(const std::string& text) {
    return {"Изменение кода карт СКУД Velmora", text, NoticeIcon::Error};
  }

  // Before `form`, which points into it.
 private:
  std::unique_ptr<TForm1> owned_;

 public:
  TForm1* form;
  std::vector<ShownNotice> notices;

 private:
  void RecordNotices() {
    previous_ = SetNoticeSink([this](const Notice& notice) {
      notices.push_back({Win1251ToUtf8(notice.title), Win1251ToUtf8(notice.text), notice.icon,
                         Win1251ToUtf8(notice.details)});
    });
  }

  NoticeSink previous_;
};

inline void PrintTo(const ShownNotice& notice, std::ostream* out) {
  *out << (notice.icon == NoticeIcon::Error ? "error" : "information") << " \"" << notice.text
       << "\" titled \"" << notice.title << "\"";
  if (!notice.details.empty()) *out << " with details \"" << notice.details << "\"";
}
