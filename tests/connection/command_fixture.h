// Runs commands through the plugin's entry on the test host, against the
// scripted OCI, with an error handler method registered so that every use of
// the failure path is seen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entry/events.h"
#include "registry/handle_records.h"
#include "registry/handle_registry.h"
#include "scripted_oci.h"
#include "testhost/test_host.h"

extern "C" void TovaPack(int32_t selector, void* block, void* data, void* result);

namespace connection_test {

// One call of the registered error handler: (status, error handle id).
using HandlerCall = std::pair<int32_t, int32_t>;

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::SetEntry(&TovaPack);
    testhost::Reset();
    scripted::Reset();
    ASSERT_TRUE(testhost::Initialise());
    testhost::Command(0);  // the first selector runs the readiness probe
    ASSERT_TRUE(tova::PluginReady());
    scripted::Reset();
    testhost::RegisterMethod("OnOciError", [](const std::vector<testhost::Value>&,
                                              testhost::Value&) {});
    testhost::Params handler;
    handler.String("OnOciError");
    testhost::Command(105, handler);
    testhost::ClearMethodCalls();
  }

  void TearDown() override {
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

  // Command 55; returns the new environment id.
  static int32_t NewEnvironment() {
    testhost::Params p;
    p.Longint(0).Longint(0);
    EXPECT_EQ(testhost::Command(55, p), 0);
    return p.LongintAt(1);
  }

  // Command 53; returns the new handle id.
  static int32_t NewHandle(int32_t parent, int32_t type) {
    testhost::Params p;
    p.Longint(parent).Longint(0).Longint(type);
    EXPECT_EQ(testhost::Command(53, p), 0);
    return p.LongintAt(2);
  }

  // Command 28 with empty texts; returns the new service context id.
  static int32_t LogOn(int32_t env, int32_t error) {
    testhost::Params p;
    p.Longint(env).Longint(error).Longint(0).Text("scott").Text("tiger").Text("");
    EXPECT_EQ(testhost::Command(28, p), 0);
    return p.LongintAt(3);
  }

  // Command 27; returns the new parameter descriptor id.
  static int32_t GetParam(int32_t owner, int32_t error, int32_t position) {
    testhost::Params p;
    p.Longint(owner).Longint(error).Longint(0).Longint(position);
    EXPECT_EQ(testhost::Command(27, p), 0);
    return p.LongintAt(3);
  }

  static int32_t KindOf(int32_t id) { return tova::FindRecord(id); }

  static int32_t ParentOf(int32_t id) {
    tova::HandleRecord* record = nullptr;
    tova::FindRecord(id, &record);
    return record == nullptr ? -1 : record->parentId;
  }

  static uint64_t Address(int32_t id) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(tova::LookupHandle(id)));
  }

  // The only recorded call of an OCI function.
  static scripted::Call OnlyCall(const char* function) {
    std::vector<scripted::Call> calls = scripted::CallsTo(function);
    EXPECT_EQ(calls.size(), 1u) << function;
    return calls.empty() ? scripted::Call{} : calls.front();
  }

  // Answers every call of `function` with `status` and keeps the pointer
  // that the call handed out through its out-parameter i.
  static std::shared_ptr<void*> CaptureOut(const char* function, size_t i, sword status) {
    auto out = std::make_shared<void*>(nullptr);
    scripted::SetHook(function, [out, i, status](const scripted::Call& c) -> sword {
      *out = *scripted::Arg<void**>(c, i);
      return status;
    });
    return out;
  }

  // A hook for OCIAttrGet that hands out a fresh pointer for the given
  // attribute numbers and leaves the others alone.
  static void AnswerPointerAttributes(std::vector<uint32_t> attributes) {
    scripted::SetHook("OCIAttrGet", [attributes](const scripted::Call& c) -> sword {
      for (uint32_t a : attributes) {
        if (scripted::Arg<ub4>(c, 4) == a) *scripted::Arg<void**>(c, 2) = scripted::FreshPointer();
      }
      return OCI_SUCCESS;
    });
  }
};

}  // namespace connection_test
