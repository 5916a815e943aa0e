#include "app/windows/AccessibleName.h"

// The annotation's identifiers, defined here, where they are used.
#include <initguid.h>
#include <oleacc.h>

#include "platform/System.h"

namespace {

struct Com {
  using Initialize = HRESULT(WINAPI*)(LPVOID, DWORD);
  using Create = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
  Create create = nullptr;
  Com() {
    void* ole = System::SystemLibrary(L"ole32.dll");
    if (ole == nullptr) return;
    const auto initialize = reinterpret_cast<Initialize>(System::FindSymbol(ole, "CoInitializeEx"));
    create = reinterpret_cast<Create>(System::FindSymbol(ole, "CoCreateInstance"));
    // The window's own thread, a single-threaded apartment, as a window's
    // is; the program ends with it.
    if (initialize == nullptr || FAILED(initialize(nullptr, COINIT_APARTMENTTHREADED)))
      create = nullptr;
  }
};

}  // namespace

void NameForAssistiveTechnology(HWND control, const wchar_t* name) {
  static const Com com;
  if (com.create == nullptr) return;
  IAccPropServices* services = nullptr;
  if (FAILED(com.create(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                        reinterpret_cast<void**>(&services))))
    return;
  services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                           name);
  services->Release();
}
