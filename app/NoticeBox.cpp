#include "NoticeBox.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/Notice.h"
#include "platform/Win1251.h"

namespace {

QString ToQString(const std::string& win1251) {
  const std::u16string text = Win1251ToUtf16(win1251);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void SetUpNoticeBox(QMessageBox& box, const Notice& notice) {
  box.setWindowTitle(ToQString(notice.title));
  box.setText(ToQString(notice.text));
  box.setIcon(notice.icon == NoticeIcon::Error ? QMessageBox::Critical : QMessageBox::Information);
  box.setStandardButtons(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
}

void InstallMessageBoxNotices() {
  SetNoticeSink([](const Notice& notice) {
    QMessageBox box(QApplication::activeWindow());
    SetUpNoticeBox(box, notice);
    box.exec();
  });
}
