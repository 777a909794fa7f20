// The DLL's entry function. Loading and unloading the library do no work of
// its own: every global starts null, nothing is opened, and a database still
// open at unload is left as it is.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}
