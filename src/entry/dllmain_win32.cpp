// The DLL's load and unload notifications: the plugin sets up and tears down
// nothing per process or per thread, so every notification simply succeeds.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
