// The fixture of the command suites that hand the plugin ids of their own
// making (the LOB, object and number suites): the plugin on the test host
// against the scripted OCI, a distinct OCI pointer under each new id, and
// tables of commands whose OCI arguments are checked against the parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "commands/command_memory.h"
#include "registry/handle_records.h"
#include "scripted_plugin_fixture.h"

namespace plugin_test {

using HandlerCall = plugin_support::HandlerCall;

// Preset of output parameters, to see whether a command wrote them.
constexpr int32_t kPreset = 4242;

// What an OCI argument must be: the pointer of parameter n, a number, or an
// out-pointer (the address of a variable of the plugin).
struct Expect {
  enum Kind { kParamPointer, kValue, kOut } kind;
  uint64_t value;
};
inline Expect P(int n) { return {Expect::kParamPointer, static_cast<uint64_t>(n)}; }
inline Expect V(int64_t v) { return {Expect::kValue, static_cast<uint64_t>(v)}; }
inline constexpr Expect kOutArg{Expect::kOut, 0};

class PluginCommandTest : public plugin_support::ScriptedPluginTest {
 protected:
  void SetUp() override {
    tova::FailCommandAllocationsAfter(-1);
    ScriptedPluginTest::SetUp();
  }

  void TearDown() override {
    tova::FailCommandAllocationsAfter(-1);
    ScriptedPluginTest::TearDown();
  }

  // A distinct OCI pointer under a new id.
  static int32_t NewId() { return tova::RegisterHandle(scripted::FreshPointer()); }

  // Gives every stand-in of a table's parameter lists an id of its own.
  template <class StandIns>
  void MakeIds(const StandIns& standIns) {
    for (int32_t stand : standIns) ids_[stand] = NewId();
  }
  void MakeIds(std::initializer_list<int32_t> standIns) { MakeIds<std::initializer_list<int32_t>>(standIns); }

  // The id a stand-in stands for; other values are passed as they are.
  int32_t Resolve(int32_t value) const {
    auto it = ids_.find(value);
    return it == ids_.end() ? value : it->second;
  }

  void Fill(testhost::Params& p, const std::vector<int32_t>& values) const {
    for (int32_t v : values) p.Longint(Resolve(v));
  }

  // Runs `command` with `params` (stand-ins resolved into p), which must
  // answer `status` after exactly one call of OCI's `function`, and holds the
  // arguments of that call against `args`, where P(n) names the pointer of
  // the id in params[n - 1].
  void RunTableRow(testhost::Params& p, int32_t command, const char* function, const std::vector<int32_t>& params,
                   const std::vector<Expect>& args, sword status) const {
    const std::size_t mark = Mark();
    Fill(p, params);
    EXPECT_EQ(testhost::Command(command, p), status);
    std::vector<scripted::Call> calls = CallsSince(mark, function);
    ASSERT_EQ(calls.size(), 1u);
    const scripted::Call& call = calls[0];
    ASSERT_EQ(call.args.size(), args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      const Expect& e = args[i];
      if (e.kind == Expect::kParamPointer) {
        EXPECT_EQ(call.args[i], Address(Resolve(params.at(e.value - 1)))) << "argument " << i;
      } else if (e.kind == Expect::kValue) {
        EXPECT_EQ(call.args[i], e.value) << "argument " << i;
      } else {
        EXPECT_NE(call.args[i], 0u) << "argument " << i;
      }
    }
  }

  std::map<int32_t, int32_t> ids_;
};

}  // namespace plugin_test
