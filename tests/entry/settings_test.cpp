// Settings commands: version, Oracle home, environment and the line-end switches.
#include <cstdlib>
#include <string>

#include "commands/settings.h"
#include "platform/platform.h"
#include "plugin_fixture.h"
#include "scripted_oci.h"

namespace {

class Settings : public plugin_support::PluginTest {
 protected:
  void SetUp() override {
    scripted::Reset();
    ASSERT_TRUE(StartPlugin());
  }
  void TearDown() override { EXPECT_TRUE(testhost::NoLeaks()) << testhost::LeakReport(); }

  static int32_t SetEnv(const std::string& name, const std::string& value) {
    testhost::Params p;
    p.String(name).String(value);
    return testhost::Command(175, p);
  }
  static std::pair<int32_t, std::string> GetEnv(const std::string& name) {
    testhost::Params p;
    p.String(name).String("preset");
    int32_t r = testhost::Command(176, p);
    return {r, p.StringAt(2)};
  }
};

TEST_F(Settings, LineEndFlagsThroughTheReservedNames) {
  struct Case {
    const char* value;
    int32_t result;
    const char* flags;
  };
  const Case cases[] = {
      {"rw", 0, "RW"}, {"R", 0, "R"}, {"xxWxx", 0, "W"}, {"x", -1, ""}, {"", -1, ""}, {"Wr", 0, "RW"},
  };
  for (const Case& c : cases) {
    SetEnv("CompatibilityTovaOracle", "rw");
    EXPECT_EQ(SetEnv("CompatibilityTovaOracle", c.value), c.result) << c.value;
    EXPECT_EQ(GetEnv("CompatibilityRTovaOracle"), std::make_pair(1, std::string(c.flags))) << c.value;
  }
  // Only the start of the name counts; what follows is ignored.
  EXPECT_EQ(SetEnv("CompatibilityTovaOracleAnything", "w"), 0);
  EXPECT_EQ(tova::LineEndFlags(), tova::kLineEndWrite);
  EXPECT_EQ(GetEnv("CompatibilityRTovaOracle-more").second, "W");
  EXPECT_EQ(tova::platform::GetEnv("CompatibilityTovaOracle"), nullptr) << "reserved names never reach the environment";
}

TEST_F(Settings, OrdinaryVariablesReachTheEnvironment) {
  EXPECT_EQ(SetEnv("TOVA_TEST_VAR", "value 1"), 0);
  EXPECT_STREQ(std::getenv("TOVA_TEST_VAR"), "value 1");
  EXPECT_EQ(GetEnv("TOVA_TEST_VAR"), std::make_pair(0, std::string("value 1")));
  EXPECT_EQ(GetEnv("TOVA_TEST_UNSET_VAR"), std::make_pair(1, std::string("")));
  // A name that holds the reserved name later on is an ordinary variable.
  EXPECT_EQ(SetEnv("XCompatibilityTovaOracle", "r"), 0);
  EXPECT_EQ(tova::LineEndFlags(), 0);
  EXPECT_EQ(GetEnv("XCompatibilityTovaOracle"), std::make_pair(0, std::string("r")));
}

TEST_F(Settings, LongValuesAreCutTo255Characters) {
  const std::string v255(255, 'a');
  const std::string v256 = std::string(255, 'b') + "c";
  ASSERT_EQ(tova::platform::SetEnv("TOVA_LONG_255", v255.c_str()), 0);
  ASSERT_EQ(tova::platform::SetEnv("TOVA_LONG_256", v256.c_str()), 0);
  EXPECT_EQ(GetEnv("TOVA_LONG_255"), std::make_pair(0, v255));
  EXPECT_EQ(GetEnv("TOVA_LONG_256"), std::make_pair(-1, std::string(255, 'b')));
}

TEST_F(Settings, Version) {
  testhost::Params v;
  EXPECT_EQ(testhost::CommandString(103, v), "TovaOCI ANSI b1 1.0.2");
}

#if !defined(_WIN32)
// Without a registry the Oracle home comes from the environment.
TEST_F(Settings, OracleHomeFromTheEnvironment) {
  struct Case {
    const char* home;  // null: unset
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, "Not found"},
      {"/opt/oracle/home", "/opt/oracle/home"},
      {nullptr, "Not found"},
  };
  std::string tooLong(1024, 'h');
  for (const Case& c : cases) {
    if (c.home == nullptr) {
      unsetenv("ORACLE_HOME");
    } else {
      setenv("ORACLE_HOME", c.home, 1);
    }
    testhost::Params p;
    EXPECT_EQ(testhost::CommandString(171, p), c.expected);
  }
  setenv("ORACLE_HOME", tooLong.c_str(), 1);
  testhost::Params p;
  EXPECT_EQ(testhost::CommandString(171, p), "Not found");
}
#endif

TEST(LineEnds, ConversionsInBothDirections) {
  struct Case {
    uint8_t flags;
    const char* in;
    const char* written;  // host to database
    const char* read;     // database to host
  };
  const Case cases[] = {
      {0, "AB\rD", "AB\rD", "AB\rD"},
      {tova::kLineEndWrite, "AB\rD", "AB\nD", "AB\rD"},
      {tova::kLineEndRead, "x\r\ny", "x\r\ny", "x\ry"},
      {tova::kLineEndRead | tova::kLineEndWrite, "a\r\nb\n", "a\nb", "a\rb\r"},
  };
  for (const Case& c : cases) {
    tova::SetLineEndFlags(c.flags);
    std::string w = c.in, r = c.in;
    w.resize(tova::ConvertLineEndsForWrite(w.data(), w.size() + 1));
    r.resize(tova::ConvertLineEndsForRead(r.data(), r.size() + 1));
    EXPECT_EQ(w, c.written) << int(c.flags);
    EXPECT_EQ(r, c.read) << int(c.flags);
  }
  // Bounded by the buffer: no terminator within cap, nothing read or written past it.
  tova::SetLineEndFlags(tova::kLineEndWrite);
  char unterminated[4] = {'a', '\r', '\n', 'b'};
  EXPECT_EQ(tova::ConvertLineEndsForWrite(unterminated, sizeof unterminated), 3u);
  EXPECT_EQ(std::string(unterminated, 3), "a\nb");
}

}  // namespace
