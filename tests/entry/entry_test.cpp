// Host events, the once-per-process readiness probe and dispatch. Every case
// runs in a process of its own, so each starts with the probe not attempted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "entry/dispatch.h"
#include "entry/events.h"
#include "platform/platform.h"
#include "registry/handle_records.h"
#include "scripted_oci.h"
#include "testhost/test_host.h"

extern "C" void TovaPack(int32_t selector, void* block, void* data, void* result);

namespace {

std::vector<std::string> gMessages;
void Capture(const char* text) { gMessages.emplace_back(text); }

class Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::SetEntry(&TovaPack);
    testhost::Reset();
    scripted::Reset();
    gMessages.clear();
    tova::platform::SetMessageSink(&Capture);
  }
  void TearDown() override {
    tova::platform::SetMessageSink(nullptr);
    EXPECT_TRUE(testhost::NoLeaks()) << testhost::LeakReport();
  }
  void UseLibrary(const char* path) { ASSERT_EQ(tova::platform::SetEnv("TOVAOCI_OCI_LIBRARY", path), 0); }
};

// Command 103 answers with a text whenever the plugin is ready.
std::string Version() {
  testhost::Params p;
  return testhost::CommandString(103, p);
}

TEST_F(Entry, InitialisationWritesTheInterfaceVersion) {
  EXPECT_TRUE(testhost::Initialise());
  EXPECT_TRUE(testhost::SendReconnect());
  EXPECT_FALSE(tova::ProbeAttempted()) << "events -1 and -200 never probe";
}

TEST_F(Entry, NonCommandSelectorsProbeOnceAndDoNothingElse) {
  ASSERT_TRUE(testhost::Initialise());
  for (int32_t selector : {-2, -3, -4, -10, -201, -202, -205, -206, -207, -220, -250}) {
    testhost::SendEvent(selector);
  }
  EXPECT_FALSE(tova::ProbeAttempted());
  EXPECT_EQ(scripted::CallCount("OCIEnvCreate"), 0u);

  testhost::SendEvent(0);
  EXPECT_TRUE(tova::ProbeAttempted());
  EXPECT_TRUE(tova::PluginReady());
  EXPECT_EQ(scripted::CallCount("OCIEnvCreate"), 1u);
  for (int32_t selector : {70, 97, 177, 5000, -5, -999}) {
    testhost::Params p;
    p.ResultPreset(77);
    EXPECT_EQ(testhost::Command(selector, p), 77) << selector;
  }
  EXPECT_EQ(Version(), "TovaOCI ANSI b1 1.0.2");
  EXPECT_EQ(scripted::CallCount("OCIEnvCreate"), 1u) << "the probe runs once per process";
  EXPECT_TRUE(gMessages.empty());
}

TEST_F(Entry, ProbeCallsOCIEnvCreateWithTheDefaultMode) {
  ASSERT_TRUE(testhost::Initialise());
  scripted::SetStatus("OCIEnvCreate", -1);  // the probe does not look at the status
  EXPECT_EQ(Version(), "TovaOCI ANSI b1 1.0.2");
  auto calls = scripted::CallsTo("OCIEnvCreate");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[1], 0u);  // mode OCI_DEFAULT
  for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(calls[0].args[i], 0u) << i;
}

struct ProbeFailure {
  const char* library;
  std::string message;
};

class ProbeFailures : public Entry, public ::testing::WithParamInterface<int> {};

TEST_P(ProbeFailures, ShowOneMessageAndLeaveEveryCommandUntouched) {
  const ProbeFailure cases[] = {
      {"no-such-oci-library.so", "Dll not found: no-such-oci-library.so"},
      {NO_OCI_LIBRARY, std::string("Function OCIEnvCreate was not found in ") + NO_OCI_LIBRARY},
  };
  const ProbeFailure& c = cases[GetParam()];
  UseLibrary(c.library);
  ASSERT_TRUE(testhost::Initialise());
  for (int i = 0; i < 3; ++i) {
    testhost::Params p;
    p.String("CompatibilityTovaOracle").String("rw").ResultPreset(55);
    EXPECT_EQ(testhost::Command(175, p), 55);
  }
  EXPECT_TRUE(tova::ProbeAttempted());
  EXPECT_FALSE(tova::PluginReady());
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], c.message);
  testhost::Params q;
  q.String("CompatibilityRTovaOracle").String("unchanged").ResultPreset(9);
  EXPECT_EQ(testhost::Command(176, q), 9);
  EXPECT_EQ(q.StringAt(2), "unchanged");
}

INSTANTIATE_TEST_SUITE_P(MissingLibraryOrFunction, ProbeFailures, ::testing::Values(0, 1));

TEST_F(Entry, FunctionMissingAfterASuccessfulProbeFailsTheCallWithInvalidHandle) {
  UseLibrary(ONE_FUNCTION_OCI_LIBRARY);
  ASSERT_TRUE(testhost::Initialise());
  std::vector<int32_t> seen;
  int32_t id = testhost::RegisterMethod("OnError", [&](const std::vector<testhost::Value>& args, testhost::Value&) {
    seen.push_back(testhost::ValueLongint(args.at(0)));
  });
  ASSERT_GT(id, 0);
  testhost::Params h;
  h.String("OnError");
  testhost::Command(105, h);

  // OCIHandleAlloc is not in the library: the call answers -2 and the command fails with it.
  testhost::Params p;
  p.Longint(0).Longint(0).Longint(2).Longint(0);
  EXPECT_EQ(testhost::Command(53, p), -2);
  EXPECT_EQ(seen, std::vector<int32_t>{-2});
  EXPECT_TRUE(tova::PluginReady());
  EXPECT_TRUE(gMessages.empty());
}

TEST_F(Entry, ReconnectKeepsRecordsAndErrorHandler) {
  ASSERT_TRUE(testhost::Initialise());
  int calls = 0;
  testhost::RegisterMethod("OnError", [&](const std::vector<testhost::Value>&, testhost::Value&) { ++calls; });
  testhost::Params h;
  h.String("OnError");
  testhost::Command(105, h);
  char object;
  tova::HandleId id = tova::RegisterHandle(&object);
  tova::SetRecord(id, 2, 0);

  ASSERT_TRUE(testhost::SendReconnect());
  EXPECT_EQ(tova::FindRecord(id), 2);
  scripted::SetStatus("OCIHandleAlloc", -1);
  testhost::Params p;
  p.Longint(0).Longint(0).Longint(2).Longint(0);
  EXPECT_EQ(testhost::Command(53, p), -1);
  EXPECT_EQ(calls, 1);

  // A new initialisation forgets both; the record it forgets is not freed.
  tova::HandleRecord* forgotten = nullptr;
  tova::FindRecord(id, &forgotten);
  ASSERT_TRUE(testhost::Initialise());
  EXPECT_EQ(tova::FindRecord(id), 0);
  testhost::Params q;
  q.Longint(0).Longint(0).Longint(2).Longint(0);
  EXPECT_EQ(testhost::Command(53, q), -1);
  EXPECT_EQ(calls, 1);
  tova::UnmapHandle(id);
  delete forgotten;
}

TEST_F(Entry, DeinitialiseReleasesRecordsButKeepsIds) {
  ASSERT_TRUE(testhost::Initialise());
  testhost::Deinitialise();  // empty table: nothing to release, nothing else changes
  EXPECT_FALSE(tova::ProbeAttempted());

  char env, err;
  tova::HandleId e = tova::RegisterHandle(&env);
  tova::HandleId r = tova::RegisterHandle(&err);
  tova::SetRecord(e, 1, 0);
  tova::SetRecord(r, 2, e);
  testhost::Deinitialise();
  EXPECT_EQ(tova::FindRecord(e), 0);
  EXPECT_EQ(tova::FindRecord(r), 0);
  EXPECT_EQ(tova::LookupHandle(e), &env) << "the walk leaves the ids it takes registered";
  ASSERT_TRUE(testhost::Initialise());
  EXPECT_EQ(tova::FindRecord(e), 0);
}

TEST_F(Entry, EveryRoutedNumberIsACommandNumber) {
  std::size_t count = 0;
  const tova::CommandRow* rows = tova::CommandTable(&count);
  ASSERT_GT(count, 0u);
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(tova::FindCommand(rows[i].number), &rows[i]);
    EXPECT_NE(rows[i].handler, nullptr);
  }
  for (int32_t n : {-1, 0, 69, 97, 177}) EXPECT_EQ(tova::FindCommand(n), nullptr) << n;
}

}  // namespace
