// The plugin's only door to the operating system. Each function has one
// implementation per platform (platform_posix.cpp, platform_win32.cpp).
#pragma once

#include <cstddef>

namespace tova::platform {

// Loads a shared library; null on failure.
void* OpenLibrary(const char* path);
// Address of an exported symbol of a library from OpenLibrary; null when absent.
void* FindSymbol(void* lib, const char* name);
// The OCI client library that is loaded when no other is configured.
const char* DefaultOciLibrary();

// Shows a message to the user: one line on standard error (POSIX), or a
// message box with the default caption and an OK button (Windows).
void ShowMessage(const char* text);
// Sends every later ShowMessage to sink instead; null restores the real path.
using MessageSink = void (*)(const char* text);
void SetMessageSink(MessageSink sink);

// Writes one diagnostic line (no newline in `line`): to standard error, and
// on Windows to the debugger as well (OutputDebugStringA).
void WriteDebugLine(const char* line);
// Sends every later WriteDebugLine to sink instead; null restores the real path.
using DebugSink = void (*)(const char* line);
void SetDebugSink(DebugSink sink);

// Copies the Oracle home directory, NUL-terminated, into out (cap bytes).
// False when it is not configured or does not fit with its terminator.
bool ReadOracleHome(char* out, std::size_t cap);

// Sets a process environment variable (the value is copied); 0 or -1.
int SetEnv(const char* name, const char* value);
// The value of a process environment variable; null when it is not set.
const char* GetEnv(const char* name);

// Zeroed memory for a table of `bytes` (null when it cannot be had), given
// back by FreeTable with the same size. On Linux a table of megabytes is
// asked to be backed by huge pages where the system allows it: a walk over a
// table of millions of slots otherwise misses the TLB on nearly every step.
void* AllocateTable(std::size_t bytes);
void FreeTable(void* table, std::size_t bytes);

}  // namespace tova::platform
