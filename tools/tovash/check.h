// Types a statement against the manifest and the declared variables before
// it runs: a pure function, so every message can be tested without the
// plugin.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "manifest.h"
#include "script.h"

namespace tovash {

struct VarInfo {
  VarKind kind = VarKind::Longint;
  bool isArray = false;
  int32_t count = 0;     // arrays: elements 1..count (and 0)
  bool secret = false;   // never printed
  bool local = false;    // a procedure parameter: lives in the shell only
};

using VarTable = std::map<std::string, VarInfo, std::less<>>;

// What an expression yields, before conversion to a parameter kind.
enum class SourceKind {
  IntegerLiteral, RealLiteral, StringLiteral, DateLiteral, TimeLiteral, BoolLiteral, HexLiteral,
  Longint, Integer, Real, String, Text, Date, Time, Bool, Blob,
};

std::string_view SourceName(SourceKind kind);

// How an argument travels to its parameter.
enum class ArgMode {
  Value,    // evaluated and converted into the parameter's storage
  Pointer,  // a reference to a variable, an element or nothing
  Output,   // storage written back into a variable or element after the call
  Discard,  // an output nobody keeps
};

struct ArgPlan {
  ArgMode mode = ArgMode::Value;
  SourceKind source = SourceKind::IntegerLiteral;  // Value mode
};

struct CallPlan {
  const CommandSpec* spec = nullptr;
  std::vector<ArgPlan> args;
};

// Either the plan of a call or the message that explains why it cannot run.
struct CheckResult {
  CallPlan plan;
  std::string error;  // empty when the call can run
};

CheckResult CheckCall(const Stmt& call, const Manifest& manifest, const VarTable& vars);

// The kind an expression yields as a value, or a message. Names resolve to
// variables first, then to named constants.
std::optional<SourceKind> KindOfValue(const Expr& e, const VarTable& vars, std::string& error);

// Whether a value of `source` can go into a parameter of `kind`.
bool Accepts(ParamKind kind, SourceKind source);

// Whether a variable of `kind` can receive an output parameter of `param`.
bool CanReceive(ParamKind param, VarKind kind);

// Whether a value of `source` can be assigned to a variable or element of `kind`.
bool Assignable(VarKind kind, SourceKind source);

// Checks an assignment, a declaration with a value, fill, print and repeat.
std::string CheckAssign(const Stmt& s, const VarTable& vars);
std::string CheckFill(const Stmt& s, const VarTable& vars);
std::string CheckPrint(const Stmt& s, const VarTable& vars);
std::string CheckRepeat(const Stmt& s, const VarTable& vars);
// A declaration: names that are free, kinds that have arrays.
std::string CheckDeclare(const Stmt& s, const Manifest& manifest, const VarTable& vars);

}  // namespace tovash
