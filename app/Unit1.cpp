#include "app/Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>
#include <algorithm>
#include <limits>

#include "app/QtText.h"
#include "app/Termination.h"
#include "platform/System.h"

namespace {

class PasswordStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

}  // namespace

TForm1::TForm1(std::shared_ptr<ClientLibrary> library, QWidget* parent)
    : QWidget(parent), FormCommand(std::move(library)) {
  setupUi(this);

  // A fixed single border with the system menu, minimize and close only.
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  // The form's own size, as setupUi gave it.
  setFixedSize(size());
  // Labels size themselves to their text, as the stored sizes were measured
  // in the form's font; where the system substitutes a wider one, they grow.
  for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7})
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
  // Every character of the password shows as "*", whatever the style would
  // draw (a dot, in most).
  auto* stars = new PasswordStyle;
  stars->setParent(edPassword);
  edPassword->setStyle(stars);
  Panel1->setBackgroundRole(QPalette::Base);
  barProgress->hide();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  connect(butExecute, &QPushButton::clicked, this, [this] { butExecuteClick(butExecute); });
  // A signal (SIGTERM, SIGINT, SIGHUP) stops a running command.
  Runner().SetStopSource(TerminationRequested);
}

TForm1::~TForm1() = default;

void TForm1::butExecuteClick(QObject* /*Sender*/) { RunCommand(); }

Win1251Text TForm1::TextOf(Box box) const {
  switch (box) {
    case Box::User:
      return ToWin1251(edUser->text());
    case Box::Password:
      return ToWin1251(edPassword->text());
    case Box::OldCode:
      return ToWin1251(edOldCode->text());
    case Box::NewCode:
      return ToWin1251(edNewCode->text());
  }
  return {};
}

System::FileName TForm1::DatabaseText() const {
  const QString text = edDatabase->text();
  return System::FileNameFromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

std::string TForm1::CaptionText() const { return ToWin1251(windowTitle()).bytes; }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (!Running()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || (widget != this && !isAncestorOf(widget))) return false;
  switch (event->type()) {
    case QEvent::Close:
      event->ignore();
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

void TForm1::ShowRunning(bool running) {
  if (running) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
    return;
  }
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
  barProgress->hide();
}

void TForm1::PaintProgress(std::int64_t done, std::int64_t total) {
  const auto clamp = [](std::int64_t value) {
    return static_cast<int>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
  };
  // What the bar shows is told to assistive technology too, which reads a
  // busy bar's value as nothing.
  if (total < 0) {
    // The card table is still being read: a busy bar, with the rows so far.
    barProgress->setRange(0, 0);
    barProgress->setFormat(QString::number(done));
    barProgress->setAccessibleDescription(
        QString::fromUtf8("Чтение таблицы карт: прочитано строк ") + QString::number(done));
  } else {
    barProgress->setRange(0, clamp(total));
    barProgress->setValue(clamp(done));
    barProgress->resetFormat();
    barProgress->setAccessibleDescription(QString::fromUtf8("Изменение кодов: ") +
                                          QString::number(done) + QString::fromUtf8(" из ") +
                                          QString::number(total));
  }
  barProgress->show();
}

void TForm1::ProcessEvents() { QCoreApplication::processEvents(); }
