// The test host's own guarantees: the tests above rely on it to notice
// leaks and misuse, so those checks must fire.
#include <string>

#include "host_fixture.h"

extern "C" void TovaPack(int32_t selector, void* block, void* data, void* result);

using namespace tova;

namespace {

bool Mentions(const std::string& report, const std::string& what) { return report.find(what) != std::string::npos; }

TEST_F(HostTest, LeakReportNamesWhatWentWrong) {
  HostHandle leaked = HostNewHandle(3);
  EXPECT_TRUE(Mentions(testhost::LeakReport(), "never disposed"));
  HostDisposeHandle(leaked);
  EXPECT_EQ(testhost::LeakReport(), "");

  HostDisposeHandle(leaked);
  EXPECT_TRUE(Mentions(testhost::LeakReport(), "already disposed"));
  testhost::Reset();

  testhost::SetText("t", "abc");
  testhost::Params p;
  p.Var("t");
  HostValue v;
  ReadReferencedValue(Ref(p, 1), v);
  std::string report = testhost::LeakReport();
  EXPECT_TRUE(Mentions(report, "neither released nor stored"));
  EXPECT_TRUE(Mentions(report, "copy of variable t"));
  ReleaseHostValue(v);
  EXPECT_EQ(testhost::LeakReport(), "");
  ReleaseHostValue(v);  // the copy's handle is gone already
  report = testhost::LeakReport();
  EXPECT_TRUE(Mentions(report, "already disposed"));
  EXPECT_TRUE(Mentions(report, "released or stored twice"));
  testhost::Reset();

  HostHandle locked = HostNewHandle(1);
  HostLockHandle(locked);
  HostDisposeHandle(locked);
  testhost::Params q;
  q.Blob({1});
  EXPECT_EQ(testhost::LeakReport(), "");  // parameter handles belong to the parameters
  HostHandle h = HostNewHandle(1);
  HostLockHandle(h);
  EXPECT_TRUE(Mentions(testhost::LeakReport(), "left locked"));
  HostUnlockHandle(h);
  HostDisposeHandle(h);
}

TEST_F(HostTest, AllocationsFailAfterTheCountdown) {
  testhost::FailAllocationsAfter(2);
  HostHandle a = HostNewHandle(1);
  int32_t length = 1;
  HostHandle b = StringToTextHandle("x", &length);
  HostHandle c = HostNewHandle(1);
  EXPECT_NE(a, kNullHandle);
  EXPECT_NE(b, kNullHandle);
  EXPECT_EQ(c, kNullHandle);
  EXPECT_EQ(LastHostError(), testhost::kErrNoMemory);
  EXPECT_EQ(BytesToHandle("y", 1), kNullHandle);
  testhost::FailAllocationsAfter(-1);
  HostHandle d = HostNewHandle(1);
  EXPECT_NE(d, kNullHandle);
  for (HostHandle h : {a, b, d}) HostDisposeHandle(h);
}

// The test host drives the real entry: the callback address goes in at 12
// (unaligned) and the plugin answers with 1632 at 20.
TEST_F(HostTest, InitialiseHandsTheCallbackToThePlugin) {
  testhost::SetEntry(&TovaPack);
  SetHostCall(nullptr);
  SetErrorHandlerMethod(5);
  EXPECT_TRUE(testhost::Initialise());
  EXPECT_EQ(GetHostCall(), testhost::HostCallFunction());
  EXPECT_EQ(ErrorHandlerMethod(), -1);
  SetHostCall(nullptr);
  EXPECT_TRUE(testhost::SendReconnect());
  EXPECT_EQ(GetHostCall(), testhost::HostCallFunction());
}

}  // namespace
