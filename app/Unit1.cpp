#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <limits>

#include "DefaultPassword.h"
#include "FailureDisplay.h"
#include "db/DatabaseComponents.h"
#include "ui_Unit1.h"

// While a command runs: the wait cursor, input to the window swallowed, and
// the progress bar hidden again at the end, however the command ends.
class TForm1::RunGuard {
 public:
  explicit RunGuard(TForm1& form) : form_(form) {
    form_.running_ = true;
    form_.last_progress_paint_ = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(&form_);
  }
  ~RunGuard() {
    qApp->removeEventFilter(&form_);
    QApplication::restoreOverrideCursor();
    form_.barProgress->hide();
    form_.running_ = false;
  }

 private:
  TForm1& form_;
};

TForm1::TForm1(std::shared_ptr<ClientLibrary> library, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      IBDatabase1(library),
      tranRead(library),
      tranWrite(library) {
  ui_->setupUi(this);
  Label1 = ui_->Label1;
  Label2 = ui_->Label2;
  Label3 = ui_->Label3;
  Label4 = ui_->Label4;
  Label5 = ui_->Label5;
  Label6 = ui_->Label6;
  Label7 = ui_->Label7;
  edDatabase = ui_->edDatabase;
  edUser = ui_->edUser;
  edPassword = ui_->edPassword;
  edOldCode = ui_->edOldCode;
  edNewCode = ui_->edNewCode;
  Edit1 = ui_->Edit1;
  Edit2 = ui_->Edit2;
  Panel1 = ui_->Panel1;
  barProgress = ui_->barProgress;
  butExecute = ui_->butExecute;

  // A fixed single border with the system menu, minimize and close only.
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setFixedSize(394, 221);
  // Labels size themselves to their text, as the stored sizes were measured
  // in the form's font; where the system substitutes a wider one, they grow.
  for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6, Label7})
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
  Panel1->setBackgroundRole(QPalette::Base);
  barProgress->hide();
  edPassword->setText(QString::fromUtf8(kDefaultPassword));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  SetUpDatabaseComponents(IBDatabase1, tranRead, tranWrite, qryRead, qryWrite);

  // A failure that escapes the command is shown here and never crosses the
  // event loop; the window stays usable.
  connect(butExecute, &QPushButton::clicked, this, [this] {
    RunWithFailureDisplay([this] {
      RunGuard running(*this);
      butExecuteClick(butExecute);
    });
  });
}

TForm1::~TForm1() = default;

Win1251Text TForm1::TextOf(const QLineEdit* box) const {
  const QString text = box->text();
  return Win1251FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

std::string TForm1::DatabaseTextOf(const QLineEdit* box) const {
  return QFile::encodeName(box->text()).toStdString();
}

void TForm1::Notify(const std::string& text, NoticeIcon icon) const {
  const QString caption = windowTitle();
  const auto title = Win1251FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(caption.utf16()), caption.size()));
  ShowNotice(title.bytes, text, icon);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (!running_) return false;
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
      return true;
    default:
      return false;
  }
}

void TForm1::ShowProgress(std::int64_t visited, std::int64_t total) {
  // Reading the clock costs more than visiting a row, so it is read every
  // 64 rows: even 64 rewritten cards take well under the repaint interval.
  // Hidden, not invisible: the bar of a window that is not on screen counts
  // as shown once the walk has begun.
  const bool first = barProgress->isHidden();
  if (!first && visited < total && visited % 64 != 0) return;
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  const std::int64_t now = clock.elapsed();
  if (!first && visited < total && now - last_progress_paint_ < 200) return;
  last_progress_paint_ = now;
  const auto clamp = [](std::int64_t value) {
    return static_cast<int>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
  };
  barProgress->setRange(0, clamp(total));
  barProgress->setValue(clamp(visited));
  if (first) barProgress->show();
  QCoreApplication::processEvents();
}
