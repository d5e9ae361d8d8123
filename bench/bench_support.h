// What the benchmarks that drive the plugin through the test host share:
// starting and stopping the plugin, making handles and array defines through
// its commands, and a main that points the plugin at an OCI library.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "entry/events.h"
#include "oci/oci_types.h"
#include "testhost/test_host.h"

extern "C" void TovaPack(int32_t selector, void* block, void* data, void* result);

namespace bench {

// Points a fresh test host at the plugin, sends the initialise event and
// runs the readiness probe (the first selector); false when the plugin is
// not ready.
inline bool StartPlugin() {
  testhost::SetEntry(&TovaPack);
  testhost::Reset();
  if (!testhost::Initialise()) return false;
  testhost::Command(0);
  return tova::PluginReady();
}

inline void StopPlugin() {
  testhost::Deinitialise();
  testhost::Reset();
}

// Command 55; the new environment id, or 0.
inline int32_t NewEnvironment() {
  testhost::Params p;
  p.Longint(0).Longint(OCI_DEFAULT);
  return testhost::Command(55, p) == 0 ? p.LongintAt(1) : 0;
}

// Command 53; the new handle id, or 0.
inline int32_t NewHandle(int32_t parent, int32_t type) {
  testhost::Params p;
  p.Longint(parent).Longint(0).Longint(type);
  return testhost::Command(53, p) == 0 ? p.LongintAt(2) : 0;
}

// One define per column (command 61), at positions 1, 2, ... in order, of
// the named host variable with its external type; false when one failed.
inline bool DefineColumns(int32_t statement, int32_t error,
                          std::initializer_list<std::pair<const char*, int32_t>> columns) {
  int32_t position = 1;
  bool defined = true;
  for (auto [name, type] : columns) {
    testhost::Params p;
    p.Longint(statement).Longint(0).Longint(error).Longint(position++).Var(name).Longint(type);
    p.Nothing().Nothing().Nothing().Longint(OCI_DEFAULT);
    defined = testhost::Command(61, p) == 0 && defined;
  }
  return defined;
}

// Runs the benchmarks the command line names. The plugin binds OCI lazily:
// unless the environment names an OCI library, it loads `ociLibrary`.
inline int RunBenchmarks(int argc, char** argv, const char* ociLibrary) {
  if (ociLibrary != nullptr) {
#ifdef _WIN32
    if (std::getenv("TOVAOCI_OCI_LIBRARY") == nullptr) _putenv_s("TOVAOCI_OCI_LIBRARY", ociLibrary);
#else
    setenv("TOVAOCI_OCI_LIBRARY", ociLibrary, 0);
#endif
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
