// The shell's typing of calls and assignments against the manifest and the
// declared variables.
#include <gtest/gtest.h>

#include <string>

#include "built_in_manifest.h"
#include "check.h"
#include "manifest.h"
#include "script.h"

namespace {

using tovash::ArgMode;
using tovash::VarInfo;
using tovash::VarKind;

using manifest_support::TheManifest;

tovash::VarTable Vars() {
  tovash::VarTable v;
  for (const char* name : {"env", "err", "svc", "stmt"}) v[name] = VarInfo{VarKind::Longint};
  v["n"] = VarInfo{VarKind::Integer};
  v["r"] = VarInfo{VarKind::Real};
  v["s"] = VarInfo{VarKind::String};
  v["t"] = VarInfo{VarKind::Text};
  v["d"] = VarInfo{VarKind::Date};
  v["tm"] = VarInfo{VarKind::Time};
  v["b"] = VarInfo{VarKind::Blob};
  v["flag"] = VarInfo{VarKind::Bool};
  v["ids"] = VarInfo{VarKind::Longint, true, 10};
  v["names"] = VarInfo{VarKind::String, true, 10};
  v["status"] = VarInfo{VarKind::Longint, false, 0, false, true};  // a procedure parameter
  return v;
}

tovash::Stmt One(const std::string& line) {
  tovash::Program p = tovash::Parse(line);
  EXPECT_TRUE(p.errors.empty()) << line << ": " << (p.errors.empty() ? "" : p.errors[0].message);
  EXPECT_EQ(p.statements.size(), 1u) << line;
  return p.statements.empty() ? tovash::Stmt{} : p.statements[0];
}

std::string CallError(const std::string& line) {
  return tovash::CheckCall(One(line), TheManifest(), Vars()).error;
}

TEST(CheckCall, BadCallsAndTheirMessages) {
  const std::string tooLong(256, 'x');
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"Foo(1)", "unknown command \"Foo\""},
      {"OCIStmtFetc(stmt, err, 1)", "unknown command \"OCIStmtFetc\"; did you mean \"OCIStmtFetch\"?"},
      {"OCIStmtFetch(stmt, err)", "OCIStmtFetch takes 3 arguments (stmt, err, rows), got 2"},
      {"OCITerminate(1)", "OCITerminate takes 0 arguments, got 1"},
      {"SetErrorHandler()", "SetErrorHandler takes 1 argument (method), got 0"},
      {"OCIStmtFetch(stmt, err, \"x\")", "OCIStmtFetch argument 3 (rows) must be a longint, not a string"},
      {"OCIStmtFetch(stmt, err, r)", "OCIStmtFetch argument 3 (rows) must be a longint, not a real variable"},
      {"OCIStmtFetch(stmt, err, ids)", "\"ids\" is an array; give one element, as ids[1]"},
      {"OCIStmtFetch(stm, err, 1)", "unknown variable \"stm\""},
      {"OCIStmtFetch(stmt, err, ids[k])", "unknown variable \"k\""},
      {"OCIStmtFetch(stmt, err, ids[11])", "index 11 lies outside ids[0..10]"},
      {"OCIStmtFetch(stmt, err, 3000000000)", "OCIStmtFetch argument 3 (rows): 3000000000 does not fit a longint"},
      {"OCIStmtFetch(stmt, err, _)", "OCIStmtFetch argument 3 (rows): _ only takes outputs"},
      {"OCIStmtFetch(stmt, none, 1)", "OCIStmtFetch argument 2 (err) is a longint, not a pointer"},
      {"OCIEnvCreate(5, 0)", "OCIEnvCreate argument 1 (env) is an output: give a longint variable or _"},
      {"OCIEnvCreate(OCI_DEFAULT, 0)",
       "OCIEnvCreate argument 1 (env) is an output: give a longint variable or _, not a constant"},
      {"OCIEnvCreate(r, 0)", "OCIEnvCreate argument 1 (env) is a longint output and cannot go into a real variable \"r\""},
      {"OCIEnvCreate(ids, 0)",
       "OCIEnvCreate argument 1 (env) is an output: give a longint variable or element, not the whole array \"ids\""},
      {"OCIErrorGet(err, 1, n, d)",
       "OCIErrorGet argument 4 (message) is a string output and cannot go into a date variable \"d\""},
      {"OCIBindByPos(stmt, n, err, 1, 5, SQLT_INT, none, none, none, 0, 0)",
       "OCIBindByPos argument 5 (value) is a pointer: give a variable, an array element or none"},
      {"OCIBindByPos(stmt, n, err, 1, status, SQLT_INT, none, none, none, 0, 0)",
       "OCIBindByPos argument 5 (value): \"status\" is a procedure parameter and cannot be passed by reference"},
      {"SetEnv(\"" + tooLong + "\", \"v\")",
       "SetEnv argument 1 (name): a string parameter holds at most 255 characters, this one has 256"},
      {"OCINumberAdd(err, 1, d, r)", "OCINumberAdd argument 3 (y) must be a real, not a date variable"},
      {"OCIStmtPrepare(stmt, err, 5, 0)", "OCIStmtPrepare argument 3 (sql) must be a text, not a number"},
      {"OCILobWrite(svc, err, 1, 1, r)", "OCILobWrite argument 5 (bytes) must be a blob, not a real variable"},
      {"OCIDateAddDays(err, d, \"noon\", 1, d, tm)",
       "OCIDateAddDays argument 3 (time) must be a time, not a string"},
      {"env = GetPluginVersion()", "GetPluginVersion returns string and cannot go into a longint variable \"env\""},
      {"env = SetErrorHandler(\"h\")", "SetErrorHandler returns no result to keep"},
      {"nope = OCITerminate()", "unknown variable \"nope\""},
  };
  for (const Case& c : cases) EXPECT_EQ(CallError(c.line), c.message) << c.line;
}

TEST(CheckCall, PlansHowEachArgumentTravels) {
  auto check = tovash::CheckCall(One("OCIDefineByPos(stmt, n, err, 1, ids, SQLT_INT, none, names[2], none, 0)"),
                                 TheManifest(), Vars());
  ASSERT_EQ(check.error, "");
  const ArgMode expected[] = {ArgMode::Value,   ArgMode::Output,  ArgMode::Value,   ArgMode::Value,
                              ArgMode::Pointer, ArgMode::Value,   ArgMode::Pointer, ArgMode::Pointer,
                              ArgMode::Pointer, ArgMode::Value};
  ASSERT_EQ(check.plan.args.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(check.plan.args[i].mode, expected[i]) << i;

  auto discard = tovash::CheckCall(One("OCIErrorGet(err, 1, _, s)"), TheManifest(), Vars());
  ASSERT_EQ(discard.error, "");
  EXPECT_EQ(discard.plan.args[2].mode, ArgMode::Discard);
  EXPECT_EQ(discard.plan.args[3].mode, ArgMode::Output);
}

// Every command of the manifest accepts a call whose arguments have the
// kinds and directions it declares, so every command can be typed.
TEST(CheckCall, EveryCommandTakesWellTypedArguments) {
  for (const tovash::CommandSpec& c : TheManifest().commands) {
    std::string line = c.name + "(";
    for (size_t i = 0; i < c.params.size(); ++i) {
      const tovash::ParamSpec& p = c.params[i];
      std::string arg;
      bool out = p.dir != tovash::Direction::In;
      switch (p.kind) {
        case tovash::ParamKind::Longint: arg = out ? "env" : "OCI_HTYPE_STMT"; break;
        case tovash::ParamKind::Real: arg = out ? "r" : "2.5"; break;
        case tovash::ParamKind::String: arg = out ? "s" : "\"text\""; break;
        case tovash::ParamKind::Text: arg = out ? "t" : "t"; break;
        case tovash::ParamKind::Date: arg = out ? "d" : "2024-02-29"; break;
        case tovash::ParamKind::Time: arg = out ? "tm" : "12:00"; break;
        case tovash::ParamKind::Blob: arg = out ? "b" : "hex\"00FF\""; break;
        case tovash::ParamKind::Pointer: arg = i % 2 == 0 ? "ids" : "names[3]"; break;
      }
      line += (i > 0 ? ", " : "") + arg;
    }
    line += ")";
    EXPECT_EQ(CallError(line), "") << line;
  }
}

TEST(CheckOthers, AssignmentsFillsPrintsAndDeclarations) {
  struct Case {
    std::string line;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {"r = 5", ""},
      {"s = t", ""},
      {"tm = 3600", ""},
      {"ids[0] = 4", ""},
      {"names[k] = \"x\"", "unknown variable \"k\""},
      {"d = \"monday\"", "cannot assign a string to a date variable"},
      {"n = 70000", "70000 does not fit an integer variable"},
      {"ids = 3", "cannot assign to the whole array \"ids\"; use fill"},
      {"OCI_DEFAULT = 1", "\"OCI_DEFAULT\" is a constant"},
      {"zz = 1", "unknown variable \"zz\""},
      {"fill ids from 1 step 2", ""},
      {"fill names with \"n%d\"", ""},
      {"fill ids with \"n%d\"", "fill ... with fills string and text arrays; use fill ... from for an array of longint"},
      {"fill names from 1", "fill ... from fills numbers, dates and booleans; use fill ... with \"pattern %d\" for an array of string"},
      {"fill r from 1", "\"r\" is not an array"},
      {"fill ids from 1 step \"a\"", "the step of a fill is a number (days for dates)"},
      {"print ids, ids[2..4], s", ""},
      {"print ids[4..2]", "the range ids[4..2] runs backwards"},
      {"print ids[0..11]", "index 11 lies outside ids[0..10]"},
      {"print zz", "unknown variable \"zz\""},
      {"repeat s", "repeat takes a number or a longint variable"},
      {"repeat 5", ""},
      {"var longint env", "variable \"env\" is already declared"},
      {"var longint OCI_DEFAULT", "\"OCI_DEFAULT\" is the name of a constant"},
      {"var longint OCILogon", "\"OCILogon\" is the name of a command"},
      {"var time[3] times", "there are no arrays of time"},
      {"var longint a, a", "variable \"a\" is named twice"},
      {"var longint abcdefghijabcdefghijabcdefghijabc", "variable name \"abcdefghijabcdefghijabcdefghijabc\" is longer than 31 characters"},
  };
  for (const Case& c : cases) {
    bool repeat = c.line.rfind("repeat", 0) == 0;
    tovash::Stmt s = One(repeat ? c.line + "\nend" : c.line);
    std::string error;
    switch (s.type) {
      case tovash::Stmt::Type::Assign: error = tovash::CheckAssign(s, Vars()); break;
      case tovash::Stmt::Type::Fill: error = tovash::CheckFill(s, Vars()); break;
      case tovash::Stmt::Type::Print: error = tovash::CheckPrint(s, Vars()); break;
      case tovash::Stmt::Type::Declare: error = tovash::CheckDeclare(s, TheManifest(), Vars()); break;
      case tovash::Stmt::Type::Repeat: error = tovash::CheckRepeat(s, Vars()); break;
      default: ADD_FAILURE() << "no check for " << c.line; break;
    }
    EXPECT_EQ(error, c.message) << c.line;
  }
}

}  // namespace
