// The shell's parser: statement shapes, literals, and the message and line
// number of every kind of bad line.
#include <gtest/gtest.h>

#include <string>

#include "script.h"

namespace {

using tovash::Expr;
using tovash::Parse;
using tovash::Program;
using tovash::Stmt;

const Stmt& Only(const Program& p) {
  EXPECT_TRUE(p.errors.empty()) << p.errors.front().message;
  EXPECT_EQ(p.statements.size(), 1u);
  return p.statements.front();
}

TEST(Parser, CallsWithAndWithoutAKeptResult) {
  Program p = Parse("OCIStmtFetch(stmt, err, 100)\nrc = OCIStmtFetch(stmt, _, 1)\nOCITerminate()");
  ASSERT_TRUE(p.errors.empty());
  ASSERT_EQ(p.statements.size(), 3u);
  const Stmt& a = p.statements[0];
  EXPECT_EQ(a.type, Stmt::Type::Call);
  EXPECT_FALSE(a.hasTarget);
  EXPECT_EQ(a.command, "OCIStmtFetch");
  ASSERT_EQ(a.args.size(), 3u);
  EXPECT_EQ(a.args[0].type, Expr::Type::Name);
  EXPECT_EQ(a.args[2].type, Expr::Type::Integer);
  EXPECT_EQ(a.args[2].integer, 100);
  EXPECT_EQ(a.args[2].source, "100");
  const Stmt& b = p.statements[1];
  EXPECT_EQ(b.line, 2);
  EXPECT_TRUE(b.hasTarget);
  EXPECT_EQ(b.target.text, "rc");
  EXPECT_EQ(b.args[1].type, Expr::Type::Discard);
  EXPECT_TRUE(p.statements[2].args.empty());
}

TEST(Parser, LiteralsOfEveryKind) {
  struct Case {
    const char* value;
    Expr::Type type;
  };
  const Case cases[] = {
      {"-7", Expr::Type::Integer},         {"+3", Expr::Type::Integer},
      {"2.5", Expr::Type::Real},           {"1e3", Expr::Type::Real},
      {"\"a\\\"b\\n\"", Expr::Type::String}, {"2024-02-29", Expr::Type::Date},
      {"13:45", Expr::Type::Time},         {"13:45:10", Expr::Type::Time},
      {"true", Expr::Type::Bool},          {"hex\"0aFF\"", Expr::Type::Hex},
      {"env(\"HOME\")", Expr::Type::Env},  {"$env:HOME", Expr::Type::Env},
      {"none", Expr::Type::None},          {"ids[k]", Expr::Type::Element},
      {"OCI_HTYPE_STMT", Expr::Type::Name},
  };
  for (const Case& c : cases) {
    Program p = Parse(std::string("x = ") + c.value);
    const Stmt& s = Only(p);
    EXPECT_EQ(s.type, Stmt::Type::Assign) << c.value;
    EXPECT_EQ(s.value.type, c.type) << c.value;
    EXPECT_EQ(s.value.source, c.value);
  }
  EXPECT_EQ(Only(Parse("x = -7")).value.integer, -7);
  EXPECT_DOUBLE_EQ(Only(Parse("x = 1e3")).value.real, 1000.0);
  EXPECT_EQ(Only(Parse("x = \"a\\\"b\\n\"")).value.text, "a\"b\n");
  EXPECT_EQ(Only(Parse("x = 2024-02-29")).value.date, (tovash::DateValue{29, 2, 2024}));
  EXPECT_EQ(Only(Parse("x = 13:45:10")).value.seconds, 13 * 3600 + 45 * 60 + 10);
  EXPECT_EQ(Only(Parse("x = 13:45")).value.seconds, 13 * 3600 + 45 * 60);
  EXPECT_EQ(Only(Parse("x = hex\"0a FF\"")).value.text, "0aFF");
  EXPECT_EQ(Only(Parse("x = $env:HOME")).value.text, "HOME");
  Program assignment = Parse("ids[k] = 3");
  const Stmt& element = Only(assignment);
  EXPECT_TRUE(element.target.first.byName);
  EXPECT_EQ(element.target.first.name, "k");
}

TEST(Parser, Declarations) {
  Program first = Parse("var string(32)[10] names, more");
  const Stmt& a = Only(first);
  EXPECT_EQ(a.type, Stmt::Type::Declare);
  EXPECT_EQ(a.kind, tovash::VarKind::String);
  EXPECT_EQ(a.arraySize, 10);
  EXPECT_EQ(a.elementLength, 32);
  EXPECT_EQ(a.names, (std::vector<std::string>{"names", "more"}));
  EXPECT_FALSE(a.secret);

  Program second = Parse("var secret text pw = $env:PW  # from the environment");
  const Stmt& b = Only(second);
  EXPECT_TRUE(b.secret);
  EXPECT_EQ(b.arraySize, -1);
  EXPECT_TRUE(b.hasInitial);
  EXPECT_EQ(b.value.type, Expr::Type::Env);
}

TEST(Parser, BlocksNestAndPrintTakesRanges) {
  Program p = Parse(
      "proc onError(status, errid)\n"
      "  repeat 2\n"
      "    print \"failed\", status, ids[1..3]\n"
      "  end\n"
      "end\n"
      "fill names with \"row %d\"\n"
      "fill ids from 10 step -1\n");
  ASSERT_TRUE(p.errors.empty()) << p.errors.front().message;
  ASSERT_EQ(p.statements.size(), 3u);
  const Stmt& proc = p.statements[0];
  EXPECT_EQ(proc.type, Stmt::Type::Proc);
  EXPECT_EQ(proc.params, (std::vector<std::string>{"status", "errid"}));
  ASSERT_EQ(proc.body.size(), 1u);
  ASSERT_EQ(proc.body[0].body.size(), 1u);
  const Stmt& print = proc.body[0].body[0];
  EXPECT_EQ(print.line, 3);
  ASSERT_EQ(print.items.size(), 3u);
  EXPECT_EQ(print.items[2].type, Expr::Type::Slice);
  EXPECT_EQ(print.items[2].first.value, 1);
  EXPECT_EQ(print.items[2].last.value, 3);
  EXPECT_TRUE(p.statements[1].fillPattern);
  EXPECT_TRUE(p.statements[2].hasStep);
  EXPECT_EQ(p.statements[2].step.integer, -1);
}

// Every bad line: its message, reported at its own line.
TEST(Parser, BadLinesAndTheirMessages) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"var longint", "expected a variable name at the end of the line"},
      {"var word x", "unknown kind \"word\"; kinds are longint, integer, real, string, text, date, time, bool, blob"},
      {"var longint[x] a", "expected the number of elements, found \"x\""},
      {"var string(300)[2] s", "an element length lies between 2 and 256 bytes"},
      {"var string(8) s", "an element length belongs to an array: string(n)[count]"},
      {"var longint[3] a = 1", "an array cannot be given a value in its declaration; use fill"},
      {"var longint print", "\"print\" is a reserved word and cannot be a variable name"},
      {"x = \"abc", "string without closing quote"},
      {"x = \"a\\q\"", "unknown escape \\q in a string"},
      {"x = 12ab", "malformed number \"12ab\""},
      {"x = 99999999999999999999", "number 99999999999999999999 is too large"},
      {"x = 2024-13-01", "no such date 2024-13-01"},
      {"x = 2024-1-01", "a date is written YYYY-MM-DD"},
      {"x = 25:00", "no such time 25:00"},
      {"x = hex\"ABC\"", "hex literal needs an even number of digits"},
      {"x = hex\"AZ\"", "hex literal holds 'Z', not a hex digit"},
      {"x = $foo", "'$' must start $env:NAME"},
      {"x = env(HOME)", "env(...) takes the variable name as a string, found \"HOME\""},
      {"x = @", "unexpected character '@'"},
      {"x =", "expected a value at the end of the line"},
      {"x = 1 2", "unexpected \"2\" at the end of the statement"},
      {"x[1..2] = 3", "a range of elements can only be printed"},
      {"print ids[1..]", "expected an index (a number or a variable), found \"]\""},
      {"foo", "\"foo\" is no statement: call a command as Name(arguments)"},
      {"foo bar", "expected \"=\" or \"(\", found \"bar\""},
      {"OCIStmtFetch(stmt, err", "expected \",\" or \")\" at the end of the line"},
      {"OCIStmtFetch(stmt,, err)", "expected a value, found \",\""},
      {"x = Foo(Bar(1))", "a command call cannot be an argument; call Bar on a line of its own"},
      {"ids[2] = Foo()", "a command result goes into a variable, not an element"},
      {"print", "print needs something to print"},
      {"fill ids", "expected \"from\" or \"with\" at the end of the line"},
      {"fill ids with 3", "fill ... with takes a string pattern, found \"3\""},
      {"end", "\"end\" without a repeat or proc to close"},
      {"(1)", "a statement starts with a name, found \"(\""},
  };
  for (const Case& c : cases) {
    Program p = Parse(std::string("print \"before\"\n") + c.line + "\nprint \"after\"");
    ASSERT_EQ(p.errors.size(), 1u) << c.line;
    EXPECT_EQ(p.errors[0].line, 2) << c.line;
    EXPECT_EQ(p.errors[0].message, c.message) << c.line;
    // The lines around it still parse.
    EXPECT_EQ(p.statements.size(), 2u) << c.line;
  }
}

TEST(Parser, BadBlocks) {
  struct Case {
    const char* text;
    int line;
    const char* message;
    size_t statements;  // that survive
  };
  const Case cases[] = {
      // A bad header skips its block, up to the matching end.
      {"repeat \"x\"\n  print 1\nend\nprint 2", 1, "repeat takes a number or a longint variable", 1},
      {"repeat\n  print 1\nend\nprint 2", 1, "repeat needs a count", 1},
      {"proc p(a, a)\n  repeat 2\n  end\nend\nprint 2", 1, "parameter \"a\" is named twice", 1},
      {"print 1\nrepeat 3\n  print 2\n", 2, "repeat without \"end\"", 1},
      {"repeat 2\n  proc p()\n  end\nend", 2, "a proc cannot be defined inside another block", 1},
      {"repeat 2\n  print 1\nend x", 3, "\"end\" stands alone on its line", 1},
  };
  for (const Case& c : cases) {
    Program p = Parse(c.text);
    ASSERT_EQ(p.errors.size(), 1u) << c.text;
    EXPECT_EQ(p.errors[0].line, c.line) << c.text;
    EXPECT_EQ(p.errors[0].message, c.message) << c.text;
    EXPECT_EQ(p.statements.size(), c.statements) << c.text;
  }
}

TEST(Parser, LinesAreNumberedFromTheFirstLineGiven) {
  Program p = Parse("print 1\n\n# comment\nprint\n", 40);
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0].line, 43);
  EXPECT_EQ(p.statements[0].line, 40);
}

TEST(Parser, OpenBlocksCountsWhatAnInteractiveSessionMustStillRead) {
  EXPECT_EQ(tovash::OpenBlocks("print 1"), 0);
  EXPECT_EQ(tovash::OpenBlocks("proc h(a)\n  repeat 2"), 2);
  EXPECT_EQ(tovash::OpenBlocks("proc h(a)\n  repeat 2\n  end"), 1);
  EXPECT_EQ(tovash::OpenBlocks("proc h(a)\n  repeat 2\n  end\nend"), 0);
  EXPECT_EQ(tovash::OpenBlocks("end"), 0);
}

}  // namespace
