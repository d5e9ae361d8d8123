#include "check.h"

#include <limits>

#include "constants.h"

namespace tovash {
namespace {

struct SourceRow {
  SourceKind kind;
  std::string_view name;
};
constexpr SourceRow kSources[] = {
    {SourceKind::IntegerLiteral, "a number"},  {SourceKind::RealLiteral, "a real number"},
    {SourceKind::StringLiteral, "a string"},   {SourceKind::DateLiteral, "a date"},
    {SourceKind::TimeLiteral, "a time"},       {SourceKind::BoolLiteral, "a boolean"},
    {SourceKind::HexLiteral, "hex bytes"},     {SourceKind::Longint, "a longint variable"},
    {SourceKind::Integer, "an integer variable"}, {SourceKind::Real, "a real variable"},
    {SourceKind::String, "a string variable"}, {SourceKind::Text, "a text variable"},
    {SourceKind::Date, "a date variable"},     {SourceKind::Time, "a time variable"},
    {SourceKind::Bool, "a bool variable"},     {SourceKind::Blob, "a blob variable"},
};

// Which sources each parameter kind takes as an input value.
struct AcceptRow {
  ParamKind param;
  SourceKind source;
};
constexpr AcceptRow kAccepts[] = {
    {ParamKind::Longint, SourceKind::IntegerLiteral}, {ParamKind::Longint, SourceKind::Longint},
    {ParamKind::Longint, SourceKind::Integer},        {ParamKind::Real, SourceKind::IntegerLiteral},
    {ParamKind::Real, SourceKind::RealLiteral},       {ParamKind::Real, SourceKind::Real},
    {ParamKind::Real, SourceKind::Longint},           {ParamKind::Real, SourceKind::Integer},
    {ParamKind::String, SourceKind::StringLiteral},   {ParamKind::String, SourceKind::String},
    {ParamKind::String, SourceKind::Text},            {ParamKind::Text, SourceKind::StringLiteral},
    {ParamKind::Text, SourceKind::String},            {ParamKind::Text, SourceKind::Text},
    {ParamKind::Date, SourceKind::DateLiteral},       {ParamKind::Date, SourceKind::Date},
    {ParamKind::Time, SourceKind::TimeLiteral},       {ParamKind::Time, SourceKind::Time},
    {ParamKind::Time, SourceKind::IntegerLiteral},    {ParamKind::Blob, SourceKind::HexLiteral},
    {ParamKind::Blob, SourceKind::StringLiteral},     {ParamKind::Blob, SourceKind::Blob},
};

// Which variable kinds receive each output parameter kind.
struct ReceiveRow {
  ParamKind param;
  VarKind var;
};
constexpr ReceiveRow kReceives[] = {
    {ParamKind::Longint, VarKind::Longint}, {ParamKind::Longint, VarKind::Integer},
    {ParamKind::Real, VarKind::Real},       {ParamKind::String, VarKind::String},
    {ParamKind::String, VarKind::Text},     {ParamKind::Text, VarKind::Text},
    {ParamKind::Text, VarKind::String},     {ParamKind::Date, VarKind::Date},
    {ParamKind::Time, VarKind::Time},       {ParamKind::Blob, VarKind::Blob},
};

// Which sources each variable kind can be assigned from.
struct AssignRow {
  VarKind var;
  SourceKind source;
};
constexpr AssignRow kAssigns[] = {
    {VarKind::Longint, SourceKind::IntegerLiteral}, {VarKind::Longint, SourceKind::Longint},
    {VarKind::Longint, SourceKind::Integer},        {VarKind::Integer, SourceKind::IntegerLiteral},
    {VarKind::Integer, SourceKind::Integer},        {VarKind::Real, SourceKind::IntegerLiteral},
    {VarKind::Real, SourceKind::RealLiteral},       {VarKind::Real, SourceKind::Real},
    {VarKind::Real, SourceKind::Longint},           {VarKind::Real, SourceKind::Integer},
    {VarKind::String, SourceKind::StringLiteral},   {VarKind::String, SourceKind::String},
    {VarKind::String, SourceKind::Text},            {VarKind::Text, SourceKind::StringLiteral},
    {VarKind::Text, SourceKind::String},            {VarKind::Text, SourceKind::Text},
    {VarKind::Date, SourceKind::DateLiteral},       {VarKind::Date, SourceKind::Date},
    {VarKind::Time, SourceKind::TimeLiteral},       {VarKind::Time, SourceKind::Time},
    {VarKind::Time, SourceKind::IntegerLiteral},    {VarKind::Bool, SourceKind::BoolLiteral},
    {VarKind::Bool, SourceKind::Bool},              {VarKind::Blob, SourceKind::HexLiteral},
    {VarKind::Blob, SourceKind::StringLiteral},     {VarKind::Blob, SourceKind::Blob},
};

SourceKind SourceOfVar(VarKind kind) {
  switch (kind) {
    case VarKind::Longint: return SourceKind::Longint;
    case VarKind::Integer: return SourceKind::Integer;
    case VarKind::Real: return SourceKind::Real;
    case VarKind::String: return SourceKind::String;
    case VarKind::Text: return SourceKind::Text;
    case VarKind::Date: return SourceKind::Date;
    case VarKind::Time: return SourceKind::Time;
    case VarKind::Bool: return SourceKind::Bool;
    case VarKind::Blob: return SourceKind::Blob;
  }
  return SourceKind::Longint;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string KindPhrase(ParamKind kind) {
  switch (kind) {
    case ParamKind::Longint: return "a longint";
    case ParamKind::Real: return "a real";
    case ParamKind::String: return "a string";
    case ParamKind::Text: return "a text";
    case ParamKind::Date: return "a date";
    case ParamKind::Time: return "a time";
    case ParamKind::Blob: return "a blob";
    case ParamKind::Pointer: return "a pointer";
  }
  return "?";
}

std::string VarPhrase(const VarInfo& v) {
  std::string kind(VarKindName(v.kind));
  if (v.isArray) return "an array of " + kind;
  return std::string(kind[0] == 'i' ? "an " : "a ") + kind + " variable";
}

// Checks an index expression of an element of array `name`.
std::string CheckIndex(const std::string& name, const VarInfo& array, const Index& index, const VarTable& vars) {
  if (index.byName) {
    auto it = vars.find(index.name);
    if (it == vars.end()) return "unknown variable " + Quoted(index.name);
    if (it->second.isArray || (it->second.kind != VarKind::Longint && it->second.kind != VarKind::Integer))
      return "the index " + Quoted(index.name) + " must be a longint variable";
    return "";
  }
  if (index.value < 0 || index.value > array.count)
    return "index " + std::to_string(index.value) + " lies outside " + name + "[0.." +
           std::to_string(array.count) + "]";
  return "";
}

// Looks up the array of an Element or Slice expression and checks its indexes.
std::string CheckElement(const Expr& e, const VarTable& vars, const VarInfo** out) {
  auto it = vars.find(e.text);
  if (it == vars.end()) return "unknown variable " + Quoted(e.text);
  if (!it->second.isArray) return Quoted(e.text) + " is not an array";
  std::string error = CheckIndex(e.text, it->second, e.first, vars);
  if (error.empty() && e.type == Expr::Type::Slice) error = CheckIndex(e.text, it->second, e.last, vars);
  if (error.empty() && e.type == Expr::Type::Slice && !e.first.byName && !e.last.byName &&
      e.last.value < e.first.value)
    error = "the range " + e.source + " runs backwards";
  if (out != nullptr) *out = &it->second;
  return error;
}

std::string ArgLabel(const CommandSpec& spec, size_t i) {
  return spec.name + " argument " + std::to_string(i + 1) + " (" + spec.params[i].name + ")";
}

std::string ParamList(const CommandSpec& spec) {
  std::string list;
  for (size_t i = 0; i < spec.params.size(); ++i) {
    if (i > 0) list += ", ";
    list += spec.params[i].name;
  }
  return list;
}

// A value literal that fits its parameter: longints within 32 bits, strings
// within 255 characters.
std::string CheckRange(const Expr& e, ParamKind kind, const std::string& label) {
  if (e.type == Expr::Type::Integer && (kind == ParamKind::Longint || kind == ParamKind::Time) &&
      (e.integer < std::numeric_limits<int32_t>::min() || e.integer > std::numeric_limits<int32_t>::max()))
    return label + ": " + std::to_string(e.integer) + " does not fit a longint";
  if (e.type == Expr::Type::String && kind == ParamKind::String && e.text.size() > 255)
    return label + ": a string parameter holds at most 255 characters, this one has " +
           std::to_string(e.text.size());
  return "";
}

std::string CheckArgument(const CommandSpec& spec, size_t i, const Expr& e, const VarTable& vars,
                          ArgPlan& plan) {
  const ParamSpec& p = spec.params[i];
  std::string label = ArgLabel(spec, i);

  if (p.kind == ParamKind::Pointer) {
    plan.mode = ArgMode::Pointer;
    if (e.type == Expr::Type::None) return "";
    if (e.type == Expr::Type::Name) {
      auto it = vars.find(e.text);
      if (it == vars.end()) {
        if (FindConstant(e.text)) return label + " is a pointer: give a variable, an array element or none";
        return "unknown variable " + Quoted(e.text);
      }
      if (it->second.local)
        return label + ": " + Quoted(e.text) + " is a procedure parameter and cannot be passed by reference";
      return "";
    }
    if (e.type == Expr::Type::Element) {
      std::string error = CheckElement(e, vars, nullptr);
      return error;
    }
    return label + " is a pointer: give a variable, an array element or none";
  }

  if (p.dir != Direction::In) {
    if (e.type == Expr::Type::Discard) {
      plan.mode = ArgMode::Discard;
      return "";
    }
    plan.mode = ArgMode::Output;
    const VarInfo* target = nullptr;
    if (e.type == Expr::Type::Name) {
      auto it = vars.find(e.text);
      if (it == vars.end()) {
        if (FindConstant(e.text))
          return label + " is an output: give " + KindPhrase(p.kind) + " variable or _, not a constant";
        return "unknown variable " + Quoted(e.text);
      }
      if (it->second.isArray) return label + " is an output: give " + KindPhrase(p.kind) +
                                     " variable or element, not the whole array " + Quoted(e.text);
      target = &it->second;
    } else if (e.type == Expr::Type::Element) {
      std::string error = CheckElement(e, vars, &target);
      if (!error.empty()) return error;
    } else {
      return label + " is an output: give " + KindPhrase(p.kind) + " variable or _";
    }
    if (!CanReceive(p.kind, target->kind))
      return label + " is " + KindPhrase(p.kind) + " output and cannot go into " + VarPhrase(*target) + " " +
             Quoted(e.text);
    return "";
  }

  plan.mode = ArgMode::Value;
  if (e.type == Expr::Type::Discard) return label + ": _ only takes outputs";
  if (e.type == Expr::Type::None) return label + " is " + KindPhrase(p.kind) + ", not a pointer";
  std::string error;
  auto source = KindOfValue(e, vars, error);
  if (!source) return error;
  if (!Accepts(p.kind, *source))
    return label + " must be " + KindPhrase(p.kind) + ", not " + std::string(SourceName(*source));
  plan.source = *source;
  return CheckRange(e, p.kind, label);
}

}  // namespace

std::string_view SourceName(SourceKind kind) {
  for (const SourceRow& row : kSources)
    if (row.kind == kind) return row.name;
  return "?";
}

bool Accepts(ParamKind kind, SourceKind source) {
  for (const AcceptRow& row : kAccepts)
    if (row.param == kind && row.source == source) return true;
  return false;
}

bool CanReceive(ParamKind param, VarKind kind) {
  for (const ReceiveRow& row : kReceives)
    if (row.param == param && row.var == kind) return true;
  return false;
}

bool Assignable(VarKind kind, SourceKind source) {
  for (const AssignRow& row : kAssigns)
    if (row.var == kind && row.source == source) return true;
  return false;
}

std::optional<SourceKind> KindOfValue(const Expr& e, const VarTable& vars, std::string& error) {
  switch (e.type) {
    case Expr::Type::Integer: return SourceKind::IntegerLiteral;
    case Expr::Type::Real: return SourceKind::RealLiteral;
    case Expr::Type::String: return SourceKind::StringLiteral;
    case Expr::Type::Env: return SourceKind::StringLiteral;
    case Expr::Type::Date: return SourceKind::DateLiteral;
    case Expr::Type::Time: return SourceKind::TimeLiteral;
    case Expr::Type::Bool: return SourceKind::BoolLiteral;
    case Expr::Type::Hex: return SourceKind::HexLiteral;
    case Expr::Type::Name: {
      auto it = vars.find(e.text);
      if (it != vars.end()) {
        if (it->second.isArray) {
          error = Quoted(e.text) + " is an array; give one element, as " + e.text + "[1]";
          return std::nullopt;
        }
        return SourceOfVar(it->second.kind);
      }
      if (FindConstant(e.text)) return SourceKind::IntegerLiteral;
      error = "unknown variable " + Quoted(e.text);
      return std::nullopt;
    }
    case Expr::Type::Element: {
      const VarInfo* array = nullptr;
      error = CheckElement(e, vars, &array);
      if (!error.empty()) return std::nullopt;
      return SourceOfVar(array->kind);
    }
    case Expr::Type::Slice: error = "a range of elements can only be printed"; return std::nullopt;
    case Expr::Type::None: error = "none is only a pointer argument"; return std::nullopt;
    case Expr::Type::Discard: error = "_ is only an output argument"; return std::nullopt;
  }
  error = "not a value";
  return std::nullopt;
}

CheckResult CheckCall(const Stmt& call, const Manifest& manifest, const VarTable& vars) {
  CheckResult result;
  const CommandSpec* spec = manifest.Find(call.command);
  if (spec == nullptr) {
    result.error = "unknown command " + Quoted(call.command);
    if (auto hint = manifest.Closest(call.command)) result.error += "; did you mean " + Quoted(*hint) + "?";
    return result;
  }
  if (call.args.size() != spec->params.size()) {
    result.error = spec->name + " takes " + std::to_string(spec->params.size()) + " argument" +
                   (spec->params.size() == 1 ? "" : "s");
    if (!spec->params.empty()) result.error += " (" + ParamList(*spec) + ")";
    result.error += ", got " + std::to_string(call.args.size());
    return result;
  }
  result.plan.spec = spec;
  result.plan.args.resize(call.args.size());
  for (size_t i = 0; i < call.args.size(); ++i) {
    std::string error = CheckArgument(*spec, i, call.args[i], vars, result.plan.args[i]);
    if (!error.empty()) {
      result.error = error;
      return result;
    }
  }
  if (call.hasTarget) {
    auto it = vars.find(call.target.text);
    if (it == vars.end()) {
      result.error = "unknown variable " + Quoted(call.target.text);
    } else if (spec->result == ResultKind::None) {
      result.error = spec->name + " returns no result to keep";
    } else {
      const VarInfo& v = it->second;
      bool fits = !v.isArray &&
                  ((spec->result == ResultKind::Longint && (v.kind == VarKind::Longint || v.kind == VarKind::Integer)) ||
                   (spec->result == ResultKind::String && (v.kind == VarKind::String || v.kind == VarKind::Text)) ||
                   (spec->result == ResultKind::Blob && v.kind == VarKind::Blob));
      if (!fits)
        result.error = spec->name + " returns " + std::string(ResultName(spec->result)) + " and cannot go into " +
                       VarPhrase(v) + " " + Quoted(call.target.text);
    }
  }
  return result;
}

std::string CheckAssign(const Stmt& s, const VarTable& vars) {
  const VarInfo* target = nullptr;
  if (s.type == Stmt::Type::Declare) {
    // The variables are declared by the time their value is checked.
    auto it = vars.find(s.names.front());
    if (it == vars.end()) return "unknown variable " + Quoted(s.names.front());
    target = &it->second;
  } else if (s.target.type == Expr::Type::Name) {
    auto it = vars.find(s.target.text);
    if (it == vars.end()) {
      if (FindConstant(s.target.text)) return Quoted(s.target.text) + " is a constant";
      return "unknown variable " + Quoted(s.target.text);
    }
    if (it->second.isArray) return "cannot assign to the whole array " + Quoted(s.target.text) + "; use fill";
    target = &it->second;
  } else if (s.target.type == Expr::Type::Element) {
    std::string error = CheckElement(s.target, vars, &target);
    if (!error.empty()) return error;
  } else {
    return "only a variable or an element can be assigned";
  }
  std::string error;
  auto source = KindOfValue(s.value, vars, error);
  if (!source) return error;
  if (!Assignable(target->kind, *source))
    return "cannot assign " + std::string(SourceName(*source)) + " to " + VarPhrase(*target);
  if (s.value.type == Expr::Type::Integer) {
    bool integer16 = target->kind == VarKind::Integer;
    int64_t lo = integer16 ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int32_t>::min();
    int64_t hi = integer16 ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int32_t>::max();
    if (target->kind != VarKind::Real && (s.value.integer < lo || s.value.integer > hi))
      return std::to_string(s.value.integer) + " does not fit " + VarPhrase(*target);
  }
  if (target->kind == VarKind::String && s.value.type == Expr::Type::String && s.value.text.size() > 255)
    return "a string holds at most 255 characters; use a text variable for longer ones";
  return "";
}

std::string CheckFill(const Stmt& s, const VarTable& vars) {
  auto it = vars.find(s.target.text);
  if (it == vars.end()) return "unknown variable " + Quoted(s.target.text);
  const VarInfo& array = it->second;
  if (!array.isArray) return Quoted(s.target.text) + " is not an array";
  if (s.fillPattern) {
    if (array.kind != VarKind::String && array.kind != VarKind::Text)
      return "fill ... with fills string and text arrays; use fill ... from for " + VarPhrase(array);
    return "";
  }
  if (array.kind == VarKind::String || array.kind == VarKind::Text)
    return "fill ... from fills numbers, dates and booleans; use fill ... with \"pattern %d\" for " +
           VarPhrase(array);
  std::string error;
  auto from = KindOfValue(s.value, vars, error);
  if (!from) return error;
  if (!Assignable(array.kind, *from)) return "cannot fill " + VarPhrase(array) + " from " + std::string(SourceName(*from));
  if (s.hasStep) {
    auto step = KindOfValue(s.step, vars, error);
    if (!step) return error;
    bool numeric = *step == SourceKind::IntegerLiteral || *step == SourceKind::Longint ||
                   (*step == SourceKind::RealLiteral && array.kind == VarKind::Real);
    if (!numeric || array.kind == VarKind::Bool) return "the step of a fill is a number (days for dates)";
  }
  return "";
}

std::string CheckPrint(const Stmt& s, const VarTable& vars) {
  for (const Expr& e : s.items) {
    if (e.type == Expr::Type::Slice) {
      std::string error = CheckElement(e, vars, nullptr);
      if (!error.empty()) return error;
      continue;
    }
    if (e.type == Expr::Type::Name && vars.count(e.text) != 0) continue;  // arrays print whole
    std::string error;
    if (!KindOfValue(e, vars, error)) return error;
  }
  return "";
}

std::string CheckRepeat(const Stmt& s, const VarTable& vars) {
  if (s.value.type == Expr::Type::Integer) {
    if (s.value.integer < 0 || s.value.integer > std::numeric_limits<int32_t>::max())
      return "repeat takes a count from 0 to 2147483647";
    return "";
  }
  std::string error;
  auto kind = KindOfValue(s.value, vars, error);
  if (!kind) return error;
  if (*kind != SourceKind::Longint && *kind != SourceKind::Integer && *kind != SourceKind::IntegerLiteral)
    return "repeat takes a number or a longint variable";
  return "";
}

std::string CheckDeclare(const Stmt& s, const Manifest& manifest, const VarTable& vars) {
  if (s.arraySize >= 0 && (s.kind == VarKind::Time || s.kind == VarKind::Blob))
    return "there are no arrays of " + std::string(VarKindName(s.kind));
  if (s.elementLength != 0 && s.kind != VarKind::String) return "only string arrays take an element length";
  for (size_t i = 0; i < s.names.size(); ++i) {
    const std::string& name = s.names[i];
    if (name.size() > 31) return "variable name " + Quoted(name) + " is longer than 31 characters";
    if (vars.count(name) != 0) return "variable " + Quoted(name) + " is already declared";
    if (FindConstant(name)) return Quoted(name) + " is the name of a constant";
    if (manifest.Find(name) != nullptr) return Quoted(name) + " is the name of a command";
    for (size_t j = 0; j < i; ++j)
      if (s.names[j] == name) return "variable " + Quoted(name) + " is named twice";
  }
  return "";
}

}  // namespace tovash
