// The shell's script language: one statement per line, blocks closed by
// "end". Parsing is a pure function of the text; it knows nothing of the
// plugin, the manifest or the variables (those are checked when a statement
// runs).
//
//   # comment
//   var longint env, err            declare variables (kinds below)
//   var longint[100] ids            an array of elements 1..100 (and 0)
//   var string(32)[100] names       short strings of 32 bytes each
//   var secret text pw = env("PW")  declaration with a value; never shown
//   x = 5                           assignment; ids[3] = x; s = "abc"
//   fill ids from 1 step 1          ids[k] = 1 + (k - 1) * 1
//   fill names with "row %d"        names[k] = "row k"
//   OCIStmtFetch(stmt, err, 100)    a command call
//   rc = OCIStmtFetch(stmt, err, 1) a call whose result is kept
//   print "fetched", ids[1..3], rc  print texts and variables
//   repeat 10 ... end               run a block 10 times
//   proc onError(status, errid) ... end   a host method (the error handler)
//
// Literals: 42, -7, 2.5, 1e3, "text" (escapes \" \\ \n \t), 2024-02-29,
// 13:45:00, true, false, hex"DEADBEEF", env("NAME") or $env:NAME, none (a
// pointer to nothing), _ (an output nobody keeps).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovash {

enum class VarKind { Longint, Integer, Real, String, Text, Date, Time, Bool, Blob };

std::string_view VarKindName(VarKind kind);

struct DateValue {
  int16_t day = 0, month = 0, year = 0;
  bool operator==(const DateValue&) const = default;
};

// An array index: a number or the name of a variable holding one.
struct Index {
  bool byName = false;
  int64_t value = 0;
  std::string name;
};

struct Expr {
  enum class Type {
    Integer, Real, String, Date, Time, Bool, Hex, Env, None, Discard,
    Name,     // a variable or a named constant
    Element,  // name[index]
    Slice,    // name[first..last], only in print
  };
  Type type = Type::Integer;
  int64_t integer = 0;
  double real = 0;
  bool boolean = false;
  DateValue date;
  int32_t seconds = 0;
  std::string text;  // string literal, hex bytes, environment name or identifier
  Index first, last;
  std::string source;  // the expression as written
  size_t begin = 0, end = 0;  // its columns in the line
};

struct Stmt {
  enum class Type { Declare, Assign, Fill, Call, Print, Repeat, Proc, Help, Quit };
  Type type = Type::Call;
  int line = 0;

  // Declare
  VarKind kind = VarKind::Longint;
  int32_t arraySize = -1;     // -1 for a scalar
  int16_t elementLength = 0;  // short string arrays; 0 for the default
  bool secret = false;
  std::vector<std::string> names;
  bool hasInitial = false;

  // Assign and Declare (value), Fill (from / pattern), Call (target)
  Expr target;      // Assign: Name or Element; Call: Name when the result is kept
  bool hasTarget = false;
  Expr value;       // Assign / Declare initial value; Fill: from or the pattern
  Expr step;        // Fill ... step
  bool hasStep = false;
  bool fillPattern = false;

  // Call
  std::string command;
  std::vector<Expr> args;

  // Print
  std::vector<Expr> items;

  // Repeat (count in value), Proc (name in command)
  std::vector<std::string> params;
  std::vector<Stmt> body;

  // Help: the command asked about, or empty for the overview
  std::string topic;
};

struct ParseError {
  int line = 0;
  std::string message;
};

struct Program {
  std::vector<Stmt> statements;
  std::vector<ParseError> errors;
};

// Parses a whole script. Lines are numbered from firstLine. A bad line is
// reported and left out; parsing goes on with the next line.
Program Parse(std::string_view text, int firstLine = 1);

// Blocks opened and not yet closed in `text`: an interactive session reads
// more lines while this is above 0.
int OpenBlocks(std::string_view text);

// The words of the language that cannot name a variable.
std::span<const std::string_view> ReservedWords();

}  // namespace tovash
