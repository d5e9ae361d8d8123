#include "script.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace tovash {
namespace {

struct KindWord {
  std::string_view word;
  VarKind kind;
};
constexpr KindWord kKindWords[] = {
    {"longint", VarKind::Longint}, {"integer", VarKind::Integer}, {"real", VarKind::Real},
    {"string", VarKind::String},   {"text", VarKind::Text},       {"date", VarKind::Date},
    {"time", VarKind::Time},       {"bool", VarKind::Bool},       {"blob", VarKind::Blob},
};

// Words that cannot name a variable, a procedure or a parameter.
constexpr std::string_view kReserved[] = {
    "var", "secret", "fill", "from", "step", "with", "print", "repeat", "end", "proc",
    "none", "true", "false", "help", "quit", "exit", "_",
};

// Kind words stand only after "var", so they remain free as names.
bool IsReserved(std::string_view word) {
  for (std::string_view r : kReserved)
    if (r == word) return true;
  return false;
}

enum class Tok {
  End, Ident, Integer, Real, String, Date, Time, Hex, EnvName,
  LParen, RParen, Comma, LBracket, RBracket, DotDot, Equals, Bad,
};

struct Token {
  Tok type = Tok::End;
  std::string text;  // identifier, string contents, hex digits, environment name
  int64_t integer = 0;
  double real = 0;
  DateValue date;
  int32_t seconds = 0;
  size_t begin = 0, end = 0;  // columns in the line
};

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Splits one line into tokens; on a lexical error returns the message.
class Lexer {
 public:
  explicit Lexer(std::string_view line) : line_(line) {}

  std::optional<std::string> Run(std::vector<Token>& out) {
    while (true) {
      SkipSpace();
      if (pos_ >= line_.size() || line_[pos_] == '#') break;
      Token t;
      t.begin = pos_;
      if (auto error = Next(t)) return error;
      t.end = pos_;
      out.push_back(std::move(t));
    }
    Token end;
    end.begin = end.end = line_.size();
    out.push_back(end);
    return std::nullopt;
  }

 private:
  void SkipSpace() {
    while (pos_ < line_.size() && std::isspace(static_cast<unsigned char>(line_[pos_]))) ++pos_;
  }

  std::optional<std::string> Next(Token& t) {
    char c = line_[pos_];
    switch (c) {
      case '(': ++pos_; t.type = Tok::LParen; return std::nullopt;
      case ')': ++pos_; t.type = Tok::RParen; return std::nullopt;
      case ',': ++pos_; t.type = Tok::Comma; return std::nullopt;
      case '[': ++pos_; t.type = Tok::LBracket; return std::nullopt;
      case ']': ++pos_; t.type = Tok::RBracket; return std::nullopt;
      case '=': ++pos_; t.type = Tok::Equals; return std::nullopt;
      case '"': return StringLiteral(t);
      case '$': return EnvReference(t);
      default: break;
    }
    if (c == '.' && pos_ + 1 < line_.size() && line_[pos_ + 1] == '.') {
      pos_ += 2;
      t.type = Tok::DotDot;
      return std::nullopt;
    }
    if (IsDigit(c) || ((c == '-' || c == '+') && pos_ + 1 < line_.size() && IsDigit(line_[pos_ + 1])))
      return Number(t);
    if (IsIdentStart(c)) {
      size_t start = pos_;
      while (pos_ < line_.size() && IsIdentChar(line_[pos_])) ++pos_;
      t.text = std::string(line_.substr(start, pos_ - start));
      if (t.text == "hex" && pos_ < line_.size() && line_[pos_] == '"') return HexLiteral(t);
      t.type = Tok::Ident;
      return std::nullopt;
    }
    return std::string("unexpected character '") + c + "'";
  }

  std::optional<std::string> StringLiteral(Token& t) {
    ++pos_;
    std::string value;
    while (pos_ < line_.size() && line_[pos_] != '"') {
      char c = line_[pos_++];
      if (c == '\\') {
        if (pos_ >= line_.size()) break;
        char e = line_[pos_++];
        switch (e) {
          case 'n': value += '\n'; break;
          case 't': value += '\t'; break;
          case 'r': value += '\r'; break;
          case '"': value += '"'; break;
          case '\\': value += '\\'; break;
          default: return std::string("unknown escape \\") + e + " in a string";
        }
      } else {
        value += c;
      }
    }
    if (pos_ >= line_.size()) return std::string("string without closing quote");
    ++pos_;
    t.type = Tok::String;
    t.text = std::move(value);
    return std::nullopt;
  }

  std::optional<std::string> HexLiteral(Token& t) {
    ++pos_;  // the quote
    std::string digits;
    while (pos_ < line_.size() && line_[pos_] != '"') {
      char c = line_[pos_++];
      if (std::isspace(static_cast<unsigned char>(c))) continue;
      if (!std::isxdigit(static_cast<unsigned char>(c)))
        return std::string("hex literal holds '") + c + "', not a hex digit";
      digits += c;
    }
    if (pos_ >= line_.size()) return std::string("hex literal without closing quote");
    ++pos_;
    if (digits.size() % 2 != 0) return std::string("hex literal needs an even number of digits");
    t.type = Tok::Hex;
    t.text = std::move(digits);
    return std::nullopt;
  }

  std::optional<std::string> EnvReference(Token& t) {
    constexpr std::string_view prefix = "$env:";
    if (line_.substr(pos_, prefix.size()) != prefix) return std::string("'$' must start $env:NAME");
    pos_ += prefix.size();
    size_t start = pos_;
    while (pos_ < line_.size() && IsIdentChar(line_[pos_])) ++pos_;
    if (pos_ == start) return std::string("$env: needs a variable name");
    t.type = Tok::EnvName;
    t.text = std::string(line_.substr(start, pos_ - start));
    return std::nullopt;
  }

  // Integer, real, date (YYYY-MM-DD) or time (HH:MM or HH:MM:SS).
  std::optional<std::string> Number(Token& t) {
    size_t start = pos_;
    size_t digits = pos_;
    if (line_[digits] == '-' || line_[digits] == '+') ++digits;
    size_t p = digits;
    while (p < line_.size() && IsDigit(line_[p])) ++p;
    size_t intDigits = p - digits;

    if (digits == start && intDigits == 4 && p < line_.size() && line_[p] == '-') return Date(t, start);
    if (digits == start && intDigits <= 2 && p < line_.size() && line_[p] == ':') return TimeOfDay(t, start);

    bool isReal = false;
    if (p + 1 < line_.size() && line_[p] == '.' && IsDigit(line_[p + 1])) {
      isReal = true;
      ++p;
      while (p < line_.size() && IsDigit(line_[p])) ++p;
    }
    if (p < line_.size() && (line_[p] == 'e' || line_[p] == 'E')) {
      size_t q = p + 1;
      if (q < line_.size() && (line_[q] == '-' || line_[q] == '+')) ++q;
      if (q < line_.size() && IsDigit(line_[q])) {
        isReal = true;
        p = q;
        while (p < line_.size() && IsDigit(line_[p])) ++p;
      }
    }
    if (p < line_.size() && IsIdentChar(line_[p])) {
      size_t q = p;
      while (q < line_.size() && IsIdentChar(line_[q])) ++q;
      return "malformed number \"" + std::string(line_.substr(start, q - start)) + "\"";
    }
    std::string text(line_.substr(start, p - start));
    pos_ = p;
    if (isReal) {
      t.type = Tok::Real;
      t.real = std::strtod(text.c_str(), nullptr);
      return std::nullopt;
    }
    const char* first = text.c_str() + (text[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, text.c_str() + text.size(), t.integer);
    if (ec != std::errc() || end != text.c_str() + text.size()) return "number " + text + " is too large";
    t.type = Tok::Integer;
    return std::nullopt;
  }

  std::optional<std::string> Date(Token& t, size_t start) {
    // YYYY-MM-DD
    auto field = [&](size_t at, size_t n) -> int {
      int v = 0;
      for (size_t i = 0; i < n; ++i) v = v * 10 + (line_[at + i] - '0');
      return v;
    };
    bool shape = start + 10 <= line_.size() && line_[start + 4] == '-' && line_[start + 7] == '-' &&
                 IsDigit(line_[start + 5]) && IsDigit(line_[start + 6]) && IsDigit(line_[start + 8]) &&
                 IsDigit(line_[start + 9]) && (start + 10 == line_.size() || !IsIdentChar(line_[start + 10]));
    if (!shape) return std::string("a date is written YYYY-MM-DD");
    int year = field(start, 4), month = field(start + 5, 2), day = field(start + 8, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31)
      return "no such date " + std::string(line_.substr(start, 10));
    t.type = Tok::Date;
    t.date = {static_cast<int16_t>(day), static_cast<int16_t>(month), static_cast<int16_t>(year)};
    pos_ = start + 10;
    return std::nullopt;
  }

  std::optional<std::string> TimeOfDay(Token& t, size_t start) {
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t p = start;
    while (count < 3) {
      size_t q = p;
      while (q < line_.size() && IsDigit(line_[q])) ++q;
      if (q == p || q - p > 2) return std::string("a time is written HH:MM or HH:MM:SS");
      parts[count++] = std::atoi(std::string(line_.substr(p, q - p)).c_str());
      p = q;
      if (p < line_.size() && line_[p] == ':' && count < 3) {
        ++p;
        continue;
      }
      break;
    }
    if (count < 2 || (p < line_.size() && (IsIdentChar(line_[p]) || line_[p] == ':')))
      return std::string("a time is written HH:MM or HH:MM:SS");
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
      return "no such time " + std::string(line_.substr(start, p - start));
    t.type = Tok::Time;
    t.seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    pos_ = p;
    return std::nullopt;
  }

  std::string_view line_;
  size_t pos_ = 0;
};

struct ParseFailure {
  std::string message;
};

// Parses the tokens of one line.
class LineParser {
 public:
  LineParser(std::string_view line, std::vector<Token> tokens) : line_(line), toks_(std::move(tokens)) {}

  const Token& Peek(size_t ahead = 0) const {
    size_t i = pos_ + ahead;
    return i < toks_.size() ? toks_[i] : toks_.back();
  }
  bool AtEnd() const { return Peek().type == Tok::End; }
  bool PeekWord(std::string_view w, size_t ahead = 0) const {
    return Peek(ahead).type == Tok::Ident && Peek(ahead).text == w;
  }
  Token Take() {
    Token t = Peek();
    if (pos_ < toks_.size()) ++pos_;
    return t;
  }

  void Expect(Tok type, std::string_view what) {
    if (Peek().type != type) Fail("expected " + std::string(what) + Found());
    Take();
  }

  std::string Found() const {
    const Token& t = Peek();
    if (t.type == Tok::End) return " at the end of the line";
    return ", found \"" + std::string(line_.substr(t.begin, t.end - t.begin)) + "\"";
  }

  [[noreturn]] void Fail(std::string message) const { throw ParseFailure{std::move(message)}; }

  void ExpectEnd() {
    if (!AtEnd()) Fail("unexpected \"" + std::string(line_.substr(Peek().begin)) + "\" at the end of the statement");
  }

  std::string Name(std::string_view what) {
    if (Peek().type != Tok::Ident) Fail("expected " + std::string(what) + Found());
    Token t = Take();
    if (IsReserved(t.text)) Fail("\"" + t.text + "\" is a reserved word and cannot be " + std::string(what));
    return t.text;
  }

  Index ParseIndex() {
    Index index;
    const Token& t = Peek();
    if (t.type == Tok::Integer) {
      index.value = Take().integer;
    } else if (t.type == Tok::Ident && !IsReserved(t.text)) {
      index.byName = true;
      index.name = Take().text;
    } else {
      Fail("expected an index (a number or a variable)" + Found());
    }
    return index;
  }

  Expr ParseExpr(bool allowSlice) {
    Expr e;
    size_t begin = Peek().begin;
    Token t = Take();
    switch (t.type) {
      case Tok::Integer: e.type = Expr::Type::Integer; e.integer = t.integer; break;
      case Tok::Real: e.type = Expr::Type::Real; e.real = t.real; break;
      case Tok::String: e.type = Expr::Type::String; e.text = t.text; break;
      case Tok::Date: e.type = Expr::Type::Date; e.date = t.date; break;
      case Tok::Time: e.type = Expr::Type::Time; e.seconds = t.seconds; break;
      case Tok::Hex: e.type = Expr::Type::Hex; e.text = t.text; break;
      case Tok::EnvName: e.type = Expr::Type::Env; e.text = t.text; break;
      case Tok::Ident:
        if (t.text == "true" || t.text == "false") {
          e.type = Expr::Type::Bool;
          e.boolean = t.text == "true";
        } else if (t.text == "none") {
          e.type = Expr::Type::None;
        } else if (t.text == "_") {
          e.type = Expr::Type::Discard;
        } else if (t.text == "env" && Peek().type == Tok::LParen) {
          Take();
          if (Peek().type != Tok::String) Fail("env(...) takes the variable name as a string" + Found());
          e.type = Expr::Type::Env;
          e.text = Take().text;
          Expect(Tok::RParen, "\")\" after env(\"NAME\"");
        } else if (IsReserved(t.text)) {
          Fail("\"" + t.text + "\" is a reserved word, not a value");
        } else if (Peek().type == Tok::LParen) {
          Fail("a command call cannot be an argument; call " + t.text + " on a line of its own");
        } else {
          e.type = Expr::Type::Name;
          e.text = t.text;
          if (Peek().type == Tok::LBracket) {
            Take();
            e.type = Expr::Type::Element;
            e.first = ParseIndex();
            if (Peek().type == Tok::DotDot) {
              if (!allowSlice) Fail("a range of elements can only be printed");
              Take();
              e.type = Expr::Type::Slice;
              e.last = ParseIndex();
            }
            Expect(Tok::RBracket, "\"]\"");
          }
        }
        break;
      case Tok::End: Fail("expected a value at the end of the line");
      default:
        pos_--;
        Fail("expected a value" + Found());
    }
    e.begin = begin;
    e.end = PrevEnd();
    e.source = std::string(line_.substr(begin, e.end - begin));
    return e;
  }

  size_t PrevEnd() const { return pos_ == 0 ? 0 : toks_[pos_ - 1].end; }

  std::vector<Expr> ParseArgs() {
    std::vector<Expr> args;
    Expect(Tok::LParen, "\"(\"");
    if (Peek().type == Tok::RParen) {
      Take();
      return args;
    }
    while (true) {
      args.push_back(ParseExpr(false));
      if (Peek().type == Tok::Comma) {
        Take();
        continue;
      }
      Expect(Tok::RParen, "\",\" or \")\"");
      return args;
    }
  }

  Stmt ParseDeclare() {
    Stmt s;
    s.type = Stmt::Type::Declare;
    Take();  // var
    if (PeekWord("secret")) {
      Take();
      s.secret = true;
    }
    if (Peek().type != Tok::Ident) Fail("expected a kind after var" + Found());
    std::string word = Take().text;
    bool known = false;
    for (const KindWord& k : kKindWords) {
      if (k.word == word) {
        s.kind = k.kind;
        known = true;
      }
    }
    if (!known)
      Fail("unknown kind \"" + word + "\"; kinds are longint, integer, real, string, text, date, time, bool, blob");
    if (Peek().type == Tok::LParen) {
      if (s.kind != VarKind::String) Fail("only string arrays take an element length");
      Take();
      if (Peek().type != Tok::Integer) Fail("expected the element length" + Found());
      int64_t length = Take().integer;
      if (length < 2 || length > 256) Fail("an element length lies between 2 and 256 bytes");
      s.elementLength = static_cast<int16_t>(length);
      Expect(Tok::RParen, "\")\"");
      if (Peek().type != Tok::LBracket) Fail("an element length belongs to an array: string(n)[count]");
    }
    if (Peek().type == Tok::LBracket) {
      Take();
      if (Peek().type != Tok::Integer) Fail("expected the number of elements" + Found());
      int64_t count = Take().integer;
      if (count < 0 || count > 10000000) Fail("an array holds 0 to 10000000 elements");
      s.arraySize = static_cast<int32_t>(count);
      Expect(Tok::RBracket, "\"]\"");
    }
    s.names.push_back(Name("a variable name"));
    while (Peek().type == Tok::Comma) {
      Take();
      s.names.push_back(Name("a variable name"));
    }
    if (Peek().type == Tok::Equals) {
      Take();
      if (s.arraySize >= 0) Fail("an array cannot be given a value in its declaration; use fill");
      s.hasInitial = true;
      s.value = ParseExpr(false);
    }
    ExpectEnd();
    return s;
  }

  Stmt ParseFill() {
    Stmt s;
    s.type = Stmt::Type::Fill;
    Take();  // fill
    s.target.type = Expr::Type::Name;
    s.target.text = Name("the array to fill");
    if (PeekWord("from")) {
      Take();
      s.value = ParseExpr(false);
      if (PeekWord("step")) {
        Take();
        s.hasStep = true;
        s.step = ParseExpr(false);
      }
    } else if (PeekWord("with")) {
      Take();
      if (Peek().type != Tok::String) Fail("fill ... with takes a string pattern" + Found());
      s.fillPattern = true;
      s.value = ParseExpr(false);
    } else {
      Fail("expected \"from\" or \"with\"" + Found());
    }
    ExpectEnd();
    return s;
  }

  Stmt ParsePrint() {
    Stmt s;
    s.type = Stmt::Type::Print;
    Take();
    if (AtEnd()) Fail("print needs something to print");
    while (true) {
      s.items.push_back(ParseExpr(true));
      if (Peek().type == Tok::Comma) {
        Take();
        continue;
      }
      break;
    }
    ExpectEnd();
    return s;
  }

  Stmt ParseRepeat() {
    Stmt s;
    s.type = Stmt::Type::Repeat;
    Take();
    if (AtEnd()) Fail("repeat needs a count");
    s.value = ParseExpr(false);
    if (s.value.type != Expr::Type::Integer && s.value.type != Expr::Type::Name)
      Fail("repeat takes a number or a longint variable");
    ExpectEnd();
    return s;
  }

  Stmt ParseProc() {
    Stmt s;
    s.type = Stmt::Type::Proc;
    Take();
    s.command = Name("a procedure name");
    Expect(Tok::LParen, "\"(\" after the procedure name");
    if (Peek().type != Tok::RParen) {
      while (true) {
        std::string p = Name("a parameter name");
        for (const std::string& q : s.params)
          if (q == p) Fail("parameter \"" + p + "\" is named twice");
        s.params.push_back(p);
        if (Peek().type == Tok::Comma) {
          Take();
          continue;
        }
        break;
      }
    }
    Expect(Tok::RParen, "\")\"");
    ExpectEnd();
    return s;
  }

  Stmt ParseStatement() {
    const Token& t = Peek();
    if (t.type != Tok::Ident) Fail("a statement starts with a name" + Found());
    if (t.text == "var") return ParseDeclare();
    if (t.text == "fill") return ParseFill();
    if (t.text == "print") return ParsePrint();
    if (t.text == "repeat") return ParseRepeat();
    if (t.text == "proc") return ParseProc();
    if (t.text == "help") {
      Stmt s;
      s.type = Stmt::Type::Help;
      Take();
      if (Peek().type == Tok::Ident) s.topic = Take().text;
      ExpectEnd();
      return s;
    }
    if (t.text == "quit" || t.text == "exit") {
      Stmt s;
      s.type = Stmt::Type::Quit;
      Take();
      ExpectEnd();
      return s;
    }
    if (IsReserved(t.text)) Fail("\"" + t.text + "\" cannot start a statement");

    // A call, an assignment, or an assignment of a call's result.
    if (Peek(1).type == Tok::LParen) {
      Stmt s;
      s.type = Stmt::Type::Call;
      s.command = Take().text;
      s.args = ParseArgs();
      ExpectEnd();
      return s;
    }
    Stmt s;
    s.type = Stmt::Type::Assign;
    s.target = ParseExpr(false);
    if (Peek().type != Tok::Equals) {
      if (AtEnd()) Fail("\"" + s.target.source + "\" is no statement: call a command as Name(arguments)");
      Fail("expected \"=\" or \"(\"" + Found());
    }
    Take();
    if (Peek().type == Tok::Ident && Peek(1).type == Tok::LParen && Peek().text != "env") {
      if (s.target.type != Expr::Type::Name) Fail("a command result goes into a variable, not an element");
      s.type = Stmt::Type::Call;
      s.hasTarget = true;
      s.command = Take().text;
      s.args = ParseArgs();
      ExpectEnd();
      return s;
    }
    s.value = ParseExpr(false);
    ExpectEnd();
    return s;
  }

 private:
  std::string_view line_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
};

struct LineInfo {
  int number;
  std::string_view text;
};

std::vector<LineInfo> SplitLines(std::string_view text, int firstLine) {
  std::vector<LineInfo> lines;
  size_t start = 0;
  int number = firstLine;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    size_t stop = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({number++, line});
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// What a line does to the block structure, from its first word alone, so
// that a bad block header still pairs with its "end".
enum class BlockEffect { None, Opens, Closes };

BlockEffect EffectOf(std::string_view line) {
  size_t p = 0;
  while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
  size_t q = p;
  while (q < line.size() && IsIdentChar(line[q])) ++q;
  std::string_view word = line.substr(p, q - p);
  if (word == "repeat" || word == "proc") return BlockEffect::Opens;
  if (word == "end") return BlockEffect::Closes;
  return BlockEffect::None;
}

class ScriptParser {
 public:
  ScriptParser(std::vector<LineInfo> lines, Program& program) : lines_(std::move(lines)), program_(program) {}

  void Run() {
    std::vector<Stmt> top;
    ParseBlock(top, false);
    program_.statements = std::move(top);
  }

 private:
  void Error(int line, std::string message) { program_.errors.push_back({line, std::move(message)}); }

  // Parses lines into `out` up to the "end" that closes the current block
  // (true) or up to the end of the text (false).
  bool ParseBlock(std::vector<Stmt>& out, bool nested) {
    while (next_ < lines_.size()) {
      const LineInfo& line = lines_[next_++];
      std::vector<Token> tokens;
      Lexer lexer(line.text);
      if (auto error = lexer.Run(tokens)) {
        Error(line.number, *error);
        if (EffectOf(line.text) == BlockEffect::Opens) SkipBlock();
        continue;
      }
      if (tokens.size() == 1) continue;  // blank or comment
      if (tokens[0].type == Tok::Ident && tokens[0].text == "end") {
        if (tokens.size() > 2) Error(line.number, "\"end\" stands alone on its line");
        if (nested) return true;
        Error(line.number, "\"end\" without a repeat or proc to close");
        continue;
      }
      try {
        LineParser parser(line.text, std::move(tokens));
        Stmt s = parser.ParseStatement();
        s.line = line.number;
        if (s.type == Stmt::Type::Repeat || s.type == Stmt::Type::Proc) {
          if (s.type == Stmt::Type::Proc && nested) {
            Error(line.number, "a proc cannot be defined inside another block");
            SkipBlock();
            continue;
          }
          if (!ParseBlock(s.body, true)) {
            Error(line.number, std::string(s.type == Stmt::Type::Repeat ? "repeat" : "proc") +
                                   " without \"end\"");
            continue;
          }
        }
        out.push_back(std::move(s));
      } catch (const ParseFailure& failure) {
        Error(line.number, failure.message);
        if (EffectOf(line.text) == BlockEffect::Opens) SkipBlock();
      }
    }
    return false;
  }

  // Skips the lines of a block whose header failed, up to its "end".
  void SkipBlock() {
    int depth = 1;
    while (next_ < lines_.size() && depth > 0) {
      BlockEffect e = EffectOf(lines_[next_++].text);
      if (e == BlockEffect::Opens) ++depth;
      if (e == BlockEffect::Closes) --depth;
    }
  }

  std::vector<LineInfo> lines_;
  Program& program_;
  size_t next_ = 0;
};

}  // namespace

std::string_view VarKindName(VarKind kind) {
  for (const KindWord& k : kKindWords)
    if (k.kind == kind) return k.word;
  return "?";
}

Program Parse(std::string_view text, int firstLine) {
  Program program;
  ScriptParser parser(SplitLines(text, firstLine), program);
  parser.Run();
  return program;
}

std::span<const std::string_view> ReservedWords() { return kReserved; }

int OpenBlocks(std::string_view text) {
  int depth = 0;
  for (const LineInfo& line : SplitLines(text, 1)) {
    BlockEffect e = EffectOf(line.text);
    if (e == BlockEffect::Opens) ++depth;
    if (e == BlockEffect::Closes && depth > 0) --depth;
  }
  return depth;
}

}  // namespace tovash
