#include "app/NoticeBox.h"

#include <QApplication>
#include <QMessageBox>

#include "app/QtText.h"
#include "platform/Notice.h"

void SetUpNoticeBox(QMessageBox& box, const Notice& notice) {
  box.setWindowTitle(FromWin1251(notice.title));
  // Plain text: a server's message or a path is shown as it is, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(FromWin1251(notice.text));
  // The whole list the text names in part, behind the box's own
  // "Show Details..." button, where it can be selected and copied.
  if (!notice.details.empty()) box.setDetailedText(FromWin1251(notice.details));
  box.setIcon(notice.icon == NoticeIcon::Error ? QMessageBox::Critical : QMessageBox::Information);
  box.setStandardButtons(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
}

void InstallMessageBoxNotices() {
  SetNoticeSink([](const Notice& notice) {
    QMessageBox box(QApplication::activeWindow());
    SetUpNoticeBox(box, notice);
    // The wait cursor belongs to the work; while the operator reads the
    // notice, the normal cursor shows.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (waiting) QApplication::restoreOverrideCursor();
  });
}
