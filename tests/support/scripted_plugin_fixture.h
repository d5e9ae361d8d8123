// Runs commands through the plugin's entry on the test host, against the
// scripted OCI, with an error handler method registered so that every use of
// the failure path is seen. The readiness probe has run and the scripted
// OCI's record starts empty when a test begins.
#pragma once

#include <cstddef>
#include <vector>

#include "entry/events.h"
#include "plugin_fixture.h"
#include "scripted_oci.h"

namespace plugin_support {

class ScriptedPluginTest : public PluginTest {
 protected:
  void SetUp() override {
    scripted::Reset();
    ASSERT_TRUE(StartPlugin());
    testhost::Command(0);  // the first selector runs the readiness probe
    ASSERT_TRUE(tova::PluginReady());
    scripted::Reset();
    RegisterErrorHandler([](const std::vector<testhost::Value>&, testhost::Value&) {});
    testhost::ClearMethodCalls();
  }

  void TearDown() override { StopPlugin(); }

  // The only recorded call of an OCI function.
  static scripted::Call OnlyCall(const char* function) {
    std::vector<scripted::Call> calls = scripted::CallsTo(function);
    EXPECT_EQ(calls.size(), 1u) << function;
    return calls.empty() ? scripted::Call{} : calls.front();
  }

  // The last recorded call of an OCI function.
  static scripted::Call LastCall(const char* function) {
    std::vector<scripted::Call> calls = scripted::CallsTo(function);
    EXPECT_FALSE(calls.empty()) << function;
    return calls.empty() ? scripted::Call{} : calls.back();
  }

  // How many calls the scripted OCI has recorded, to pass to CallsSince.
  static std::size_t Mark() { return scripted::Calls().size(); }

  // The calls of `function` recorded after the first `mark` calls.
  static std::vector<scripted::Call> CallsSince(std::size_t mark, const char* function) {
    std::vector<scripted::Call> found;
    const std::vector<scripted::Call>& all = scripted::Calls();
    for (std::size_t i = mark; i < all.size(); ++i) {
      if (all[i].function == function) found.push_back(all[i]);
    }
    return found;
  }
};

}  // namespace plugin_support
