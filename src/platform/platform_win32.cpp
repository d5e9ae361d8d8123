// Windows implementation of the platform layer.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace tova::platform {
namespace {

MessageSink gMessageSink = nullptr;
DebugSink gDebugSink = nullptr;

constexpr char kOracleKey[] = "SOFTWARE\\ORACLE";
constexpr char kOracleHomeValue[] = "ORACLE_HOME";
constexpr DWORD kOracleHomeBuffer = 1024;

}  // namespace

void* OpenLibrary(const char* path) {
  if (path == nullptr || *path == '\0') return nullptr;
  return LoadLibraryA(path);
}

void* FindSymbol(void* lib, const char* name) {
  if (lib == nullptr || name == nullptr) return nullptr;
  FARPROC proc = GetProcAddress(static_cast<HMODULE>(lib), name);
  void* address = nullptr;
  static_assert(sizeof proc == sizeof address);
  std::memcpy(&address, &proc, sizeof address);
  return address;
}

const char* DefaultOciLibrary() { return "OCI.dll"; }

void ShowMessage(const char* text) {
  if (text == nullptr) text = "";
  if (gMessageSink != nullptr) {
    gMessageSink(text);
    return;
  }
  // No owner window, the system's default caption, one OK button.
  MessageBoxA(nullptr, text, nullptr, MB_OK);
}

void SetMessageSink(MessageSink sink) { gMessageSink = sink; }

void WriteDebugLine(const char* line) {
  if (line == nullptr) line = "";
  if (gDebugSink != nullptr) {
    gDebugSink(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  // The debugger gets the line with its end, as the system's tools show it.
  char text[1024];
  std::snprintf(text, sizeof text, "%s\n", line);
  OutputDebugStringA(text);
}

void SetDebugSink(DebugSink sink) { gDebugSink = sink; }

bool ReadOracleHome(char* out, std::size_t cap) {
  if (out == nullptr || cap == 0) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOracleKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  bool found = false;
  DWORD type = 0;
  DWORD size = 0;
  // First ask for the size only, then fetch the data if it fits the buffer.
  if (RegQueryValueExA(key, kOracleHomeValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      size <= kOracleHomeBuffer) {
    char buffer[kOracleHomeBuffer];
    size = sizeof buffer;
    if (RegQueryValueExA(key, kOracleHomeValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      // The stored text need not end in a terminator: it is copied up to
      // its first NUL or its stored size, and terminated in out.
      std::size_t length = strnlen(buffer, size);
      if (length + 1 <= cap) {
        std::memcpy(out, buffer, length);
        out[length] = '\0';
        found = true;
      }
    }
  }
  RegCloseKey(key);
  return found;
}

int SetEnv(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return -1;
  // _putenv_s copies both texts into the runtime's environment.
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

const char* GetEnv(const char* name) {
  if (name == nullptr) return nullptr;
  return std::getenv(name);
}

void* AllocateTable(std::size_t bytes) { return std::calloc(1, bytes); }

void FreeTable(void* table, std::size_t) { std::free(table); }

}  // namespace tova::platform
