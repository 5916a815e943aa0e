// The native Windows window as the operator meets it, driven from another
// process under Wine: its layout (against the stored form), its boxes and
// button, its notices, its icon, its start-up, and commands on a real
// database through the client library.
#include <gtest/gtest.h>
#include <windows.h>
// The common controls' declarations need windows.h before them.
#include <commctrl.h>
// The annotation's identifiers, defined here.
#include <initguid.h>
#include <oleacc.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/windows/Controls.h"
#include "app/windows/Resources.h"
#include "app/windows/Unit1.h"
#include "platform/Exception.h"
#include "platform/System.h"
#include "platform/ibx/ClientLibrary.h"
#include "tests/windows/MachineSettings.h"
#include "tests/windows/ProgramDriver.h"
#include "tests/windows/ServerDatabase.h"
#include "tests/windows/SilentLink.h"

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

// The text's extent in the form's font at the given display scale, as this
// machine draws it.
SIZE TextExtent(const std::wstring& text, int dpi) {
  HDC screen = GetDC(nullptr);
  HFONT font = CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
  HGDIOBJ previous = SelectObject(screen, font);
  SIZE extent = {};
  GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(screen, previous);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return extent;
}

// The same, at this machine's scale.
int TextWidth(const std::wstring& text) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return TextExtent(text, dpi).cx;
}

// The window as the form lays it out, control by control.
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

  // Each control where the stored form puts it (StoredLayout.h, written
  // from the same form as the Qt window's), at 100%.
  for (const StoredControl& c : kStoredControls) {
    SCOPED_TRACE(c.name);
    HWND control = program_->Control(c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), c.parent ? program_->Control(*c.parent) : form);
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, c.x);
    EXPECT_EQ(rect.top, c.y);
    EXPECT_EQ(rect.bottom, c.y + c.height);
    if (c.kind == ControlKind::Label) {
      // As wide as its text in the font in use, never clipped.
      EXPECT_EQ(rect.right - rect.left, TextWidth(c.text));
    } else {
      EXPECT_EQ(rect.right, c.x + c.width);
    }
    // The password box holds the configured password, not the form's text.
    if (c.id != FormControl::edPassword && c.kind != ControlKind::ProgressBar) {
      EXPECT_EQ(program_->Text(control), c.text);
    }
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, c.enabled);
    if (c.kind == ControlKind::Edit) {
      const LONG edit_style = GetWindowLongW(control, GWL_STYLE);
      EXPECT_EQ((edit_style & ES_READONLY) != 0, c.read_only);
      EXPECT_EQ((edit_style & ES_PASSWORD) != 0, c.password);
      if (c.password) {
        EXPECT_EQ(SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0), L'*');
      }
      const LRESULT limit = SendMessageW(control, EM_GETLIMITTEXT, 0, 0);
      if (c.max_length > 0) {
        EXPECT_EQ(limit, c.max_length);
      } else {
        EXPECT_GE(limit, 30000) << "a box with no limit";
      }
    }
  }
  // The table checked against the form's own words where they matter most.
  EXPECT_EQ(program_->Text(program_->Control(FormControl::edDatabase)),
            L"localhost:c:\\database\\vm.ib");
  EXPECT_EQ(SendMessageW(program_->Control(FormControl::edOldCode), EM_GETLIMITTEXT, 0, 0), 5);
  EXPECT_EQ(GetParent(program_->Control(FormControl::butExecute)),
            program_->Control(FormControl::Panel1));
  HWND button = program_->Control(FormControl::butExecute);
  EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << "not the default";
  EXPECT_EQ(program_->Text(button).find(L'&'), std::wstring::npos) << "no accelerator";
  EXPECT_FALSE(IsWindowVisible(program_->Control(FormControl::barProgress)));
  EXPECT_EQ(program_->CloseAndWait(), 0u);
}

// What assistive technology reads of the window. Windows names a box by
// the label just before it among its siblings: each label is so, and the
// hint boxes, whose label is a comma, and the bar and the button carry
// names of their own (the stored form's), told through Active
// Accessibility where the system serves it. Wine 8 answers no edit box
// through AccessibleObjectFromWindow: there the names read back are said
// not to be shown.
// Whether this system reads a name set through dynamic annotation back
// (Windows does; Wine 8 keeps none): tried on a box of the test's own.
bool AnnotatedNamesServed() {
  CoInitialize(nullptr);
  HWND box = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  bool served = false;
  IAccPropServices* services = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
    services->SetHwndPropStr(box, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                             L"probe");
    IAccessible* accessible = nullptr;
    if (SUCCEEDED(AccessibleObjectFromWindow(box, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                             reinterpret_cast<void**>(&accessible)))) {
      VARIANT self;
      self.vt = VT_I4;
      self.lVal = CHILDID_SELF;
      BSTR name = nullptr;
      served = SUCCEEDED(accessible->get_accName(self, &name)) && name != nullptr &&
               std::wstring(name) == L"probe";
      SysFreeString(name);
      accessible->Release();
    }
    services->Release();
  }
  DestroyWindow(box);
  return served;
}

TEST_F(Window, EveryBoxFollowsItsLabelForAScreenReader) {
  const bool annotations = AnnotatedNamesServed();
  for (const StoredControl& label : kStoredControls) {
    if (!label.buddy) continue;
    SCOPED_TRACE(label.name);
    EXPECT_EQ(GetWindow(program_->Control(*label.buddy), GW_HWNDPREV), program_->Control(label.id));
  }
  int read_back = 0, not_served = 0, not_annotated = 0;
  for (const StoredControl& c : kStoredControls) {
    if (c.kind == ControlKind::Label || c.kind == ControlKind::Panel) continue;
    SCOPED_TRACE(c.name);
    std::wstring expected = c.accessible_name != nullptr ? c.accessible_name : L"";
    for (const StoredControl& label : kStoredControls)
      if (label.buddy == c.id && (c.accessible_name == nullptr || !annotations))
        expected = label.text;
    EXPECT_FALSE(expected.empty()) << "a control with no name";
    if (c.accessible_name != nullptr && !annotations) ++not_annotated;
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(program_->Control(c.id), static_cast<DWORD>(OBJID_CLIENT),
                                          IID_IAccessible,
                                          reinterpret_cast<void**>(&accessible)))) {
      ++not_served;
      continue;
    }
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    if (SUCCEEDED(accessible->get_accName(self, &name)) && name != nullptr) {
      // Windows may leave out a label's colon.
      const auto without_colon = [](std::wstring text) {
        if (!text.empty() && text.back() == L':') text.pop_back();
        return text;
      };
      const std::wstring read(name);
      SysFreeString(name);
      EXPECT_EQ(without_colon(read), without_colon(expected));
      ++read_back;
    } else {
      ++not_served;
    }
    accessible->Release();
  }
  if (not_served > 0)
    std::cout << "names of " << not_served << " controls not served here "
              << "(AccessibleObjectFromWindow), " << read_back << " read back\n";
  if (not_annotated > 0)
    std::cout << "names of " << not_annotated << " controls set by dynamic annotation, which "
              << "this system does not read back: their labels' names expected instead\n";
  EXPECT_EQ(program_->CloseAndWait(), 0u);
}

// Tab and Shift+Tab, pressed as keys, walk the boxes and the button; the
// greyed hint boxes are skipped.
TEST_F(Window, TabAndShiftTabWalkTheBoxesAndTheButton) {
  const FormControl order[] = {FormControl::edDatabase, FormControl::edUser,
                               FormControl::edPassword, FormControl::edOldCode,
                               FormControl::edNewCode,  FormControl::butExecute,
                               FormControl::edDatabase};
  // The window starts with the focus in the database box, once it is the
  // active one.
  SetForegroundWindow(program_->Form());
  ASSERT_TRUE(program_->WaitForFocus(program_->Control(FormControl::edDatabase)));
  for (int i = 1; i < 7; ++i) {
    SCOPED_TRACE(Stored(order[i]).name);
    program_->PressKey(VK_TAB);
    EXPECT_TRUE(program_->WaitForFocus(program_->Control(order[i])));
  }
  for (int i = 5; i >= 0; --i) {
    SCOPED_TRACE(Stored(order[i]).name);
    program_->PressKey(VK_TAB, true);
    EXPECT_TRUE(program_->WaitForFocus(program_->Control(order[i])));
  }
}

// The focus stays where the operator left it: after a notice, Space presses
// the button again; after another window had the focus, the box that had it
// has it again.
TEST_F(Window, FocusComesBackAfterANoticeAndAfterAnotherWindow) {
  program_->SetText(FormControl::edDatabase, L"");
  SetForegroundWindow(program_->Form());
  ASSERT_TRUE(program_->WaitForFocus(program_->Control(FormControl::edDatabase)));
  for (int i = 0; i < 5; ++i) program_->PressKey(VK_TAB);
  ASSERT_TRUE(program_->WaitForFocus(program_->Control(FormControl::butExecute)));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    program_->PressKey(VK_SPACE);
    ShownBox shown;
    ASSERT_TRUE(program_->WaitForBox(shown, 10000)) << "Space did not press the button";
    EXPECT_EQ(shown.text, L"Не указана спецификация базы данных!");
    EXPECT_TRUE(program_->WaitForFocus(program_->Control(FormControl::butExecute)));
  }
  program_->PressKey(VK_TAB);  // to the database box
  ASSERT_TRUE(program_->WaitForFocus(program_->Control(FormControl::edDatabase)));
  {
    // Another window takes the focus, then the program's is activated again.
    HWND other = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    SetFocus(other);
    // Until the other window is in front and the program's thread no
    // longer holds its window active.
    MSG message;
    const ULONGLONG end = GetTickCount64() + 10000;
    while ((GetForegroundWindow() != other || program_->Active() == program_->Form()) &&
           GetTickCount64() < end) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(10);
    }
    EXPECT_EQ(GetForegroundWindow(), other) << "the other window never came to the front";
    DestroyWindow(other);
  }
  SetForegroundWindow(program_->Form());
  EXPECT_TRUE(program_->WaitForFocus(program_->Control(FormControl::edDatabase)));
  program_->PressKey('X');
  const ULONGLONG typed_by = GetTickCount64() + 10000;
  while (program_->Text(program_->Control(FormControl::edDatabase)) != L"x" &&
         GetTickCount64() < typed_by)
    Sleep(20);
  EXPECT_EQ(program_->Text(program_->Control(FormControl::edDatabase)), L"x")
      << "typing went nowhere";
}

// Enter in a box starts nothing; Space on the button runs the command.
TEST_F(Window, OnlyTheButtonStartsTheCommand) {
  program_->SetText(FormControl::edDatabase, L"");
  HWND box = program_->Control(FormControl::edNewCode);
  PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageW(box, WM_CHAR, L'\r', 0);
  PostMessageW(box, WM_KEYUP, VK_RETURN, 0xC0000000);
  EXPECT_TRUE(program_->NoBoxWithin(1500)) << "Enter started the command";
  HWND button = program_->Control(FormControl::butExecute);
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
  SendMessageW(program_->Control(FormControl::edOldCode), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(L""));
  for (const wchar_t c : std::wstring(L"123456"))
    SendMessageW(program_->Control(FormControl::edOldCode), WM_CHAR, c, 0);
  EXPECT_EQ(program_->Text(program_->Control(FormControl::edOldCode)), L"12345");
  EXPECT_EQ(program_->CloseAndWait(), 0u);
}

// The executable carries the icon in the nine forms the stored icon lists.
TEST(Executable, CarriesTheIconInItsNineForms) {
  HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  HRSRC resource = FindResourceW(program, MAKEINTRESOURCEW(CARDRECODE_ICON),
                                 MAKEINTRESOURCEW(14));  // icon group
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

// A folder of its own for one test, under the temporary folder; empty when
// it cannot be made.
std::wstring NewTempFolder(const wchar_t* purpose) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"cardrecode-" + purpose + L"-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64());
  return CreateDirectoryW(folder.c_str(), nullptr) ? folder : std::wstring();
}

// A client library only in the current folder is not loaded: one planted
// beside a document the operator opened from must not run. On the PATH, the
// same file is.
TEST(ClientLibrary, NotLoadedFromTheCurrentFolder) {
  const std::wstring folder = NewTempFolder(L"planted");
  ASSERT_FALSE(folder.empty());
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

// What a client library needs comes from the client's own folder or the
// system's, never from the current folder, even with "." on the PATH: a
// library planted beside a document must not load along with the client.
TEST(ClientLibrary, ItsDependenciesNotLoadedFromTheCurrentFolder) {
  const std::wstring client_folder = NewTempFolder(L"client");
  const std::wstring current = NewTempFolder(L"current");
  ASSERT_FALSE(client_folder.empty() || current.empty());
  const std::wstring client = client_folder + L"\\probe_client.dll";
  ASSERT_TRUE(CopyFileW(BuiltFile(PROBE_CLIENT).c_str(), client.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(BuiltFile(PROBE_DEPENDENCY).c_str(),
                        (current + L"\\probe_dependency.dll").c_str(), FALSE));
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(current.c_str());
  SetEnvironmentVariableW(L"PATH", (L".;" + PathWithoutClient()).c_str());
  void* library = System::OpenLibrary(Utf8(client));
  EXPECT_EQ(library, nullptr) << "the client loaded with what was planted in the current folder";
  EXPECT_EQ(GetModuleHandleW(L"probe_dependency.dll"), nullptr);
  if (library != nullptr) System::CloseLibrary(library);
  // Beside the client, the same dependency serves.
  ASSERT_TRUE(CopyFileW(BuiltFile(PROBE_DEPENDENCY).c_str(),
                        (client_folder + L"\\probe_dependency.dll").c_str(), FALSE));
  library = System::OpenLibrary(Utf8(client));
  EXPECT_NE(library, nullptr) << "the client did not load with its dependency beside it";
  if (library != nullptr) {
    EXPECT_NE(System::FindSymbol(library, "probe_client"), nullptr);
    System::CloseLibrary(library);
  }
  SetCurrentDirectoryW(previous);
}

// The client is looked for place by place: one beside the program wins over
// a client of the name tried first further along the PATH, whichever name
// it has (as CLIENT.txt tells an administrator to place Firebird's).
TEST(ClientLibrary, BesideTheProgramWinsOverTheNameTriedFirst) {
  std::wstring program(32768, L'\0');
  program.resize(GetModuleFileNameW(nullptr, program.data(), 32768));
  const std::wstring beside = program.substr(0, program.rfind(L'\\'));
  const char* client = std::getenv("CARDRECODE_CLIENT_DIR");
  const char* firebird = std::getenv("CARDRECODE_FIREBIRD_CLIENT_DIR");
  ASSERT_TRUE(client != nullptr && firebird != nullptr);
  const struct {
    const wchar_t* placed;  // beside the program
    std::wstring path;      // the PATH, with a client of the other name
    const char* loaded;
  } cases[] = {{L"fbclient.dll", PathWithClient(), "fbclient.dll"},
               {L"gds32.dll", PathWithFirebirdClientOnly(), "gds32.dll"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.placed));
    const std::wstring placed = beside + L"\\" + c.placed;
    ASSERT_TRUE(CopyFileW((Wide(client) + L"\\" + c.placed).c_str(), placed.c_str(), FALSE));
    SetEnvironmentVariableW(L"PATH", c.path.c_str());
    std::string loaded;
    try {
      loaded = ClientLibrary::Load(ClientLibrary::DefaultNames())->LoadedName();
    } catch (const Exception& e) {
      loaded = e.Message();
    }
    // A library stays loaded: moved out of the way where it cannot go.
    if (!DeleteFileW(placed.c_str()))
      MoveFileExW(placed.c_str(), (placed + L"." + std::to_wstring(GetTickCount64())).c_str(), 0);
    EXPECT_EQ(loaded, c.loaded);
  }
}

// The .exe's command line, as a shortcut's target gives it: the boxes it
// names start with its texts (both together here, a path with blanks
// quoted); help and version come in a box, and end the program with 0; an
// unknown option, a value that looks like an option, an argument after
// "--" and a password are refused in a box, before any window, each with
// its status; a password is never repeated.
TEST(StartUp, TakesItsCommandLineAsAShortcutGivesIt) {
  {
    ProgramDriver program(
        PathWithClient(), ProgramPath(),
        L"--database \"srv:c:\\Velmora data\\vm.ib\" --user=\u041E\u043F\u0435\u0440");
    ASSERT_NE(program.WaitForWindow(), nullptr);
    EXPECT_EQ(program.Text(program.Control(FormControl::edDatabase)),
              L"srv:c:\\Velmora data\\vm.ib");
    EXPECT_EQ(program.Text(program.Control(FormControl::edUser)), L"\u041E\u043F\u0435\u0440");
    EXPECT_EQ(program.Text(program.Control(FormControl::edOldCode)), L"000");
    EXPECT_EQ(program.CloseAndWait(), 0u);
  }
  struct Case {
    const wchar_t* arguments;
    DWORD status;
    bool error;
    const wchar_t* text_has;
  };
  const Case cases[] = {
      {L"--help", 0, false, L"--database"},
      {L"--version", 0, false, L"cardrecode 1.0.0"},
      {L"-frobnicate", 2, true, L"-frobnicate"},
      {L"/help", 2, true, L"(1-"},
      {L"--database --user APPL", 2, true, L"--database"},
      {L"-- --help", 2, true, L"(2-"},
      {L"--password s3cret", 3, true, L"--help"},
      {L"-ps3cret", 3, true, L"--help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.arguments));
    ProgramDriver program(PathWithClient(), ProgramPath(), c.arguments);
    ShownBox box;
    ASSERT_TRUE(program.WaitForBox(box)) << "no box";
    EXPECT_EQ(box.title, kCaption);
    EXPECT_EQ(box.error_icon, c.error);
    EXPECT_EQ(box.information_icon, !c.error);
    EXPECT_NE(box.text.find(c.text_has), std::wstring::npos) << Utf8(box.text);
    EXPECT_EQ(box.text.find(L"s3cret"), std::wstring::npos) << "the password repeated";
    EXPECT_EQ(program.WaitForExit(), c.status);
    EXPECT_EQ(program.Form(), nullptr);
  }
}

// The login an administrator stored for the operator's account in the
// Credential Manager (as cmdkey /generic:cardrecode /user:... /pass does)
// fills the password box and the user box, unless the command line names
// the user; nothing stored, the password box starts empty.
TEST(StartUp, TakesTheLoginStoredForTheOperator) {
  const auto boxes = [](const std::wstring& arguments) {
    ProgramDriver program(PathWithClient(), ProgramPath(), arguments);
    std::pair<std::wstring, std::wstring> texts;
    if (program.WaitForWindow() == nullptr) {
      ADD_FAILURE() << "the window did not show";
      return texts;
    }
    texts = {program.Text(program.Control(FormControl::edUser)),
             program.Text(program.Control(FormControl::edPassword))};
    EXPECT_EQ(program.CloseAndWait(), 0u);
    return texts;
  };
  EXPECT_EQ(boxes(L""), (std::pair<std::wstring, std::wstring>{L"APPL", L""}));
  const std::wstring password = L"Пароль-Velmora 7", user = L"OPERATOR";
  const StoredCredential stored(user, password);
  ASSERT_TRUE(stored.Stored()) << "the credential could not be stored";
  EXPECT_EQ(boxes(L""), (std::pair<std::wstring, std::wstring>{user, password}));
  EXPECT_EQ(boxes(L"--user APPL2"), (std::pair<std::wstring, std::wstring>{L"APPL2", password}));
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

// The cards a command left behind, by reason: named in the box, and whole
// in its details' box, which Ctrl+C copies whole.
TEST_F(OnServer, CardsLeftBehindAreNamedByReasonAndCopiedWhole) {
  ServerDatabase db(*login_, "CONSTRAINT UQ_CARD UNIQUE (CARD_NUM)");
  db.InsertCards({Card(1, 1), Card(1, 2), Card(2, 2), Card(1, 3), Card(1, 4), Card(1, 5)});
  db.Execute("CREATE EXCEPTION E_FROZEN 'frozen'");
  db.Execute("GRANT USAGE ON EXCEPTION E_FROZEN TO PUBLIC");
  db.Execute("CREATE TRIGGER FROZEN FOR CARDS BEFORE UPDATE AS BEGIN IF (OLD.CARD_NUM = " +
             std::to_string(Card(1, 5)) + ") THEN EXCEPTION E_FROZEN; END");
  db.Hold("UPDATE CARDS SET HOLDER = 'Held' WHERE CARD_NUM = " + std::to_string(Card(1, 3)));
  const auto boxes = Run(db, login_->password, L"1", L"2");
  db.Release();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, kCaption);
  EXPECT_EQ(boxes[0].text,
            L"Изменены коды 2 карт.\nНе изменены коды 3 карт: они заняты или отклонены базой "
            L"данных.\n\nНовый номер уже есть у другой карты (1): 1,00002."
            L"\nКарта занята другим пользователем (1): 1,00003."
            L"\nИзменение отклонено базой данных (1): 1,00005.");
  EXPECT_TRUE(boxes[0].information_icon);
  const std::wstring details =
      L"Новый номер уже есть у другой карты (1):\r\n1,00002\r\n"
      L"\r\nКарта занята другим пользователем (1):\r\n1,00003\r\n"
      L"\r\nИзменение отклонено базой данных (1):\r\n1,00005\r\n";
  EXPECT_EQ(boxes[0].details, details);
  EXPECT_EQ(boxes[0].copied, details) << "Ctrl+C did not copy the whole list";
  EXPECT_EQ(db.Cards(), (std::vector<std::int32_t>{Card(2, 1), Card(1, 2), Card(2, 2), Card(1, 3),
                                                   Card(2, 4), Card(1, 5)}));
}

// A workstation whose Firebird client was put by Firebird's own installer
// in the folder of its instance, and nowhere else: not beside the
// program, not in the system folder, not on PATH. The program finds it
// where the installer recorded it, and runs a command.
TEST_F(OnServer, FindsTheClientWhereFirebirdsInstallerRecordedIt) {
  const std::wstring instance = NewTempFolder(L"firebird-instance");
  const char* firebird = std::getenv("CARDRECODE_FIREBIRD_CLIENT_DIR");
  ASSERT_TRUE(!instance.empty() && firebird != nullptr);
  ASSERT_TRUE(CopyFileW((Wide(firebird) + L"\\fbclient.dll").c_str(),
                        (instance + L"\\fbclient.dll").c_str(), FALSE));
  const MachineValue recorded(kFirebirdInstancesKey, kFirebirdDefaultInstance, instance + L"\\");
  ASSERT_TRUE(recorded.Set());
  ServerDatabase db(*login_);
  db.InsertCards({Card(1, 1), Card(1, 2)});
  ProgramDriver program(PathWithoutClient());
  ASSERT_NE(program.WaitForWindow(), nullptr) << "the program did not start";
  const auto boxes =
      program.Run(Wide(db.Name()), Wide(login_->user), Wide(login_->password), L"1", L"2");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Изменены коды 2 карт.");
  EXPECT_EQ(program.CloseAndWait(), 0u);
  EXPECT_EQ(db.Cards(), (std::vector<std::int32_t>{Card(2, 1), Card(2, 2)}));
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

// A database path with a character the ANSI code page lacks is refused as
// a user name or password outside it is: the connect notice, no card
// changed. Its look-alike ("ď" for "d") would name another file, here the
// very database the operator did not type.
TEST_F(OnServer, DatabaseOutsideTheCodePageIsRefused) {
  ServerDatabase db(*login_);
  db.InsertCards({Card(1, 1)});
  std::wstring name = Wide(db.Name());
  const auto extension = name.rfind(L".fdb");
  ASSERT_NE(extension, std::wstring::npos);
  name[extension + 2] = L'\u010F';
  const auto boxes = program_->Run(name, Wide(login_->user), Wide(login_->password), L"1", L"2");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Не могу подключиться к базе данных!");
  EXPECT_EQ(db.Cards(), (std::vector<std::int32_t>{Card(1, 1)}));
}

// Fills the boxes for the command 1 -> 2 on `db` and clicks Execute.
// Every card's move takes a millisecond of the server's time, so that the
// walk is many batches of about a quarter of a second each (the first of
// one card, then sized by the server's time): a test that stops, silences
// or closes the program once the walk is under way meets it between two
// batches, with cards still to move, whatever this machine's speed.
void SpreadTheWalk(ServerDatabase& db) {
  db.Execute(
      "CREATE OR ALTER TRIGGER A_MILLISECOND_A_CARD FOR CARDS BEFORE UPDATE AS DECLARE T0 "
      "TIMESTAMP; "
      "BEGIN T0 = CAST('NOW' AS TIMESTAMP); "
      "WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 1) DO T0 = T0; END");
}

void StartCommand(ProgramDriver& program, ServerDatabase& db, const ServerLogin& login) {
  SpreadTheWalk(db);
  program.SetText(FormControl::edDatabase, Wide(db.Name()));
  program.SetText(FormControl::edUser, Wide(login.user));
  program.SetText(FormControl::edPassword, Wide(login.password));
  program.SetText(FormControl::edOldCode, L"1");
  program.SetText(FormControl::edNewCode, L"2");
  program.Click();
}

// True once the bar shows the walk at `cards` or more, within the wait.
bool WaitForTheWalk(ProgramDriver& program, LRESULT cards) {
  HWND bar = program.Control(FormControl::barProgress);
  const ULONGLONG end = GetTickCount64() + 60000;
  while (GetTickCount64() < end) {
    DWORD_PTR high = 0, position = 0;
    if (IsWindowVisible(bar) &&
        SendMessageTimeoutW(bar, PBM_GETRANGE, FALSE, 0, SMTO_NORMAL, 1000, &high) &&
        SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 1000, &position) && high > 0 &&
        static_cast<LRESULT>(position) >= cards && position < high)
      return true;
    Sleep(10);
  }
  return false;
}

// How many cards of the table now carry code 2; every other still code 1.
int Recoded(ServerDatabase& db, int cards) {
  const std::vector<std::int32_t> now = db.Cards();
  EXPECT_EQ(static_cast<int>(now.size()), cards);
  int recoded = 0;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const auto serial = static_cast<std::uint32_t>(i);
    EXPECT_TRUE(now[i] == Card(1, serial) || now[i] == Card(2, serial)) << now[i];
    recoded += now[i] == Card(2, serial) ? 1 : 0;
  }
  return recoded;
}

// While a command runs the bar shows its progress, and neither a click nor
// the operator's close (Alt+F4) does anything; idle, the window closes and
// the program ends with 0.
TEST_F(OnServer, ProgressAndNoInputDuringARun) {
  ServerDatabase db(*login_);
  db.InsertSeries(1, 3000);
  StartCommand(*program_, db, *login_);
  ASSERT_TRUE(WaitForTheWalk(*program_, 1)) << "no progress during the run";
  HWND button = program_->Control(FormControl::butExecute);
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  PostMessageW(program_->Form(), WM_SYSKEYDOWN, VK_F4, 0x20000000);
  PostMessageW(program_->Form(), WM_SYSKEYUP, VK_F4, 0xE0000000);
  ShownBox shown;
  ASSERT_TRUE(program_->WaitForBox(shown));
  EXPECT_EQ(shown.text, L"Изменены коды 3000 карт.");
  EXPECT_TRUE(IsWindow(program_->Form())) << "the window closed under a running command";
  // The bar goes once the command has detached.
  const ULONGLONG end = GetTickCount64() + 10000;
  while (IsWindowVisible(program_->Control(FormControl::barProgress)) && GetTickCount64() < end)
    Sleep(20);
  EXPECT_FALSE(IsWindowVisible(program_->Control(FormControl::barProgress)));
  EXPECT_TRUE(program_->NoBoxWithin(1500)) << "the click during the run started a command";
  EXPECT_EQ(program_->CloseAndWait(), 0u);
}

// A logoff some hundreds of cards into the walk, as Windows tells a program:
// WM_QUERYENDSESSION, then WM_ENDSESSION. The walk stops after the card in
// flight (every card visited is rewritten, and no other), nothing stays
// attached, no notice shows, and the program ends with 0.
TEST_F(OnServer, LogoffDuringTheWalkEndsTheProgram) {
  ServerDatabase db(*login_);
  db.InsertSeries(1, 3000);
  StartCommand(*program_, db, *login_);
  ASSERT_TRUE(WaitForTheWalk(*program_, 100)) << "the walk was not seen far enough";
  HWND form = program_->Form();
  DWORD_PTR may_end = 0, visited = 0, ignored = 0;
  ASSERT_TRUE(SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                  20000, &may_end));
  EXPECT_TRUE(may_end);
  // Answered between two cards, right after the bar showed the cards visited.
  ASSERT_TRUE(SendMessageTimeoutW(program_->Control(FormControl::barProgress), PBM_GETPOS, 0, 0,
                                  SMTO_NORMAL, 20000, &visited));
  SendMessageTimeoutW(form, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &ignored);
  EXPECT_EQ(program_->WaitForExit(), 0u);
  EXPECT_TRUE(program_->NoBoxWithin(500));
  EXPECT_EQ(Recoded(db, 3000), static_cast<int>(visited));
  EXPECT_GE(visited, 100u);
  EXPECT_EQ(db.OtherAttachments(), 0);
}

// A close that another program sends during the walk (as at a shutdown)
// ends the program the same way.
TEST_F(OnServer, CloseFromOutsideDuringTheWalkEndsTheProgram) {
  ServerDatabase db(*login_);
  db.InsertSeries(1, 3000);
  StartCommand(*program_, db, *login_);
  ASSERT_TRUE(WaitForTheWalk(*program_, 100)) << "the walk was not seen far enough";
  PostMessageW(program_->Form(), WM_CLOSE, 0, 0);
  EXPECT_EQ(program_->WaitForExit(), 0u);
  EXPECT_TRUE(program_->NoBoxWithin(500));
  const int recoded = Recoded(db, 3000);
  EXPECT_GE(recoded, 100);
  EXPECT_LT(recoded, 3000) << "the walk went on to its end";
  EXPECT_EQ(db.OtherAttachments(), 0);
}

// A logoff that is cancelled: Windows asked (WM_QUERYENDSESSION), the walk
// stopped after the card in flight, then the session goes on
// (WM_ENDSESSION with FALSE). The window keeps working: the next command
// moves the rest and tells it.
TEST_F(OnServer, CancelledLogoffLeavesTheWindowWorking) {
  ServerDatabase db(*login_);
  db.InsertSeries(1, 3000);
  StartCommand(*program_, db, *login_);
  ASSERT_TRUE(WaitForTheWalk(*program_, 100)) << "the walk was not seen far enough";
  HWND form = program_->Form();
  DWORD_PTR may_end = 0, ignored = 0;
  ASSERT_TRUE(SendMessageTimeoutW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                  20000, &may_end));
  EXPECT_TRUE(may_end);
  SendMessageTimeoutW(form, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &ignored);
  // The walk stopped after the card in flight and told nothing, or, when
  // the request was taken back before the walk looked at it, went on to its
  // end and told its summary.
  ShownBox shown;
  const ULONGLONG end = GetTickCount64() + 60000;
  while (IsWindowVisible(program_->Control(FormControl::barProgress)) && GetTickCount64() < end) {
    if (program_->WaitForBox(shown, 100)) {
      EXPECT_EQ(shown.text, L"Изменены коды 3000 карт.");
      break;
    }
  }
  while (IsWindowVisible(program_->Control(FormControl::barProgress)) && GetTickCount64() < end)
    Sleep(20);
  ASSERT_FALSE(IsWindowVisible(program_->Control(FormControl::barProgress)))
      << "the run never ended";
  ASSERT_TRUE(IsWindow(form)) << "the program ended on a cancelled logoff";
  const int before = Recoded(db, 3000);

  StartCommand(*program_, db, *login_);
  ASSERT_TRUE(program_->WaitForBox(shown)) << "the next command told nothing";
  EXPECT_EQ(shown.text, L"Изменены коды " + std::to_wstring(3000 - before) + L" карт.");
  EXPECT_EQ(Recoded(db, 3000), 3000);
}

// The operator's close from the taskbar's button or the system menu
// (WM_SYSCOMMAND with SC_CLOSE) during the walk changes nothing: the
// command ends with its summary and the window stays.
TEST_F(OnServer, CloseFromTheTaskbarDuringTheWalkIsRefused) {
  ServerDatabase db(*login_);
  db.InsertSeries(1, 3000);
  StartCommand(*program_, db, *login_);
  ASSERT_TRUE(WaitForTheWalk(*program_, 100)) << "the walk was not seen far enough";
  PostMessageW(program_->Form(), WM_SYSCOMMAND, SC_CLOSE, 0);
  ShownBox shown;
  ASSERT_TRUE(program_->WaitForBox(shown)) << "no summary";
  EXPECT_EQ(shown.text, L"Изменены коды 3000 карт.");
  EXPECT_TRUE(IsWindow(program_->Form())) << "the window closed under a running command";
  EXPECT_EQ(Recoded(db, 3000), 3000);
}

// The link to the server goes silent in the middle of the walk: within its
// bound the program cuts the connection and tells that the table could not
// be read; nothing is lost, and the next command moves the rest. Through
// Firebird's face of the client, which can cut a connection.
// The server's port in a server database's name ("localhost/3051:path").
unsigned short ServerPort(const ServerDatabase& db) {
  const std::string& name = db.Name();
  const std::string server = name.substr(0, name.find(':'));
  const auto slash = server.find('/');
  return static_cast<unsigned short>(
      slash == std::string::npos ? 3050 : std::stoi(server.substr(slash + 1)));
}

// When the link falls silent: from the start (the attach itself waits on
// it), or once the walk is seen.
enum class Silent { FromTheStart, InTheWalk };

// Starts the command 1 -> 2 on `db` through `link` in a program that has
// Firebird's face of the client, which can cut a connection, and silences
// the link when told; true once a call waits on it.
bool SilenceTheCommand(std::unique_ptr<ProgramDriver>& program, SilentLink& link,
                       ServerDatabase& db, const ServerLogin& login, Silent when) {
  if (when == Silent::InTheWalk) SpreadTheWalk(db);
  program.reset();
  program = std::make_unique<ProgramDriver>(PathWithFirebirdClientOnly());
  if (program->WaitForWindow() == nullptr) return false;
  const std::string& name = db.Name();
  program->SetText(FormControl::edDatabase,
                   Wide(link.DatabaseName(name.substr(name.find(':') + 1))));
  program->SetText(FormControl::edUser, Wide(login.user));
  program->SetText(FormControl::edPassword, Wide(login.password));
  program->SetText(FormControl::edOldCode, L"1");
  program->SetText(FormControl::edNewCode, L"2");
  if (when == Silent::FromTheStart) link.Silence(true);
  program->Click();
  if (when == Silent::InTheWalk) {
    if (!WaitForTheWalk(*program, 100)) return false;
    link.Silence(true);
  }
  const ULONGLONG end = GetTickCount64() + 20000;
  while (!link.Holding() && GetTickCount64() < end) Sleep(10);
  return link.Holding();
}

TEST_F(OnServer, SilentLinkInTheWalkIsNoticedAndCut) {
  ServerDatabase db(*login_);
  db.InsertSeries(1, 1000);
  SilentLink link(ServerPort(db));
  ASSERT_TRUE(SilenceTheCommand(program_, link, db, *login_, Silent::InTheWalk))
      << "no call waited on the link";
  const ULONGLONG silenced = GetTickCount64();
  ShownBox shown;
  ASSERT_TRUE(program_->WaitForBox(shown, 90000)) << "the program never told";
  EXPECT_EQ(shown.text, L"Не могу открыть таблицу карт!");
  EXPECT_TRUE(shown.error_icon);
  // The walk's bound is 30 s; a few more for a loaded machine.
  EXPECT_LT(GetTickCount64() - silenced, 45000u);
  link.Silence(false);
  const ULONGLONG end = GetTickCount64() + 30000;
  while (db.OtherAttachments() != 0 && GetTickCount64() < end) Sleep(50);
  ASSERT_EQ(db.OtherAttachments(), 0) << "the server kept the attachment";
  const int before = Recoded(db, 1000);
  EXPECT_GE(before, 100);
  program_->Click();
  ASSERT_TRUE(program_->WaitForBox(shown)) << "the next command told nothing";
  EXPECT_EQ(shown.text, L"Изменены коды " + std::to_wstring(1000 - before) + L" карт.");
  EXPECT_EQ(Recoded(db, 1000), 1000);
}

// A logoff as Windows sends it: it asks every top-level window of the
// program whether the session may end, then tells it. Neither waits for an
// answer, as Windows does not wait for a hung window.
void LogOff(const ProgramDriver& program) {
  for (HWND window : program.TopLevelWindows())
    SendNotifyMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
  for (HWND window : program.TopLevelWindows())
    SendNotifyMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
}

// The link goes silent in the walk, then the session ends. The form's
// thread waits in a call, yet the program ends by itself within 10 s with
// 0, telling nothing, and every card holds one of its two numbers.
TEST_F(OnServer, LogoffWhileTheLinkIsSilentEndsTheProgram) {
  ServerDatabase db(*login_);
  db.InsertSeries(1, 1000);
  SilentLink link(ServerPort(db));
  ASSERT_TRUE(SilenceTheCommand(program_, link, db, *login_, Silent::InTheWalk))
      << "no call waited on the link";
  const ULONGLONG asked = GetTickCount64();
  LogOff(*program_);
  EXPECT_EQ(program_->WaitForExit(30000), 0u);
  EXPECT_LT(GetTickCount64() - asked, 10000u) << "the program waited for the walk's bound";
  link.Silence(false);
  const int recoded = Recoded(db, 1000);
  EXPECT_GE(recoded, 100);
  EXPECT_LT(recoded, 1000);
}

// Silent from the start, so the attach itself waits on the server and there
// is no connection yet to cut; the session ends: the program still ends
// within 10 s with 0, telling nothing, and no card is changed.
TEST_F(OnServer, LogoffWhileTheAttachIsSilentEndsTheProgram) {
  ServerDatabase db(*login_);
  db.InsertSeries(1, 10);
  SilentLink link(ServerPort(db));
  ASSERT_TRUE(SilenceTheCommand(program_, link, db, *login_, Silent::FromTheStart))
      << "the attach never reached the link";
  const ULONGLONG asked = GetTickCount64();
  LogOff(*program_);
  EXPECT_EQ(program_->WaitForExit(30000), 0u);
  EXPECT_LT(GetTickCount64() - asked, 10000u) << "the program waited for the network";
  link.Silence(false);
  EXPECT_EQ(Recoded(db, 10), 0);
}

// The width of the window's icon of that kind (ICON_BIG, ICON_SMALL), or 0
// when it has none.
int IconWidth(HWND window, WPARAM which) {
  auto* icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
  ICONINFO info = {};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap = {};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

// The running window carries the program's icon in the sizes the title bar
// and the task bar draw, read in the window's own process (another process
// cannot read it under Wine).
TEST(RunningWindow, CarriesTheIcon) {
  const char* folder = std::getenv("CARDRECODE_CLIENT_DIR");
  ASSERT_NE(folder, nullptr);
  TForm1 form(ClientLibrary::Load({std::string(folder) + "\\fbclient.dll"}));
  EXPECT_EQ(IconWidth(form.Handle(), ICON_BIG), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(IconWidth(form.Handle(), ICON_SMALL), GetSystemMetrics(SM_CXSMICON));
  EXPECT_NE(GetClassLongPtrW(form.Handle(), GCLP_HICON), 0);
}

int Scaled(int value, int dpi) { return MulDiv(value, dpi, 96); }

// The window laid out at the scale: its client area and each control the
// stored form's scaled, within a pixel (a label as wide as its text, which
// fits it); no two controls of a parent overlap, and each is inside it.
void ExpectLaidOutAt(HWND form, int dpi) {
  RECT client;
  GetClientRect(form, &client);
  EXPECT_NEAR(client.right, Scaled(kFormWidth, dpi), 1);
  EXPECT_NEAR(client.bottom, Scaled(kFormHeight, dpi), 1);
  std::vector<std::pair<HWND, RECT>> placed;  // parent, rectangle in it
  for (const StoredControl& c : kStoredControls) {
    SCOPED_TRACE(c.name);
    HWND control = FindControl(form, c.id);
    ASSERT_NE(control, nullptr);
    HWND parent = GetParent(control);
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_NEAR(rect.left, Scaled(c.x, dpi), 1);
    EXPECT_NEAR(rect.top, Scaled(c.y, dpi), 1);
    EXPECT_NEAR(rect.bottom, Scaled(c.y + c.height, dpi), 1);
    if (c.kind == ControlKind::Label) {
      const SIZE text = TextExtent(c.text, dpi);
      EXPECT_GE(rect.right - rect.left, text.cx) << "the text runs out of its label";
      EXPECT_GE(rect.bottom - rect.top, text.cy) << "the text is cut at the bottom";
    } else {
      EXPECT_NEAR(rect.right, Scaled(c.x + c.width, dpi), 1);
    }
    RECT inside;
    GetClientRect(parent, &inside);
    EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= inside.right &&
                rect.bottom <= inside.bottom)
        << "out of its parent";
    for (const auto& [other_parent, other] : placed) {
      RECT common;
      EXPECT_FALSE(other_parent == parent && IntersectRect(&common, &rect, &other))
          << "overlaps the control at " << other.left << "," << other.top;
    }
    placed.emplace_back(parent, rect);
  }
}

// Saves the window's client area as the screen shows it, as a bitmap file in the folder
// CARDRECODE_SCREENSHOTS names (for the README's pictures), if it names one.
void SaveScreenshot(HWND form, const std::wstring& name) {
  const char* folder = std::getenv("CARDRECODE_SCREENSHOTS");
  if (folder == nullptr) return;
  // The client area: the frame is the system's to draw, and on the test
  // display no window manager draws it.
  RECT rect;
  GetClientRect(form, &rect);
  MapWindowPoints(form, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  std::vector<char> pixels(static_cast<std::size_t>(width) * height * 4);
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  HANDLE out = CreateFileW((Wide(folder) + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(out, &file, sizeof file, &written, nullptr);
  WriteFile(out, &info, sizeof info, &written, nullptr);
  WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
  CloseHandle(out);
}

// At 100%, 125%, 150% and 200%, the window comes up laid out at the
// display's scale: crisp and whole, nothing cut or run together.
TEST(WindowAtScale, LaidOutAtTheDisplaysScale) {
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    DisplayScale scale(static_cast<DWORD>(dpi));
    ProgramDriver program(PathWithClient());
    HWND form = program.WaitForWindow();
    ASSERT_NE(form, nullptr) << "the window did not show";
    const ULONGLONG end = GetTickCount64() + 20000;
    while (!IsWindowVisible(form) && GetTickCount64() < end) Sleep(20);
    ASSERT_TRUE(IsWindowVisible(form));
    ExpectLaidOutAt(form, dpi);
    if (dpi == 96 || dpi == 144) {
      SetForegroundWindow(form);
      RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      // Drawn once the program has handled what came before this message.
      SendMessageW(form, WM_NULL, 0, 0);
      SaveScreenshot(form, L"window-" + std::to_wstring(dpi) + L".bmp");
    }
    EXPECT_EQ(program.CloseAndWait(), 0u);
  }
}

// Moved to a display of another scale, the window lays itself out again at
// that scale, where the system suggests, with its icons at that scale's
// sizes.
TEST(RunningWindow, LaysItselfOutAgainAtAnotherScale) {
  const char* folder = std::getenv("CARDRECODE_CLIENT_DIR");
  ASSERT_NE(folder, nullptr);
  TForm1 form(ClientLibrary::Load({std::string(folder) + "\\fbclient.dll"}));
  HMODULE user = GetModuleHandleW(L"user32.dll");
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  const auto adjust = reinterpret_cast<AdjustForDpi>(
      reinterpret_cast<void*>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
  using MetricForDpi = int(WINAPI*)(int, UINT);
  const auto metric = reinterpret_cast<MetricForDpi>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetSystemMetricsForDpi")));
  ASSERT_TRUE(adjust != nullptr && metric != nullptr);
  for (const int dpi : {144, 192, 96}) {
    SCOPED_TRACE(dpi);
    RECT suggested = {0, 0, Scaled(kFormWidth, dpi), Scaled(kFormHeight, dpi)};
    adjust(&suggested, static_cast<DWORD>(GetWindowLongW(form.Handle(), GWL_STYLE)), FALSE, 0,
           static_cast<UINT>(dpi));
    OffsetRect(&suggested, 40 - suggested.left, 30 - suggested.top);
    SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT window;
    GetWindowRect(form.Handle(), &window);
    EXPECT_EQ(window.left, suggested.left) << "not where the system suggests";
    EXPECT_EQ(window.top, suggested.top) << "not where the system suggests";
    ExpectLaidOutAt(form.Handle(), dpi);
    EXPECT_EQ(IconWidth(form.Handle(), ICON_BIG), metric(SM_CXICON, dpi));
    EXPECT_EQ(IconWidth(form.Handle(), ICON_SMALL), metric(SM_CXSMICON, dpi));
  }
}

}  // namespace
