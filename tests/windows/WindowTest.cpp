// The native Windows window as the operator meets it, driven from another
// process under Wine: its layout (against the stored form), its boxes and
// button, its notices, its icon, its start-up, and commands on a real
// database through the client library.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/windows/Controls.h"
#include "platform/Exception.h"
#include "platform/ibx/ClientLibrary.h"
#include "tests/windows/ProgramDriver.h"
#include "tests/windows/ServerDatabase.h"

namespace {

const std::wstring kCaption = L"Изменение кода карт СКУД Velmora";

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = std::make_unique<ProgramDriver>(PathWithClient());
    ASSERT_NE(program_->WaitForWindow(), nullptr) << "the window did not show";
  }
  std::unique_ptr<ProgramDriver> program_;
};

// The window against its stored layout, control by control.
TEST_F(Window, LayoutAsStored) {
  HWND form = program_->Form();
  EXPECT_EQ(program_->Text(form), kCaption);
  RECT client;
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, kFormWidth);
  EXPECT_EQ(client.bottom, kFormHeight);
  const LONG style = GetWindowLongW(form, GWL_STYLE);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME) << "the window can be resized";
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  // Centred on the work area.
  RECT window, work;
  GetWindowRect(form, &window);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(std::abs((window.left + window.right) - (work.left + work.right)), 2);
  EXPECT_LE(std::abs((window.top + window.bottom) - (work.top + work.bottom)), 2);

  for (const StoredControl& stored : kStoredControls) {
    SCOPED_TRACE(stored.name);
    HWND control = program_->Control(stored.name);
    ASSERT_NE(control, nullptr);
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, stored.x);
    EXPECT_EQ(rect.top, stored.y);
    EXPECT_EQ(rect.bottom - rect.top, stored.height);
    const std::string kind = stored.kind;
    // A label is as wide as its text needs in the font the system gives.
    if (kind == "QLabel") {
      EXPECT_GE(rect.right - rect.left, stored.width);
    } else {
      EXPECT_EQ(rect.right - rect.left, stored.width);
    }
    if (kind == "QLabel" || kind == "QPushButton" || (kind == "QLineEdit" && !stored.password)) {
      EXPECT_EQ(program_->Text(control), stored.text);
    }
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, stored.enabled);
    if (kind == "QLineEdit") {
      const LONG edit_style = GetWindowLongW(control, GWL_STYLE);
      EXPECT_EQ((edit_style & ES_READONLY) != 0, stored.read_only);
      EXPECT_EQ((edit_style & ES_PASSWORD) != 0, stored.password);
      if (stored.password) {
        EXPECT_EQ(SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0), L'*');
      }
      const LRESULT limit = SendMessageW(control, EM_GETLIMITTEXT, 0, 0);
      if (stored.max_length > 0) {
        EXPECT_EQ(limit, stored.max_length);
      } else {
        EXPECT_GE(limit, 30000) << "a box with no limit";
      }
    }
  }
  HWND button = program_->Control("butExecute");
  EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << "not the default";
  EXPECT_EQ(program_->Text(button).find(L'&'), std::wstring::npos) << "no accelerator";
  EXPECT_FALSE(IsWindowVisible(program_->Control("barProgress")));
  EXPECT_EQ(program_->CloseAndWait(), 0u);
}

// Tab walks the boxes, then the button; the greyed hint boxes are skipped.
TEST_F(Window, TabOrder) {
  HWND form = program_->Form();
  const char* order[] = {"edDatabase", "edUser",     "edPassword", "edOldCode",
                         "edNewCode",  "butExecute", "edDatabase"};
  for (int i = 0; i + 1 < 7; ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(GetNextDlgTabItem(form, program_->Control(order[i]), FALSE),
              program_->Control(order[i + 1]));
  }
}

// Enter in a box starts nothing; Space on the button runs the command.
TEST_F(Window, OnlyTheButtonStartsTheCommand) {
  program_->SetText("edDatabase", L"");
  HWND box = program_->Control("edNewCode");
  PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageW(box, WM_CHAR, L'\r', 0);
  PostMessageW(box, WM_KEYUP, VK_RETURN, 0xC0000000);
  EXPECT_TRUE(program_->NoBoxWithin(1500)) << "Enter started the command";
  HWND button = program_->Control("butExecute");
  PostMessageW(button, WM_KEYDOWN, VK_SPACE, 0);
  PostMessageW(button, WM_KEYUP, VK_SPACE, 0xC0000000);
  ShownBox shown;
  ASSERT_TRUE(program_->WaitForBox(shown, 10000)) << "Space did not press the button";
  EXPECT_EQ(shown.text, L"Не указана спецификация базы данных!");
}

// Every check, in order, with its notice; nothing reaches the database.
TEST_F(Window, InputChecks) {
  struct Case {
    const wchar_t *database, *user, *old_code, *new_code, *message;
  } cases[] = {
      {L"", L"", L"", L"", L"Не указана спецификация базы данных!"},
      {L"db", L"", L"", L"", L"Не указано имя пользователя!"},
      {L"db", L"APPL", L"", L"", L"Не указан старый код карт!"},
      {L"db", L"APPL", L"1", L"", L"Не указан новый код карт!"},
      {L"db", L"APPL", L"7 ", L"1", L"Неверно указан старый код карт!"},
      {L"db", L"APPL", L"1", L"65536", L"Неверно указан новый код карт!"},
      {L"db", L"APPL", L"000", L"0", L"Старый и новый код карт совпадают!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.message));
    const auto boxes = program_->Run(c.database, c.user, L"", c.old_code, c.new_code);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].title, kCaption);
    EXPECT_TRUE(boxes[0].error_icon);
  }
  // A sixth character does not go into the old-code box.
  SendMessageW(program_->Control("edOldCode"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  for (const wchar_t c : std::wstring(L"123456"))
    SendMessageW(program_->Control("edOldCode"), WM_CHAR, c, 0);
  EXPECT_EQ(program_->Text(program_->Control("edOldCode")), L"12345");
  EXPECT_EQ(program_->CloseAndWait(), 0u);
}

// The executable carries the icon in the nine forms the stored icon lists.
TEST(Executable, CarriesTheIconInItsNineForms) {
  HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  HRSRC resource = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // icon group
  ASSERT_NE(resource, nullptr);
  const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(program, resource)));
  const WORD count = *reinterpret_cast<const WORD*>(group + 4);
  std::multiset<std::pair<int, int>> forms;  // size, bits per pixel
  for (WORD i = 0; i < count; ++i) {
    const BYTE* entry = group + 6 + 14 * i;
    const int size = entry[0] == 0 ? 256 : entry[0];
    const int colours = entry[2];
    const int bits = *reinterpret_cast<const WORD*>(entry + 6);
    forms.insert({size, bits != 0 ? bits : (colours == 16 ? 4 : 8)});
  }
  FreeLibrary(program);
  const std::multiset<std::pair<int, int>> stored = {
      {32, 4}, {16, 4}, {48, 8}, {32, 8}, {16, 8}, {128, 32}, {48, 32}, {32, 32}, {16, 32}};
  EXPECT_EQ(forms, stored);
}

// The version resource says the project's version, as Explorer's properties
// and the installer read it.
TEST(Executable, CarriesTheProjectVersion) {
  EXPECT_EQ(FileVersion(ProgramPath()), Wide(CARDRECODE_VERSION));
}

// The client is looked for as gds32.dll, then fbclient.dll, on the PATH;
// the InterBase face (only what every client of the family has) serves.
TEST(ClientLibrary, LoadsGds32FirstThenFbclient) {
  SetEnvironmentVariableW(L"PATH", PathWithClient().c_str());
  const auto library = ClientLibrary::Load(ClientLibrary::DefaultNames());
  EXPECT_EQ(library->LoadedName(), "gds32.dll");
  EXPECT_EQ(library->fb_interpret, nullptr);
  EXPECT_EQ(ClientLibrary::Load({"no-such-client.dll", "fbclient.dll"})->LoadedName(),
            "fbclient.dll");
  SetEnvironmentVariableW(L"PATH", PathWithoutClient().c_str());
  try {
    ClientLibrary::Load({"no-such-client.dll"});
    ADD_FAILURE() << "loaded a client that is not there";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "InterBase library gds32.dll not found in the path. Please install InterBase to use "
              "this functionality");
  }
}

// A client library only in the current folder is not loaded: one planted
// beside a document the operator opened from must not run. On the PATH, the
// same file is.
TEST(ClientLibrary, NotLoadedFromTheCurrentFolder) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder =
      std::wstring(temp) + L"cardrecode-planted-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring planted = folder + L"\\gds32.dll";
  const char* client = std::getenv("CARDRECODE_CLIENT_DIR");
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(CopyFileW((Wide(client) + L"\\gds32.dll").c_str(), planted.c_str(), FALSE));
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(folder.c_str());
  SetEnvironmentVariableW(L"PATH", PathWithoutClient().c_str());
  EXPECT_THROW(ClientLibrary::Load({"gds32.dll"}), Exception) << "loaded from the current folder";
  SetEnvironmentVariableW(L"PATH", (folder + L";" + PathWithoutClient()).c_str());
  EXPECT_EQ(ClientLibrary::Load({"gds32.dll"})->LoadedName(), "gds32.dll");
  SetCurrentDirectoryW(previous);
}

// Without a client library the program says so and ends with 1.
TEST(StartUp, MissingClientLibrary) {
  ProgramDriver program(PathWithoutClient());
  ShownBox shown;
  ASSERT_TRUE(program.WaitForBox(shown, 20000));
  EXPECT_EQ(shown.text,
            L"InterBase library gds32.dll not found in the path. Please install InterBase to use "
            L"this functionality.");
  EXPECT_EQ(shown.title, kCaption);
  EXPECT_TRUE(shown.error_icon);
  EXPECT_EQ(program.WaitForExit(), 1u);
  EXPECT_EQ(program.Form(), nullptr);
}

// Commands on a real database on the server over loopback, through the
// client library under its InterBase face (gds32.dll, which the program
// tries first).
class OnServer : public Window {
 protected:
  void SetUp() override {
    login_ = ServerLogin::FromEnvironment();
    if (!login_) {
      if (std::getenv("CARDRECODE_TEST_REQUIRE_SERVER") != nullptr)
        FAIL() << "this run requires the test server, and the environment names none";
      GTEST_SKIP() << "no test server in the environment";
    }
    Window::SetUp();
  }
  std::vector<ShownBox> Run(const ServerDatabase& db, const std::string& password,
                            const wchar_t* old_code, const wchar_t* new_code) {
    return program_->Run(Wide(db.Name()), Wide(login_->user), Wide(password), old_code, new_code);
  }
  std::unique_ptr<ServerLogin> login_;
};

TEST_F(OnServer, RewritesTheCardsOfTheOldCode) {
  ServerDatabase db(*login_);
  db.InsertCards({Card(1, 5), Card(2, 5), Card(1, 7), Card(65535, 0)});
  auto boxes = Run(db, login_->password, L"1", L"4");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Изменены коды 2 карт.");
  EXPECT_TRUE(boxes[0].information_icon);
  EXPECT_EQ(boxes[0].title, kCaption);
  EXPECT_EQ(db.Cards(), (std::vector<std::int32_t>{Card(4, 5), Card(2, 5), Card(4, 7), -65536}));
  boxes = Run(db, login_->password, L"$FFFF", L"3");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Изменены коды 1 карт.");
  EXPECT_EQ(db.Cards(),
            (std::vector<std::int32_t>{Card(4, 5), Card(2, 5), Card(4, 7), Card(3, 0)}));
}

TEST_F(OnServer, CardRefusedByAUniqueKeyIsReported) {
  ServerDatabase db(*login_, "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  db.InsertCards({Card(1, 1), Card(1, 2), Card(2, 2), Card(1, 3)});
  const auto boxes = Run(db, login_->password, L"1", L"2");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            L"Изменены коды 2 карт.\nНе изменены коды 1 карт: они заняты или отклонены базой "
            L"данных.");
  EXPECT_TRUE(boxes[0].information_icon);
  EXPECT_EQ(db.Cards(),
            (std::vector<std::int32_t>{Card(2, 1), Card(1, 2), Card(2, 2), Card(2, 3)}));
}

TEST_F(OnServer, WrongPasswordTouchesNothing) {
  ServerDatabase db(*login_);
  db.InsertCards({Card(1, 1)});
  const auto boxes = Run(db, login_->password + "x", L"1", L"2");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Не могу подключиться к базе данных!");
  EXPECT_TRUE(boxes[0].error_icon);
  EXPECT_EQ(db.Cards(), (std::vector<std::int32_t>{Card(1, 1)}));
}

// While a command runs the bar shows its progress, and neither a click nor
// a close request does anything; idle, the window closes and the program
// ends with 0.
TEST_F(OnServer, ProgressAndNoCloseDuringARun) {
  ServerDatabase db(*login_);
  db.Execute(
      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
      "INSERT INTO CARDS VALUES (:I + 1, 65536 + :I, NULL); I = I + 1; END END");
  program_->SetText("edDatabase", Wide(db.Name()));
  program_->SetText("edUser", Wide(login_->user));
  program_->SetText("edPassword", Wide(login_->password));
  program_->SetText("edOldCode", L"1");
  program_->SetText("edNewCode", L"2");
  program_->Click();
  bool saw_bar = false;
  const ULONGLONG end = GetTickCount64() + 30000;
  while (!saw_bar && GetTickCount64() < end) {
    saw_bar = IsWindowVisible(program_->Control("barProgress")) != FALSE;
    Sleep(10);
  }
  EXPECT_TRUE(saw_bar) << "no progress during the run";
  // A click on the button and a close request during the run do nothing.
  HWND button = program_->Control("butExecute");
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  PostMessageW(program_->Form(), WM_CLOSE, 0, 0);
  ShownBox shown;
  ASSERT_TRUE(program_->WaitForBox(shown));
  EXPECT_EQ(shown.text, L"Изменены коды 3000 карт.");
  EXPECT_TRUE(IsWindow(program_->Form())) << "the window closed under a running command";
  EXPECT_FALSE(IsWindowVisible(program_->Control("barProgress")));
  EXPECT_TRUE(program_->NoBoxWithin(1500)) << "the click during the run started a command";
  EXPECT_EQ(program_->CloseAndWait(), 0u);
}

}  // namespace
