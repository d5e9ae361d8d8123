// Runs commands through the plugin's entry on the test host against the
// scripted OCI, with an error handler method registered so that every use
// of the failure path is seen. Shared by the LOB, object and number suites.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_memory.h"
#include "entry/events.h"
#include "registry/handle_records.h"
#include "registry/handle_registry.h"
#include "scripted_oci.h"
#include "testhost/test_host.h"

extern "C" void TovaPack(int32_t selector, void* block, void* data, void* result);

namespace plugin_test {

// One call of the registered error handler: (status, error handle id).
using HandlerCall = std::pair<int32_t, int32_t>;

// Preset of output parameters, to see whether a command wrote them.
constexpr int32_t kPreset = 4242;

class PluginCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::SetEntry(&TovaPack);
    testhost::Reset();
    scripted::Reset();
    tova::FailCommandAllocationsAfter(-1);
    ASSERT_TRUE(testhost::Initialise());
    testhost::Command(0);  // the first selector runs the readiness probe
    ASSERT_TRUE(tova::PluginReady());
    scripted::Reset();
    testhost::RegisterMethod("OnOciError",
                             [](const std::vector<testhost::Value>&, testhost::Value&) {});
    testhost::Params handler;
    handler.String("OnOciError");
    testhost::Command(105, handler);
    testhost::ClearMethodCalls();
  }

  void TearDown() override {
    tova::FailCommandAllocationsAfter(-1);
    testhost::Deinitialise();
    EXPECT_TRUE(testhost::NoLeaks()) << testhost::LeakReport();
  }

  static std::vector<HandlerCall> HandlerCalls() {
    std::vector<HandlerCall> calls;
    for (const testhost::MethodCall& call : testhost::MethodCalls()) {
      calls.emplace_back(testhost::ValueLongint(call.args.at(0)),
                         testhost::ValueLongint(call.args.at(1)));
    }
    return calls;
  }

  // A distinct OCI pointer under a new id.
  static int32_t NewId() { return tova::RegisterHandle(scripted::FreshPointer()); }

  static uint64_t Address(int32_t id) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(tova::LookupHandle(id)));
  }

  // The calls of `function` recorded after the first `mark` calls.
  static std::vector<scripted::Call> CallsSince(std::size_t mark, const char* function) {
    std::vector<scripted::Call> found;
    const std::vector<scripted::Call>& all = scripted::Calls();
    for (std::size_t i = mark; i < all.size(); ++i) {
      if (all[i].function == function) found.push_back(all[i]);
    }
    return found;
  }

  static std::size_t Mark() { return scripted::Calls().size(); }
};

}  // namespace plugin_test
