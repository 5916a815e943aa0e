// The window as the operator meets it, on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

#include "StoredLayout.h"
#include "app/NoticeBox.h"
#include "app/QtApplication.h"
#include "command/FailureDisplay.h"
#include "platform/ibx/ClientLibrary.h"
#include "tests/support/FormDriver.h"
#include "tests/support/TestDatabase.h"

namespace {

const char kCaption[] = "Изменение кода карт СКУД Velmora";

// The window as the stored form lays it out (StoredLayout.h, written from
// the same form for the native window).
TEST(Window, LayoutAsStored) {
  TForm1 form;
  EXPECT_EQ(form.windowTitle().toStdWString(), kFormCaption);
  EXPECT_EQ(form.windowTitle().toStdString(), kCaption);
  EXPECT_EQ(form.size(), QSize(kFormWidth, kFormHeight));
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size";
  const auto flags = form.windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  const QPoint screen_centre = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((form.geometry().center() - screen_centre).manhattanLength(), 2) << "centred";
  EXPECT_EQ(form.font().family().toStdWString(), kFormFontFamily);
  EXPECT_EQ(form.font().pointSize(), kFormFontPoints);

  for (const StoredControl& c : kStoredControls) {
    SCOPED_TRACE(c.name);
    auto* widget = form.findChild<QWidget*>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(),
              c.parent ? form.findChild<QWidget*>(Stored(*c.parent).name) : &form);
    const QRect stored(c.x, c.y, c.width, c.height);
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      // A label is as wide as its text needs in the font the system gives.
      EXPECT_EQ(label->pos(), stored.topLeft());
      EXPECT_EQ(label->height(), stored.height());
      EXPECT_GE(label->width(), std::max(stored.width(), label->sizeHint().width()));
      text = label->text();
    } else {
      EXPECT_EQ(widget->geometry(), stored);
    }
    if (auto* box = qobject_cast<QLineEdit*>(widget)) {
      text = box->text();
      EXPECT_EQ(box->isEnabled(), c.enabled);
      EXPECT_EQ(box->isReadOnly(), c.read_only);
      EXPECT_EQ(box->echoMode() == QLineEdit::Password, c.password);
      EXPECT_EQ(box->maxLength(), c.max_length > 0 ? c.max_length : 32767);
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
    // The password box holds the configured password, not the form's text.
    if (c.id != FormControl::edPassword) {
      EXPECT_EQ(text.toStdWString(), c.text);
    }
  }
  // The table checked against the form's own words where they matter most.
  EXPECT_EQ(form.edDatabase->text().toStdString(), "localhost:c:\\database\\vm.ib");
  EXPECT_TRUE(form.edPassword->text().isEmpty()) << "a password built into the form";
  EXPECT_EQ(form.edOldCode->maxLength(), 5);
  EXPECT_TRUE(form.Panel1->autoFillBackground());
  EXPECT_EQ(form.Panel1->backgroundRole(), QPalette::Base);
  EXPECT_EQ(form.Panel1->frameShape(), QFrame::NoFrame);
  EXPECT_FALSE(form.barProgress->isVisible());
  EXPECT_FALSE(form.butExecute->isDefault());
  EXPECT_FALSE(form.butExecute->autoDefault());
  EXPECT_TRUE(form.butExecute->shortcut().isEmpty()) << "no accelerator";
}

// What assistive technology (a screen reader: Orca, through Qt's
// accessibility) reads of the window: each box by its label, the hint
// boxes, the button and the progress bar by names of their own, and the
// bar's state.
TEST(Window, EveryControlIsNamedForAScreenReader) {
  TForm1 form;
  form.show();
  int named = 0;
  for (const StoredControl& c : kStoredControls) {
    if (c.kind == ControlKind::Label || c.kind == ControlKind::Panel) continue;
    SCOPED_TRACE(c.name);
    QWidget* widget = form.findChild<QWidget*>(c.name);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    std::wstring expected = c.accessible_name != nullptr ? c.accessible_name : L"";
    for (const StoredControl& label : kStoredControls)
      if (label.buddy == c.id && c.accessible_name == nullptr) {
        expected = label.text;
        // Without its own name, the label's text, and the label points to
        // its box as the box to it.
        EXPECT_EQ(qobject_cast<QLabel*>(form.findChild<QWidget*>(label.name))->buddy(), widget);
      }
    EXPECT_FALSE(expected.empty()) << "a control with no name";
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdWString(), expected);
    ++named;
  }
  EXPECT_EQ(named, 9) << "the seven boxes, the bar and the button";
  // The bar's state, as the window paints it: the rows read so far, then
  // the cards of the walk.
  CommandRunner::View& view = form;
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form.barProgress);
  ASSERT_NE(bar->valueInterface(), nullptr);
  view.PaintProgress(120, -1);
  EXPECT_EQ(bar->text(QAccessible::Description).toStdString(),
            "Чтение таблицы карт: прочитано строк 120");
  view.PaintProgress(40, 160);
  EXPECT_EQ(bar->text(QAccessible::Description).toStdString(), "Изменение кодов: 40 из 160");
  EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 40);
  EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 160);
}

class ShownWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.form->show();
    driver_.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(driver_.form));
  }
  FormDriver driver_;
};

TEST_F(ShownWindow, BoxesTakeWhatTheyShould) {
  TForm1& form = *driver_.form;
  form.edOldCode->clear();
  QTest::keyClicks(form.edOldCode, "123456");
  EXPECT_EQ(form.edOldCode->text(), "12345") << "a sixth character is refused";
  form.edNewCode->clear();
  QTest::keyClicks(form.edNewCode, "000065535");
  EXPECT_EQ(form.edNewCode->text(), "000065535");
}

TEST_F(ShownWindow, TabWalksTheBoxesThenTheButton) {
  TForm1& form = *driver_.form;
  form.edDatabase->setFocus();
  QWidget* expected[] = {form.edUser,    form.edPassword, form.edOldCode,
                         form.edNewCode, form.butExecute, form.edDatabase};
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
}

// Enter in a box starts nothing; Space on the focused button runs the command.
TEST_F(ShownWindow, OnlyTheButtonStartsTheCommand) {
  TForm1& form = *driver_.form;
  driver_.Fill("", "APPL", "", "1", "2");  // the command's first check will speak
  form.edNewCode->setFocus();
  QTest::keyClick(form.edNewCode, Qt::Key_Return);
  QTest::keyClick(form.edNewCode, Qt::Key_Enter);
  EXPECT_TRUE(driver_.notices.empty());
  form.butExecute->setFocus();
  QTest::keyClick(form.butExecute, Qt::Key_Space);
  ASSERT_EQ(driver_.notices.size(), 1u);
  EXPECT_EQ(driver_.notices[0], FormDriver::Error("Не указана спецификация базы данных!"));
  QTest::mouseClick(form.butExecute, Qt::LeftButton);
  EXPECT_EQ(driver_.notices.size(), 2u);
}

// The notices as the operator sees them: real modal message boxes.
TEST(Notices, AreModalMessageBoxes) {
  const NoticeSink previous = SetNoticeSink({});
  InstallMessageBoxNotices();
  QApplication::setApplicationDisplayName(QString::fromUtf8(kCaption));
  TForm1 form;
  form.show();
  struct Seen {
    QString title, text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality;
    Qt::TextFormat format;
    bool wait_cursor;
  };
  std::vector<Seen> seen;
  auto close_box = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    const QCursor* cursor = QApplication::overrideCursor();
    seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                    box->windowModality(), box->textFormat(),
                    cursor != nullptr && cursor->shape() == Qt::WaitCursor});
    box->button(QMessageBox::Ok)->click();
  };
  form.edDatabase->clear();
  QTimer::singleShot(0, close_box);
  form.butExecute->click();

  auto db = TestDatabase::Embedded();
  db->CreateCardTable();
  form.edDatabase->setText(QString::fromStdString(db->Name()));
  form.edOldCode->setText("1");
  form.edNewCode->setText("2");
  QTimer::singleShot(0, close_box);
  form.butExecute->click();

  // The failure display, with markup in the server's own message.
  db->Execute({"CREATE EXCEPTION E_HELD '<b>held</b>'", "GRANT USAGE ON EXCEPTION E_HELD TO PUBLIC",
               "CREATE TRIGGER HOLD ON TRANSACTION COMMIT AS BEGIN "
               "IF (CURRENT_USER = 'APPL' AND RDB$GET_CONTEXT('SYSTEM', 'READ_ONLY') = 'TRUE') "
               "THEN EXCEPTION E_HELD; END"});
  QTimer::singleShot(0, close_box);
  form.butExecute->click();
  SetNoticeSink(previous);

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].title.toStdString(), kCaption);
  EXPECT_EQ(seen[0].text.toStdString(), "Не указана спецификация базы данных!");
  EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
  EXPECT_EQ(seen[1].text.toStdString(), "Изменены коды 0 карт.");
  EXPECT_EQ(seen[1].icon, QMessageBox::Information);
  EXPECT_NE(seen[2].text.toStdString().find("<b>held</b>"), std::string::npos);
  EXPECT_EQ(seen[2].icon, QMessageBox::Critical);
  for (const auto& s : seen) {
    SCOPED_TRACE(s.text.toStdString());
    EXPECT_EQ(s.buttons, QMessageBox::Ok);
    EXPECT_EQ(s.modality, Qt::ApplicationModal);
    EXPECT_EQ(s.format, Qt::PlainText) << "shown as markup";
    EXPECT_FALSE(s.wait_cursor) << "the wait cursor over a notice";
  }
}

// The cards a command left behind, in the box itself (the first ten of a
// reason) and whole behind its "Show Details..." button, where they can be
// selected and copied.
TEST(Notices, NameTheCardsLeftBehindAndKeepThemAllInTheDetails) {
  const NoticeSink previous = SetNoticeSink({});
  InstallMessageBoxNotices();
  TForm1 form;
  form.show();
  auto db = TestDatabase::Embedded();
  db->CreateCardTable("CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  std::vector<std::optional<std::int32_t>> cards{Card(1, 100)};
  for (std::uint32_t serial = 0; serial < 12; ++serial) {
    cards.push_back(Card(1, serial));
    cards.push_back(Card(2, serial));
  }
  db->InsertCards(cards);
  form.edDatabase->setText(QString::fromStdString(db->Name()));
  form.edOldCode->setText("1");
  form.edNewCode->setText("2");
  QString text, details;
  // The box comes once the command's work is done: looked for until then.
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    text = box->text();
    details = box->detailedText();
    box->button(QMessageBox::Ok)->click();
  });
  look.start(10);
  form.butExecute->click();
  look.stop();
  SetNoticeSink(previous);
  EXPECT_EQ(text.toStdString(),
            "Изменены коды 1 карт.\nНе изменены коды 12 карт: они заняты или отклонены базой "
            "данных.\n\nНовый номер уже есть у другой карты (12): 1,00000; 1,00001; 1,00002; "
            "1,00003; 1,00004; 1,00005; 1,00006; 1,00007; 1,00008; 1,00009 и ещё 2.");
  std::string all = "Новый номер уже есть у другой карты (12):\n";
  for (int serial = 0; serial < 12; ++serial)
    all += "1," + std::string(serial < 10 ? "0000" : "000") + std::to_string(serial) + "\n";
  EXPECT_EQ(details.toStdString(), all);
}

// The password box shows stars, whatever the style would draw.
TEST(Window, PasswordShowsStarsInEveryStyle) {
  const QString original = QApplication::style()->name();
  for (const QString& key : QStyleFactory::keys()) {
    SCOPED_TRACE(key.toStdString());
    QApplication::setStyle(key);
    TForm1 form;
    form.edPassword->setText("pass");
    EXPECT_EQ(form.edPassword->displayText().toStdString(), "****");
  }
  QApplication::setStyle(original);
}

TEST(FailureDisplay, AppendsAFullStopAfterCharactersThatSortAfterIt) {
  EXPECT_EQ(FailureText("no file"), "no file.");
  EXPECT_EQ(FailureText("no file."), "no file.");
  EXPECT_EQ(FailureText("no file!"), "no file!");
  EXPECT_EQ(FailureText("code 7"), "code 7.");
  EXPECT_EQ(FailureText(""), "");
}

// Runs the program as main does, with the client library it loads by
// default; `work` gets the window once the message loop runs, and the window
// is closed after it. Returns the program's exit code.
// The password tests/WithKeyring.sh stored for the test's run, or none.
std::string StoredPassword() {
  const char* stored = std::getenv("CARDRECODE_TEST_STORED_PASSWORD");
  return stored != nullptr ? stored : "";
}

int RunProgram(const std::function<void(TForm1&)>& work,
               const std::vector<std::string>& library_names = ClientLibrary::DefaultNames(),
               const CommandLine& line = {}) {
  QTimer::singleShot(0, [&] {
    TForm1* form = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* candidate = qobject_cast<TForm1*>(widget)) form = candidate;
    if (form == nullptr) {
      ADD_FAILURE() << "the program showed no window";
      QApplication::quit();
      return;
    }
    work(*form);
    form->close();
  });
  return RunApplication(library_names, line);
}

// The start that succeeds: the title set, the window shown with its
// database components, and the program ending with 0 when it is closed.
TEST(StartUp, ShowsTheWindowAndEndsWhenItIsClosed) {
  bool visible = false;
  QString caption, title;
  QList<QSize> window_icon, application_icon;
  const int exit_code = RunProgram([&](TForm1& form) {
    visible = form.isVisible();
    caption = form.windowTitle();
    title = QApplication::applicationDisplayName();
    window_icon = form.windowIcon().availableSizes();
    application_icon = QApplication::windowIcon().availableSizes();
  });
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(visible);
  EXPECT_EQ(caption.toStdString(), kCaption);
  EXPECT_EQ(title.toStdString(), kCaption);
  // The icon, in every size it is drawn in, on the window and the program.
  const QList<QSize> sizes = {{16, 16}, {32, 32}, {48, 48}, {128, 128}, {256, 256}};
  for (const QSize& size : sizes) {
    EXPECT_TRUE(window_icon.contains(size)) << size.width();
    EXPECT_TRUE(application_icon.contains(size)) << size.width();
  }
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TForm1*>(widget), nullptr) << "the window outlived the program";
}

// The built program's command line, as an administrator types it: each
// option, both boxes together, an unknown option (Qt's own among them: none
// reaches Qt), a password however Firebird's tools spell one, "--", and a
// value that looks like an option. A
// refusal comes before any window, with its own status and a message on
// stderr; help and version go to stdout.
TEST(StartUp, TakesItsCommandLineAsAnAdministratorTypesIt) {
  struct Case {
    QStringList arguments;
    int status;  // -1: the window opens, and the program runs until ended
    const char* output_has;
  };
  const Case cases[] = {
      {{"--help"}, 0, "--database МЕСТО"},
      {{"--version"}, 0, "cardrecode 1.0.0"},
      {{"--database", "srv:/db/vm.ib"}, -1, ""},
      {{"--database", "srv:/db/vm.ib", "--user", "OPERATOR"}, -1, ""},
      {{"--"}, -1, ""},
      {{"-style", "windows", "-platform", "xcb"}, 2, "неизвестный параметр «-style»"},
      {{"-platform", "xcb"}, 3, "пароль в командной строке не принимается"},
      {{"--frobnicate"}, 2, "неизвестный параметр"},
      {{"--database", "--user", "APPL"}, 2, "нужно значение"},
      {{"--password", "s3cret"}, 3, "пароль в командной строке не принимается"},
      {{"-ps3cret"}, 3, "пароль в командной строке не принимается"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    program.setProcessEnvironment(environment);
    program.start(CARDRECODE_EXE, c.arguments);
    ASSERT_TRUE(program.waitForStarted());
    if (c.status < 0) {
      EXPECT_FALSE(program.waitForFinished(3000))
          << "the program ended: " << program.readAllStandardError().toStdString();
      program.kill();
      program.waitForFinished();
      continue;
    }
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.status);
    const QString output = QString::fromUtf8(c.status == 0 ? program.readAllStandardOutput()
                                                           : program.readAllStandardError());
    EXPECT_TRUE(output.contains(QString::fromUtf8(c.output_has))) << output.toStdString();
    EXPECT_FALSE(output.contains("s3cret")) << "the password repeated";
  }
}

// Started with no display to open its window on, the program says so in
// its own words and ends as a program that could not start, not with
// Qt's abort.
TEST(StartUp, WithNoDisplaySaysSoAndEndsWithOne) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(name);
  program.setProcessEnvironment(environment);
  program.start(CARDRECODE_EXE, {});
  ASSERT_TRUE(program.waitForStarted());
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "the program aborted";
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains("нет дисплея"));
}

// The boxes the command line names start with its texts, as a site's
// shortcut gives them; the rest of the window is as stored.
TEST(StartUp, FillsTheBoxesItsCommandLineNames) {
  CommandLine line;
  line.database = "srv:/var/lib/firebird/cards.fdb";
  line.user = "Оператор";
  QString database, user, password, old_code;
  EXPECT_EQ(RunProgram(
                [&](TForm1& form) {
                  database = form.edDatabase->text();
                  user = form.edUser->text();
                  password = form.edPassword->text();
                  old_code = form.edOldCode->text();
                },
                ClientLibrary::DefaultNames(), line),
            0);
  EXPECT_EQ(database.toStdString(), "srv:/var/lib/firebird/cards.fdb");
  EXPECT_EQ(user.toStdString(), "Оператор");
  EXPECT_EQ(password.toStdString(), StoredPassword());
  EXPECT_EQ(old_code.toStdString(), "000");
}

// The password an administrator stored for the operator's account (the
// Secret Service, through libsecret) is the password box's first text;
// nothing stored, the box starts empty. Run in a keyring of its own by the
// entry Keyring.TheStoredPasswordFillsThePasswordBox
// (tests/WithKeyring.sh); elsewhere nothing is stored.
TEST(StartUp, TakesThePasswordStoredForTheOperator) {
  QString user, password;
  EXPECT_EQ(RunProgram([&](TForm1& form) {
              user = form.edUser->text();
              password = form.edPassword->text();
            }),
            0);
  EXPECT_EQ(password.toStdString(), StoredPassword());
  EXPECT_EQ(user.toStdString(), "APPL") << "the Secret Service keeps no user";
}

// What only creating and dropping databases needs is not asked of the
// client the program starts with.
TEST(StartUp, StartsWithAClientThatCannotCreateOrDropDatabases) {
  bool visible = false;
  EXPECT_EQ(RunProgram([&](TForm1& form) { visible = form.isVisible(); }, {CLIENT_FACE}), 0);
  EXPECT_TRUE(visible);
}

// The one failure that leaves the command: the read transaction's commit
// refused, at the read's end (before any card moves) or after the read
// itself failed. It reaches the failure display under the application's
// title, no card has moved, the window stays usable, and the next command
// closes what was left open.
TEST(StartUp, FailureInsideTheCommandReachesTheFailureDisplay) {
  auto db = TestDatabase::Embedded();
  db->CreateCardTable();
  db->InsertCards({Card(1, 1)});
  db->Execute({"CREATE TABLE HOLD_COMMITS (X INTEGER)", "INSERT INTO HOLD_COMMITS VALUES (1)",
               "GRANT SELECT ON HOLD_COMMITS TO PUBLIC",
               "CREATE EXCEPTION E_HELD 'reading commits are held'",
               "GRANT USAGE ON EXCEPTION E_HELD TO PUBLIC",
               "CREATE TRIGGER HOLD ON TRANSACTION COMMIT AS BEGIN "
               "IF (CURRENT_USER = 'APPL' AND RDB$GET_CONTEXT('SYSTEM', 'READ_ONLY') = 'TRUE' "
               "AND EXISTS (SELECT * FROM HOLD_COMMITS)) THEN EXCEPTION E_HELD; END"});
  const int exit_code = RunProgram([&](TForm1& form) {
    FormDriver driver(form);
    driver.Fill(db->Name(), "APPL", "", "1", "2");
    const auto notices = driver.Execute();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, kCaption);
    EXPECT_EQ(notices[0].title, QApplication::applicationDisplayName().toStdString());
    EXPECT_EQ(notices[0].icon, NoticeIcon::Error);
    EXPECT_NE(notices[0].text.find("reading commits are held"), std::string::npos)
        << notices[0].text;
    EXPECT_EQ(notices[0].text.back(), '.');
    EXPECT_TRUE(form.IBDatabase1.Connected()) << "the disconnect was skipped";
    EXPECT_FALSE(form.Running());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    EXPECT_EQ(db->Integers("SELECT CARD_NUM FROM CARDS"),
              (std::vector<std::optional<std::int64_t>>{Card(1, 1)}));

    db->Execute("DELETE FROM HOLD_COMMITS");
    EXPECT_EQ(driver.Execute(),
              std::vector<ShownNotice>{FormDriver::Info("Изменены коды 1 карт.")});
    EXPECT_EQ(db->Integers("SELECT CARD_NUM FROM CARDS"),
              (std::vector<std::optional<std::int64_t>>{Card(2, 1)}));
    EXPECT_FALSE(form.IBDatabase1.Connected());
  });
  EXPECT_EQ(exit_code, 0);
}

// While a command runs the window shows the wait cursor and the progress of
// the walk, and takes no input: a click or key during the run starts nothing.
TEST_F(ShownWindow, InputDuringARunStartsNothing) {
  auto db = TestDatabase::Embedded();
  db->CreateCardTable();
  db->Execute(
      "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 2000) DO BEGIN "
      "INSERT INTO CARDS (ID, CARD_NUM) VALUES (:I, 65536 + :I); I = I + 1; END END");
  TForm1& form = *driver_.form;
  driver_.Fill(db->Name(), "APPL", "", "1", "2");
  bool saw_run = false, saw_reading = false, saw_walk = false, saw_wait_cursor = false,
       saw_close_refused = false;
  // Each time the command lets events through (a repaint of its progress).
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!form.Running()) return;
    // While the card table is read, a busy bar; then the walk, card by card.
    if (form.barProgress->isVisible() && form.barProgress->maximum() == 0) saw_reading = true;
    if (form.barProgress->isVisible() && form.barProgress->maximum() == 2000) saw_walk = true;
    if (saw_run) return;
    saw_run = true;
    // The close button, Alt+F4 and the system menu all come as a close event.
    saw_close_refused = !form.close() && form.isVisible();
    saw_wait_cursor = QApplication::overrideCursor() != nullptr &&
                      QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    QTest::mouseClick(form.butExecute, Qt::LeftButton);
    form.butExecute->setFocus();
    QTest::keyClick(form.butExecute, Qt::Key_Space);
    QTest::keyClick(form.butExecute, Qt::Key_F4, Qt::AltModifier);
    // Nothing reaches the boxes either: no context menu, no input method.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                           form.edOldCode->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(form.edOldCode, &menu);
    QInputMethodEvent input;
    input.setCommitString("9");
    QApplication::sendEvent(form.edOldCode, &input);
  });
  tick.start(0);
  const auto notices = driver_.Execute();
  tick.stop();
  QTest::qWait(50);  // anything queued would be delivered now
  EXPECT_TRUE(saw_run);
  EXPECT_TRUE(saw_reading) << "no busy bar while the card table was read";
  EXPECT_TRUE(saw_walk) << "no progress of the walk";
  EXPECT_TRUE(saw_wait_cursor);
  EXPECT_TRUE(saw_close_refused) << "the window closed under a running command";
  EXPECT_EQ(form.edOldCode->text(), "1") << "a box changed under the running command";
  EXPECT_EQ(driver_.notices,
            std::vector<ShownNotice>{FormDriver::Info("Изменены коды 2000 карт.")});
  EXPECT_FALSE(form.barProgress->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(form.isVisible());
  // Idle, the window closes as it should.
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.isVisible());
}

TEST(StartUp, MissingClientLibraryEndsWithTheFailureDisplayAndNoWindow) {
  std::vector<Notice> shown;
  const NoticeSink previous = SetNoticeSink([&](const Notice& n) { shown.push_back(n); });
  const int exit_code = RunApplication({"libno-such-client.so"});
  SetNoticeSink(previous);
  EXPECT_EQ(exit_code, 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(Win1251ToUtf8(shown[0].title), kCaption);
  EXPECT_EQ(shown[0].text,
            "InterBase library gds32.dll not found in the path. Please install InterBase to use "
            "this functionality.");
  EXPECT_EQ(shown[0].icon, NoticeIcon::Error);
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<TForm1*>(widget), nullptr) << "a window was created";
}

}  // namespace
