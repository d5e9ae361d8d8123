// The shell running scripts against the plugin (linked in) and the scripted
// OCI: outputs reach variables and the transcript, the error handler is a
// procedure, secrets stay hidden, bad lines are reported and the run goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "manifest.h"
#include "scripted_oci.h"
#include "session.h"
#include "testhost/test_host.h"

extern "C" void TovaPack(int32_t selector, void* block, void* data, void* result);

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(tovash::ParseManifest(tovash::BuiltInManifest(), manifest_, error)) << error;
    scripted::Reset();
    testhost::Reset();
    testhost::SetEntry(&TovaPack);
    ASSERT_TRUE(testhost::Initialise());
  }
  void TearDown() override {
    testhost::Deinitialise();
    testhost::Reset();  // frees what the variables hold
    scripted::Reset();
  }

  bool Run(const std::string& script, bool trace = false) {
    tovash::Session session(manifest_, out_, err_);
    session.SetTrace(trace);
    return session.RunText(script);
  }

  tovash::Manifest manifest_;
  std::ostringstream out_, err_;
};

TEST_F(ShellTest, OutputsReachTheirVariablesAndTheTranscript) {
  ASSERT_TRUE(Run(
      "var longint env, err, code\n"
      "var string version, value\n"
      "OCIEnvCreate(env, OCI_DEFAULT)\n"
      "OCIHandleAlloc(env, err, OCI_HTYPE_ERROR)\n"
      "version = GetPluginVersion()\n"
      "code = SetEnv(\"TOVASH_SHELL_TEST\", \"forty two\")\n"
      "GetEnv(\"TOVASH_SHELL_TEST\", value)\n"
      "print value\n"))
      << err_.str();
  int32_t env = testhost::Longint("env"), err = testhost::Longint("err");
  EXPECT_GT(env, 0);
  EXPECT_GT(err, 0);
  EXPECT_NE(env, err);
  EXPECT_EQ(testhost::ShortString("version"), "TovaOCI ANSI b1 1.0.2");
  EXPECT_EQ(testhost::ShortString("value"), "forty two");
  EXPECT_EQ(scripted::CallCount("OCIEnvCreate"), 2u);  // the readiness probe, then the command
  const std::string t = out_.str();
  EXPECT_NE(t.find("OCIEnvCreate(env, OCI_DEFAULT) -> 0\n  env = " + std::to_string(env) + "\n"), std::string::npos) << t;
  EXPECT_NE(t.find("version = GetPluginVersion() -> \"TovaOCI ANSI b1 1.0.2\"\n"), std::string::npos) << t;
  EXPECT_NE(t.find("GetEnv(\"TOVASH_SHELL_TEST\", value) -> 0\n  value = \"forty two\"\n"), std::string::npos) << t;
  EXPECT_NE(t.find("value = \"forty two\"\n"), std::string::npos) << t;
  EXPECT_TRUE(testhost::NoLeaks()) << testhost::LeakReport();
}

TEST_F(ShellTest, TheErrorHandlerIsAProcedureAndItsCallsAreShown) {
  scripted::SetStatus("OCIStmtExecute", -1);
  ASSERT_TRUE(Run(
      "var longint env, err, stmt, seen\n"
      "proc onError(status, errid)\n"
      "  print \"failed with\", status, errid\n"
      "  seen = status\n"
      "end\n"
      "OCIEnvCreate(env, 0)\n"
      "OCIHandleAlloc(env, err, OCI_HTYPE_ERROR)\n"
      "OCIHandleAlloc(env, stmt, OCI_HTYPE_STMT)\n"
      "SetErrorHandler(\"onError\")\n"
      "OCIStmtExecute(0, stmt, err, 1, 0, 0, 0, 0)\n"))
      << err_.str();
  const std::string t = out_.str();
  const std::string err = std::to_string(testhost::Longint("err"));
  EXPECT_NE(t.find("OCIStmtExecute(0, stmt, err, 1, 0, 0, 0, 0)\n"
                   "    handler onError(-1, " + err + ")\n"
                   "        failed with status = -1 errid = " + err + "\n"
                   "  -> -1\n"),
            std::string::npos)
      << t;
  EXPECT_EQ(testhost::Longint("seen"), -1);
  ASSERT_EQ(testhost::MethodCalls().size(), 1u);
  EXPECT_EQ(testhost::MethodCalls()[0].name, "onError");
}

TEST_F(ShellTest, AHandlerWhoseCommandFailsIsNotCalledAgainFromWithin) {
  scripted::SetStatus("OCIStmtExecute", -1);
  ASSERT_TRUE(Run(
      "var longint env, err, stmt\n"
      "proc onError(status, errid)\n"
      "  OCIStmtExecute(0, stmt, err, 1, 0, 0, 0, 0)\n"
      "end\n"
      "OCIEnvCreate(env, 0)\n"
      "OCIHandleAlloc(env, stmt, OCI_HTYPE_STMT)\n"
      "SetErrorHandler(\"onError\")\n"
      "OCIStmtExecute(0, stmt, err, 1, 0, 0, 0, 0)\n"))
      << err_.str();
  EXPECT_NE(out_.str().find("handler onError(-1, 0) not run: onError is already running"), std::string::npos)
      << out_.str();
  EXPECT_EQ(testhost::MethodCalls().size(), 2u);
}

TEST_F(ShellTest, PasswordsAreNeverShownNorTraced) {
  setenv("TOVASH_TEST_PASSWORD", "from-the-environment", 1);
  // The plugin still hands OCI the real password: caught inside the call,
  // while its buffer lives.
  std::vector<std::string> passwords;
  scripted::SetHook("OCILogon", [&](const scripted::Call& c) -> sword {
    passwords.emplace_back(scripted::Arg<const char*>(c, 5), scripted::Arg<uint32_t>(c, 6));
    return 0;
  });
  ASSERT_TRUE(Run(
      "var longint env, err, svc\n"
      "var text pw = \"kept-in-a-variable\"\n"
      "OCIEnvCreate(env, 0)\n"
      "OCIHandleAlloc(env, err, OCI_HTYPE_ERROR)\n"
      "OCILogon(env, err, svc, \"scott\", \"written-in-the-script\", \"db\")\n"
      "OCILogon(env, err, svc, \"scott\", $env:TOVASH_TEST_PASSWORD, \"db\")\n"
      "OCILogon(env, err, svc, \"scott\", pw, \"db\")\n"
      "OCIPasswordChange(svc, err, \"scott\", pw, \"the-new-one\", 0)\n"
      "print pw\n",
      /*trace=*/true))
      << err_.str();
  const std::string all = out_.str() + err_.str();
  for (const char* secret : {"kept-in-a-variable", "written-in-the-script", "from-the-environment", "the-new-one"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " shown in:\n" << all;
  EXPECT_NE(all.find("OCILogon(env, err, svc, \"scott\", ***, \"db\")\n"), std::string::npos) << all;
  EXPECT_NE(all.find("OCIPasswordChange(svc, err, \"scott\", ***, ***, 0)\n"), std::string::npos) << all;
  EXPECT_NE(all.find("pw = ***"), std::string::npos) << all;
  EXPECT_NE(all.find("TextHandleToString"), std::string::npos) << "the trace shows host calls:\n" << all;
  EXPECT_NE(all.find("length ***"), std::string::npos) << all;
  EXPECT_EQ(passwords,
            (std::vector<std::string>{"written-in-the-script", "from-the-environment", "kept-in-a-variable"}));
}

TEST_F(ShellTest, BadLinesAreReportedWithTheirNumberAndTheRunGoesOn) {
  EXPECT_FALSE(Run(
      "var longint env\n"
      "OCIEnvCreat(env, 0)\n"
      "OCIEnvCreate(env)\n"
      "OCIEnvCreate(nosuch, 0)\n"
      "x = \"unterminated\n"
      "OCIEnvCreate(env, \"zero\")\n"
      "print $env:TOVASH_SURELY_UNSET_VARIABLE\n"
      "OCIEnvCreate(env, 0)\n"
      "var text long = \"" + std::string(256, 'x') + "\"\n"
      "SetEnv(\"TOVASH_LONG\", long)\n"));
  EXPECT_EQ(err_.str(),
            "line 2: unknown command \"OCIEnvCreat\"; did you mean \"OCIEnvCreate\"?\n"
            "line 3: OCIEnvCreate takes 2 arguments (env, mode), got 1\n"
            "line 4: unknown variable \"nosuch\"\n"
            "line 5: string without closing quote\n"
            "line 6: OCIEnvCreate argument 2 (mode) must be a longint, not a string\n"
            "line 7: environment variable TOVASH_SURELY_UNSET_VARIABLE is not set\n"
            "line 10: SetEnv argument 2 (value): a string parameter holds at most 255 characters, this value has 256\n");
  EXPECT_EQ(getenv("TOVASH_LONG"), nullptr);
  EXPECT_EQ(scripted::CallCount("OCIEnvCreate"), 2u);  // the readiness probe, then line 8
  EXPECT_GT(testhost::Longint("env"), 0);
}

TEST_F(ShellTest, WritesThroughPointersAreShownAfterTheCall) {
  // The scripted OCI fills the define buffer on fetch, as OCI does.
  scripted::SetHook("OCIStmtFetch", [](const scripted::Call&) -> sword {
    auto define = scripted::CallsTo("OCIDefineByPos").back();
    auto* buffer = scripted::Arg<int32_t*>(define, 4);
    for (int32_t i = 0; i < 4; ++i) buffer[i] = 100 + i;
    return 0;
  });
  ASSERT_TRUE(Run(
      "var longint env, err, stmt, def\n"
      "var longint[4] ids\n"
      "OCIEnvCreate(env, 0)\n"
      "OCIHandleAlloc(env, err, OCI_HTYPE_ERROR)\n"
      "OCIHandleAlloc(env, stmt, OCI_HTYPE_STMT)\n"
      "OCIStmtPrepare(stmt, err, \"select id from t\", OCI_DEFAULT)\n"
      "OCIDefineByPos(stmt, def, err, 1, ids, SQLT_INT, none, none, none, OCI_DEFAULT)\n"
      "OCIStmtFetch(stmt, err, 4)\n"
      "print ids[2..3]\n"))
      << err_.str();
  EXPECT_EQ(testhost::LongintArray("ids"), (std::vector<int32_t>{100, 101, 102, 103}));
  const std::string t = out_.str();
  EXPECT_NE(t.find("OCIStmtFetch(stmt, err, 4) -> 0\n  ids[1..4] = 100, 101, 102, 103\n"), std::string::npos) << t;
  EXPECT_NE(t.find("ids[2..3] = 101, 102\n"), std::string::npos) << t;
  EXPECT_TRUE(testhost::NoLeaks()) << testhost::LeakReport();
}

// Every command, called with storage of the kinds the manifest declares,
// runs through the plugin without the host being handed a handle it never
// gave out and without a value left behind: a text declared as a string
// shows up in the trace as a bad handle (host error -109), a string
// declared as a text as an overrun under the sanitizers.
TEST_F(ShellTest, EveryCommandRunsWithTheParametersItDeclares) {
  std::string script =
      "var longint n\nvar real r\nvar string s\nvar text t = \"text\"\nvar date d = 2024-02-29\n"
      "var time tm = 12:00\nvar blob b = \"bytes\"\nvar longint[3] ids\nvar string[3] names\n";
  for (const tovash::CommandSpec& c : manifest_.commands) {
    if (c.number == 105) continue;  // would make a handler of an unknown method
    std::string line = c.name + "(";
    for (size_t i = 0; i < c.params.size(); ++i) {
      const tovash::ParamSpec& p = c.params[i];
      bool out = p.dir != tovash::Direction::In;
      std::string arg;
      switch (p.kind) {
        case tovash::ParamKind::Longint: arg = out ? "n" : "0"; break;
        case tovash::ParamKind::Real: arg = out ? "r" : "2.5"; break;
        case tovash::ParamKind::String: arg = out ? "s" : "\"text\""; break;
        case tovash::ParamKind::Text: arg = "t"; break;
        case tovash::ParamKind::Date: arg = out ? "d" : "2024-02-29"; break;
        case tovash::ParamKind::Time: arg = out ? "tm" : "12:00"; break;
        case tovash::ParamKind::Blob: arg = "b"; break;
        case tovash::ParamKind::Pointer: arg = i % 2 == 0 ? "ids" : "names[2]"; break;
      }
      line += (i > 0 ? ", " : "") + arg;
    }
    script += line + ")\n";
  }
  ASSERT_TRUE(Run(script, /*trace=*/true)) << err_.str();
  const std::string t = out_.str();
  EXPECT_EQ(t.find("host error " + std::to_string(testhost::kErrBadHandle)), std::string::npos) << t;
  EXPECT_TRUE(testhost::NoLeaks()) << testhost::LeakReport();
  // Every command reached the plugin: the transcript shows each call.
  for (const tovash::CommandSpec& c : manifest_.commands) {
    if (c.number == 105) continue;
    EXPECT_NE(t.find(c.name + "("), std::string::npos) << c.name;
  }
}

TEST_F(ShellTest, VariablesOfEveryKindFillAndPrint) {
  ASSERT_TRUE(Run(
      "var integer[3] small\n"
      "var real[3] prices\n"
      "var date[3] days\n"
      "var bool[2] flags\n"
      "var string(12)[2] names\n"
      "var text[2] notes\n"
      "var blob b = \"bytes\"\n"
      "var time at = 23:59:59\n"
      "fill small from -1 step -2\n"
      "fill prices from 0.5 step 0.25\n"
      "fill days from 2024-02-28 step 1\n"
      "fill flags from true\n"
      "fill names with \"n%d\"\n"
      "fill notes with \"note %d of 2\"\n"
      "names[2] = \"second\"\n"
      "print small, prices, days, flags, names, notes, b, at\n"))
      << err_.str();
  EXPECT_EQ(out_.str(),
            "small[1..3] = -1, -3, -5 prices[1..3] = 0.5, 0.75, 1 days[1..3] = 2024-02-28, 2024-02-29, 2024-03-01 "
            "flags[1..2] = true, true names[1..2] = \"n1\", \"second\" notes[1..2] = \"note 1 of 2\", \"note 2 of 2\" "
            "b = blob(5) \"bytes\" at = 23:59:59\n");
  EXPECT_EQ(testhost::ShortStringArray("names"), (std::vector<std::string>{"n1", "second"}));
  EXPECT_TRUE(testhost::NoLeaks()) << testhost::LeakReport();
}

}  // namespace
