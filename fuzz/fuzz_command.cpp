// Fuzzes the plugin's command path: TovaPack through the test host, any
// command number, parameters of the kinds manifest/commands.json declares,
// host variables of every kind. Built twice: over the scripted OCI
// (fuzz_command_scripted) and over the embedded engine (fuzz_command_engine,
// TOVA_FUZZ_OVER_ENGINE).
//
// Input, read front to back (missing bytes read as 0):
//   1 byte         host variable count n (mod 9), then n variables V0..:
//                  kind byte (kVariableKinds, modulo its size), size byte
//                  (array element count, text and BLOB length), then the
//                  variable's bytes (8 per scalar or element, the text)
//   1 byte         flags: bit 0 pointer parameters as host values
//   1 byte         status plan count c (mod 4), then c pairs of bytes: an OCI
//                  function (kPlanFunctions) that answers, at every call of
//                  this input, a status (kPlanStatuses); the engine answers
//                  for itself and ignores the plan
//   then commands until the input ends, at most 48:
//   1 byte         below 0xF0: command kCommands[b % count]; else 2 bytes
//                  follow with any command number (little-endian)
//   per parameter, by its manifest kind:
//     longint      tag byte: below 0x40 the tag-th id this input has seen
//                  (ids made before it, results and output parameters),
//                  below 0x80 the small value tag - 0x48, else 4 raw bytes
//     real         tag byte: below 0x80 the value tag - 8, else 8 raw bytes
//     string       length byte, then the characters
//     text, blob   length byte (0xFF: a null handle), then the bytes
//     date         6 bytes: day, month, year (16-bit each)
//     time         4 bytes
//     pointer      byte: 0xFF nothing; 0xFE storage of another kind (next
//                  byte); 0xFD a table field (table and field: next two
//                  bytes, each mod 3; fields (0,1) and (1,1) hold a longint
//                  and a real); else variable (b & 7), and with bit 3 the
//                  element given by the next byte
// Files an input names (a database, a BFILE) land in the working folder,
// which scripts/fuzz.sh makes for the run. Over the scripted OCI every input starts a fresh host and plugin and must
// leave no host memory behind. Over the engine the plugin keeps one session
// (made once; ids of a fresh environment, error handle, statement and the
// session's service context come first in the id list) and each input's
// environment is freed at its end.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "command_table.h"
#include "registry/handle_registry.h"
#include "testhost/test_host.h"

#ifdef TOVA_FUZZ_OVER_ENGINE
#include "engine_core.h"
#else
#include "scripted_oci.h"
#endif

extern "C" void TovaPack(int32_t selector, void* block, void* data, void* result);

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;

  bool Done() const { return pos >= size; }
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  template <class T>
  T Get() {
    uint8_t b[sizeof(T)] = {};
    for (uint8_t& x : b) x = Byte();
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
  }
  std::string Bytes(size_t n) {
    std::string s;
    for (size_t i = 0; i < n && !Done(); ++i) s += static_cast<char>(Byte());
    return s;
  }
};

namespace k = testhost::kind;

constexpr int8_t kVariableKinds[] = {
    k::Real,         k::Text,         k::Date,         k::Boolean,     k::Integer,          k::Longint,
    k::Time,         k::Sized,        k::Blob,         k::ShortString, k::ShortStringPlain, k::Undefined,
    k::RealArray,    k::IntegerArray, k::LongintArray, k::DateArray,   k::TextArray,        k::ShortStringArray,
    k::BooleanArray, k::CountArray19, k::Pointer,
};

constexpr int kMaxVariables = 8;
constexpr int kMaxCommands = 48;
constexpr size_t kMaxIds = 64;

// The OCI functions whose answer an input may choose, and the answers.
constexpr const char* kPlanFunctions[] = {
    "OCIStmtExecute", "OCIStmtFetch",   "OCIStmtPrepare",  "OCIBindByPos",       "OCIBindByName",
    "OCIDefineByPos", "OCIHandleAlloc", "OCIHandleFree",   "OCIAttrGet",         "OCIAttrSet",
    "OCIParamGet",    "OCIErrorGet",    "OCILogon",        "OCIServerAttach",    "OCISessionBegin",
    "OCILobRead",     "OCILobWrite",    "OCILobGetLength", "OCIDescriptorAlloc", "OCIStmtGetBindInfo",
    "OCIDescribeAny", "OCITransCommit", "OCIBindDynamic",  "OCIDefineDynamic",
};
constexpr sword kPlanStatuses[] = {OCI_ERROR,   OCI_INVALID_HANDLE, OCI_SUCCESS_WITH_INFO,
                                   OCI_NO_DATA, OCI_NEED_DATA,      OCI_STILL_EXECUTING,
                                   -24200 /* OCI_CONTINUE */};

std::map<std::string, sword>& Plan() {
  static std::map<std::string, sword> plan;
  return plan;
}

std::string Name(int v) { return "V" + std::to_string(v); }

void MakeVariable(Reader& in, int index) {
  const std::string name = Name(index);
  const int8_t kind = kVariableKinds[in.Byte() % std::size(kVariableKinds)];
  const int32_t n = in.Byte();
  if (std::getenv("TOVA_FUZZ_TRACE") != nullptr)
    std::fprintf(stderr, "variable %s: kind %d, size %d\n", name.c_str(), kind, n);
  switch (kind) {
    case k::Real: testhost::SetReal(name, in.Get<double>()); break;
    case k::Text:
      if (n == 0xFF)
        testhost::SetNullText(name);
      else
        testhost::SetText(name, in.Bytes(static_cast<size_t>(n)));
      break;
    case k::Date: testhost::SetDate(name, in.Get<int16_t>(), in.Get<int16_t>(), in.Get<int16_t>()); break;
    case k::Boolean: testhost::SetBool(name, in.Byte() & 1); break;
    case k::Integer: testhost::SetInteger(name, in.Get<int16_t>()); break;
    case k::Longint: testhost::SetLongint(name, in.Get<int32_t>()); break;
    case k::Time: testhost::SetTime(name, in.Get<int32_t>()); break;
    case k::Sized: testhost::SetSized(name, in.Get<int32_t>()); break;
    case k::Blob: {
      std::string bytes = in.Bytes(static_cast<size_t>(n));
      testhost::SetBlob(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
      break;
    }
    case k::ShortString: testhost::SetShortString(name, in.Bytes(static_cast<size_t>(n))); break;
    case k::ShortStringPlain: testhost::SetPlainShortString(name, in.Bytes(static_cast<size_t>(n))); break;
    case k::Undefined: testhost::Undefine(name); break;
    case k::Pointer:
      testhost::SetLongint(name, 0);
      testhost::Undefine(name);
      break;
    default: {
      // Arrays of n % 21 elements, each set from the input.
      const int32_t count = n % 21;
      const int16_t element = static_cast<int16_t>(kind == k::ShortStringArray ? 1 + in.Byte() % 40 : 0);
      testhost::MakeArray(kind, name, count, element);
      for (int32_t e = 0; e <= count; ++e) {
        switch (kind) {
          case k::RealArray: testhost::SetRealElement(name, e, in.Get<double>()); break;
          case k::IntegerArray: testhost::SetIntegerElement(name, e, in.Get<int16_t>()); break;
          case k::LongintArray: testhost::SetLongintElement(name, e, in.Get<int32_t>()); break;
          case k::DateArray:
            testhost::SetDateElement(name, e, {in.Get<int16_t>(), in.Get<int16_t>(), in.Get<int16_t>()});
            break;
          case k::TextArray: testhost::SetTextElement(name, e, in.Bytes(in.Byte() % 64)); break;
          case k::ShortStringArray: testhost::SetShortStringElement(name, e, in.Bytes(in.Byte() % 64)); break;
          case k::BooleanArray: testhost::SetBoolElement(name, e, in.Byte() & 1); break;
          default: break;
        }
      }
    }
  }
}

// TOVA_FUZZ_TRACE=1 prints each command and its parameters, to turn a
// finding into a test.
bool Tracing() {
  static const bool on = std::getenv("TOVA_FUZZ_TRACE") != nullptr;
  return on;
}

struct Run {
  Reader& in;
  std::vector<int32_t> ids;
  std::string trace;

  void Saw(int32_t id) {
    if (id > 0 && ids.size() < kMaxIds) ids.push_back(id);
  }

  int32_t Longint() {
    const uint8_t tag = in.Byte();
    if (tag < 0x40) return ids.empty() ? 0 : ids[tag % ids.size()];
    if (tag < 0x80) return static_cast<int32_t>(tag) - 0x48;
    return in.Get<int32_t>();
  }

  void Note(const std::string& what) {
    if (Tracing()) trace += " " + what;
  }

  void Parameter(testhost::Params& p, char kind) {
    switch (kind) {
      case 'L': {
        const int32_t v = Longint();
        Note(std::to_string(v));
        p.Longint(v);
        break;
      }
      case 'R': {
        const uint8_t tag = in.Byte();
        p.Real(tag < 0x80 ? static_cast<double>(tag) - 8 : in.Get<double>());
        break;
      }
      case 'S': {
        const std::string str = in.Bytes(in.Byte());
        Note("'" + str + "'");
        p.String(str);
        break;
      }
      case 'T': {
        const uint8_t n = in.Byte();
        const std::string str = n == 0xFF ? std::string() : in.Bytes(n);
        Note(n == 0xFF ? "null-text" : "\"" + str + "\"");
        if (n == 0xFF)
          p.NullText();
        else
          p.Text(str);
        break;
      }
      case 'B': {
        const uint8_t n = in.Byte();
        if (n == 0xFF) {
          p.NullBlob();
        } else {
          std::string bytes = in.Bytes(n);
          p.Blob(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        }
        break;
      }
      case 'D': p.Date(in.Get<int16_t>(), in.Get<int16_t>(), in.Get<int16_t>()); break;
      case 'M': p.Time(in.Get<int32_t>()); break;
      case 'P': {
        const uint8_t b = in.Byte();
        if (b == 0xFF) {
          Note("nothing");
          p.Nothing();
        } else if (b == 0xFE) {
          const int8_t storageKind = static_cast<int8_t>(in.Byte() % 32);
          Note("storage-of-kind-" + std::to_string(storageKind));
          p.PointerStorageOfKind(storageKind);
        } else if (b == 0xFD) {
          const auto table = static_cast<int16_t>(in.Byte() % 3);
          const auto field = static_cast<int16_t>(in.Byte() % 3);
          Note("field(" + std::to_string(table) + "," + std::to_string(field) + ")");
          p.Field(table, field);
        } else if (b & 8) {
          const uint8_t k = in.Byte();
          Note(Name(b & 7) + "[" + std::to_string(k) + "]");
          p.Element(Name(b & 7), k);
        } else {
          Note(Name(b & 7));
          p.Var(Name(b & 7));
        }
        break;
      }
      default: break;
    }
  }

  void Command() {
    const uint8_t pick = in.Byte();
    const FuzzCommand* command = &kCommands[pick % std::size(kCommands)];
    FuzzCommand other{0, 'L', "", ""};
    if (pick >= 0xF0) {
      other.number = in.Get<uint16_t>();
      // Any number, with the parameters of the command it names if it is one.
      for (const FuzzCommand& c : kCommands)
        if (c.number == other.number) other = c;
      command = &other;
    }
    testhost::Params p;
    trace.clear();
    for (const char* kind = command->params; *kind != '\0'; ++kind) Parameter(p, *kind);
    if (Tracing()) std::fprintf(stderr, "command %d:%s\n", command->number, trace.c_str());
    if (command->result == 'S') {
      testhost::CommandString(command->number, p);
    } else if (command->result == 'B') {
      testhost::CommandBlob(command->number, p);
    } else {
      Saw(testhost::Command(command->number, p));
    }
    for (int n = 0; command->params[n] != '\0'; ++n)
      if (command->params[n] == 'L' && command->outs[n] == 'o') Saw(p.LongintAt(n + 1));
  }
};

void RegisterErrorHandler() {
  testhost::RegisterMethod("OnOciError", [](const std::vector<testhost::Value>&, testhost::Value&) {});
  testhost::Params handler;
  handler.String("OnOciError");
  testhost::Command(105, handler);
}

constexpr int32_t kHtypeError = 2, kHtypeStmt = 4;

int32_t NewHandle(int32_t env, int32_t type) {
  testhost::Params p;
  p.Longint(env).Longint(0).Longint(type);
  return testhost::Command(53, p) == 0 ? p.LongintAt(2) : 0;
}

int32_t NewEnvironment() {
  testhost::Params p;
  p.Longint(0).Longint(2);  // OCI_OBJECT
  return testhost::Command(55, p) == 0 ? p.LongintAt(1) : 0;
}

void ApplyPlan();

// Table fields for pointer parameters to name.
void MakeFields() {
  testhost::SetField(0, 1, testhost::LongintValue(5));
  testhost::Value real{};
  real[0] = static_cast<uint8_t>(testhost::kind::Real);
  const double half = 0.5;
  std::memcpy(real.data() + 2, &half, sizeof half);
  testhost::SetField(1, 1, real);
}

void RunCommands(Reader& in, Run& run) {
  MakeFields();
  const int count = in.Byte() % (kMaxVariables + 1);
  for (int v = 0; v < count; ++v) MakeVariable(in, v);
  testhost::SetPointerParamsAsValues(in.Byte() & 1);
  Plan().clear();
  const int planned = in.Byte() % 4;
  for (int k = 0; k < planned; ++k) {
    const char* function = kPlanFunctions[in.Byte() % std::size(kPlanFunctions)];
    Plan()[function] = kPlanStatuses[in.Byte() % std::size(kPlanStatuses)];
  }
  ApplyPlan();
  for (int c = 0; c < kMaxCommands && !in.Done(); ++c) run.Command();
}

#ifdef TOVA_FUZZ_OVER_ENGINE

void ApplyPlan() {}

constexpr int32_t kHtypeSvcCtx = 3, kHtypeSession = 9;

void FreeHandle(int32_t id) {
  testhost::Params p;
  p.Longint(id);
  testhost::Command(52, p);
}

struct Session {
  int32_t env = 0, error = 0, svc = 0;
};

// Logs on once: the key derivation of a log-on costs more than many inputs.
bool LogOn(Session& s) {
  s.env = NewEnvironment();
  s.error = NewHandle(s.env, kHtypeError);
  testhost::Params p;
  p.Longint(s.env).Longint(s.error).Longint(0).Text("FUZZ").Text("fuzz-only").Text(":memory:");
  if (testhost::Command(28, p) != 0) return false;
  s.svc = p.LongintAt(3);
  return s.svc > 0;
}

// The session is gone when an input logged off, ended it or freed a handle on its way.
bool SessionLive(const Session& s) {
  auto* svc = engine::As<engine::SvcCtx>(tova::LookupHandle(s.svc), kHtypeSvcCtx);
  // The service context may still point at a session an input has freed:
  // the engine's own check of the handle decides, as in its calls.
  const auto* session = svc != nullptr ? engine::As<engine::Session>(svc->session, kHtypeSession) : nullptr;
  return session != nullptr && session->active && engine::CheckHandle(tova::LookupHandle(s.error), kHtypeError);
}

void RunInput(Reader& in) {
  static Session session;
  static bool started = [] {
    setenv("TOVAOCI_OCI_LIBRARY", TOVA_ENGINE_LIBRARY, 1);
    setenv("TOVAOCI_ENGINE_USER", "FUZZ", 1);
    setenv("TOVAOCI_ENGINE_PASSWORD", "fuzz-only", 1);
    setenv("TOVAOCI_ENGINE_KDF_ITERATIONS", "1000", 1);
    testhost::SetEntry(&TovaPack);
    testhost::Reset();
    // The host's memory goes back before the host itself at exit.
    std::atexit(testhost::Reset);
    if (!testhost::Initialise()) std::abort();
    RegisterErrorHandler();
    return true;
  }();
  (void)started;
  if (!SessionLive(session) && !LogOn(session)) {
    std::fprintf(stderr, "the engine refused the log-on\n");
    std::abort();
  }
  Run run{in, {}, {}};
  const int32_t env = NewEnvironment();
  run.Saw(env);
  run.Saw(NewHandle(env, kHtypeError));
  run.Saw(NewHandle(env, kHtypeStmt));
  run.Saw(session.svc);
  RunCommands(in, run);
  FreeHandle(env);
}

#else

// Over the scripted OCI nobody reads the buffers the plugin hands OCI, so the
// harness does what OCI does with them: an execute reads every bind's rows
// (one at the row offset for a query, else rows rowOffset to rowOffset +
// iterations - 1) and writes their return codes, and a query's execute (of
// its iterations) and a fetch (of its rows) write every define's rows. A
// buffer too small for what the plugin asks of OCI, or freed while OCI may
// still use it, is then the sanitizers' finding.
struct Buffer {
  uint8_t* value = nullptr;
  sb4 size = 0;
  sb2* indicators = nullptr;
  ub2* lengths = nullptr;
  ub2* codes = nullptr;
  void* handle = nullptr;  // the bind or define handle OCI gave out
  bool dynamic = false;    // values go through callbacks instead
};

struct Statement {
  bool query = false;
  std::map<std::string, Buffer> binds;  // by ":name" or "#position"
  std::map<ub4, Buffer> defines;
};

// The statement handles OCI gave out, and those of them prepared.
std::set<uint64_t>& StatementHandles() {
  static std::set<uint64_t> handles;
  return handles;
}
std::map<uint64_t, Statement>& Statements() {
  static std::map<uint64_t, Statement> statements;
  return statements;
}

// Like OCI, only a prepared statement takes binds and defines and executes.
Statement* Prepared(uint64_t handle) {
  auto it = Statements().find(handle);
  return it == Statements().end() ? nullptr : &it->second;
}

// What OCI takes for a query: SELECT or WITH first, after blanks, comments
// and opening parentheses.
bool IsQuery(const char* text, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '(') {
      ++i;
    } else if (i + 1 < n && text[i] == '-' && text[i + 1] == '-') {
      while (i < n && text[i] != '\n') ++i;
    } else if (i + 1 < n && text[i] == '/' && text[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(text[i] == '*' && text[i + 1] == '/')) ++i;
      i += 2;
    } else {
      break;
    }
  }
  auto word = [&](const char* w) {
    const size_t len = std::strlen(w);
    if (n - i < len) return false;
    for (size_t k = 0; k < len; ++k)
      if (std::tolower(static_cast<unsigned char>(text[i + k])) != w[k]) return false;
    return i + len == n || !(std::isalnum(static_cast<unsigned char>(text[i + len])) || text[i + len] == '_');
  };
  return i < n && (word("select") || word("with"));
}

// The planned answer of a function (OCI_SUCCESS without a plan); the hooks
// below answer it too, and a call that fails leaves nothing behind in OCI.
sword Planned(const char* function) {
  auto it = Plan().find(function);
  return it == Plan().end() ? OCI_SUCCESS : it->second;
}
bool Succeeds(sword status) { return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO; }

void ApplyPlan() {
  for (const auto& [function, status] : Plan()) scripted::SetStatus(function.c_str(), status);
}

volatile uint8_t gSink;

// OCI reading bind row r: the value, its indicator and length; it writes the return code.
void ReadRow(const Buffer& b, uint64_t r) {
  if (b.dynamic || b.value == nullptr || b.size <= 0) return;
  const uint8_t* v = b.value + r * static_cast<uint64_t>(b.size);
  for (sb4 k = 0; k < b.size; ++k) gSink = gSink ^ v[k];
  if (b.indicators != nullptr) gSink = gSink ^ static_cast<uint8_t>(b.indicators[r]);
  if (b.lengths != nullptr) gSink = gSink ^ static_cast<uint8_t>(b.lengths[r]);
  if (b.codes != nullptr) b.codes[r] = 0;
}

// OCI writing define row r: the value, indicator, length and return code.
void WriteRow(const Buffer& b, uint64_t r) {
  if (b.dynamic || b.value == nullptr || b.size <= 0) return;
  std::memset(b.value + r * static_cast<uint64_t>(b.size), 0, static_cast<size_t>(b.size));
  if (b.indicators != nullptr) b.indicators[r] = -1;
  if (b.lengths != nullptr) b.lengths[r] = 0;
  if (b.codes != nullptr) b.codes[r] = 1405;
}

// Rows beyond this are not walked; a buffer that large is not made by an input.
constexpr uint64_t kMaxRows = 1u << 16;

void WriteDefines(const Statement& st, uint64_t rows) {
  for (const auto& [position, b] : st.defines)
    for (uint64_t r = 0; r < rows && r < kMaxRows; ++r) WriteRow(b, r);
}

template <class T>
T A(const scripted::Call& c, size_t i) {
  return scripted::Arg<T>(c, i);
}

Buffer BufferOf(const scripted::Call& c, size_t value, void* handle, ub4 mode, ub4 dynamicMode) {
  Buffer b;
  b.value = A<uint8_t*>(c, value);
  b.size = A<sb4>(c, value + 1);
  b.indicators = A<sb2*>(c, value + 3);
  b.lengths = A<ub2*>(c, value + 4);
  b.codes = A<ub2*>(c, value + 5);
  b.handle = handle;
  b.dynamic = (mode & dynamicMode) != 0;
  return b;
}

void EmulateOciBuffers() {
  Statements().clear();
  StatementHandles().clear();
  scripted::SetHook("OCIHandleAlloc", [](const scripted::Call& c) -> sword {
    const sword planned = Planned("OCIHandleAlloc");
    if (!Succeeds(planned)) return planned;
    auto** handle = A<void**>(c, 1);
    if (A<ub4>(c, 2) == OCI_HTYPE_STMT && handle != nullptr && *handle != nullptr)
      StatementHandles().insert(reinterpret_cast<uint64_t>(*handle));
    return planned;
  });
  scripted::SetHook("OCIStmtPrepare", [](const scripted::Call& c) -> sword {
    const sword planned = Planned("OCIStmtPrepare");
    if (!Succeeds(planned)) return planned;
    if (StatementHandles().count(c.args[0]) == 0) return OCI_INVALID_HANDLE;
    Statement& st = Statements()[c.args[0]];
    st = Statement{};
    const char* text = A<const char*>(c, 2);
    st.query = text != nullptr && IsQuery(text, A<ub4>(c, 3));
    return planned;
  });
  scripted::SetHook("OCIHandleFree", [](const scripted::Call& c) -> sword {
    const sword planned = Planned("OCIHandleFree");
    if (!Succeeds(planned)) return planned;
    Statements().erase(c.args[0]);
    StatementHandles().erase(c.args[0]);
    return planned;
  });
  scripted::SetHook("OCIBindByPos", [](const scripted::Call& c) -> sword {
    const sword planned = Planned("OCIBindByPos");
    if (!Succeeds(planned)) return planned;
    Statement* st = Prepared(c.args[0]);
    if (st == nullptr) return OCI_ERROR;
    auto** handle = A<OCIBind**>(c, 1);
    st->binds["#" + std::to_string(A<ub4>(c, 3))] =
        BufferOf(c, 4, handle ? *handle : nullptr, A<ub4>(c, 12), OCI_DATA_AT_EXEC);
    return planned;
  });
  scripted::SetHook("OCIBindByName", [](const scripted::Call& c) -> sword {
    const sword planned = Planned("OCIBindByName");
    if (!Succeeds(planned)) return planned;
    Statement* st = Prepared(c.args[0]);
    if (st == nullptr) return OCI_ERROR;
    auto** handle = A<OCIBind**>(c, 1);
    const char* name = A<const char*>(c, 3);
    const sb4 length = A<sb4>(c, 4);
    std::string key = name != nullptr && length > 0 ? std::string(name, static_cast<size_t>(length)) : std::string();
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    st->binds[key] = BufferOf(c, 5, handle ? *handle : nullptr, A<ub4>(c, 13), OCI_DATA_AT_EXEC);
    return planned;
  });
  scripted::SetHook("OCIDefineByPos", [](const scripted::Call& c) -> sword {
    const sword planned = Planned("OCIDefineByPos");
    if (!Succeeds(planned)) return planned;
    Statement* st = Prepared(c.args[0]);
    if (st == nullptr) return OCI_ERROR;
    auto** handle = A<OCIDefine**>(c, 1);
    st->defines[A<ub4>(c, 3)] = BufferOf(c, 4, handle ? *handle : nullptr, A<ub4>(c, 10), OCI_DYNAMIC_FETCH);
    return planned;
  });
  auto markDynamic = [](const scripted::Call& c, const char* function) -> sword {
    const sword planned = Planned(function);
    if (!Succeeds(planned)) return planned;
    for (auto& [id, st] : Statements()) {
      for (auto& [key, b] : st.binds)
        if (b.handle == A<void*>(c, 0)) b.dynamic = true;
      for (auto& [key, b] : st.defines)
        if (b.handle == A<void*>(c, 0)) b.dynamic = true;
    }
    return planned;
  };
  scripted::SetHook("OCIBindDynamic", [=](const scripted::Call& c) { return markDynamic(c, "OCIBindDynamic"); });
  scripted::SetHook("OCIDefineDynamic", [=](const scripted::Call& c) { return markDynamic(c, "OCIDefineDynamic"); });
  scripted::SetHook("OCIStmtExecute", [](const scripted::Call& c) -> sword {
    const sword planned = Planned("OCIStmtExecute");
    if (!(Succeeds(planned) || planned == OCI_NO_DATA)) return planned;
    const Statement* prepared = Prepared(c.args[1]);
    if (prepared == nullptr) return OCI_ERROR;
    const Statement& st = *prepared;
    const uint64_t iters = A<ub4>(c, 3), offset = A<ub4>(c, 4);
    const uint64_t first = offset, end = st.query ? offset + 1 : offset + iters;
    for (const auto& [key, b] : st.binds)
      for (uint64_t r = first; r < end && r < kMaxRows; ++r) ReadRow(b, r);
    if (st.query) WriteDefines(st, iters);
    return planned;
  });
  scripted::SetHook("OCIStmtFetch", [](const scripted::Call& c) -> sword {
    const sword planned = Planned("OCIStmtFetch");
    if (!(Succeeds(planned) || planned == OCI_NO_DATA)) return planned;
    const Statement* st = Prepared(c.args[0]);
    if (st == nullptr) return OCI_ERROR;
    WriteDefines(*st, A<ub4>(c, 2));
    return planned;
  });
}

void RunInput(Reader& in) {
  static bool started = [] {
    setenv("TOVAOCI_OCI_LIBRARY", TOVA_SCRIPTED_LIBRARY, 1);
    return true;
  }();
  (void)started;
  scripted::Reset();
  EmulateOciBuffers();
  testhost::SetEntry(&TovaPack);
  testhost::Reset();
  if (!testhost::Initialise()) std::abort();
  RegisterErrorHandler();
  Run run{in, {}, {}};
  const int32_t env = NewEnvironment();
  run.Saw(env);
  run.Saw(NewHandle(env, kHtypeError));
  run.Saw(NewHandle(env, kHtypeStmt));
  RunCommands(in, run);
  testhost::Deinitialise();
  if (!testhost::NoLeaks()) {
    std::fprintf(stderr, "host memory left behind:\n%s\n", testhost::LeakReport().c_str());
    std::abort();
  }
  testhost::Reset();
  // The ids of this input must not reach the next one.
  for (int32_t id = 1; id < 4096 && tova::RegisteredHandleCount() > 0; ++id) tova::UnmapHandle(id);
}

#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  RunInput(in);
  return 0;
}
