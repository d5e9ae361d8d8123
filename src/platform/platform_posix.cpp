// POSIX implementation of the platform layer.
#include <dlfcn.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace tova::platform {
namespace {

MessageSink gMessageSink = nullptr;
DebugSink gDebugSink = nullptr;

}  // namespace

void* OpenLibrary(const char* path) {
  if (path == nullptr || *path == '\0') return nullptr;
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(void* lib, const char* name) {
  if (lib == nullptr || name == nullptr) return nullptr;
  return dlsym(lib, name);
}

const char* DefaultOciLibrary() { return "libclntsh.so"; }

void ShowMessage(const char* text) {
  if (text == nullptr) text = "";
  if (gMessageSink != nullptr) {
    gMessageSink(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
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
}

void SetDebugSink(DebugSink sink) { gDebugSink = sink; }

bool ReadOracleHome(char* out, std::size_t cap) {
  if (out == nullptr || cap == 0) return false;
  const char* home = std::getenv("ORACLE_HOME");
  if (home == nullptr) return false;
  std::size_t length = std::strlen(home);
  if (length + 1 > cap) return false;
  std::memcpy(out, home, length + 1);
  return true;
}

int SetEnv(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return -1;
  // setenv copies both texts, so nothing handed to it has to outlive the call.
  return setenv(name, value, 1) == 0 ? 0 : -1;
}

const char* GetEnv(const char* name) {
  if (name == nullptr) return nullptr;
  return std::getenv(name);
}

namespace {
// From this size on a table is mapped on its own, whole huge pages of it.
constexpr std::size_t kMappedTable = std::size_t{2} << 20;
}  // namespace

void* AllocateTable(std::size_t bytes) {
  if (bytes < kMappedTable) return std::calloc(1, bytes);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);  // advice only: without huge pages the table works the same
#endif
  return p;
}

void FreeTable(void* table, std::size_t bytes) {
  if (table == nullptr) return;
  if (bytes < kMappedTable) {
    std::free(table);
  } else {
    munmap(table, bytes);
  }
}

}  // namespace tova::platform
