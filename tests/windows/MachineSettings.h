// What the tests set on the machine for the programs they start: a value an
// installer records, the display's scale, the login an administrator
// stores for the operator. Each object takes its setting back when it goes;
// a test ended half-way (by its watchdog, or the run killed) cannot, and
// what it left would change every test after it, so each test program
// starts by taking those settings away (TakeAwayWhatEndedTestsLeft).
#pragma once

#include <windows.h>

#include <string>

// A value under HKEY_LOCAL_MACHINE while the object lives, as an
// installer records it, in the view of the test's own width (the
// program's).
class MachineValue {
 public:
  MachineValue(const wchar_t* key, const wchar_t* name, const std::wstring& text);
  ~MachineValue();
  MachineValue(const MachineValue&) = delete;
  MachineValue& operator=(const MachineValue&) = delete;
  bool Set() const { return set_; }

 private:
  const wchar_t* key_;
  const wchar_t* name_;
  bool set_ = false;
};

// Where Firebird's installer records the folder of its default instance.
inline constexpr const wchar_t* kFirebirdInstancesKey =
    L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";
inline constexpr const wchar_t* kFirebirdDefaultInstance = L"DefaultInstance";

// The display's scale for the programs started from now on, as the
// operator's display settings set it; the scale before comes back when it
// goes.
class DisplayScale {
 public:
  explicit DisplayScale(DWORD dpi);
  ~DisplayScale();
  DisplayScale(const DisplayScale&) = delete;
  DisplayScale& operator=(const DisplayScale&) = delete;

 private:
  DWORD previous_ = 96;
  bool had_ = false;
};

// The Credential Manager's generic credential the program reads, while the
// object lives.
class StoredCredential {
 public:
  StoredCredential(const std::wstring& user, const std::wstring& password);
  ~StoredCredential();
  StoredCredential(const StoredCredential&) = delete;
  StoredCredential& operator=(const StoredCredential&) = delete;
  bool Stored() const { return stored_; }

 private:
  bool stored_ = false;
};

// Under Wine (the tests' own prefix), takes away the settings above as a
// test ended half-way may have left them: nothing of them is the prefix's
// own. On Windows itself they may be the operator's, and stay.
void TakeAwayWhatEndedTestsLeft();
