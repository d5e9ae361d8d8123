// The connection suite's fixture: the plugin on the test host against the
// scripted OCI, with helpers that make handles through the plugin's commands
// and read what the plugin registered.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "registry/handle_records.h"
#include "scripted_plugin_fixture.h"

namespace connection_test {

using HandlerCall = plugin_support::HandlerCall;
using testhost::Command;
using testhost::Params;

constexpr int32_t kUnset = 4242;  // preset of output parameters

class CommandTest : public plugin_support::ScriptedPluginTest {
 protected:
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

  // Command 52; the status it answers.
  static int32_t FreeHandle(int32_t id) {
    testhost::Params p;
    p.Longint(id);
    return testhost::Command(52, p);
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

// An environment, an error handle and a session logged on with them.
class SessionTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (HasFatalFailure()) return;
    env = NewEnvironment();
    error = NewHandle(env, OCI_HTYPE_ERROR);
    service = LogOn(env, error);
  }
  int32_t env = 0, error = 0, service = 0;
};

}  // namespace connection_test
