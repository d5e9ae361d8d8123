/*
 * Runs the statements of the script language against the test host and prints what each one did.
 * RunText parses the text and hands each statement to Execute, whose handlers first call a Check
 * function and then move values as a Scalar: Evaluate and the Read methods produce one, Show
 * prints one, the Write methods store one in the host. Call compares a snapshot of the variables
 * taken before the command with one taken after it, to show changes made through pointers. While a
 * command runs the host can call back into RunProc (script handlers) and OnHostCall (trace lines),
 * which share the indentation, the open echo line and the baseline snapshots with the call in
 * progress. HistoryEntry stands apart: it works on the text alone and masks secret literals in it.
 */
#include "session.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "constants.h"
#include "testhost/test_host.h"

namespace tovash {
namespace {

// Used by Declare when a string array names no length, and by Fill when the array's block is too
// short to hold one.
constexpr int16_t kDefaultElementLength = 256;
constexpr size_t kShownValues = 3;  // values shown at the start of a long list

// The limit counts characters of the input, not of the escaped output. The cut is made only when
// one more character follows, so with limit 200 a string of exactly 200 is shown whole, while one
// of 201 shows 200 and then the note "(201 characters)".
std::string Escaped(std::string_view s, size_t limit) {
  std::string out = "\"";
  size_t n = 0;
  for (char c : s) {
    if (n++ == limit) {
      out += "\"... (" + std::to_string(s.size()) + " characters)";
      return out;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast matters where char is signed: without it a byte from 0x80 up would be negative,
        // count as below 0x20 and be escaped instead of passed through.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string RealText(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "?";
  return std::string(buf, end);
}

std::string DateText(const DateValue& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string TimeText(int32_t seconds) {
  // Only 0 to 86399 is a time of day; 86400 is shown as "86400s". Inside the range 49500 gives
  // 49500 / 3600 = 13, 825 % 60 = 45 and 0, so 13:45:00.
  if (seconds < 0 || seconds >= 86400) return std::to_string(seconds) + "s";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

// One byte outside printable ASCII, tab, newline and carriage return turns the whole blob to hex.
// The number in parentheses is the full size even when the content is cut, at 200 characters of
// text or 32 bytes of hex.
std::string BlobText(const std::vector<uint8_t>& bytes) {
  bool printable = true;
  for (uint8_t b : bytes)
    if ((b < 0x20 && b != '\n' && b != '\t' && b != '\r') || b >= 0x7F) printable = false;
  std::string head = "blob(" + std::to_string(bytes.size()) + ")";
  if (bytes.empty()) return head;
  if (printable) return head + " " + Escaped(std::string(bytes.begin(), bytes.end()), 200);
  std::string hex = " hex\"";
  for (size_t i = 0; i < bytes.size() && i < 32; ++i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    hex += buf;
  }
  return head + hex + (bytes.size() > 32 ? "...\"" : "\"");
}

// Takes two digits for each byte, so DEADBEEF gives the four bytes DE AD BE EF. The loop condition
// needs a full pair, so a single digit left at the end adds no byte.
std::vector<uint8_t> HexBytes(const std::string& digits) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  return bytes;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts the year from March, so that a leap day is the last day of its year. For 2024-02-29 the
  // year becomes 2023, era 5, yoe 23, doy 337 + 28 = 365 and doe 8395 + 5 + 365 = 8765, giving
  // 730485 + 8765 - 719468 = 19782.
  y -= m <= 2;
  // Division truncates toward zero; subtracting 399 first makes it round down for negative years,
  // which keeps yoe within 0 to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateValue CivilFromDays(int64_t z) {
  // Reverses DaysFromCivil step by step. For 19782 the shifted day is 739250, era 5, doe 8765, yoe
  // 23, doy 365 and mp 11, so d = 365 - 337 + 1 = 29 and m = 2; January and February then add the
  // year back, giving 2024-02-29.
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp + (mp < 10 ? 3 : -9);
  return {static_cast<int16_t>(d), static_cast<int16_t>(m), static_cast<int16_t>(y + (m <= 2))};
}

// Replaces each %d by k and each %% by one percent sign; with k = 3, "row %d" becomes "row 3". A
// percent sign before another character, or at the end, is copied as it stands. The extra ++i
// skips the second character of the pair.
std::string Pattern(const std::string& pattern, int32_t k) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'd') {
        out += std::to_string(k);
        ++i;
        continue;
      }
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

// Only arrays have a kind here; a scalar, and an array of times or blobs, gives Undefined. Declare
// uses the result to create the array in the host.
int8_t HostKind(VarKind kind, bool isArray) {
  namespace k = testhost::kind;
  if (isArray) {
    switch (kind) {
      case VarKind::Longint: return k::LongintArray;
      case VarKind::Integer: return k::IntegerArray;
      case VarKind::Real: return k::RealArray;
      case VarKind::String: return k::ShortStringArray;
      case VarKind::Text: return k::TextArray;
      case VarKind::Date: return k::DateArray;
      case VarKind::Bool: return k::BooleanArray;
      default: return k::Undefined;
    }
  }
  return k::Undefined;
}

// A parameter of a host method call: the longint it holds, 0 otherwise.
int32_t MethodArgument(const std::vector<uint8_t>& value) {
  // Starts from a zeroed value and copies no more than the shorter of the two sizes, so neither
  // buffer is overrun.
  testhost::Value v{};
  std::memcpy(v.data(), value.data(), std::min(value.size(), v.size()));
  return testhost::ValueLongint(v);
}

}  // namespace

// An evaluated value: the kind it came from and its payload.
struct Session::Scalar {
  // Says which of the fields below holds the value; the others keep their defaults. Code that sets
  // a payload must set the kind too, because the As methods and Show choose the field by it.
  SourceKind kind = SourceKind::IntegerLiteral;
  int64_t integer = 0;
  double real = 0;
  std::string text;
  DateValue date;
  int32_t seconds = 0;
  bool boolean = false;
  std::vector<uint8_t> bytes;
  bool secret = false;

  // Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Kinds that carry no number, such
  // as texts and dates, fall to the default and give the integer field, which is 0 unless somebody
  // set it.
  int64_t AsInteger() const {
    switch (kind) {
      case SourceKind::RealLiteral:
      case SourceKind::Real: return static_cast<int64_t>(real);
      case SourceKind::TimeLiteral:
      case SourceKind::Time: return seconds;
      case SourceKind::BoolLiteral:
      case SourceKind::Bool: return boolean ? 1 : 0;
      default: return integer;
    }
  }
  double AsReal() const {
    // Everything that is not a real goes through AsInteger, so the time 00:01:00 becomes 60.0 and
    // true becomes 1.0.
    return kind == SourceKind::RealLiteral || kind == SourceKind::Real ? real : static_cast<double>(AsInteger());
  }
  int32_t AsSeconds() const {
    return kind == SourceKind::TimeLiteral || kind == SourceKind::Time ? seconds : static_cast<int32_t>(integer);
  }
  std::vector<uint8_t> AsBytes() const {
    // A hex literal keeps its digits in text until here, so they have to be decoded; any other
    // kind except a blob gives the characters of its text as bytes.
    if (kind == SourceKind::HexLiteral) return HexBytes(text);
    if (kind == SourceKind::Blob) return bytes;
    return std::vector<uint8_t>(text.begin(), text.end());
  }
};

Session::Session(const Manifest& manifest, std::ostream& out, std::ostream& err)
    : manifest_(manifest), out_(out), err_(err) {}

// The trace callback holds a pointer to this session, so the host has to drop it before the
// session is gone.
Session::~Session() { testhost::SetTrace(nullptr); }

void Session::SetTrace(bool on) {
  trace_ = on;
  if (on) {
    testhost::SetTrace([this](int32_t selector, const uint8_t* record) { OnHostCall(selector, record); });
  } else {
    testhost::SetTrace(nullptr);
  }
}

// Includes variables that were declared without "secret" and became secret when Call passed them
// to a secret parameter.
std::set<std::string> Session::SecretVariables() const {
  std::set<std::string> names;
  for (const auto& [name, info] : vars_)
    if (info.secret) names.insert(name);
  return names;
}

std::vector<std::string> Session::VariableNames() const {
  std::vector<std::string> names;
  for (const auto& [name, info] : vars_) names.push_back(name);
  return names;
}

// ---- output ----------------------------------------------------------------

std::string Session::Indent() const { return std::string(static_cast<size_t>(depth_) * 4, ' '); }

// A pending line is the echo of a command whose result is not known yet, written without a line
// end. Line, BeginPending and Report come here first, so that a trace line, a handler's output or
// an error starts on a line of its own.
void Session::BreakPending() {
  if (pending_) {
    out_ << "\n";
    pending_ = false;
  }
}

void Session::Line(const std::string& text) {
  BreakPending();
  out_ << Indent() << text << "\n";
}

void Session::BeginPending(const std::string& text) {
  BreakPending();
  out_ << Indent() << text;
  // Flushed because the command runs next: the echo should be visible while it is still working.
  out_.flush();
  pending_ = true;
}

// If nothing was printed since BeginPending, the result joins the echo, as in "rc = Name(a) -> 0".
// If a trace line or a handler broke the echo line, the result gets its own indented line. An
// empty result, from a command that returns nothing, then prints nothing more.
void Session::EndPending(const std::string& result) {
  if (pending_) {
    out_ << result << "\n";
    pending_ = false;
  } else if (!result.empty()) {
    out_ << Indent() << " " << result << "\n";
  }
}

void Session::Report(int line, const std::string& message) {
  BreakPending();
  // The normal output is flushed before the error is written, so that the two streams keep their
  // order when both go to the same terminal. The counter raised at the end is what RunText
  // compares to tell success from failure.
  out_.flush();
  err_ << "line " << line << ": " << message << "\n";
  err_.flush();
  ++errors_;
}

// ---- running ---------------------------------------------------------------

bool Session::RunText(std::string_view text, int firstLine) {
  Program program = Parse(text, firstLine);
  // errors_ counts over the whole session, so the return value compares it with its value at the
  // start and speaks of this text only.
  size_t before = errors_;
  // Parse errors are reported where they stand among the statements that run.
  size_t nextError = 0;
  for (const Stmt& s : program.statements) {
    while (nextError < program.errors.size() && program.errors[nextError].line < s.line) {
      Report(program.errors[nextError].line, program.errors[nextError].message);
      ++nextError;
    }
    if (quit_) break;
    Execute(s);
  }
  // Reports the errors that stand after the last statement; once "quit" has run, this loop does
  // nothing.
  for (; nextError < program.errors.size() && !quit_; ++nextError)
    Report(program.errors[nextError].line, program.errors[nextError].message);
  return errors_ == before;
}

void Session::ExecuteBlock(const std::vector<Stmt>& body) {
  for (const Stmt& s : body) {
    // "quit" only sets a flag. It is tested here, in RunText and in Repeat, so nested blocks and
    // running handlers end one after another and RunProc still restores its state.
    if (quit_) return;
    Execute(s);
  }
}

void Session::Execute(const Stmt& s) {
  switch (s.type) {
    case Stmt::Type::Declare: Declare(s); break;
    case Stmt::Type::Assign: Assign(s); break;
    case Stmt::Type::Fill: Fill(s); break;
    case Stmt::Type::Call: Call(s); break;
    case Stmt::Type::Print: Print(s); break;
    case Stmt::Type::Repeat: Repeat(s); break;
    case Stmt::Type::Proc: DefineProc(s); break;
    case Stmt::Type::Help: Help(s); break;
    case Stmt::Type::Quit: quit_ = true; break;
  }
}

// Inside a procedure this is the copy RunProc made of the session's variables plus the parameters,
// otherwise the session's own table. The values are not in the table: they live in the host, or in
// locals_ for parameters.
const VarTable& Session::Scope() const { return frames_.empty() ? vars_ : frames_.back(); }

// ---- values ----------------------------------------------------------------

bool Session::ResolveIndex(const Index& index, int32_t& out) {
  if (!index.byName) {
    out = static_cast<int32_t>(index.value);
    return true;
  }
  // Parameters of the running procedure come first and so hide a session variable of the same
  // name. They have no counterpart in the host and are read from locals_.
  if (!locals_.empty()) {
    auto it = locals_.back().find(index.name);
    if (it != locals_.back().end()) {
      out = it->second;
      return true;
    }
  }
  auto it = vars_.find(index.name);
  // Leaves out as the caller set it, so callers give it a start value before the call.
  if (it == vars_.end()) return false;
  // Any kind other than Integer is read as a longint, so a variable of another kind must have been
  // refused by the checks before this point.
  out = it->second.kind == VarKind::Integer ? testhost::Integer(index.name) : testhost::Longint(index.name);
  return true;
}

Session::Scalar Session::ReadVariable(const std::string& name, const VarInfo& info) {
  Scalar v;
  // Secrecy travels with the value, so Show can mask it without knowing which variable it came
  // from.
  v.secret = info.secret;
  if (info.local) {
    v.kind = SourceKind::Longint;
    v.integer = locals_.back()[name];
    return v;
  }
  switch (info.kind) {
    case VarKind::Longint: v.kind = SourceKind::Longint; v.integer = testhost::Longint(name); break;
    case VarKind::Integer: v.kind = SourceKind::Integer; v.integer = testhost::Integer(name); break;
    case VarKind::Real: v.kind = SourceKind::Real; v.real = testhost::Real(name); break;
    case VarKind::String: v.kind = SourceKind::String; v.text = testhost::ShortString(name); break;
    case VarKind::Text: v.kind = SourceKind::Text; v.text = testhost::Text(name); break;
    case VarKind::Date: {
      v.kind = SourceKind::Date;
      testhost::Date d = testhost::DateOf(name);
      v.date = {d.day, d.month, d.year};
      break;
    }
    case VarKind::Time: v.kind = SourceKind::Time; v.seconds = testhost::Time(name); break;
    case VarKind::Bool: v.kind = SourceKind::Bool; v.boolean = testhost::Bool(name); break;
    case VarKind::Blob: v.kind = SourceKind::Blob; v.bytes = testhost::Blob(name); break;
  }
  return v;
}

// Does not test k: callers make sure that it lies within 0 to the array's count. Element 0 is a
// valid one.
Session::Scalar Session::ReadElement(const std::string& name, const VarInfo& info, int32_t k) {
  Scalar v;
  v.secret = info.secret;
  switch (info.kind) {
    case VarKind::Longint: v.kind = SourceKind::Longint; v.integer = testhost::LongintElement(name, k); break;
    case VarKind::Integer: v.kind = SourceKind::Integer; v.integer = testhost::IntegerElement(name, k); break;
    case VarKind::Real: v.kind = SourceKind::Real; v.real = testhost::RealElement(name, k); break;
    case VarKind::String: v.kind = SourceKind::String; v.text = testhost::ShortStringElement(name, k); break;
    case VarKind::Text: v.kind = SourceKind::Text; v.text = testhost::TextElement(name, k); break;
    case VarKind::Date: {
      v.kind = SourceKind::Date;
      testhost::Date d = testhost::DateElement(name, k);
      v.date = {d.day, d.month, d.year};
      break;
    }
    case VarKind::Bool: v.kind = SourceKind::Bool; v.boolean = testhost::BoolElement(name, k); break;
    case VarKind::Time:
    // The value keeps its default, an integer 0.
    case VarKind::Blob: break;  // no such arrays
  }
  return v;
}

// The variable's kind, not the value's, decides the conversion. Strings, texts and dates take
// their field directly, so a value of an unsuitable kind would store an empty one; the checks made
// before a write have to keep such pairs out.
void Session::WriteVariable(const std::string& name, const VarInfo& info, const Scalar& v) {
  if (info.local) {
    // Writes to a parameter stay in the running procedure's frame and vanish when RunProc pops it.
    locals_.back()[name] = static_cast<int32_t>(v.AsInteger());
    return;
  }
  switch (info.kind) {
    case VarKind::Longint: testhost::SetLongint(name, static_cast<int32_t>(v.AsInteger())); break;
    case VarKind::Integer: testhost::SetInteger(name, static_cast<int16_t>(v.AsInteger())); break;
    case VarKind::Real: testhost::SetReal(name, v.AsReal()); break;
    case VarKind::String: testhost::SetShortString(name, v.text); break;
    case VarKind::Text: testhost::SetText(name, v.text); break;
    case VarKind::Date: testhost::SetDate(name, v.date.day, v.date.month, v.date.year); break;
    case VarKind::Time: testhost::SetTime(name, v.AsSeconds()); break;
    case VarKind::Bool: testhost::SetBool(name, v.AsInteger() != 0); break;
    case VarKind::Blob: testhost::SetBlob(name, v.AsBytes()); break;
  }
}

// As with ReadElement, the caller has already made sure that k lies within 0 to the array's count.
void Session::WriteElement(const std::string& name, const VarInfo& info, int32_t k, const Scalar& v) {
  switch (info.kind) {
    case VarKind::Longint: testhost::SetLongintElement(name, k, static_cast<int32_t>(v.AsInteger())); break;
    case VarKind::Integer: testhost::SetIntegerElement(name, k, static_cast<int16_t>(v.AsInteger())); break;
    case VarKind::Real: testhost::SetRealElement(name, k, v.AsReal()); break;
    case VarKind::String: testhost::SetShortStringElement(name, k, v.text); break;
    case VarKind::Text: testhost::SetTextElement(name, k, v.text); break;
    case VarKind::Date: testhost::SetDateElement(name, k, {v.date.day, v.date.month, v.date.year}); break;
    case VarKind::Bool: testhost::SetBoolElement(name, k, v.AsInteger() != 0); break;
    case VarKind::Time:
    case VarKind::Blob: break;
  }
}

// On failure the error has already been reported, so callers just return without a message of
// their own. out is reset first, and nothing of an earlier value survives in it.
bool Session::Evaluate(const Expr& e, int line, Scalar& out) {
  out = Scalar{};
  switch (e.type) {
    case Expr::Type::Integer: out.kind = SourceKind::IntegerLiteral; out.integer = e.integer; return true;
    case Expr::Type::Real: out.kind = SourceKind::RealLiteral; out.real = e.real; return true;
    case Expr::Type::String: out.kind = SourceKind::StringLiteral; out.text = e.text; return true;
    case Expr::Type::Date: out.kind = SourceKind::DateLiteral; out.date = e.date; return true;
    case Expr::Type::Time: out.kind = SourceKind::TimeLiteral; out.seconds = e.seconds; return true;
    case Expr::Type::Bool: out.kind = SourceKind::BoolLiteral; out.boolean = e.boolean; return true;
    case Expr::Type::Hex: out.kind = SourceKind::HexLiteral; out.text = e.text; return true;
    case Expr::Type::Env: {
      // Looked up each time the expression is evaluated, so a statement in a repeat block reads it
      // afresh. An unset name is an error, while a name set to an empty value gives an empty
      // string.
      const char* value = std::getenv(e.text.c_str());
      if (value == nullptr) {
        Report(line, "environment variable " + e.text + " is not set");
        return false;
      }
      out.kind = SourceKind::StringLiteral;
      out.text = value;
      return true;
    }
    case Expr::Type::Name: {
      const VarTable& scope = Scope();
      auto it = scope.find(e.text);
      // Variables are searched before the named constants, so a variable hides a constant of the
      // same name.
      if (it != scope.end()) {
        out = ReadVariable(e.text, it->second);
        return true;
      }
      if (auto c = FindConstant(e.text)) {
        out.kind = SourceKind::IntegerLiteral;
        out.integer = *c;
        return true;
      }
      Report(line, "unknown variable \"" + e.text + "\"");
      return false;
    }
    case Expr::Type::Element: {
      // Uses the session's table and not Scope, since parameters are scalars and have no elements.
      // If the array itself is unknown, the index is not resolved and the message names the array;
      // otherwise it names the index variable.
      auto it = vars_.find(e.text);
      int32_t k = 0;
      if (it == vars_.end() || !ResolveIndex(e.first, k)) {
        Report(line, "unknown variable \"" + (it == vars_.end() ? e.text : e.first.name) + "\"");
        return false;
      }
      // Both ends count: an array declared with 100 elements accepts 0 to 100 and refuses 101.
      if (k < 0 || k > it->second.count) {
        Report(line, "index " + std::to_string(k) + " lies outside " + e.text + "[0.." +
                         std::to_string(it->second.count) + "]");
        return false;
      }
      out = ReadElement(e.text, it->second, k);
      return true;
    }
    // A slice, "none" and "_" end up here: they mean something only in print or as arguments of a
    // call, where they are handled without Evaluate.
    default:
      Report(line, "\"" + e.source + "\" is not a value");
      return false;
  }
}

std::string Session::Show(const Scalar& v) const {
  // Tested before the kind, so no payload of a secret value reaches the text, not even its length.
  if (v.secret) return "***";
  switch (v.kind) {
    case SourceKind::IntegerLiteral:
    case SourceKind::Longint:
    case SourceKind::Integer: return std::to_string(v.integer);
    case SourceKind::RealLiteral:
    case SourceKind::Real: return RealText(v.real);
    case SourceKind::StringLiteral:
    case SourceKind::String:
    case SourceKind::Text: return Escaped(v.text, 200);
    case SourceKind::DateLiteral:
    case SourceKind::Date: return DateText(v.date);
    case SourceKind::TimeLiteral:
    case SourceKind::Time: return TimeText(v.seconds);
    case SourceKind::BoolLiteral:
    case SourceKind::Bool: return v.boolean ? "true" : "false";
    case SourceKind::HexLiteral: return BlobText(HexBytes(v.text));
    case SourceKind::Blob: return BlobText(v.bytes);
  }
  return "?";
}

// A variable as text: one entry for a scalar, elements 1..n for an array.
std::vector<std::string> Session::RenderVariable(const std::string& name, const VarInfo& info) {
  std::vector<std::string> out;
  if (!info.isArray) {
    out.push_back(Show(ReadVariable(name, info)));
    return out;
  }
  out.reserve(static_cast<size_t>(info.count));
  // A secret array still gives one entry for each element, so entry k - 1 keeps matching element
  // k, and the host is not asked for the values.
  if (info.secret) {
    out.assign(static_cast<size_t>(info.count), "***");
    return out;
  }
  switch (info.kind) {
    case VarKind::Longint:
      for (int32_t v : testhost::LongintArray(name)) out.push_back(std::to_string(v));
      break;
    case VarKind::Integer:
      for (int16_t v : testhost::IntegerArray(name)) out.push_back(std::to_string(v));
      break;
    case VarKind::Real:
      for (double v : testhost::RealArray(name)) out.push_back(RealText(v));
      break;
    case VarKind::String:
      for (const std::string& v : testhost::ShortStringArray(name)) out.push_back(Escaped(v, 200));
      break;
    case VarKind::Text:
      for (const std::string& v : testhost::TextArray(name)) out.push_back(Escaped(v, 200));
      break;
    case VarKind::Date:
      for (const testhost::Date& d : testhost::DateArray(name)) out.push_back(DateText({d.day, d.month, d.year}));
      break;
    case VarKind::Bool:
      for (bool v : testhost::BoolArray(name)) out.push_back(v ? "true" : "false");
      break;
    case VarKind::Time:
    case VarKind::Blob: break;
  }
  return out;
}

// ---- statements ------------------------------------------------------------

void Session::Declare(const Stmt& s) {
  // A procedure works on a copy of the variable table made when it started, so a variable added to
  // vars_ now would be unknown to the rest of its body.
  if (!frames_.empty()) {
    Report(s.line, "variables are declared outside procedures");
    return;
  }
  std::string error = CheckDeclare(s, manifest_, vars_);
  if (!error.empty()) {
    Report(s.line, error);
    return;
  }
  Scalar initial;
  if (s.hasInitial) {
    // Check against a table that already knows the new variables.
    VarTable trial = vars_;
    VarInfo info{s.kind, false, 0, s.secret, false};
    trial[s.names.front()] = info;
    error = CheckAssign(s, trial);
    if (!error.empty()) {
      Report(s.line, error);
      return;
    }
    // Evaluated once and before anything is created, so a failure, such as an environment variable
    // that is not set, leaves no half-made declaration behind.
    if (!Evaluate(s.value, s.line, initial)) return;
  }
  for (const std::string& name : s.names) {
    // The parser marks a scalar with the size -1, which becomes a count of 0 here; isArray, not
    // the count, tells the two apart.
    VarInfo info{s.kind, s.arraySize >= 0, s.arraySize < 0 ? 0 : s.arraySize, s.secret, false};
    if (info.isArray) {
      // Only string arrays have an element length. string(32)[100] passes 32; without a length the
      // statement holds 0 and the default of 256 is used.
      int16_t length = s.kind == VarKind::String ? (s.elementLength != 0 ? s.elementLength : kDefaultElementLength) : 0;
      testhost::MakeArray(HostKind(s.kind, true), name, info.count, length);
    } else {
      // One empty Scalar serves for each kind: the number conversions give 0, the text and the
      // bytes are empty, the date is all zeros and a boolean becomes false.
      Scalar zero;
      zero.kind = SourceKind::IntegerLiteral;
      WriteVariable(name, info, s.hasInitial ? initial : zero);
    }
    vars_[name] = info;
  }
}

void Session::Assign(const Stmt& s) {
  // Also establishes that the target exists in the current scope; the lookup below uses the result
  // of find without testing it.
  std::string error = CheckAssign(s, Scope());
  if (!error.empty()) {
    Report(s.line, error);
    return;
  }
  Scalar value;
  if (!Evaluate(s.value, s.line, value)) return;
  const VarTable& scope = Scope();
  const VarInfo& info = scope.find(s.target.text)->second;
  if (s.target.type == Expr::Type::Element) {
    int32_t k = 0;
    // The index is resolved after the value was evaluated, and 0 is a valid element. Nothing is
    // written when it is out of range.
    if (!ResolveIndex(s.target.first, k) || k < 0 || k > info.count) {
      Report(s.line, "index " + std::to_string(k) + " lies outside " + s.target.text + "[0.." +
                         std::to_string(info.count) + "]");
      return;
    }
    WriteElement(s.target.text, info, k, value);
  } else {
    WriteVariable(s.target.text, info, value);
  }
}

void Session::Fill(const Stmt& s) {
  std::string error = CheckFill(s, Scope());
  if (!error.empty()) {
    Report(s.line, error);
    return;
  }
  const std::string& name = s.target.text;
  // find is not tested because CheckFill has accepted the name as one that can be filled.
  VarInfo info = vars_.find(name)->second;
  Scalar from, step;
  if (!Evaluate(s.value, s.line, from)) return;
  if (s.hasStep && !Evaluate(s.step, s.line, step)) return;
  int32_t n = info.count;
  switch (info.kind) {
    case VarKind::String:
    case VarKind::Text: {
      std::vector<std::string> values;
      // The pattern gets the element number itself, from 1, whereas the numeric kinds below count
      // from 0 so that element 1 receives the start value unchanged.
      for (int32_t k = 1; k <= n; ++k) values.push_back(Pattern(from.text, k));
      if (info.kind == VarKind::Text) {
        testhost::SetTextArray(name, values);
      } else {
        // Keep the declared element length.
        std::vector<uint8_t> block = testhost::ArrayBlock(name);
        int16_t length = kDefaultElementLength;
        // A string array's block begins with its element length in two bytes, low byte first: 0x20
        // 0x00 is 32 and 0x00 0x01 is 256. Passing another length to the setter would change the
        // layout that the script declared.
        if (block.size() >= 2) length = static_cast<int16_t>(block[0] | (block[1] << 8));
        testhost::SetShortStringArray(name, length, values);
      }
      break;
    }
    case VarKind::Longint:
    case VarKind::Integer: {
      int64_t stepBy = s.hasStep ? step.AsInteger() : 1;
      std::vector<int32_t> longs;
      std::vector<int16_t> shorts;
      for (int32_t k = 0; k < n; ++k) {
        // Computed in 64 bits and narrowed afterwards. "from 10 step 5" gives 10, 15 and 20 for
        // elements 1 to 3. Both lists are filled, and the array's kind picks the one that is
        // stored.
        int64_t v = from.AsInteger() + stepBy * k;
        longs.push_back(static_cast<int32_t>(v));
        shorts.push_back(static_cast<int16_t>(v));
      }
      if (info.kind == VarKind::Longint) testhost::SetLongintArray(name, longs);
      else testhost::SetIntegerArray(name, shorts);
      break;
    }
    case VarKind::Real: {
      double stepBy = s.hasStep ? step.AsReal() : 1.0;
      std::vector<double> values;
      for (int32_t k = 0; k < n; ++k) values.push_back(from.AsReal() + stepBy * k);
      testhost::SetRealArray(name, values);
      break;
    }
    case VarKind::Date: {
      int64_t stepBy = s.hasStep ? step.AsInteger() : 1;
      // Steps are whole days. Going through day numbers lets month ends and leap years come out
      // right: from 2024-02-28 with step 1 the elements are 2024-02-28, 2024-02-29 and 2024-03-01.
      int64_t start = DaysFromCivil(from.date.year, from.date.month, from.date.day);
      std::vector<testhost::Date> values;
      for (int32_t k = 0; k < n; ++k) {
        DateValue d = CivilFromDays(start + stepBy * k);
        values.push_back({d.day, d.month, d.year});
      }
      testhost::SetDateArray(name, values);
      break;
    }
    case VarKind::Bool: {
      // A step has no effect here: all elements get the same value.
      testhost::SetBoolArray(name, std::vector<bool>(static_cast<size_t>(n), from.AsInteger() != 0));
      break;
    }
    case VarKind::Time:
    case VarKind::Blob: break;
  }
}

void Session::Print(const Stmt& s) {
  std::string error = CheckPrint(s, Scope());
  if (!error.empty()) {
    Report(s.line, error);
    return;
  }
  std::string line;
  // Joins the pieces with one space. The line is printed only at the very end, so a statement that
  // fails on a later item prints none of the earlier ones.
  auto add = [&](const std::string& piece) {
    if (!line.empty()) line += " ";
    line += piece;
  };
  for (const Expr& e : s.items) {
    // A text literal is printed as it is, without quotes or escapes; a string that comes from a
    // variable goes through Show and gets both.
    if (e.type == Expr::Type::String) {
      add(e.text);
      continue;
    }
    const VarTable& scope = Scope();
    if (e.type == Expr::Type::Name) {
      auto it = scope.find(e.text);
      // A whole array lists its elements from 1 on without shortening; element 0 can be seen only
      // by asking for it, as in ids[0] or ids[0..3].
      if (it != scope.end() && it->second.isArray) {
        std::vector<std::string> all = RenderVariable(e.text, it->second);
        std::string list;
        for (size_t i = 0; i < all.size(); ++i) list += (i > 0 ? ", " : "") + all[i];
        add(e.text + "[1.." + std::to_string(all.size()) + "] = " + list);
        continue;
      }
    }
    if (e.type == Expr::Type::Slice) {
      const VarInfo& info = vars_.find(e.text)->second;
      int32_t first = 0, last = 0;
      // Both ends are included and may be 0, but an empty or reversed range is refused. The label
      // below shows the numbers found, so ids[a..b] with a = 1 and b = 3 prints as ids[1..3].
      if (!ResolveIndex(e.first, first) || !ResolveIndex(e.last, last) || first < 0 || last > info.count ||
          first > last) {
        Report(s.line, "the range " + e.source + " lies outside " + e.text + "[0.." + std::to_string(info.count) + "]");
        return;
      }
      std::string list;
      for (int32_t k = first; k <= last; ++k)
        list += (k > first ? ", " : "") + Show(ReadElement(e.text, info, k));
      add(e.text + "[" + std::to_string(first) + ".." + std::to_string(last) + "] = " + list);
      continue;
    }
    Scalar v;
    if (!Evaluate(e, s.line, v)) return;
    if (e.type == Expr::Type::Name || e.type == Expr::Type::Element) {
      // An element is labelled as written, so ids[k] stays ids[k] and does not show the value of
      // k.
      std::string label = e.type == Expr::Type::Element ? e.source : e.text;
      add(label + " = " + Show(v));
    } else {
      add(Show(v));
    }
  }
  Line(line);
}

void Session::Repeat(const Stmt& s) {
  std::string error = CheckRepeat(s, Scope());
  if (!error.empty()) {
    Report(s.line, error);
    return;
  }
  Scalar count;
  // The count is evaluated once, so a body that changes the variable used as the count does not
  // change the number of rounds. Zero or a negative count runs nothing.
  if (!Evaluate(s.value, s.line, count)) return;
  for (int64_t i = 0; i < count.AsInteger() && !quit_; ++i) ExecuteBlock(s.body);
}

void Session::DefineProc(const Stmt& s) {
  // Procedures, variables and commands share one set of names; defining a procedure again is
  // allowed.
  if (vars_.count(s.command) != 0 || manifest_.Find(s.command) != nullptr) {
    Report(s.line, "\"" + s.command + "\" already names a variable or a command");
    return;
  }
  // The host learns each name once. The registered function captures the name and not the body,
  // and RunProc looks the body up at every call, so a new definition takes effect without
  // registering again.
  bool known = procs_.count(s.command) != 0;
  procs_[s.command] = Proc{s.params, s.body};
  if (!known) {
    std::string name = s.command;
    testhost::RegisterMethod(name, [this, name](const std::vector<testhost::Value>& args, testhost::Value&) {
      std::vector<std::vector<uint8_t>> values;
      for (const testhost::Value& v : args) values.emplace_back(v.begin(), v.end());
      RunProc(name, values);
    });
  }
}

// Runs when the host calls the method, often in the middle of a command that is still inside Call.
// It therefore restores all it changes: the depth, the frame, the locals and the mark in running_.
void Session::RunProc(const std::string& name, const std::vector<std::vector<uint8_t>>& args) {
  auto it = procs_.find(name);
  if (it == procs_.end()) return;
  const Proc& proc = it->second;
  std::string shown = name + "(";
  for (size_t i = 0; i < args.size(); ++i) shown += (i > 0 ? ", " : "") + std::to_string(MethodArgument(args[i]));
  shown += ")";
  ++depth_;
  if (running_.count(name) != 0) {
    // A command failing inside its own handler would call it again, without end.
    Line("handler " + shown + " not run: " + name + " is already running");
    --depth_;
    return;
  }
  running_.insert(name);
  Line("handler " + shown);
  // Starts from the session's variables and lays the parameters over them as local longints,
  // hiding variables of the same name for as long as the body runs.
  VarTable scope = vars_;
  std::map<std::string, int32_t, std::less<>> values;
  for (size_t i = 0; i < proc.params.size(); ++i) {
    scope[proc.params[i]] = VarInfo{VarKind::Longint, false, 0, false, true};
    // Parameters beyond the arguments the host passed start at 0; arguments beyond the parameters
    // appear in the heading line but cannot be read by the body.
    values[proc.params[i]] = i < args.size() ? MethodArgument(args[i]) : 0;
  }
  frames_.push_back(std::move(scope));
  locals_.push_back(std::move(values));
  ++depth_;
  Snapshot start = TakeSnapshot();
  // A copy, so the statements stay alive if the entry in procs_ is replaced while they run.
  std::vector<Stmt> body = proc.body;
  ExecuteBlock(body);
  // Takes back both steps: one for the heading line and one for the body.
  depth_ -= 2;
  frames_.pop_back();
  locals_.pop_back();
  running_.erase(name);
  // What the procedure changed was shown inside it; the call it interrupted
  // shows only its own changes.
  if (!baselines_.empty()) {
    Snapshot end = TakeSnapshot();
    // The innermost baseline belongs to the interrupted call, because calls made by the body have
    // pushed and popped their own.
    Snapshot& outer = *baselines_.back();
    for (const auto& [var, now] : end) {
      auto was = start.find(var);
      auto base = outer.find(var);
      // Say x was 1 when the command began and the handler set it to 5: base and start are both 1,
      // so the base becomes 5 and the call reports nothing for x. Had the command itself made x 3
      // before the handler ran, base 1 would differ from start 3, the base would stay and the
      // change would be shown.
      if (was != start.end() && base != outer.end() && was->second != now && base->second == was->second)
        base->second = now;
    }
  }
}

void Session::Help(const Stmt& s) {
  if (s.topic.empty()) {
    Line("Commands (help Name shows the parameters of one):");
    std::string row;
    for (const CommandSpec& c : manifest_.commands) {
      std::string cell = std::to_string(c.number) + " " + c.name;
      // Pads to 30 columns and leaves at least one space after a longer name. With the limit of 90
      // below, three cells of normal width fit in a row.
      cell.resize(std::max<size_t>(cell.size() + 1, 30), ' ');
      if (row.size() + cell.size() > 90) {
        Line("  " + row);
        row.clear();
      }
      row += cell;
    }
    // The loop prints a row only when the next cell does not fit, so the last one is left over.
    if (!row.empty()) Line("  " + row);
    return;
  }
  const CommandSpec* spec = manifest_.Find(s.topic);
  if (spec == nullptr) {
    std::string message = "unknown command \"" + s.topic + "\"";
    if (auto hint = manifest_.Closest(s.topic)) message += "; did you mean \"" + *hint + "\"?";
    Report(s.line, message);
    return;
  }
  Line(std::to_string(spec->number) + " " + spec->name + " -> " + std::string(ResultName(spec->result)));
  for (size_t i = 0; i < spec->params.size(); ++i) {
    const ParamSpec& p = spec->params[i];
    Line("  " + std::to_string(i + 1) + " " + p.name + ": " + std::string(KindName(p.kind)) + " " +
         std::string(DirectionName(p.dir)) + (p.about.empty() ? "" : " - " + p.about) +
         (p.secret ? " (secret)" : ""));
  }
}

// ---- calls -----------------------------------------------------------------

void Session::Call(const Stmt& s) {
  // Gives either an error or a plan with the command's description and one mode for each argument.
  // The loop below relies on the statement's arguments, the parameters and the plan lining up by
  // position.
  CheckResult check = CheckCall(s, manifest_, Scope());
  if (!check.error.empty()) {
    Report(s.line, check.error);
    return;
  }
  const CommandSpec& spec = *check.plan.spec;
  const VarTable& scope = Scope();

  // Remembers where a result goes once the command has returned. The parameter number starts at 1,
  // as the readers on params expect, and is turned back into an index for spec.params.
  struct Output {
    int param;              // 1-based
    const Expr* arg;
    const VarInfo* info;    // null for _
    int32_t element = -1;   // the element written, or -1 for a variable
  };
  std::vector<Output> outputs;
  std::vector<std::string> shown;
  std::set<uint64_t> secretHandles;
  testhost::Params params;

  for (size_t i = 0; i < s.args.size(); ++i) {
    const ParamSpec& p = spec.params[i];
    const Expr& a = s.args[i];
    const ArgPlan& plan = check.plan.args[i];
    int n = static_cast<int>(i) + 1;
    // The echo shows arguments as written, not their values. A secret parameter is masked whatever
    // its argument is, a variable name included.
    shown.push_back(p.secret ? "***" : a.source);

    // The command gets the variable itself and not a value, so nothing is recorded as an output;
    // what it writes there is found by ShowChanges.
    if (plan.mode == ArgMode::Pointer) {
      if (a.type == Expr::Type::None) {
        params.Nothing();
      } else if (a.type == Expr::Type::Name) {
        params.Var(a.text);
      } else {
        int32_t k = 0;
        if (!ResolveIndex(a.first, k)) {
          Report(s.line, "unknown variable \"" + a.first.name + "\"");
          return;
        }
        params.Element(a.text, k);
      }
      continue;
    }

    // The value that goes in: the argument's, or for an output the
    // variable's current value, so that an output the command leaves alone
    // keeps it.
    Scalar v;
    if (plan.mode == ArgMode::Value) {
      if (!Evaluate(a, s.line, v)) return;
      // A variable handed to a secret parameter is secret from now on: Show masks it and snapshots
      // leave it out.
      if (p.secret && a.type == Expr::Type::Name) {
        auto it = vars_.find(a.text);
        if (it != vars_.end()) it->second.secret = true;
      }
    } else if (plan.mode == ArgMode::Output) {
      Output out{n, &a, nullptr};
      if (a.type == Expr::Type::Element) {
        out.info = &vars_.find(a.text)->second;
        if (!ResolveIndex(a.first, out.element) || out.element < 0 || out.element > out.info->count) {
          Report(s.line, "index " + std::to_string(out.element) + " lies outside " + a.text + "[0.." +
                             std::to_string(out.info->count) + "]");
          return;
        }
        v = ReadElement(a.text, *out.info, out.element);
      } else {
        out.info = &scope.find(a.text)->second;
        v = ReadVariable(a.text, *out.info);
      }
      outputs.push_back(out);
    } else {
      // An output that nobody keeps has no variable to start from, so v stays at its default and a
      // zero or empty value goes in. The missing info marks it for the printing below.
      outputs.push_back(Output{n, &a, nullptr});
    }

    switch (p.kind) {
      case ParamKind::Longint: params.Longint(static_cast<int32_t>(v.AsInteger())); break;
      case ParamKind::Real: params.Real(v.AsReal()); break;
      case ParamKind::String:
        // Returns before the command has been started, so a string that is too long has no effect
        // on the host.
        if (v.text.size() > 255) {
          Report(s.line, spec.name + " argument " + std::to_string(n) + " (" + p.name +
                             "): a string parameter holds at most 255 characters, this value has " +
                             std::to_string(v.text.size()));
          return;
        }
        params.String(v.text);
        break;
      case ParamKind::Text:
        params.Text(v.text);
        // Lets the trace recognise this text by its handle; while the set is not empty, the trace
        // also hides converted strings.
        if (p.secret) secretHandles.insert(params.TextHandleAt(n));
        break;
      case ParamKind::Date: params.Date(v.date.day, v.date.month, v.date.year); break;
      case ParamKind::Time: params.Time(v.AsSeconds()); break;
      case ParamKind::Blob: {
        std::vector<uint8_t> bytes = v.AsBytes();
        // An empty blob goes in as a null blob when the parameter is an output, but an empty value
        // the script passed on purpose stays an ordinary blob.
        if (bytes.empty() && plan.mode != ArgMode::Value) params.NullBlob();
        else params.Blob(bytes);
        break;
      }
      case ParamKind::Pointer: break;
    }
  }

  // Taken after the argument loop, which may just have marked a variable secret; such a variable
  // is then missing from the snapshots on both sides of the command.
  Snapshot before = TakeSnapshot();
  std::string echo = (s.hasTarget ? s.target.text + " = " : "") + spec.name + "(";
  for (size_t i = 0; i < shown.size(); ++i) echo += (i > 0 ? ", " : "") + shown[i];
  echo += ")";
  BeginPending(echo);

  secretHandles_ = secretHandles;
  // A stack, because a handler run by this command can make calls of its own. It holds a pointer
  // to the local snapshot, so the push and the pop have to stay paired around the command.
  baselines_.push_back(&before);
  Scalar result;
  switch (spec.result) {
    case ResultKind::Longint:
      result.kind = SourceKind::Longint;
      result.integer = testhost::Command(spec.number, params);
      break;
    case ResultKind::String:
      result.kind = SourceKind::String;
      result.text = testhost::CommandString(spec.number, params);
      break;
    case ResultKind::Blob:
      result.kind = SourceKind::Blob;
      result.bytes = testhost::CommandBlob(spec.number, params);
      break;
    case ResultKind::None:
      testhost::Command(spec.number, params);
      break;
  }
  secretHandles_.clear();
  baselines_.pop_back();
  EndPending(spec.result == ResultKind::None ? "" : " -> " + Show(result));

  // Names whose new value is already visible, so ShowChanges does not repeat them. Only whole
  // variables are added: an array with one element as output is still compared, so changes to its
  // other elements show up.
  std::set<std::string> shownNames;
  if (s.hasTarget) {
    const VarInfo& info = Scope().find(s.target.text)->second;
    // The result is stored before the outputs, so if the same variable is used for both, the
    // output's value is the one that remains.
    WriteVariable(s.target.text, info, result);
    shownNames.insert(s.target.text);
  }
  for (const Output& out : outputs) {
    const ParamSpec& p = spec.params[static_cast<size_t>(out.param - 1)];
    Scalar v;
    // The parameter's kind decides how the value is read back; the conversion to the variable's
    // own kind happens in the Write methods.
    switch (p.kind) {
      case ParamKind::Longint: v.kind = SourceKind::Longint; v.integer = params.LongintAt(out.param); break;
      case ParamKind::Real: v.kind = SourceKind::Real; v.real = params.RealAt(out.param); break;
      case ParamKind::String: v.kind = SourceKind::String; v.text = params.StringAt(out.param); break;
      case ParamKind::Text: v.kind = SourceKind::Text; v.text = params.TextAt(out.param); break;
      case ParamKind::Date: {
        testhost::Date d = params.DateAt(out.param);
        v.kind = SourceKind::Date;
        v.date = {d.day, d.month, d.year};
        break;
      }
      case ParamKind::Time: v.kind = SourceKind::Time; v.seconds = params.TimeAt(out.param); break;
      case ParamKind::Blob: v.kind = SourceKind::Blob; v.bytes = params.BlobAt(out.param); break;
      case ParamKind::Pointer: break;
    }
    if (out.info == nullptr) {
      Line("  (" + p.name + ") = " + Show(v));
      continue;
    }
    if (out.element >= 0) {
      WriteElement(out.arg->text, *out.info, out.element, v);
    } else {
      WriteVariable(out.arg->text, *out.info, v);
      shownNames.insert(out.arg->text);
    }
    // v was built from the parameter and knows nothing of secrecy, so the variable's mark has to
    // be copied before it is shown.
    v.secret = out.info->secret;
    Line("  " + out.arg->source + " = " + Show(v));
  }
  ShowChanges(before, shownNames);
}

Session::Snapshot Session::TakeSnapshot() {
  Snapshot snap;
  for (const auto& [name, info] : vars_) {
    // Secret variables never enter a snapshot, so no change to them is ever listed.
    if (info.secret) continue;
    VarState& state = snap[name];
    // Arrays are kept as raw blocks, which is cheaper than rendering each element. Text arrays are
    // kept as rendered strings instead, since ElementDiffers has no way to compare their blocks.
    if (info.isArray && info.kind != VarKind::Text) state.raw = testhost::ArrayBlock(name);
    else state.shown = RenderVariable(name, info);
  }
  return snap;
}

namespace {

// Whether element k differs between two raw blocks of an array of `kind`.
bool ElementDiffers(VarKind kind, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t k) {
  // Element 0 takes the first slot of a block, so element k starts at k times its size: longint 3
  // occupies bytes 12 to 15.
  size_t offset = 0, size = 0;
  switch (kind) {
    case VarKind::Longint: offset = 4 * k; size = 4; break;
    case VarKind::Integer: offset = 2 * k; size = 2; break;
    case VarKind::Real: offset = 8 * k; size = 8; break;
    case VarKind::Date: offset = 6 * k; size = 6; break;
    case VarKind::String: {
      if (a.size() < 2) return true;
      // The elements follow the two length bytes, so with length 32 element 3 starts at 2 + 96 =
      // 98.
      size_t length = static_cast<uint16_t>(a[0] | (a[1] << 8));
      offset = 2 + length * k;
      size = length;
      break;
    }
    case VarKind::Bool: {
      // Booleans are packed eight to a byte, lowest bit first: element 10 is bit 2 of byte 1.
      size_t byte = k / 8;
      if (byte >= a.size() || byte >= b.size()) return true;
      return ((a[byte] ^ b[byte]) >> (k % 8) & 1) != 0;
    }
    default: return true;
  }
  // An element that lies beyond the end of either block counts as changed, which also keeps memcmp
  // inside both.
  if (offset + size > a.size() || offset + size > b.size()) return true;
  return std::memcmp(a.data() + offset, b.data() + offset, size) != 0;
}

}  // namespace

// Shows what a command wrote into variables other than its output
// parameters: through pointers, now or through earlier binds and defines.
void Session::ShowChanges(const Snapshot& before, const std::set<std::string>& skip) {
  Snapshot after = TakeSnapshot();
  for (const auto& [name, state] : after) {
    if (skip.count(name) != 0) continue;
    auto old = before.find(name);
    // Both the snapshot and this lookup use vars_, so the name is there.
    const VarInfo& info = vars_.find(name)->second;
    if (!info.isArray) {
      if (old == before.end() || old->second != state) Line("  " + name + " = " + state.shown.front());
      continue;
    }
    size_t count = static_cast<size_t>(info.count);
    auto changed = [&](size_t k) {  // k from 1
      if (old == before.end()) return true;
      // Rendered lists, used for text arrays, start at element 1, hence k - 1. An element that one
      // of the two lists lacks counts as changed.
      if (!state.shown.empty() || !old->second.shown.empty())
        return k > old->second.shown.size() || k > state.shown.size() || old->second.shown[k - 1] != state.shown[k - 1];
      return ElementDiffers(info.kind, old->second.raw, state.raw, k);
    };
    auto shown = [&](size_t k) {
      if (!state.shown.empty()) return state.shown[k - 1];
      // Raw arrays are read from the host only for the elements that are actually printed.
      return Show(ReadElement(name, info, static_cast<int32_t>(k)));
    };
    // Only the first and last changed elements are kept and the whole span between them is shown:
    // changes at 2 and 5 print as name[2..5], including 3 and 4 even if they are the same. 0 means
    // that nothing changed, since elements count from 1 here.
    size_t first = 0, last = 0;
    for (size_t k = 1; k <= count; ++k) {
      if (!changed(k)) continue;
      if (first == 0) first = k;
      last = k;
    }
    if (first == 0) continue;
    std::string list;
    size_t span = last - first + 1;
    for (size_t k = first; k <= last; ++k) {
      // A span of up to 6 is printed in full. For 1 to 100 the loop prints elements 1, 2 and 3,
      // adds "...", and jumps to 100, which the line below the block then prints.
      if (span > 2 * kShownValues && k == first + kShownValues) {
        list += ", ...";
        k = last;
      }
      list += (k > first ? ", " : "") + shown(k);
    }
    Line("  " + name + "[" + std::to_string(first) + ".." + std::to_string(last) + "] = " + list);
  }
}

// ---- trace -----------------------------------------------------------------

namespace {

template <class T>
T Field(const uint8_t* record, size_t offset) {
  T v;
  // Copied bytewise because the offsets are not aligned for the types read: an 8-byte handle at
  // offset 266, for example, could not be read through a cast pointer.
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

std::string HexNumber(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string HostName(const uint8_t* lengthPrefixed, size_t max) {
  // The first byte is the length; capping it at max keeps the read inside a field of that size.
  // The result is converted from the host's character set.
  size_t n = std::min<size_t>(lengthPrefixed[0], max);
  return testhost::HostToAnsi(std::string(reinterpret_cast<const char*>(lengthPrefixed + 1), n));
}

// What a pointer block designates, for the trace.
std::string BlockText(uint64_t address) {
  if (address == 0) return "nothing";
  const auto* block = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
  // Such a block holds a name of up to 31 characters with its length byte at offset 2, which ends
  // just before the element number at 34. A negative element means the variable as a whole.
  if (block[0] == 1) {
    std::string name = HostName(block + 2, 31);
    if (name.empty()) return "nothing";
    int32_t element = Field<int32_t>(block, 34);
    return "variable " + name + (element >= 0 ? "[" + std::to_string(element) + "]" : "");
  }
  return "field (" + std::to_string(Field<int16_t>(block, 2)) + ", " + std::to_string(Field<int16_t>(block, 4)) + ")";
}

}  // namespace

void Session::OnHostCall(int32_t selector, const uint8_t* r) {
  // Offsets into the packed record: the name takes a length byte and 255 characters, 10 + 256 =
  // 266, then come 8 bytes of handle, 2 bytes of error and the values in steps of 8.
  constexpr size_t kName = 10, kHandle = 266, kError = 274, kV1 = 276, kV2 = 284, kV3 = 292, kV4 = 300;
  uint64_t handle = Field<uint64_t>(r, kHandle);
  int64_t v1 = Field<int64_t>(r, kV1);
  int64_t v2 = Field<int64_t>(r, kV2);
  int32_t v4 = Field<int32_t>(r, kV4);
  std::string text;
  switch (selector) {
    case -424: {
      bool secret = secretHandles_.count(handle) != 0;
      uint64_t buffer = Field<uint64_t>(r, kV3);
      // The same slot that v4 reads as a 32-bit number holds an address in the string conversions,
      // so its meaning depends on the operation in v1 and v2.
      uint64_t target = Field<uint64_t>(r, kV4);
      // While a secret travels, no converted string is shown.
      auto content = [&](std::string value) {
        return secretHandles_.empty() ? " " + Escaped(value, 60) : std::string(" ***");
      };
      if (v1 == 2 && v2 == 2) {
        text = "StringFromHostForm";
        if (target != 0) {
          const char* converted = reinterpret_cast<const char*>(static_cast<uintptr_t>(target));
          // The read is bounded at 256 bytes in case no terminating zero comes earlier.
          text += content(std::string(converted, strnlen(converted, 256)));
        }
      } else if (v1 == 3 && v2 == 3) {
        text = "StringToHostForm";
        if (target != 0) text += content(HostName(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(target)), 255));
      } else if (v1 == 2) {
        // For a secret text even the length is masked, and the characters are left out below.
        text = "TextHandleToString " + HexNumber(handle) + " length " + (secret ? "***" : std::to_string(v4));
        // The host has written the characters; the plugin ends them with a zero after the call.
        if (buffer != 0 && !secret && v4 >= 0)
          text += " " + Escaped(std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(buffer)),
                                            static_cast<size_t>(v4)), 60);
      }
      else if (v1 == 3) text = "StringToTextHandle length " + std::to_string(v4) + " -> " + HexNumber(handle);
      else if (v1 == 4) text = "HandleToBytes " + HexNumber(handle) + " count " + std::to_string(v4);
      else if (v1 == 5) text = "BytesToHandle count " + std::to_string(v4) + " -> " + HexNumber(handle);
      else text = "text conversion " + std::to_string(v1) + "/" + std::to_string(v2);
      break;
    }
    case -434:
      switch (v1) {
        case 1: text = "HostNewHandle size " + std::to_string(static_cast<int32_t>(v2)) + " -> " + HexNumber(handle); break;
        case 2: text = "HostDisposeHandle " + HexNumber(handle); break;
        case 3: text = "HostResizeHandle " + HexNumber(handle) + " size " + std::to_string(static_cast<int32_t>(v2)); break;
        case 4: text = "HostHandleSize " + HexNumber(handle) + " -> " + std::to_string(static_cast<int32_t>(v2)); break;
        case 5: text = "HostLockHandle " + HexNumber(handle); break;
        case 6: text = "HostUnlockHandle " + HexNumber(handle); break;
        default: text = "host memory operation " + std::to_string(v1); break;
      }
      break;
    case -56: text = "GetHostInformation -> flags " + HexNumber(static_cast<uint32_t>(v1)); break;
    case -117: text = "MethodIdByName \"" + HostName(r + kName, 255) + "\" -> " + std::to_string(static_cast<int32_t>(v1)); break;
    case -118: text = "CallHostMethod " + std::to_string(static_cast<int32_t>(v1)) + " with " + std::to_string(v2) + " arguments"; break;
    case -93: text = "Yield"; break;
    case -585: text = "ReadReferencedValue " + BlockText(static_cast<uint64_t>(v1)); break;
    case -586: text = "StoreReferencedValue " + BlockText(static_cast<uint64_t>(v1)); break;
    case -410: text = "ReleaseHostValue"; break;
    case -19:
    case -125: text = "ReadNamedVariable " + HostName(r + kName, 31); break;
    default: text = "host call " + std::to_string(selector); break;
  }
  int16_t error = Field<int16_t>(r, kError);
  // For these three selectors the error field is not reported, whatever it holds.
  if (error != 0 && selector != -56 && selector != -93 && selector != -410) text += " (host error " + std::to_string(error) + ")";
  // Line closes an open command echo first, so trace lines stand below the call they belong to and
  // the result later gets a line of its own.
  Line("  host " + std::to_string(selector) + " " + text);
}

// ---- history ---------------------------------------------------------------

namespace {

// A stretch of text to mask: the line counts from 1, begin is its first column and end the column
// after its last.
struct Replacement {
  int line;
  size_t begin, end;
};

// Only literals carry a value in the text itself. Names and env references merely point to one, so
// they stay readable in the history.
bool IsLiteral(const Expr& e) {
  switch (e.type) {
    case Expr::Type::Integer:
    case Expr::Type::Real:
    case Expr::Type::String:
    case Expr::Type::Date:
    case Expr::Type::Time:
    case Expr::Type::Bool:
    case Expr::Type::Hex: return true;
    default: return false;
  }
}

void CollectSecrets(const std::vector<Stmt>& statements, const Manifest& manifest,
                    const std::set<std::string>& secretVariables, std::vector<Replacement>& out) {
  for (const Stmt& s : statements) {
    if (s.type == Stmt::Type::Call) {
      if (const CommandSpec* spec = manifest.Find(s.command)) {
        // The statements have only been parsed, not checked against the manifest, so there may be
        // more arguments than parameters; both limits are needed.
        for (size_t i = 0; i < s.args.size() && i < spec->params.size(); ++i)
          if (spec->params[i].secret && IsLiteral(s.args[i])) out.push_back({s.line, s.args[i].begin, s.args[i].end});
      }
    }
    // Covers a declaration marked secret and an assignment to a variable already known as secret,
    // its elements included. A declaration without a value has nothing to mask, which the
    // condition below sorts out.
    bool secretTarget = (s.type == Stmt::Type::Declare && s.secret) ||
                        (s.type == Stmt::Type::Assign && secretVariables.count(s.target.text) != 0);
    if (secretTarget && (s.type == Stmt::Type::Assign || s.hasInitial) && IsLiteral(s.value))
      out.push_back({s.line, s.value.begin, s.value.end});
    // Statements inside repeat and proc blocks are searched too; their line numbers refer to the
    // same text.
    CollectSecrets(s.body, manifest, secretVariables, out);
  }
}

}  // namespace

// Returns the text to remember, with secret literals replaced by ***, or nothing when the chunk
// should not be kept at all.
std::optional<std::string> HistoryEntry(std::string_view chunk, const Manifest& manifest,
                                        const std::set<std::string>& secretVariables) {
  Program program = Parse(chunk);
  if (!program.errors.empty()) {
    // A line that does not parse cannot be cleaned; keep it out when it may
    // carry a secret.
    bool risky = chunk.find("secret") != std::string_view::npos;
    for (const CommandSpec& c : manifest.commands)
      for (const ParamSpec& p : c.params)
        if (p.secret && chunk.find(c.name) != std::string_view::npos) risky = true;
    for (const std::string& v : secretVariables)
      if (chunk.find(v) != std::string_view::npos) risky = true;
    if (risky) return std::nullopt;
    return std::string(chunk);
  }
  std::vector<Replacement> replacements;
  CollectSecrets(program.statements, manifest, secretVariables, replacements);

  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = chunk.find('\n', start);
    // A chunk that ends with a line end gives an empty last entry, so joining the lines with "\n"
    // below restores the text exactly where nothing was masked.
    lines.emplace_back(chunk.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // Right to left within a line, so earlier columns stay valid.
  std::sort(replacements.begin(), replacements.end(), [](const Replacement& a, const Replacement& b) {
    return a.line != b.line ? a.line < b.line : a.begin > b.begin;
  });
  for (const Replacement& r : replacements) {
    std::string& line = lines[static_cast<size_t>(r.line - 1)];
    if (r.end <= line.size() && r.begin < r.end) line.replace(r.begin, r.end - r.begin, "***");
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\n" : "") + lines[i];
  return out;
}

}  // namespace tovash
