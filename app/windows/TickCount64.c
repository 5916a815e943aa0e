/* GetTickCount64 for every Windows the program runs on, from XP SP3 on.
 *
 * The thread library linked into the program (Debian's MinGW-w64 builds
 * winpthreads for Windows 10) times its waits with KERNEL32's
 * GetTickCount64, which Windows XP and Server 2003 lack: imported as it
 * is, the loader would refuse the whole program there before its first
 * line. The library calls it through its import slot, __imp_GetTickCount64;
 * this file fills that slot itself, so the import never reaches the table:
 * with the system's own GetTickCount64 where there is one (Vista on),
 * looked up by name, and on XP with GetTickCount's 32 bits carried on past
 * their wrap every 49.7 days. It is linked as an object of the program
 * itself, before any library, so that the import library's slot is never
 * taken. scripts/check-exe.sh fails on any import an XP system lacks. */
#include <windows.h>

typedef ULONGLONG(WINAPI* TickCount64Call)(void);

/* Called from any thread, and maybe before the program's own constructors
 * run: nothing here needs to be set up first. */
static ULONGLONG WINAPI TickCount64(void) {
  static TickCount64Call system_call;
  static volatile LONG looked_up;
  if (!looked_up) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    system_call = kernel == NULL
                      ? NULL
                      : (TickCount64Call)(void (*)(void))GetProcAddress(kernel, "GetTickCount64");
    InterlockedExchange(&looked_up, 1);
  }
  if (system_call != NULL) return system_call();

  static volatile LONG busy;
  static DWORD last;
  static ULONGLONG high;
  while (InterlockedExchange(&busy, 1) != 0) Sleep(0);
  const DWORD now = GetTickCount();
  if (now < last) high += (ULONGLONG)1 << 32;
  last = now;
  const ULONGLONG ticks = high | now;
  InterlockedExchange(&busy, 0);
  return ticks;
}

/* The slot's name as the import library spells it for the width: on
 * 32-bit x86 with the leading underscore and the stdcall suffix. */
#ifdef _WIN64
TickCount64Call tick_count64_slot __asm__("__imp_GetTickCount64") = TickCount64;
#else
TickCount64Call tick_count64_slot __asm__("__imp__GetTickCount64@0") = TickCount64;
#endif
