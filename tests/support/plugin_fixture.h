// What every suite that runs commands through the plugin's entry on the test
// host needs: the plugin started on a fresh host, an error handler method
// registered, the host's deinitialise event followed by the leak check, and
// the pointer parameters of commands.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "registry/handle_registry.h"
#include "testhost/test_host.h"

extern "C" void TovaPack(int32_t selector, void* block, void* data, void* result);

namespace plugin_support {

// One call of the registered error handler: (status, error handle id).
using HandlerCall = std::pair<int32_t, int32_t>;

// The name under which the fixtures register their error handler method.
constexpr const char* kErrorHandler = "OnOciError";

// A pointer parameter: a variable, one element of an array, or nothing.
struct Ref {
  std::string name;      // empty: the parameter designates nothing
  int32_t element = -1;  // 0 or more: that element of the array

  static Ref None() { return Ref{}; }
  static Ref Var(std::string n) { return Ref{std::move(n), -1}; }
  static Ref Elem(std::string n, int32_t k) { return Ref{std::move(n), k}; }
};

inline void AddRef(testhost::Params& p, const Ref& r) {
  if (r.name.empty()) {
    p.Nothing();
  } else if (r.element >= 0) {
    p.Element(r.name, r.element);
  } else {
    p.Var(r.name);
  }
}

class PluginTest : public ::testing::Test {
 protected:
  // Points a freshly reset test host at the plugin's entry and sends the
  // host's initialise event; false when the plugin refused it.
  static bool StartPlugin() {
    testhost::SetEntry(&TovaPack);
    testhost::Reset();
    return testhost::Initialise();
  }

  // Registers `method` and makes it the plugin's error handler (command 105).
  static void RegisterErrorHandler(testhost::Method method) {
    testhost::RegisterMethod(kErrorHandler, std::move(method));
    testhost::Params handler;
    handler.String(kErrorHandler);
    testhost::Command(105, handler);
  }

  // The host's deinitialise event; afterwards no host object the plugin made
  // may be left.
  static void StopPlugin() {
    testhost::Deinitialise();
    EXPECT_TRUE(testhost::NoLeaks()) << testhost::LeakReport();
  }

  // The calls of the error handler method so far.
  static std::vector<HandlerCall> HandlerCalls() {
    std::vector<HandlerCall> calls;
    for (const testhost::MethodCall& call : testhost::MethodCalls()) {
      calls.emplace_back(testhost::ValueLongint(call.args.at(0)), testhost::ValueLongint(call.args.at(1)));
    }
    return calls;
  }

  // The OCI pointer registered under `id`, as OCI's recorded arguments show it.
  static uint64_t Address(int32_t id) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(tova::LookupHandle(id)));
  }
};

}  // namespace plugin_support
