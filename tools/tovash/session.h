// Runs scripts against the plugin with the test host playing the host:
// variables live in the test host, commands go through the plugin's entry,
// procedures answer the plugin's host method calls.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "manifest.h"
#include "script.h"

namespace tovash {

class Session {
 public:
  // The test host must have its entry set and be initialised by the caller.
  Session(const Manifest& manifest, std::ostream& out, std::ostream& err);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --trace: show each host call the plugin makes.
  void SetTrace(bool on);

  // Parses and runs text whose first line has number firstLine. Every bad
  // line or failing statement is reported with its line number and the run
  // goes on. Returns false when anything was reported.
  bool RunText(std::string_view text, int firstLine = 1);

  bool QuitRequested() const { return quit_; }
  // Names of the variables whose values are never shown.
  std::set<std::string> SecretVariables() const;
  std::vector<std::string> VariableNames() const;

 private:
  struct Scalar;
  struct Proc {
    std::vector<std::string> params;
    std::vector<Stmt> body;
  };
  // A variable as it stood: the raw element block of an array whose
  // elements lie in its block, or the shown form of each element otherwise
  // (scalars, text arrays).
  struct VarState {
    std::vector<uint8_t> raw;
    std::vector<std::string> shown;
    bool operator==(const VarState&) const = default;
  };
  using Snapshot = std::map<std::string, VarState, std::less<>>;

  void Execute(const Stmt& s);
  void ExecuteBlock(const std::vector<Stmt>& body);
  void Report(int line, const std::string& message);

  void Declare(const Stmt& s);
  void Assign(const Stmt& s);
  void Fill(const Stmt& s);
  void Call(const Stmt& s);
  void Print(const Stmt& s);
  void Repeat(const Stmt& s);
  void DefineProc(const Stmt& s);
  void Help(const Stmt& s);
  void RunProc(const std::string& name, const std::vector<std::vector<uint8_t>>& args);

  // The variables a checker sees: globals, and the current procedure's
  // parameters over them.
  const VarTable& Scope() const;
  bool Evaluate(const Expr& e, int line, Scalar& out);
  bool ResolveIndex(const Index& index, int32_t& out);
  Scalar ReadVariable(const std::string& name, const VarInfo& info);
  Scalar ReadElement(const std::string& name, const VarInfo& info, int32_t k);
  void WriteVariable(const std::string& name, const VarInfo& info, const Scalar& v);
  void WriteElement(const std::string& name, const VarInfo& info, int32_t k, const Scalar& v);
  std::string Show(const Scalar& v) const;
  std::vector<std::string> RenderVariable(const std::string& name, const VarInfo& info);

  Snapshot TakeSnapshot();
  void ShowChanges(const Snapshot& before, const std::set<std::string>& skip);

  // Output with a pending call line that nested output (handler calls,
  // trace lines) breaks before it is finished with the result.
  void Line(const std::string& text);
  void BeginPending(const std::string& text);
  void EndPending(const std::string& result);
  void BreakPending();
  std::string Indent() const;

  void OnHostCall(int32_t selector, const uint8_t* record);

  const Manifest& manifest_;
  std::ostream& out_;
  std::ostream& err_;
  VarTable vars_;
  // Procedure scopes and their values; a deque keeps references to a scope
  // valid while a nested handler call adds another.
  std::deque<VarTable> frames_;
  std::deque<std::map<std::string, int32_t, std::less<>>> locals_;
  std::map<std::string, Proc, std::less<>> procs_;
  std::set<std::string> running_;     // procedures in progress
  std::set<uint64_t> secretHandles_;  // text handles of secret parameters in flight
  std::vector<Snapshot*> baselines_;  // variables before each call in progress
  int depth_ = 0;                     // nesting of handler calls
  bool pending_ = false;
  bool trace_ = false;
  bool quit_ = false;
  size_t errors_ = 0;
};

// The form of an entered chunk that may go into the history file: literal
// values of secret parameters and of secret variables replaced by ***. None
// when the chunk cannot be parsed and may hold a secret.
std::optional<std::string> HistoryEntry(std::string_view chunk, const Manifest& manifest,
                                        const std::set<std::string>& secretVariables);

}  // namespace tovash
