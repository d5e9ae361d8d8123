// Statements: prepare, bind, define, execute and fetch over SQLite, with
// Oracle's external data types and conversions.
#include "date.h"
#include "engine_core.h"
#include "datetime.h"
#include "number.h"
#include "sql/catalog.h"
#include "sql/dictionary.h"
#include "sql/emitter.h"
#include "sql/lexer.h"
#include "sql/parser.h"
#include "sql/resolver.h"
#include "sql/runtime.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

void Stmt::Finalize() {
  if (st) sqlite3_finalize(st);
  st = nullptr;
  conn = nullptr;
  hasRow = false;
}

Stmt::~Stmt() { Finalize(); }

ub2 StatementTypeOf(const std::string& text) {
  sql::StmtKind kind;
  if (!sql::LeadingKind(text, &kind)) return kStmtUnknown;
  switch (kind) {
    case sql::StmtKind::Select: return kStmtSelect;
    case sql::StmtKind::Update: return kStmtUpdate;
    case sql::StmtKind::Delete: return kStmtDelete;
    case sql::StmtKind::Insert:
    case sql::StmtKind::InsertMulti: return kStmtInsert;
    case sql::StmtKind::Merge: return kStmtMerge;
    case sql::StmtKind::CreateTable:
    case sql::StmtKind::CreateView:
    case sql::StmtKind::CreateIndex:
    case sql::StmtKind::CreateSequence: return kStmtCreate;
    case sql::StmtKind::Drop: return kStmtDrop;
    case sql::StmtKind::AlterTable:
    case sql::StmtKind::AlterSequence:
    case sql::StmtKind::AlterSession: return kStmtAlter;
    case sql::StmtKind::Plsql: {
      // BEGIN, DECLARE or CALL.
      const sql::LexResult lx = sql::Lex(text);
      const std::string first = lx.tokens.empty() ? "" : lx.tokens[0].text;
      return first == "DECLARE" ? kStmtDeclare : first == "CALL" ? kStmtCall : kStmtBegin;
    }
    default: return kStmtUnknown;
  }
}

Lob* LiveLob(const void* locator) {
  Handle* h = FindHandle(locator);
  if (!h || (h->type != OCI_DTYPE_LOB && h->type != OCI_DTYPE_FILE)) return nullptr;
  return static_cast<Lob*>(h);
}

namespace {

// --- external types ----------------------------------------------------------

// What a bind or define of an external type needs of its value size: the
// length prefix of the varying types, the least size that holds a value.
struct ExternalType {
  ub2 dty;
  ub1 prefix;
  sb4 minSize;
  sb4 tooSmall;  // ORA code for a smaller size
};

constexpr ExternalType kExternalTypes[] = {
    {SQLT_CHR, 0, 0, 0},
    {SQLT_NUM, 0, 1, 932},
    {SQLT_INT, 0, 1, 932},
    {SQLT_FLT, 0, 4, 932},
    {SQLT_STR, 0, 0, 0},
    {kSqltVnu, 1, 2, 932},
    {SQLT_LNG, 0, 0, 0},
    {SQLT_VCS, 2, 2, 1459},
    {SQLT_DAT, 0, 7, 932},
    {SQLT_BIN, 0, 0, 0},
    {SQLT_LBI, 0, 0, 0},
    {kSqltUin, 0, 1, 932},
    {SQLT_LVC, 4, 4, 1459},
    {SQLT_LVB, 4, 4, 1459},
    {SQLT_AFC, 0, 0, 0},
    {SQLT_AVC, 0, 0, 0},
    {kSqltBFloat, 0, 4, 932},
    {kSqltBDouble, 0, 8, 932},
    {kSqltRdd, 0, sizeof(void*), 932},
    {SQLT_CLOB, 0, sizeof(void*), 932},
    {SQLT_BLOB, 0, sizeof(void*), 932},
    {SQLT_ODT, 0, sizeof(OCIDate), 932},
    // Date-time descriptors (datetime.cpp), by pointer.
    {184, 0, sizeof(void*), 932},
    {187, 0, sizeof(void*), 932},
    {188, 0, sizeof(void*), 932},
    {232, 0, sizeof(void*), 932},
};

// Every bound value looks its type up: by the type code, not by a search.
const ExternalType* FindExternalType(ub2 dty) {
  static const std::array<const ExternalType*, 256> byCode = [] {
    std::array<const ExternalType*, 256> t{};
    for (const ExternalType& e : kExternalTypes)
      if (e.dty < t.size()) t[e.dty] = &e;
    return t;
  }();
  return dty < byCode.size() ? byCode[dty] : nullptr;
}

bool IsLobType(ub2 dty) { return dty == SQLT_CLOB || dty == SQLT_BLOB; }

// 0 when a buffer of value_sz bytes can hold a value of the type, else the
// ORA code that refuses it. A LOB locator or rowid of no size is a pointer.
sb4 CheckValueSize(const ExternalType& t, sb4 valueSize) {
  if (valueSize <= 0 && (IsLobType(t.dty) || t.dty == kSqltRdd || IsDateTimeSqlt(t.dty))) return 0;
  return valueSize < t.minSize ? t.tooSmall : 0;
}

// Distance between array elements of a bind or define.
size_t Stride(ub2 dty, sb4 valueSize) {
  // A positive size is the stride of every type; only a pointer type has one of no size.
  if (valueSize > 0) return static_cast<size_t>(valueSize);
  return IsLobType(dty) || dty == kSqltRdd || IsDateTimeSqlt(dty) ? sizeof(void*) : 0;
}

SvcCtx* LiveSvc(const void* h) { return As<SvcCtx>(h, OCI_HTYPE_SVCCTX); }
Stmt* LiveStmt(const void* h) { return As<Stmt>(h, OCI_HTYPE_STMT); }

// --- dates -------------------------------------------------------------------

// Oracle's 7-byte internal date (SQLT_DAT): century and year of the century
// plus 100, month, day, hour, minute and second plus 1.
void PutOracleDate(const OCIDate& d, unsigned char* p) {
  const int y = d.OCIDateYYYY;
  p[0] = static_cast<ub1>(y / 100 + 100);
  p[1] = static_cast<ub1>(y % 100 + 100);
  p[2] = d.OCIDateMM;
  p[3] = d.OCIDateDD;
  p[4] = static_cast<ub1>(d.OCIDateTime.OCITimeHH + 1);
  p[5] = static_cast<ub1>(d.OCIDateTime.OCITimeMI + 1);
  p[6] = static_cast<ub1>(d.OCIDateTime.OCITimeSS + 1);
}

OCIDate GetOracleDate(const unsigned char* p) {
  OCIDate d{};
  d.OCIDateYYYY = static_cast<sb2>((p[0] - 100) * 100 + (p[1] - 100));
  d.OCIDateMM = p[2];
  d.OCIDateDD = p[3];
  d.OCIDateTime.OCITimeHH = static_cast<ub1>(p[4] - 1);
  d.OCIDateTime.OCITimeMI = static_cast<ub1>(p[5] - 1);
  d.OCIDateTime.OCITimeSS = static_cast<ub1>(p[6] - 1);
  return d;
}

// Text to a date: through the session's date format, else in a form of the
// earlier engines. 1861 when neither reads it.
sb4 DateFromText(std::string_view text, const std::string& format, OCIDate& out) {
  OCIDate now{};
  LocalNow(now);
  if (ParseDate(text, format, "", now, out) == 0) return 0;
  const sb4 legacy = LegacyTextDate(text, out);
  return legacy < 0 ? ora::kLiteralDoesNotMatchFormat : legacy;
}

// --- numbers -----------------------------------------------------------------

// NUMBER bytes as SQLite keeps them: the OCINumber without its length byte.
bool NumberFromStored(const void* p, int n, OCINumber& out) {
  if (!p || n < 1 || n > 21) return false;
  out.OCINumberPart[0] = static_cast<ub1>(n);
  std::memcpy(out.OCINumberPart + 1, p, static_cast<size_t>(n));
  return true;
}

// Binds a number in its storage form: INTEGER when it is an integer within
// 64 bits, else NUMBER bytes. An ORA code when it is beyond NUMBER.
sb4 BindNumber(sqlite3_stmt* st, int idx, const Decimal& v, int* rc) {
  int64_t i = 0;
  if (DecimalToInt64(v, i)) {
    *rc = sqlite3_bind_int64(st, idx, i);
    return 0;
  }
  OCINumber num;
  if (const sb4 bad = EncodeNumber(v, num)) return bad;
  *rc = sqlite3_bind_blob(st, idx, num.OCINumberPart + 1, num.OCINumberPart[0], SQLITE_TRANSIENT);
  return 0;
}

// A real as Oracle writes a number: at most 15 significant digits (what a
// double holds exactly), in the text-minimum form.
std::string RealText(double v) {
  Decimal d;
  if (DecimalFromDouble(v, d) != 0) return std::string();
  RoundSignificant(d, 15);
  std::string out;
  FormatNumber(d, "", NumberNls{}, out);
  return out;
}

// Text as a number, as Oracle reads it without a format; 1722 when it is none.
sb4 NumberFromText(std::string_view text, Decimal& out) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return ora::kInvalidNumber;
  return ParseNumber(text, "", NumberNls{}, out) == 0 ? 0 : ora::kInvalidNumber;
}

// Writes an integer into a buffer of 1, 2, 4 or 8 bytes; false when it does
// not fit (or the size is none of those).
bool StoreInteger(sqlite3_int64 v, unsigned char* p, sb4 size, bool isUnsigned) {
  auto put = [&](auto x) {
    using T = decltype(x);
    if (isUnsigned ? (v < 0 || static_cast<unsigned long long>(v) > std::numeric_limits<std::make_unsigned_t<T>>::max())
                   : (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()))
      return false;
    const T y = static_cast<T>(v);
    std::memcpy(p, &y, sizeof y);
    return true;
  };
  switch (size) {
    case 1: return put(sb1{});
    case 2: return put(sb2{});
    case 4: return put(sb4{});
    case 8: return put(sb8{});
    default: return false;
  }
}

bool LoadInteger(const unsigned char* p, sb4 size, bool isUnsigned, sqlite3_int64* out) {
  switch (size) {
    case 1: *out = isUnsigned ? static_cast<sqlite3_int64>(*p) : *reinterpret_cast<const sb1*>(p); return true;
    case 2: {
      if (isUnsigned) {
        ub2 x;
        std::memcpy(&x, p, 2);
        *out = x;
      } else {
        sb2 x;
        std::memcpy(&x, p, 2);
        *out = x;
      }
      return true;
    }
    case 4: {
      if (isUnsigned) {
        ub4 x;
        std::memcpy(&x, p, 4);
        *out = x;
      } else {
        sb4 x;
        std::memcpy(&x, p, 4);
        *out = x;
      }
      return true;
    }
    case 8: {
      sb8 x;
      std::memcpy(&x, p, 8);
      *out = x;
      return true;
    }
    default: return false;
  }
}

// --- binding values ----------------------------------------------------------

// Collects a data-at-execute value through the bind's callback.
sword CollectPieces(Bind* b, ub4 iter, OCIError* err, std::string* data, bool* isNull) {
  ub1 piece = OCI_FIRST_PIECE;
  *isNull = false;
  for (;;) {
    void* buf = nullptr;
    ub4 alen = 0;
    void* ind = nullptr;
    const sb4 r = b->inCallback(b->inContext, reinterpret_cast<OCIBind*>(b), iter, 0, &buf, &alen, &piece, &ind);
    if (r != OCI_CONTINUE) return SetError(err, ora::kUserCallbackError);
    if (ind && *static_cast<sb2*>(ind) == -1) *isNull = true;
    if (buf && alen > 0) {
      if (data->size() + alen > static_cast<size_t>(std::numeric_limits<int>::max()))
        return SetError(err, ora::kOutOfUserMemory);
      data->append(static_cast<const char*>(buf), alen);
    }
    if (piece == OCI_LAST_PIECE || piece == OCI_ONE_PIECE) return OCI_SUCCESS;
    piece = OCI_NEXT_PIECE;
  }
}

// Binds element `iter` of b to SQLite parameter idx.
// A value bound at execute time, in pieces from the bind's callback.
sword BindPieces(sqlite3_stmt* st, int idx, Bind* b, ub4 iter, OCIError* err) {
  if (!b->inCallback) return SetError(err, ora::kNextInsertPieceRequired);
  std::string data;
  bool isNull = false;
  const sword status = CollectPieces(b, iter, err, &data, &isNull);
  if (status != OCI_SUCCESS) return status;
  // No bytes at all is NULL, as for a value bound whole.
  if (isNull || data.empty())
    return sqlite3_bind_null(st, idx) == SQLITE_OK ? OCI_SUCCESS : SetError(err, ora::kIllegalVariableName);
  const bool binary = b->dty == SQLT_LBI || b->dty == SQLT_BIN || b->dty == SQLT_LVB;
  const int rc = binary ? sqlite3_bind_blob(st, idx, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT)
                        : sqlite3_bind_text(st, idx, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
  return rc == SQLITE_OK ? OCI_SUCCESS : SetError(err, ora::kIllegalVariableName);
}

// The value in the bind's buffer at base, read as its external type
// (room bytes, `given` of them by the length array) and bound to parameter
// idx; rc gets SQLite's answer. OCI_ERROR (err set) for a value that cannot
// be bound.
sword BindFromBuffer(sqlite3_stmt* st, int idx, const Bind* b, const unsigned char* base, sb4 size, size_t room,
                     size_t given, OCIError* err, int* out) {
  int& rc = *out;
  rc = SQLITE_OK;
  switch (b->dty) {
    case SQLT_INT:
    case kSqltUin: {
      sqlite3_int64 v = 0;
      if (!LoadInteger(base, size, b->dty == kSqltUin, &v))
        return SetError(err, ora::kUnimplementedFeature, "integer of this size");
      rc = sqlite3_bind_int64(st, idx, v);
      break;
    }
    case SQLT_FLT:
    case kSqltBFloat:
    case kSqltBDouble: {
      double v;
      if (size == 4) {
        float f;
        std::memcpy(&f, base, 4);
        v = f;
      } else if (size == 8) {
        std::memcpy(&v, base, 8);
      } else {
        return SetError(err, ora::kUnimplementedFeature, "floating point number of this size");
      }
      if (!std::isfinite(v)) return SetError(err, ora::kInvalidNumber);
      rc = sqlite3_bind_double(st, idx, v);
      break;
    }
    case SQLT_NUM:
    case kSqltVnu: {
      // SQLT_NUM is the bytes of a NUMBER, as long as the value length says;
      // SQLT_VNU the same after a length byte (an OCINumber).
      size_t n = b->dty == kSqltVnu ? base[0] : std::min<size_t>(given, 21);
      const unsigned char* bytes = b->dty == kSqltVnu ? base + 1 : base;
      if (b->dty == kSqltVnu && n + 1 > room) return SetError(err, ora::kInvalidLengthVariableCharacterString);
      if (n == 0) {
        rc = sqlite3_bind_null(st, idx);
        break;
      }
      OCINumber num;
      Decimal v;
      if (!NumberFromStored(bytes, static_cast<int>(n), num) || DecodeNumber(num, v) != 0)
        return SetError(err, ora::kInvalidNumber);
      if (const sb4 bad = BindNumber(st, idx, v, &rc)) return SetError(err, bad);
      break;
    }
    case SQLT_STR:
    case SQLT_AVC: {
      const size_t n = strnlen(reinterpret_cast<const char*>(base), room);
      // An empty string is NULL.
      rc = n == 0
               ? sqlite3_bind_null(st, idx)
               : sqlite3_bind_text(st, idx, reinterpret_cast<const char*>(base), static_cast<int>(n), SQLITE_TRANSIENT);
      break;
    }
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_LNG:
      rc = given == 0 ? sqlite3_bind_null(st, idx)
                      : sqlite3_bind_text(st, idx, reinterpret_cast<const char*>(base), static_cast<int>(given),
                                          SQLITE_TRANSIENT);
      break;
    case SQLT_BIN:
    case SQLT_LBI:
      rc = given == 0 ? sqlite3_bind_null(st, idx)
                      : sqlite3_bind_blob(st, idx, base, static_cast<int>(given), SQLITE_TRANSIENT);
      break;
    case SQLT_VCS: {
      ub2 n;
      std::memcpy(&n, base, 2);
      if (n > room - 2) return SetError(err, ora::kInvalidLengthVariableCharacterString);
      rc = n == 0 ? sqlite3_bind_null(st, idx)
                  : sqlite3_bind_text(st, idx, reinterpret_cast<const char*>(base + 2), n, SQLITE_TRANSIENT);
      break;
    }
    case SQLT_LVC:
    case SQLT_LVB: {
      sb4 n;
      std::memcpy(&n, base, 4);
      if (n < 0 || static_cast<size_t>(n) > room - 4) return SetError(err, ora::kInvalidLengthVariableCharacterString);
      if (n == 0)
        rc = sqlite3_bind_null(st, idx);
      else if (b->dty == SQLT_LVC)
        rc = sqlite3_bind_text(st, idx, reinterpret_cast<const char*>(base + 4), n, SQLITE_TRANSIENT);
      else
        rc = sqlite3_bind_blob(st, idx, base + 4, n, SQLITE_TRANSIENT);
      break;
    }
    case SQLT_ODT:
    case SQLT_DAT: {
      OCIDate d;
      if (b->dty == SQLT_ODT)
        std::memcpy(&d, base, sizeof d);
      else
        d = GetOracleDate(base);
      if (const sb4 bad = CheckDate(d)) return SetError(err, bad);
      rc = sqlite3_bind_int64(st, idx, DateToSeconds(d));
      break;
    }
    case 184:
    case 187:
    case 188:
    case 232: {
      void* descriptor = nullptr;
      std::memcpy(&descriptor, base, sizeof descriptor);
      std::int64_t stored = 0;
      if (const sb4 bad = DateTimeToStored(descriptor, b->dty, &stored)) return SetError(err, bad);
      rc = sqlite3_bind_int64(st, idx, stored);
      break;
    }
    case kSqltRdd: {
      void* descriptor = nullptr;
      std::memcpy(&descriptor, base, sizeof descriptor);
      const Rowid* r = As<Rowid>(descriptor, OCI_DTYPE_ROWID);
      if (!r || !r->valid) return SetError(err, ora::kInvalidRowid);
      rc = sqlite3_bind_int64(st, idx, r->rowid);
      break;
    }
    case SQLT_CLOB:
    case SQLT_BLOB: {
      void* locator = nullptr;
      std::memcpy(&locator, base, sizeof locator);
      Lob* lob = LiveLob(locator);
      if (!lob || !lob->initialized || lob->kind == LobKind::File) return SetError(err, ora::kInvalidLobLocator);
      if (const sb4 ora = LoadFromRow(lob)) return SetError(err, ora);
      if (lob->kind == LobKind::Clob)
        rc = sqlite3_bind_text(st, idx, lob->data.data(), static_cast<int>(lob->data.size()), SQLITE_TRANSIENT);
      else
        rc = sqlite3_bind_blob(st, idx, lob->data.data(), static_cast<int>(lob->data.size()), SQLITE_TRANSIENT);
      break;
    }
    default: return SetError(err, ora::kUnimplementedFeature, "external data type");
  }
  return OCI_SUCCESS;
}

sword BindValue(sqlite3_stmt* st, int idx, Bind* b, ub4 iter, OCIError* err) {
  const size_t stride = b->layout.valueSkip ? b->layout.valueSkip : Stride(b->dty, b->valueSize);
  auto* base = static_cast<unsigned char*>(b->valuep) + stride * iter;
  const sb2 ind = b->indp ? *ElementAt<sb2>(b->indp, b->layout.indSkip, iter) : 0;
  if (b->rcodep) *ElementAt<ub2>(b->rcodep, b->layout.rcodeSkip, iter) = 0;
  if (ind == -1)
    return sqlite3_bind_null(st, idx) == SQLITE_OK ? OCI_SUCCESS : SetError(err, ora::kIllegalVariableName);

  if (b->mode & OCI_DATA_AT_EXEC) return BindPieces(st, idx, b, iter, err);
  if (!b->valuep)
    return sqlite3_bind_null(st, idx) == SQLITE_OK ? OCI_SUCCESS : SetError(err, ora::kIllegalVariableName);
  const sb4 size = b->valueSize;
  // Nothing is read before the size is known to hold the type.
  const ExternalType* type = FindExternalType(b->dty);
  if (!type) return SetError(err, ora::kUnimplementedFeature, "external data type");
  if (const sb4 bad = CheckValueSize(*type, size)) return SetError(err, bad);
  const size_t room = size > 0 ? static_cast<size_t>(size) : 0;
  ub4 alen = 0;
  if (b->layout.lengths4)
    std::memcpy(&alen, ElementAt<ub4>(b->layout.lengths4, b->layout.lengthSkip, iter), sizeof alen);
  else if (b->lengths)
    alen = *ElementAt<ub2>(b->lengths, b->layout.lengthSkip, iter);
  const size_t given = b->lengths || b->layout.lengths4 ? std::min<size_t>(alen, room) : room;
  int rc = SQLITE_OK;
  if (const sword status = BindFromBuffer(st, idx, b, base, size, room, given, err, &rc)) return status;
  return rc == SQLITE_OK ? OCI_SUCCESS : SetError(err, ora::kIllegalVariableName);
}

// The common binds of array DML, which BindRow binds straight from packed
// arrays; any other goes through BindValue.
enum class BindForm : ub1 { kGeneral, kInt4, kInt8, kReal8, kDate, kText };

struct BindTarget {
  Bind* b;
  bool returning;  // receives a returned value
  BindForm form;
};

BindForm FormOf(const Bind* b) {
  if ((b->mode & OCI_DATA_AT_EXEC) || !b->valuep || b->layout.valueSkip || b->layout.indSkip || b->layout.rcodeSkip)
    return BindForm::kGeneral;
  const sb4 size = b->valueSize;
  switch (b->dty) {
    case SQLT_INT: return size == 4 ? BindForm::kInt4 : size == 8 ? BindForm::kInt8 : BindForm::kGeneral;
    case SQLT_FLT: return size == 8 ? BindForm::kReal8 : BindForm::kGeneral;
    case SQLT_ODT: return size >= static_cast<sb4>(sizeof(OCIDate)) ? BindForm::kDate : BindForm::kGeneral;
    case SQLT_STR: return size > 0 ? BindForm::kText : BindForm::kGeneral;
    default: return BindForm::kGeneral;
  }
}

// The placeholders in order with the forms of their binds, found once for
// all the rows of an execute.
std::vector<BindTarget> BindTargets(const Stmt* s) {
  std::vector<BindTarget> out;
  out.reserve(s->placeholders.size());
  for (const Placeholder& p : s->placeholders)
    out.push_back({p.bind, p.returning >= 0, p.bind ? FormOf(p.bind) : BindForm::kGeneral});
  return out;
}

// Binds element iter of a bind of a direct form as BindValue would.
sword BindDirect(sqlite3_stmt* st, int idx, const BindTarget& t, ub4 iter, OCIError* err) {
  const Bind* b = t.b;
  const sb2 ind = b->indp ? static_cast<const sb2*>(b->indp)[iter] : 0;
  if (b->rcodep) b->rcodep[iter] = 0;
  const unsigned char* p = static_cast<const unsigned char*>(b->valuep) + static_cast<size_t>(b->valueSize) * iter;
  int rc = SQLITE_OK;
  if (ind == -1) {
    rc = sqlite3_bind_null(st, idx);
  } else {
    switch (t.form) {
      case BindForm::kInt4: {
        sb4 v;
        std::memcpy(&v, p, sizeof v);
        rc = sqlite3_bind_int64(st, idx, v);
        break;
      }
      case BindForm::kInt8: {
        sb8 v;
        std::memcpy(&v, p, sizeof v);
        rc = sqlite3_bind_int64(st, idx, v);
        break;
      }
      case BindForm::kReal8: {
        double v;
        std::memcpy(&v, p, sizeof v);
        if (!std::isfinite(v)) return SetError(err, ora::kInvalidNumber);
        rc = sqlite3_bind_double(st, idx, v);
        break;
      }
      case BindForm::kDate: {
        OCIDate d;
        std::memcpy(&d, p, sizeof d);
        if (const sb4 bad = CheckDate(d)) return SetError(err, bad);
        rc = sqlite3_bind_int64(st, idx, DateToSeconds(d));
        break;
      }
      case BindForm::kText: {
        // An empty string is NULL.
        const char* text = reinterpret_cast<const char*>(p);
        const size_t n = strnlen(text, static_cast<size_t>(b->valueSize));
        rc = n == 0 ? sqlite3_bind_null(st, idx)
                    : sqlite3_bind_text(st, idx, text, static_cast<int>(n), SQLITE_TRANSIENT);
        break;
      }
      case BindForm::kGeneral: return SetError(err, ora::kUnimplementedFeature, "external data type");
    }
  }
  return rc == SQLITE_OK ? OCI_SUCCESS : SetError(err, ora::kIllegalVariableName);
}

// Every input placeholder is bound again for each row, so the values of
// the row before need no clearing.
sword BindRow(Stmt* s, const std::vector<BindTarget>& targets, ub4 iter, OCIError* err) {
  for (size_t k = 0; k < targets.size(); ++k) {
    const BindTarget& t = targets[k];
    if (!t.b) return SetError(err, ora::kNotAllVariablesBound);
    if (t.returning) continue;
    const int idx = static_cast<int>(k + 1);
    const sword status =
        t.form == BindForm::kGeneral ? BindValue(s->st, idx, t.b, iter, err) : BindDirect(s->st, idx, t, iter, err);
    if (status != OCI_SUCCESS) return status;
  }
  return OCI_SUCCESS;
}

sword BindAll(Stmt* s, ub4 iter, OCIError* err) { return BindRow(s, BindTargets(s), iter, err); }

// --- fetching values ---------------------------------------------------------

// Hands a column value to a dynamic define in pieces (OCI_DYNAMIC_FETCH).
sb4 DeliverPieces(Define* d, ub4 row, const unsigned char* data, size_t len, bool isNull) {
  ub1 piece = OCI_FIRST_PIECE;
  size_t offset = 0;
  void* buf = nullptr;
  ub4* alenp = nullptr;
  void* indp = nullptr;
  ub2* rcodep = nullptr;
  int emptyPieces = 0;
  for (;;) {
    const sb4 r = d->callback(d->context, reinterpret_cast<OCIDefine*>(d), row, &buf, &alenp, &piece, &indp, &rcodep);
    if (r != OCI_CONTINUE) return ora::kUserCallbackError;
    if (!alenp) return ora::kNextFetchBufferRequired;
    if (isNull) {
      *alenp = 0;
      if (!indp) return ora::kNullFetched;
      *static_cast<sb2*>(indp) = -1;
      if (rcodep) *rcodep = 1405;
      return 0;
    }
    const ub4 room = *alenp;
    if (room > 0 && !buf) return ora::kNextFetchBufferRequired;
    const size_t n = std::min<size_t>(room, len - offset);
    if (n > 0) std::memcpy(buf, data + offset, n);
    *alenp = static_cast<ub4>(n);
    offset += n;
    if (indp) *static_cast<sb2*>(indp) = 0;
    if (rcodep) *rcodep = 0;
    if (offset >= len) return 0;
    if (n == 0 && ++emptyPieces > 1) return ora::kNextFetchBufferRequired;
    piece = OCI_NEXT_PIECE;
  }
}

struct RowState {
  bool truncated = false;
};

// Column col of the current row is a LOB column left in its row.
bool InRow(const Stmt* s, int col) {
  return s->lazy && col >= 0 && static_cast<size_t>(col) < s->lazyColumns.size() && !s->lazyColumns[col].empty();
}

// The value of a LOB column left in its row, read from the row.
struct RowValue {
  sqlite3_stmt* st = nullptr;
  sqlite3_value* value = nullptr;
  sb4 Read(const Stmt* s, int col) {
    const std::string sql =
        "SELECT " + sql::SqlName(s->lazyColumns[col]) + " FROM " + sql::SqlName(s->lobTable) + " WHERE rowid = ?1";
    if (sqlite3_prepare_v2(s->conn->db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return ora::kNonexistentLobValue;
    sqlite3_bind_int64(st, 1, sqlite3_column_int64(s->st, sqlite3_column_count(s->st) - 1));
    if (sqlite3_step(st) != SQLITE_ROW) return ora::kNonexistentLobValue;
    value = sqlite3_column_value(st, 0);
    return 0;
  }
  ~RowValue() { sqlite3_finalize(st); }
};

// Writes the text or bytes of a column into a character or raw define.
// 1459 when the buffer cannot even hold the length prefix of its type.
sb4 PutChars(const unsigned char* src, size_t len, Define* d, unsigned char* p, sb2* ind, ub2* rlen, ub2* rcode,
             RowState* state) {
  const sb4 size = d->valueSize;
  size_t room = size > 0 ? static_cast<size_t>(size) : 0;
  size_t prefix = 0;
  if (d->dty == SQLT_STR) room = room > 0 ? room - 1 : 0;
  if (d->dty == SQLT_VCS) prefix = 2;
  if (d->dty == SQLT_LVC || d->dty == SQLT_LVB) prefix = 4;
  if (room < prefix) return ora::kInvalidLengthVariableCharacterString;
  room -= prefix;
  const size_t n = std::min(room, len);
  if (n > 0) std::memcpy(p + prefix, src, n);
  if (d->dty == SQLT_STR && size > 0) p[n] = 0;
  if (d->dty == SQLT_AFC && n < room) std::memset(p + n, ' ', room - n);
  if (prefix == 2) {
    const ub2 x = static_cast<ub2>(n);
    std::memcpy(p, &x, 2);
  }
  if (prefix == 4) {
    const sb4 x = static_cast<sb4>(n);
    std::memcpy(p, &x, 4);
  }
  if (rlen) *rlen = static_cast<ub2>(std::min<size_t>(d->dty == SQLT_AFC ? room : n, 65535));
  if (n < len) {
    state->truncated = true;
    if (ind) *ind = len > 32767 ? -2 : static_cast<sb2>(len);
    if (rcode) *rcode = ora::kValueTruncated;
  } else {
    if (ind) *ind = 0;
    if (rcode) *rcode = 0;
  }
  return 0;
}

// A column value in the form of its Oracle type.
struct Cell {
  enum Kind { kNull, kInteger, kReal, kNumber, kDate, kText, kRaw } kind = kNull;
  sqlite3_int64 i = 0;
  double r = 0;
  OCINumber num{};
  OCIDate date{};
  bool timestamp = false;  // a date with a fraction of a second
  ub4 micros = 0;
  const unsigned char* p = nullptr;
  size_t n = 0;
};

// Reads a SQLite value as the storage form of the column's Oracle type.
// Dates that earlier engines kept as text stay text (they read back as they
// were stored); their numeric dates (Julian days) become dates.
sb4 ReadCell(sqlite3_value* val, ub2 columnType, Cell* c) {
  switch (sqlite3_value_type(val)) {
    case SQLITE_NULL: c->kind = Cell::kNull; return 0;
    case SQLITE_INTEGER:
      c->i = sqlite3_value_int64(val);
      if (columnType == SQLT_DAT) {
        c->kind = Cell::kDate;
        return DateFromSeconds(c->i, c->date);
      }
      if (columnType == kSqltTimestamp) {
        c->kind = Cell::kDate;
        c->timestamp = true;
        sqlite3_int64 seconds = c->i / kMicrosPerSecond;
        sqlite3_int64 fraction = c->i % kMicrosPerSecond;
        if (fraction < 0) {
          fraction += kMicrosPerSecond;
          --seconds;
        }
        c->micros = static_cast<ub4>(fraction);
        return DateFromSeconds(seconds, c->date);
      }
      c->kind = Cell::kInteger;
      return 0;
    case SQLITE_FLOAT:
      c->r = sqlite3_value_double(val);
      if (columnType == SQLT_DAT || columnType == kSqltTimestamp) {
        c->kind = Cell::kDate;
        return LegacyJulianDate(c->r, c->date);
      }
      c->kind = Cell::kReal;
      return 0;
    case SQLITE_TEXT:
      c->kind = Cell::kText;
      c->p = sqlite3_value_text(val);
      c->n = static_cast<size_t>(sqlite3_value_bytes(val));
      return 0;
    default:
      c->p = static_cast<const unsigned char*>(sqlite3_value_blob(val));
      c->n = static_cast<size_t>(sqlite3_value_bytes(val));
      c->kind =
          columnType == SQLT_NUM && NumberFromStored(c->p, static_cast<int>(c->n), c->num) ? Cell::kNumber : Cell::kRaw;
      return 0;
  }
}

std::string_view TextOf(const Cell& c) { return {reinterpret_cast<const char*>(c.p), c.n}; }

// The cell as an integer, rounded half away from zero as Oracle rounds.
sb4 CellInteger(const Cell& c, sqlite3_int64* out) {
  switch (c.kind) {
    case Cell::kInteger: *out = c.i; return 0;
    case Cell::kReal: {
      const double r = c.r < 0 ? -std::floor(-c.r + 0.5) : std::floor(c.r + 0.5);
      if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        return ora::kConvertingColumnOverflowsIntegerDatatype;
      *out = static_cast<sqlite3_int64>(r);
      return 0;
    }
    case Cell::kNumber: {
      int64_t v = 0;
      if (const sb4 bad = NumberToInt64(c.num, v))
        return bad == ora::kNumericOverflow ? ora::kConvertingColumnOverflowsIntegerDatatype : bad;
      *out = v;
      return 0;
    }
    case Cell::kText: {
      Decimal v;
      if (const sb4 bad = NumberFromText(TextOf(c), v)) return bad;
      RoundAtPlace(v, 0, false);
      int64_t i = 0;
      if (!DecimalToInt64(v, i)) return ora::kConvertingColumnOverflowsIntegerDatatype;
      *out = i;
      return 0;
    }
    default: return ora::kInconsistentDatatypes;
  }
}

sb4 CellReal(const Cell& c, double* out) {
  switch (c.kind) {
    case Cell::kInteger: *out = static_cast<double>(c.i); return 0;
    case Cell::kReal: *out = c.r; return 0;
    case Cell::kNumber: return NumberToDouble(c.num, *out);
    case Cell::kText: {
      Decimal v;
      if (const sb4 bad = NumberFromText(TextOf(c), v)) return bad;
      *out = DecimalToDouble(v);
      return 0;
    }
    default: return ora::kInconsistentDatatypes;
  }
}

sb4 CellNumber(const Cell& c, OCINumber* out) {
  switch (c.kind) {
    case Cell::kInteger: return NumberFromInt64(c.i, *out);
    case Cell::kReal: return NumberFromDouble(c.r, *out);
    case Cell::kNumber: *out = c.num; return 0;
    case Cell::kText: {
      Decimal v;
      if (const sb4 bad = NumberFromText(TextOf(c), v)) return bad;
      return EncodeNumber(v, *out);
    }
    default: return ora::kInconsistentDatatypes;
  }
}

sb4 CellDate(const Cell& c, const std::string& format, OCIDate* out) {
  switch (c.kind) {
    case Cell::kDate: *out = c.date; return 0;
    case Cell::kText: return DateFromText(TextOf(c), format, *out);
    default: return ora::kInconsistentDatatypes;
  }
}

// The session's formats of dates and timestamps as text.
struct TextFormats {
  const std::string& date;
  const std::string& timestamp;
};

// The cell as the text Oracle writes for it; raw bytes as hexadecimal
// unless they go to a raw define.
sb4 CellText(const Cell& c, bool binary, const TextFormats& formats, std::string* text, std::string_view* out) {
  switch (c.kind) {
    case Cell::kInteger: {
      char buf[24];
      const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(c.i));
      text->assign(buf, static_cast<size_t>(n));
      break;
    }
    case Cell::kReal: *text = RealText(c.r); break;
    case Cell::kNumber: {
      Decimal v;
      if (const sb4 bad = DecodeNumber(c.num, v)) return bad;
      if (const sb4 bad = FormatNumber(v, "", NumberNls{}, *text)) return bad;
      break;
    }
    case Cell::kDate:
      if (const sb4 bad = c.timestamp ? FormatTimestamp(c.date, c.micros * 1000, formats.timestamp, "", *text)
                                      : FormatDate(c.date, formats.date, "", *text))
        return bad;
      break;
    case Cell::kRaw:
      if (!binary) {
        static const char kHex[] = "0123456789ABCDEF";
        text->assign(c.n * 2, '0');
        for (size_t i = 0; i < c.n; ++i) {
          (*text)[2 * i] = kHex[c.p[i] >> 4];
          (*text)[2 * i + 1] = kHex[c.p[i] & 15];
        }
        break;
      }
      [[fallthrough]];
    default: *out = TextOf(c); return 0;
  }
  *out = *text;
  return 0;
}

sb4 StoreConverted(Stmt* s, Define* d, int col, sqlite3_value* val, int type, ub2 columnType, unsigned char* p,
                   sb2* ind, ub2* rlen, ub2* rcode, RowState* state);

// Stores column `col` of the current row, of Oracle type columnType (0:
// read by its SQLite type), into element `row` of define d.
// Returns 0 or the ORA code of a conversion error.
sb4 StoreColumn(Stmt* s, Define* d, ub4 row, int col, ub2 columnType, RowState* state) {
  sqlite3_stmt* st = s->st;
  // One look-up of the column; the value functions then read it directly.
  sqlite3_value* val = sqlite3_column_value(st, col);
  // A LOB column left in its row, defined since otherwise than by a
  // locator: its value comes from the row.
  RowValue fromRow;
  if (InRow(s, col) && !IsLobType(d->dty)) {
    if (const sb4 ora = fromRow.Read(s, col)) return ora;
    val = fromRow.value;
  }
  const int type = sqlite3_value_type(val);
  sb2* ind = ElementAt<sb2>(d->indp, d->layout.indSkip, row);
  ub2* rcode = ElementAt<ub2>(d->rcodep, d->layout.rcodeSkip, row);
  // ub4 lengths (OCIDefineByPos2) take the length once the value is stored.
  ub2 narrow = 0;
  ub2* rlen = d->layout.lengths4 ? &narrow : ElementAt<ub2>(d->lengths, d->layout.lengthSkip, row);
  struct Widen {
    ub4* to;
    const ub2* from;
    ~Widen() {
      if (!to) return;
      const ub4 v = *from;
      std::memcpy(to, &v, sizeof v);
    }
  } widen{ElementAt<ub4>(d->layout.lengths4, d->layout.lengthSkip, row), &narrow};

  if (d->mode & OCI_DYNAMIC_FETCH) {
    // The value size of a dynamic define is no buffer size: without its
    // callback there is nowhere to put the value.
    if (!d->callback) return ora::kNextFetchBufferRequired;
    const unsigned char* data = nullptr;
    size_t len = 0;
    if (type == SQLITE_BLOB) {
      data = static_cast<const unsigned char*>(sqlite3_value_blob(val));
    } else if (type != SQLITE_NULL) {
      data = sqlite3_value_text(val);
    }
    len = static_cast<size_t>(sqlite3_value_bytes(val));
    return DeliverPieces(d, row, data, len, type == SQLITE_NULL);
  }

  if (type == SQLITE_NULL) {
    if (!ind) return ora::kNullFetched;
    *ind = -1;
    if (rlen) *rlen = 0;
    if (rcode) *rcode = ora::kNullFetched;
    return 0;
  }
  if (!d->valuep) return 0;
  unsigned char* p = static_cast<unsigned char*>(d->valuep) +
                     (d->layout.valueSkip ? d->layout.valueSkip : Stride(d->dty, d->valueSize)) * row;

  return StoreConverted(s, d, col, val, type, columnType, p, ind, rlen, rcode, state);
}

// A CLOB or BLOB column into the caller's locator, which remembers the row
// it came from when the statement selected the table's row ids as well. A
// column left in its row ("blob" or "text" in its place) stays there.
sb4 StoreIntoLocator(Stmt* s, const Define* d, int col, sqlite3_value* val, int type, const unsigned char* p,
                     ub2* rlen) {
  sqlite3_stmt* st = s->st;
  void* locator = nullptr;
  std::memcpy(&locator, p, sizeof locator);
  Lob* lob = LiveLob(locator);
  if (!lob || lob->kind == LobKind::File) return ora::kInvalidLobLocator;
  lob->kind = d->dty == SQLT_CLOB ? LobKind::Clob : LobKind::Blob;
  lob->initialized = true;
  lob->temporary = false;
  lob->pollOffset = 0;
  lob->writing = false;
  RowValue fromRow;
  if (InRow(s, col)) {
    const std::string_view form(reinterpret_cast<const char*>(sqlite3_value_text(val)),
                                static_cast<size_t>(sqlite3_value_bytes(val)));
    if (form == "blob" || form == "text") {
      KeepInRow(lob, s->conn, s->lobTable, s->lazyColumns[col], s->lazyIndexes[col],
                sqlite3_column_int64(st, sqlite3_column_count(st) - 1));
      if (rlen) *rlen = static_cast<ub2>(sizeof(void*));
      return 0;
    }
    // A value of another type (a number in a BLOB column): read as it is.
    if (const sb4 ora = fromRow.Read(s, col)) return ora;
    val = fromRow.value;
    type = sqlite3_value_type(val);
  }
  LeaveRow(lob);
  const void* src = type == SQLITE_BLOB ? sqlite3_value_blob(val) : sqlite3_value_text(val);
  const int n = sqlite3_value_bytes(val);
  lob->data.assign(static_cast<const char*>(src ? src : ""), static_cast<size_t>(n));
  lob->hasOrigin = false;
  const bool inRow = InRow(s, col);
  const char* table = inRow ? s->lobTable.c_str() : sqlite3_column_table_name(st, col);
  const char* origin = inRow ? s->lazyColumns[col].c_str() : sqlite3_column_origin_name(st, col);
  if (s->hidden == 1 && table && origin && sqlite3_stricmp(table, s->lobTable.c_str()) == 0) {
    lob->hasOrigin = true;
    lob->originSerial = s->conn->serial;
    lob->originTable = table;
    lob->originColumn = origin;
    lob->originRowid = sqlite3_column_int64(st, sqlite3_column_count(st) - 1);
  }
  if (rlen) *rlen = static_cast<ub2>(sizeof(void*));
  return 0;
}

// The general case of StoreColumn: the value read in its storage form and
// converted to the define's external type.
sb4 StoreConverted(Stmt* s, Define* d, int col, sqlite3_value* val, int type, ub2 columnType, unsigned char* p,
                   sb2* ind, ub2* rlen, ub2* rcode, RowState* state) {
  Cell cell;
  if (const sb4 bad = ReadCell(val, columnType, &cell)) return bad;

  switch (d->dty) {
    case SQLT_INT:
    case kSqltUin: {
      sqlite3_int64 v = 0;
      if (const sb4 bad = CellInteger(cell, &v)) return bad;
      if (!StoreInteger(v, p, d->valueSize, d->dty == kSqltUin)) return ora::kConvertingColumnOverflowsIntegerDatatype;
      if (rlen) *rlen = static_cast<ub2>(d->valueSize);
      break;
    }
    case SQLT_FLT:
    case kSqltBFloat:
    case kSqltBDouble: {
      double v = 0;
      if (const sb4 bad = CellReal(cell, &v)) return bad;
      if (d->valueSize == 4) {
        const float f = static_cast<float>(v);
        std::memcpy(p, &f, 4);
      } else if (d->valueSize >= 8) {
        std::memcpy(p, &v, 8);
      } else {
        return ora::kInconsistentDatatypes;
      }
      if (rlen) *rlen = static_cast<ub2>(d->valueSize == 4 ? 4 : 8);
      break;
    }
    case SQLT_NUM:
    case kSqltVnu: {
      OCINumber num;
      if (const sb4 bad = CellNumber(cell, &num)) return bad;
      // SQLT_VNU keeps the length byte, SQLT_NUM gives the length in rlen.
      const size_t n = d->dty == kSqltVnu ? num.OCINumberPart[0] + 1u : num.OCINumberPart[0];
      if (n > static_cast<size_t>(d->valueSize)) return ora::kUnimplementedUnreasonableConversionRequested;
      std::memcpy(p, d->dty == kSqltVnu ? num.OCINumberPart : num.OCINumberPart + 1, n);
      if (rlen) *rlen = static_cast<ub2>(n);
      break;
    }
    case SQLT_STR:
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_AVC:
    case SQLT_VCS:
    case SQLT_LVC:
    case SQLT_LNG:
    case SQLT_BIN:
    case SQLT_LBI:
    case SQLT_LVB: {
      const bool binary = d->dty == SQLT_BIN || d->dty == SQLT_LBI || d->dty == SQLT_LVB;
      std::string text;
      std::string_view chars;
      if (const sb4 bad = CellText(cell, binary, {s->dateFormat, s->timestampFormat}, &text, &chars)) return bad;
      return PutChars(reinterpret_cast<const unsigned char*>(chars.data()), chars.size(), d, p, ind, rlen, rcode,
                      state);
    }
    case SQLT_ODT:
    case SQLT_DAT: {
      OCIDate date;
      if (const sb4 bad = CellDate(cell, s->dateFormat, &date)) return bad;
      if (d->dty == SQLT_ODT)
        std::memcpy(p, &date, sizeof date);
      else
        PutOracleDate(date, p);
      if (rlen) *rlen = static_cast<ub2>(d->dty == SQLT_ODT ? sizeof(OCIDate) : 7);
      break;
    }
    case 184:
    case 187:
    case 188:
    case 232: {
      // A DATE or TIMESTAMP into the caller's date-time descriptor.
      void* descriptor = nullptr;
      std::memcpy(&descriptor, p, sizeof descriptor);
      if (cell.kind != Cell::kDate) return ora::kInconsistentDatatypes;
      const bool stamp = columnType == kSqltTimestamp && sqlite3_value_type(val) == SQLITE_INTEGER;
      const std::int64_t stored = stamp ? sqlite3_value_int64(val) : DateToSeconds(cell.date);
      if (const sb4 bad = DateTimeFromStored(stored, stamp, descriptor)) return bad;
      if (rlen) *rlen = static_cast<ub2>(sizeof(void*));
      break;
    }
    case kSqltRdd: {
      // A row id (the ROWID pseudo-column) into the caller's descriptor.
      if (cell.kind != Cell::kInteger) return ora::kInconsistentDatatypes;
      void* descriptor = nullptr;
      std::memcpy(&descriptor, p, sizeof descriptor);
      Rowid* r = As<Rowid>(descriptor, OCI_DTYPE_ROWID);
      if (!r) return ora::kInvalidRowid;
      r->rowid = cell.i;
      r->valid = true;
      if (rlen) *rlen = static_cast<ub2>(sizeof(void*));
      break;
    }
    case SQLT_CLOB:
    case SQLT_BLOB:
      if (const sb4 bad = StoreIntoLocator(s, d, col, val, type, p, rlen)) return bad;
      break;
    default: return ora::kInconsistentDatatypes;
  }
  if (ind) *ind = 0;
  if (rcode) *rcode = 0;
  return 0;
}

}  // namespace

// The common pairs of storage form and external type, which FetchRows
// stores straight into packed arrays; any other value of such a define
// (NULL, another form) goes through StoreColumn.
enum class Direct : ub1 { kNone, kInt4, kInt8, kReal8, kDate, kText, kString };

struct FetchTarget {
  Define* d;
  int col;
  ub2 columnType;
  Direct direct;
  int form;  // the SQLite type the direct path takes
  // The define's packed arrays, as the direct path writes them.
  unsigned char* values;
  size_t size;
  sb2* ind;
  ub2* rlen;
  ub2* rcode;
};

FetchTarget TargetOf(Define* d, int col, ub2 columnType) {
  FetchTarget t{d,
                col,
                columnType,
                Direct::kNone,
                SQLITE_NULL,
                static_cast<unsigned char*>(d->valuep),
                static_cast<size_t>(d->valueSize > 0 ? d->valueSize : 0),
                static_cast<sb2*>(d->indp),
                d->lengths,
                d->rcodep};
  const ArrayLayout& l = d->layout;
  if ((d->mode & OCI_DYNAMIC_FETCH) || !d->valuep || l.valueSkip || l.indSkip || l.lengthSkip || l.rcodeSkip ||
      l.lengths4)
    return t;
  const bool dateColumn = columnType == SQLT_DAT || columnType == kSqltTimestamp;
  if (d->dty == SQLT_INT && !dateColumn && (d->valueSize == 4 || d->valueSize == 8)) {
    t.direct = d->valueSize == 4 ? Direct::kInt4 : Direct::kInt8;
    t.form = SQLITE_INTEGER;
  } else if (d->dty == SQLT_FLT && d->valueSize == 8 && !dateColumn) {
    t.direct = Direct::kReal8;
    t.form = SQLITE_FLOAT;
  } else if (d->dty == SQLT_ODT && columnType == SQLT_DAT) {
    t.direct = Direct::kDate;
    t.form = SQLITE_INTEGER;
  } else if (d->dty == SQLT_STR && d->valueSize > 0) {
    t.direct = Direct::kString;
    t.form = SQLITE_TEXT;
  } else if (d->dty == SQLT_STR || d->dty == SQLT_CHR) {
    t.direct = Direct::kText;
    t.form = SQLITE_TEXT;
  }
  return t;
}

// Stores a value of the form the target takes; 0 or an ORA code.
sb4 StoreDirect(const FetchTarget& t, sqlite3_value* val, ub4 row, RowState* state) {
  unsigned char* p = t.values + t.size * row;
  sb2* ind = t.ind ? t.ind + row : nullptr;
  ub2* rlen = t.rlen ? t.rlen + row : nullptr;
  ub2* rcode = t.rcode ? t.rcode + row : nullptr;
  switch (t.direct) {
    case Direct::kInt4: {
      const sqlite3_int64 x = sqlite3_value_int64(val);
      if (x < std::numeric_limits<sb4>::min() || x > std::numeric_limits<sb4>::max())
        return ora::kConvertingColumnOverflowsIntegerDatatype;
      const sb4 y = static_cast<sb4>(x);
      std::memcpy(p, &y, 4);
      if (rlen) *rlen = 4;
      break;
    }
    case Direct::kInt8: {
      const sqlite3_int64 x = sqlite3_value_int64(val);
      std::memcpy(p, &x, 8);
      if (rlen) *rlen = 8;
      break;
    }
    case Direct::kReal8: {
      const double x = sqlite3_value_double(val);
      std::memcpy(p, &x, 8);
      if (rlen) *rlen = 8;
      break;
    }
    case Direct::kDate: {
      OCIDate date{};
      const sqlite3_int64 seconds = sqlite3_value_int64(val);
      if (!GregorianFromSeconds(seconds, date))
        if (const sb4 bad = DateFromSeconds(seconds, date)) return bad;
      std::memcpy(p, &date, sizeof date);
      if (rlen) *rlen = sizeof date;
      break;
    }
    case Direct::kString: {
      // PutChars for SQLT_STR: as much as the buffer holds before the zero.
      const unsigned char* src = sqlite3_value_text(val);
      const size_t len = static_cast<size_t>(sqlite3_value_bytes(val));
      const size_t n = std::min(t.size - 1, len);
      if (n > 0) std::memcpy(p, src, n);
      p[n] = 0;
      if (rlen) *rlen = static_cast<ub2>(std::min<size_t>(n, 65535));
      if (n < len) {
        state->truncated = true;
        if (ind) *ind = len > 32767 ? -2 : static_cast<sb2>(len);
        if (rcode) *rcode = ora::kValueTruncated;
        return 0;
      }
      break;
    }
    case Direct::kText:
      return PutChars(sqlite3_value_text(val), static_cast<size_t>(sqlite3_value_bytes(val)), t.d, p, ind, rlen, rcode,
                      state);
    case Direct::kNone: return ora::kInconsistentDatatypes;
  }
  if (ind) *ind = 0;
  if (rcode) *rcode = 0;
  return 0;
}

// Fetches up to n rows into the defines.
sword FetchRows(Stmt* s, OCIError* err, ub4 n) {
  s->rowsFetched = 0;
  if (!s->st) return SetError(err, ora::kNotConnected);
  const int visible = sqlite3_column_count(s->st) - s->hidden;
  for (size_t i = 0; i < s->defines.size(); ++i)
    if (s->defines[i] && static_cast<int>(i) >= visible) return SetError(err, ora::kVariableNotInSelectList);
  if (s->done && !s->hasRow) {
    SetError(err, ora::kNoDataFound);
    return OCI_NO_DATA;
  }
  std::vector<FetchTarget> targets;
  for (size_t i = 0; i < s->defines.size(); ++i)
    if (Define* d = s->defines[i])
      targets.push_back(TargetOf(d, static_cast<int>(i), i < s->columns.size() ? s->columns[i].dataType : 0));
  for (FetchTarget& t : targets)
    if (InRow(s, t.col)) t.direct = Direct::kNone;
  RowState state;
  ub4 fetched = 0;
  while (fetched < n) {
    if (!s->hasRow) {
      const int rc = sqlite3_step(s->st);
      if (rc == SQLITE_DONE) {
        s->done = true;
        sqlite3_reset(s->st);
        break;
      }
      if (rc != SQLITE_ROW) {
        const sword status = SqliteError(err, s->conn->db, rc);
        sqlite3_reset(s->st);
        s->done = true;
        s->rowsFetched = fetched;
        s->rowCount += fetched;
        return status;
      }
    }
    s->hasRow = false;
    if (s->hidden == 1) {
      s->fetchedRowid = sqlite3_column_int64(s->st, visible);
      s->hasFetchedRowid = true;
    }
    for (const FetchTarget& t : targets) {
      sb4 ora;
      sqlite3_value* val = t.direct != Direct::kNone ? sqlite3_column_value(s->st, t.col) : nullptr;
      if (val && sqlite3_value_type(val) == t.form)
        ora = StoreDirect(t, val, fetched, &state);
      else
        ora = StoreColumn(s, t.d, fetched, t.col, t.columnType, &state);
      if (ora != 0) {
        s->rowsFetched = fetched;
        s->rowCount += fetched;
        return SetError(err, ora);
      }
    }
    ++fetched;
  }
  s->rowsFetched = fetched;
  s->rowCount += fetched;
  if (fetched < n) {
    SetError(err, ora::kNoDataFound);
    return OCI_NO_DATA;
  }
  if (state.truncated) {
    SetError(err, ora::kValueTruncated);
    AddError(reinterpret_cast<OCIError*>(err), 24345);
    return OCI_SUCCESS_WITH_INFO;
  }
  return OCI_SUCCESS;
}

namespace {

// RETURNING ... INTO: the returned row goes into the output binds, element
// iter, converted like a fetched column. The row id is the last column.
sb4 StoreReturned(Stmt* s, ub4 iter) {
  RowState state;
  const int rowidCol = sqlite3_column_count(s->st) - 1;
  for (const Placeholder& p : s->placeholders) {
    if (p.returning < 0 || !p.bind || p.returning >= rowidCol) continue;
    Bind* b = p.bind;
    // The bind's values, taken as a define of no position and default mode.
    Define out;
    static_cast<ValueArea&>(out) =
        ValueArea{nullptr, 0, b->valuep, b->valueSize, b->dty, b->indp, b->lengths, b->rcodep, OCI_DEFAULT};
    // A returned value has the type of its expression.
    ColumnInfo returned;
    if (static_cast<size_t>(p.returning) < s->returned.size())
      returned = s->returned[p.returning];
    else
      returned.dataType = 0;
    const sb4 ora = StoreColumn(s, &out, iter, p.returning, returned.dataType, &state);
    if (ora != 0) return ora;
    // A returned LOB can be written: it knows its row.
    const size_t col = static_cast<size_t>(p.returning);
    if (IsLobType(b->dty) && b->valuep && col < s->returningColumns.size() && !s->returningColumns[col].empty()) {
      void* locator = nullptr;
      std::memcpy(&locator, static_cast<unsigned char*>(b->valuep) + Stride(b->dty, b->valueSize) * iter,
                  sizeof locator);
      if (Lob* lob = LiveLob(locator)) {
        lob->hasOrigin = true;
        lob->originSerial = s->conn->serial;
        lob->originTable = s->returningTable;
        lob->originColumn = s->returningColumns[col];
        lob->originRowid = sqlite3_column_int64(s->st, rowidCol);
      }
    }
  }
  return 0;
}

// No row changed: the output binds receive NULL.
void StoreNoneReturned(Stmt* s, ub4 iter) {
  for (const Placeholder& p : s->placeholders) {
    if (p.returning < 0 || !p.bind) continue;
    if (p.bind->indp) static_cast<sb2*>(p.bind->indp)[iter] = -1;
    if (p.bind->lengths) p.bind->lengths[iter] = 0;
  }
}

// The Oracle type a placeholder takes from the external type of its bind.
sql::Type BindType(const Bind* b) {
  sql::Type t;
  if (!b) return t;
  switch (b->dty) {
    case SQLT_INT:
    case kSqltUin:
      t.kind = sql::TypeKind::Number;
      t.integral = true;
      break;
    case SQLT_FLT:
      // A NUMBER, bound as SQLite's REAL unless it comes in pieces.
      t.kind = sql::TypeKind::Number;
      t.real = !(b->mode & OCI_DATA_AT_EXEC);
      break;
    case SQLT_NUM:
    case kSqltVnu: t.kind = sql::TypeKind::Number; break;
    case kSqltBFloat: t.kind = sql::TypeKind::BinaryFloat; break;
    case kSqltBDouble: t.kind = sql::TypeKind::BinaryDouble; break;
    case SQLT_ODT:
    case SQLT_DAT: t.kind = sql::TypeKind::Date; break;
    case kSqltTimestamp:
      t.kind = sql::TypeKind::Timestamp;
      t.scale = 9;
      break;
    case SQLT_BIN:
    case SQLT_LBI:
    case SQLT_LVB: t.kind = sql::TypeKind::Raw; break;
    case SQLT_CLOB: t.kind = sql::TypeKind::Clob; break;
    case SQLT_BLOB: t.kind = sql::TypeKind::Blob; break;
    case kSqltRdd: t.kind = sql::TypeKind::Rowid; break;
    default:
      t.kind = sql::TypeKind::Varchar2;
      t.length = 4000;
      break;
  }
  return t;
}

// A select whose LOB columns can stay in their rows, with a locator define
// for each of them: SQLite need not read their values.
bool WantsLobsInRows(const Stmt* s) {
  if (s->lazySql.empty()) return false;
  for (size_t i = 0; i < s->lazyColumns.size(); ++i) {
    if (s->lazyColumns[i].empty()) continue;
    const Define* d = i < s->defines.size() ? s->defines[i] : nullptr;
    if (!d || !IsLobType(d->dty) || (d->mode & OCI_DYNAMIC_FETCH)) return false;
  }
  return true;
}

// The position in the table of each named column ("" : -1); false when one
// is not found.
bool ColumnPositions(sqlite3* db, const std::string& table, const std::vector<std::string>& names,
                     std::vector<int>* out) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT cid FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE", -1, &st,
                         nullptr) != SQLITE_OK)
    return false;
  bool ok = true;
  for (const std::string& name : names) {
    int cid = -1;
    if (!name.empty()) {
      sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) cid = sqlite3_column_int(st, 0);
      sqlite3_reset(st);
      ok = ok && cid >= 0;
    }
    out->push_back(cid);
  }
  sqlite3_finalize(st);
  return ok;
}

// Prepares the compiled statement's SQL on c: the form that leaves the LOB
// columns in their rows when the defines take them so.
sword PrepareQuery(Stmt* s, Connection* c, OCIError* err) {
  s->lazy = WantsLobsInRows(s);
  const std::string& sql = s->lazy ? s->lazySql : s->sql;
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v2(c->db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return SqliteError(err, c->db, rc);
  if (!st) return SetError(err, ora::kInvalidSqlStatement);
  s->st = st;
  s->conn = c;
  return OCI_SUCCESS;
}

// Compiles the statement on the connection c for the types of its binds:
// parsed again, resolved against the catalog and written as SQLite SQL.
// The compiled form stays while the connection and the bind types do.
sword Compile(Stmt* s, SvcCtx* svc, Connection* c, OCIError* err) {
  if (s->parseError)
    return SetParseError(err, s->parseError, s->parseErrorOffset,
                         s->parseDetail.empty() ? nullptr : s->parseDetail.c_str());
  std::vector<ub4> types;
  std::vector<sql::Type> bindTypes;
  for (const Placeholder& p : s->placeholders) {
    // A piecewise bind arrives as text or bytes whatever its type.
    types.push_back(p.bind ? p.bind->dty | (p.bind->mode & OCI_DATA_AT_EXEC ? 0x10000u : 0u) : 0);
    bindTypes.push_back(BindType(p.bind));
  }
  // A compiled form holds while the connection, the bind types and the
  // schema do (a table altered since has other columns or types).
  const bool same = s->conn == c && s->compiledTypes == types && s->compiledSchema == c->schemaChanges;
  if (s->st && same) {
    if (WantsLobsInRows(s) == s->lazy) return OCI_SUCCESS;
    // The defines changed between the LOB columns' two forms.
    sqlite3_finalize(s->st);
    s->st = nullptr;
    return PrepareQuery(s, c, err);
  }
  // ALTER TABLE is checked against the table as it is at each execute.
  if (!s->st && s->local && s->local != static_cast<int>(sql::LocalAction::AlterTable) && same) return OCI_SUCCESS;
  s->Finalize();
  if (!c->catalogReady) {
    int rc = sql::EnsureCatalog(c->db);
    if (rc == SQLITE_OK) rc = sql::RegisterRuntimeFunctions(c->db);
    if (rc == SQLITE_OK) rc = sql::PrepareDictionary(c->db);
    if (rc != SQLITE_OK) return SqliteError(err, c->db, rc);
    c->catalogReady = true;
  }
  sql::ParseResult parsed = sql::Parse(s->text);
  if (parsed.error)
    return SetParseError(err, parsed.error, parsed.errorPos, parsed.detail.empty() ? nullptr : parsed.detail.c_str());
  sql::SessionInfo session;
  if (const Session* ses = As<Session>(svc->session, OCI_HTYPE_SESSION)) {
    session.user = ses->user;
    session.dateFormat = ses->nlsDateFormat;
    session.timestampFormat = ses->nlsTimestampFormat;
  }
  s->user = session.user;
  sql::Resolution res;
  sql::SqlError failure;
  sql::Emitted emitted;
  if (!sql::Resolve(c->db, *parsed.stmt, bindTypes, session, &res, &failure) ||
      !sql::Emit(*parsed.stmt, res, session, &emitted, &failure))
    return SetParseError(err, failure.code, failure.pos, failure.detail.empty() ? nullptr : failure.detail.c_str());
  s->sql = std::move(emitted.sql);
  s->after = std::move(emitted.after);
  s->counted = emitted.counted;
  s->edit = std::move(emitted.edit);
  s->also.clear();
  for (sql::Step& step : emitted.also) s->also.push_back(Stmt::AlsoStep{std::move(step.sql), step.counted});
  s->hidden = emitted.hidden;
  s->lobTable = emitted.lobTable;
  s->lazySql = std::move(emitted.lazySql);
  s->lazyColumns = std::move(emitted.lazyColumns);
  s->lazyIndexes.clear();
  if (!s->lazySql.empty() && !ColumnPositions(c->db, s->lobTable, s->lazyColumns, &s->lazyIndexes)) {
    s->lazySql.clear();
    s->lazyColumns.clear();
  }
  s->changedTable = emitted.table;
  s->returningTable = emitted.table;
  s->returningColumns = std::move(emitted.returningColumns);
  s->local = static_cast<int>(emitted.local);
  s->localValue = std::move(emitted.localValue);
  s->compiledTypes = types;
  s->compiledSchema = c->schemaChanges;
  s->columns.clear();
  s->returned.clear();
  for (const sql::ColumnMeta& m : res.output) {
    ColumnInfo col;
    ColumnFromType(m.type, &col);
    col.name = m.name;
    col.nullable = m.nullable ? 1 : 0;
    (parsed.stmt->kind == sql::StmtKind::Select ? s->columns : s->returned).push_back(std::move(col));
  }
  if (s->local) {
    // Run by the engine itself at execute: nothing for SQLite.
    s->conn = c;
    return OCI_SUCCESS;
  }
  return PrepareQuery(s, c, err);
}

// The error of a change that a constraint refused, as Oracle names it:
// ORA-00001, 01400, 01407, 02290, 02291 and 02292 with the constraint or
// column; other errors as SqliteError gives them.
sword ChangeError(Stmt* s, Connection* c, OCIError* err, int rc) {
  const std::string msg = sqlite3_errmsg(c->db);
  const size_t colon = msg.find("failed: ");
  const std::string what = colon == std::string::npos ? "" : msg.substr(colon + 8);
  const std::string& user = s->user;
  auto named = [&](const std::string& name) { return Join({user, ".", name}); };
  // A column's size check names the table and column; Oracle names the owner too.
  static constexpr std::string_view kTooLarge = "ORA-12899: value too large for column ";
  if (msg.rfind(kTooLarge, 0) == 0)
    return SetErrorText(err, ora::kValueTooLargeForColumn,
                        Join({kTooLarge, "\"", user, "\".", std::string_view(msg).substr(kTooLarge.size())}));
  // A unique index made over rows that repeat a key.
  if (rc == SQLITE_CONSTRAINT_UNIQUE && s->stmtType == kStmtCreate)
    return SetError(err, ora::kCannotCreateUniqueIndexDuplicateKeys);
  switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
      // "T.A, T.B"
      std::string table;
      std::vector<std::string> columns;
      size_t start = 0;
      while (start < what.size()) {
        size_t end = what.find(", ", start);
        if (end == std::string::npos) end = what.size();
        const std::string part = what.substr(start, end - start);
        const size_t dot = part.find('.');
        if (dot != std::string::npos) {
          table = part.substr(0, dot);
          columns.push_back(part.substr(dot + 1));
        }
        start = end + 2;
      }
      sql::ConstraintMeta key;
      if (!table.empty() && sql::FindKeyConstraint(c->db, table, columns, &key))
        return SetError(err, ora::kUniqueConstraintViolated, named(key.name).c_str());
      break;
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
      const size_t dot = what.find('.');
      if (dot == std::string::npos) break;
      const std::string column =
          Join({"\"", user, "\".\"", Upper(what.substr(0, dot)), "\".\"", what.substr(dot + 1), "\""});
      return SetError(err, s->stmtType == kStmtUpdate ? ora::kCannotUpdateToNull : 1400, column.c_str());
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY: {
      // SQLite does not say which key: the change's own foreign key when
      // it adds or changes rows of a child, else one that names its table.
      std::string child, parent;
      for (const sql::ConstraintMeta& k : sql::TableConstraints(c->db, s->changedTable))
        if (k.type == sql::ConstraintType::Foreign && child.empty()) child = k.name;
      if (child.empty() || s->stmtType == kStmtDelete) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(c->db,
                               "SELECT name FROM tova_constraints WHERE type = 'R' AND ref_table = ?1 COLLATE NOCASE",
                               -1, &q, nullptr) == SQLITE_OK) {
          sqlite3_bind_text(q, 1, s->changedTable.c_str(), -1, SQLITE_TRANSIENT);
          if (sqlite3_step(q) == SQLITE_ROW) parent = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        }
        sqlite3_finalize(q);
      }
      if (s->stmtType == kStmtDelete || (child.empty() && !parent.empty()))
        return SetError(err, ora::kChildRecordFound, named(parent.empty() ? child : parent).c_str());
      return SetError(err, ora::kParentKeyNotFound, named(child).c_str());
    }
    case SQLITE_CONSTRAINT_CHECK:
      if (!what.empty() && what.rfind("tova_", 0) != 0)
        return SetError(err, ora::kCheckConstraintViolated, named(Upper(what)).c_str());
      break;
    default: break;
  }
  return SqliteError(err, c->db, rc);
}

// The further statements of one change (MERGE's INSERT after its UPDATE,
// the INTO clauses of INSERT ALL) for element iter of the binds.
sword RunAlso(Stmt* s, Connection* c, ub4 iter, OCIError* err) {
  for (const Stmt::AlsoStep& step : s->also) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(c->db, step.sql.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) return SqliteError(err, c->db, rc);
    const int count = sqlite3_bind_parameter_count(st);
    for (size_t k = 0; k < s->placeholders.size() && static_cast<int>(k) < count; ++k) {
      Bind* b = s->placeholders[k].bind;
      if (!b) {
        sqlite3_finalize(st);
        return SetError(err, ora::kNotAllVariablesBound);
      }
      const sword status = BindValue(st, static_cast<int>(k + 1), b, iter, err);
      if (status != OCI_SUCCESS) {
        sqlite3_finalize(st);
        return status;
      }
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      const sword status = ChangeError(s, c, err, rc);
      sqlite3_finalize(st);
      return status;
    }
    if (step.counted) s->rowCount += static_cast<ub4>(sqlite3_changes(c->db));
    sqlite3_finalize(st);
  }
  return OCI_SUCCESS;
}

// A statement the engine runs without SQLite (ALTER SESSION, SET TRANSACTION).
sword RunLocal(Stmt* s, SvcCtx* svc, OCIError* err) {
  Session* ses = As<Session>(svc->session, OCI_HTYPE_SESSION);
  switch (static_cast<sql::LocalAction>(s->local)) {
    case sql::LocalAction::SetDateFormat:
      if (ses) ses->nlsDateFormat = s->localValue;
      return OCI_SUCCESS;
    case sql::LocalAction::SetTimestampFormat:
      if (ses) ses->nlsTimestampFormat = s->localValue;
      return OCI_SUCCESS;
    case sql::LocalAction::Commit:
    case sql::LocalAction::Rollback: {
      Connection* c = s->conn;
      const bool commit = static_cast<sql::LocalAction>(s->local) == sql::LocalAction::Commit;
      if (c->readOnlyTransaction) {
        sqlite3_exec(c->db, "PRAGMA query_only=0", nullptr, nullptr, nullptr);
        c->readOnlyTransaction = false;
      }
      if (sqlite3_get_autocommit(c->db)) return OCI_SUCCESS;  // nothing to end
      const int rc = sqlite3_exec(c->db, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
      return rc == SQLITE_OK ? OCI_SUCCESS : SqliteError(err, c->db, rc);
    }
    case sql::LocalAction::RollbackTo: {
      // A savepoint lives in the transaction that set it.
      Connection* c = s->conn;
      const std::string name = s->localValue;
      if (sqlite3_get_autocommit(c->db))
        return SetError(err, ora::kSavepointNeverEstablishedSessionInvalid, name.c_str());
      const std::string rollback = "ROLLBACK TO " + sql::SqlName(name);
      const int rc = sqlite3_exec(c->db, rollback.c_str(), nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) return OCI_SUCCESS;
      const std::string msg = sqlite3_errmsg(c->db);
      if (msg.rfind("no such savepoint", 0) == 0)
        return SetError(err, ora::kSavepointNeverEstablishedSessionInvalid, name.c_str());
      return SqliteError(err, c->db, rc);
    }
    case sql::LocalAction::AlterTable: {
      Connection* c = s->conn;
      // The LOBs kept in rows of the table (which may be rebuilt) take their values.
      LoadAllFromRows(c, true);
      // DDL commits the open transaction first.
      if (c->readOnlyTransaction) {
        sqlite3_exec(c->db, "PRAGMA query_only=0", nullptr, nullptr, nullptr);
        c->readOnlyTransaction = false;
      }
      if (!sqlite3_get_autocommit(c->db)) {
        const int rc = sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return SqliteError(err, c->db, rc);
      }
      int ora = 0;
      std::string detail;
      const int rc = sql::RunTableEdit(c->db, s->edit, s->user, &ora, &detail);
      ++c->schemaChanges;
      if (rc == SQLITE_OK) return OCI_SUCCESS;
      if (ora > 0) return SetError(err, ora, detail.empty() ? nullptr : detail.c_str());
      return SqliteErrorText(err, rc, detail);
    }
    default: return OCI_SUCCESS;
  }
}

bool IsDdl(ub2 type) { return type == kStmtCreate || type == kStmtDrop || type == kStmtAlter; }

void ResetCursor(Stmt* s) {
  if (s->st) sqlite3_reset(s->st);
  s->executed = false;
  s->hasRow = false;
  s->done = false;
  s->rowCount = 0;
  s->rowsFetched = 0;
  s->hasFetchedRowid = false;
}

sword NewBind(Stmt* s, OCIBind** bindpp, OCIError* err, const std::string& key, const std::vector<size_t>& occurrences,
              ub4 position, void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 mode) {
  dty = InternalSqlt(dty);
  const ExternalType* type = FindExternalType(dty);
  if (!type)
    return SetError(err, ora::kUnimplementedFeature, Join({"external data type ", std::to_string(dty)}).c_str());
  // A buffer too small for the type is refused now, not at execute; a
  // value given at execute has no buffer.
  if (valuep && !(mode & OCI_DATA_AT_EXEC))
    if (const sb4 bad = CheckValueSize(*type, value_sz)) return SetError(err, bad);
  for (Bind* old : std::vector<Bind*>(s->binds))
    if (old->key == key) FreeHandle(old);
  Bind* b = NewHandle<Bind>(OCI_HTYPE_BIND, s->env, s);
  if (!b) return SetError(err, ora::kOutOfUserMemory);
  b->key = key;
  static_cast<ValueArea&>(*b) = ValueArea{s, position, valuep, value_sz, dty, indp, alenp, rcodep, mode};
  s->binds.push_back(b);
  for (size_t k : occurrences) s->placeholders[k].bind = b;
  *bindpp = reinterpret_cast<OCIBind*>(b);
  return OCI_SUCCESS;
}

}  // namespace

}  // namespace engine

using namespace engine;

namespace engine {

// Binds and defines unhook themselves from their statement when they go.
Bind::~Bind() {
  if (!stmt) return;
  stmt->binds.erase(std::remove(stmt->binds.begin(), stmt->binds.end(), this), stmt->binds.end());
  for (Placeholder& p : stmt->placeholders)
    if (p.bind == this) p.bind = nullptr;
}

Define::~Define() {
  if (stmt && position >= 1 && position <= stmt->defines.size() && stmt->defines[position - 1] == this)
    stmt->defines[position - 1] = nullptr;
}

}  // namespace engine

extern "C" {

sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, ub4 language, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  if (!EnterCall(s, errhp)) return OCI_INVALID_HANDLE;
  // A new text drops the binds and defines of the old one.
  for (Bind* b : std::vector<Bind*>(s->binds)) FreeHandle(b);
  for (Define* d : std::vector<Define*>(s->defines))
    if (d) FreeHandle(d);
  s->binds.clear();
  s->defines.clear();
  s->Finalize();
  ResetCursor(s);
  s->prepared = false;
  s->columns.clear();
  s->placeholders.clear();
  if (!stmt) return SetError(errhp, ora::kInvalidSqlStatement);
  // The length may count a terminating zero.
  const size_t n = strnlen(reinterpret_cast<const char*>(stmt), stmt_len);
  s->text.assign(reinterpret_cast<const char*>(stmt), n);
  s->stmtType = StatementTypeOf(s->text);
  s->sql.clear();
  s->lazySql.clear();
  s->lazyColumns.clear();
  s->lazy = false;
  s->after.clear();
  s->returnsInto = false;
  s->compiledTypes.clear();
  s->local = 0;
  // Parsed now for the statement's kind and placeholders; a syntax error
  // is reported at execute, as Oracle reports it.
  sql::ParseResult parsed = sql::Parse(s->text);
  s->parseError = parsed.error;
  s->parseErrorOffset = parsed.errorPos;
  s->parseDetail = parsed.detail;
  std::vector<std::pair<std::string, int>> found;  // name, returned column
  if (parsed.stmt) {
    for (const sql::Expr* e : parsed.stmt->placeholders) found.emplace_back(e->text, -1);
    const sql::Returning* r = parsed.stmt->insert   ? &parsed.stmt->insert->returning
                              : parsed.stmt->update ? &parsed.stmt->update->returning
                              : parsed.stmt->del    ? &parsed.stmt->del->returning
                                                    : nullptr;
    if (r)
      for (size_t k = 0; k < r->into.size(); ++k)
        found[static_cast<size_t>(r->into[k]->index)].second = static_cast<int>(k);
  } else {
    // A text that does not parse still has its placeholders to bind.
    for (const sql::Token& t : sql::Lex(s->text).tokens)
      if (t.kind == sql::TokKind::Placeholder) found.emplace_back(t.text, -1);
  }
  for (size_t i = 0; i < found.size(); ++i) {
    Placeholder p;
    p.name = found[i].first;
    p.returning = found[i].second;
    s->returnsInto = s->returnsInto || p.returning >= 0;
    for (size_t j = 0; j < i; ++j) p.duplicate = p.duplicate || found[j].first == p.name;
    s->placeholders.push_back(p);
  }
  if (parsed.error == ora::kInvalidSqlStatement && parsed.errorPos == 0 && sql::Lex(s->text).tokens.size() <= 1)
    return SetError(errhp, ora::kInvalidSqlStatement);
  s->prepared = true;
  return OCI_SUCCESS;
}

sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, const OraText* placeholder, sb4 placeh_len,
                    void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len,
                    ub4* curelep, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  if (!EnterCall(s && bindpp, errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, ora::kStatementNotPrepared);
  // A negative length: the name ends with a zero byte. Oracle's names
  // are at most 30 characters, so a longer one is no placeholder anyway.
  constexpr size_t kLongestName = 128;
  if (!placeholder || placeh_len == 0) return SetError(errhp, ora::kIllegalVariableName);
  const size_t most = placeh_len < 0 ? kLongestName + 1 : static_cast<size_t>(placeh_len);
  std::string name(reinterpret_cast<const char*>(placeholder),
                   strnlen(reinterpret_cast<const char*>(placeholder), most));
  if (name.size() > kLongestName) return SetError(errhp, ora::kIllegalVariableName);
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<size_t> occurrences;
  for (size_t k = 0; k < s->placeholders.size(); ++k)
    if (s->placeholders[k].name == name) occurrences.push_back(k);
  if (occurrences.empty()) return SetError(errhp, ora::kIllegalVariableName);
  return NewBind(s, bindpp, errhp, Join({":", name}), occurrences, 0, valuep, value_sz, dty, indp, alenp, rcodep, mode);
}

sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz, ub2 dty,
                   void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  if (!EnterCall(s && bindpp, errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, ora::kStatementNotPrepared);
  if (position < 1 || position > s->placeholders.size()) return SetError(errhp, ora::kIllegalVariableName);
  return NewBind(s, bindpp, errhp, Join({"#", std::to_string(position)}), {position - 1}, position, valuep, value_sz,
                 dty, indp, alenp, rcodep, mode);
}

sword OCIBindDynamic(OCIBind* bindp, OCIError* errhp, void* ictxp, OCICallbackInBind icbfp, void* octxp,
                     OCICallbackOutBind ocbfp) {
  Bind* b = As<Bind>(bindp, OCI_HTYPE_BIND);
  if (!EnterCall(b, errhp)) return OCI_INVALID_HANDLE;
  b->inContext = ictxp;
  b->inCallback = icbfp;
  b->outContext = octxp;
  b->outCallback = ocbfp;
  return OCI_SUCCESS;
}

sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz,
                     ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  if (!EnterCall(s && defnpp, errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, ora::kStatementNotPrepared);
  if (position < 1 || position > 1000) return SetError(errhp, ora::kVariableNotInSelectList);
  dty = InternalSqlt(dty);
  const ExternalType* type = FindExternalType(dty);
  if (!type)
    return SetError(errhp, ora::kUnimplementedFeature, Join({"external data type ", std::to_string(dty)}).c_str());
  if (!(mode & OCI_DYNAMIC_FETCH)) {
    if (!IsLobType(dty) && dty != kSqltRdd && !IsDateTimeSqlt(dty) && value_sz <= 0)
      return SetError(errhp, ora::kVariableNotInSelectList, "no room for the value");
    if (const sb4 bad = CheckValueSize(*type, value_sz)) return SetError(errhp, bad);
  }
  if (s->defines.size() < position) s->defines.resize(position, nullptr);
  if (Define* old = s->defines[position - 1]) FreeHandle(old);
  Define* d = NewHandle<Define>(OCI_HTYPE_DEFINE, s->env, s);
  if (!d) return SetError(errhp, ora::kOutOfUserMemory);
  static_cast<ValueArea&>(*d) = ValueArea{s, position, valuep, value_sz, dty, indp, rlenp, rcodep, mode};
  s->defines[position - 1] = d;
  *defnpp = reinterpret_cast<OCIDefine*>(d);
  return OCI_SUCCESS;
}

sword OCIDefineDynamic(OCIDefine* defnp, OCIError* errhp, void* octxp, OCICallbackDefine ocbfp) {
  Define* d = As<Define>(defnp, OCI_HTYPE_DEFINE);
  if (!EnterCall(d, errhp)) return OCI_INVALID_HANDLE;
  d->context = octxp;
  d->callback = ocbfp;
  return OCI_SUCCESS;
}

}  // extern "C"

namespace {

// The columns whose type comes from their values take it from the first
// row.
void TypeColumnsFromFirstRow(Stmt* s) {
  for (size_t i = 0; i < s->columns.size(); ++i) {
    ColumnInfo& col = s->columns[i];
    if (!col.typeFromValue) continue;
    const int type = sqlite3_column_type(s->st, static_cast<int>(i));
    if (type == SQLITE_TEXT) {
      OCIDate date;
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s->st, static_cast<int>(i)));
      const size_t n = static_cast<size_t>(sqlite3_column_bytes(s->st, static_cast<int>(i)));
      if (LegacyTextDate(std::string_view(t, n), date) == 0)
        ColumnFromDeclType("DATE", &col);
      else
        ColumnFromDeclType("VARCHAR2", &col);
    } else if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
      ColumnFromDeclType("NUMBER", &col);
    } else if (type == SQLITE_BLOB) {
      ColumnFromDeclType("RAW", &col);
    }
    col.typeFromValue = true;
  }
}

// The execute of a query: bound, stepped to its first row (which types
// the columns of no declared type), and its first iters rows fetched.
sword ExecuteQuery(Stmt* s, Connection* c, OCIError* errhp, ub4 iters, ub4 mode) {
  sword status = OCI_SUCCESS;
  if (mode & OCI_DESCRIBE_ONLY) {
    s->executed = true;
    s->done = true;
    return OCI_SUCCESS;
  }
  // A statement that returns rows may still change data (RETURNING).
  if (!sqlite3_stmt_readonly(s->st)) {
    status = BeginIfNeeded(c, errhp);
    if (status != OCI_SUCCESS) return status;
  }
  status = BindAll(s, 0, errhp);
  if (status != OCI_SUCCESS) return status;
  const int rc = sqlite3_step(s->st);
  if (rc == SQLITE_ROW) {
    s->hasRow = true;
    TypeColumnsFromFirstRow(s);
  } else if (rc == SQLITE_DONE) {
    s->done = true;
    sqlite3_reset(s->st);
  } else {
    status = SqliteError(errhp, c->db, rc);
    sqlite3_reset(s->st);
    return status;
  }
  s->executed = true;
  if (iters == 0) return OCI_SUCCESS;
  status = FetchRows(s, errhp, iters);
  if (mode & OCI_EXACT_FETCH) {
    // Exactly the rows asked for: one more is an error, and the cursor closes.
    const bool more = (status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO) && s->st && !s->done &&
                      (s->hasRow || sqlite3_step(s->st) == SQLITE_ROW);
    if (s->st) sqlite3_reset(s->st);
    s->hasRow = false;
    s->done = true;
    if (more) return SetError(errhp, ora::kExactFetchReturnsMoreThanRequested);
  }
  return status;
}

// The execute of any other statement: DDL commits first; a change runs once
// for each of iters rows of binds from rowoff, several statements standing
// or falling as one for each row; what must run after runs last.
sword ExecuteChange(Stmt* s, Connection* c, OCIError* errhp, ub4 iters, ub4 rowoff, ub4 mode) {
  sword status = OCI_SUCCESS;
  if (iters == 0) return SetError(errhp, ora::kZeroIterationCount);
  if (IsDdl(s->stmtType)) {
    // The LOBs kept in rows of tables it may change or drop take their values.
    LoadAllFromRows(c, true);
    // DDL commits the open transaction first.
    if (!sqlite3_get_autocommit(c->db)) {
      const int rc = sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return SqliteError(errhp, c->db, rc);
    }
  } else if (!sqlite3_stmt_readonly(s->st)) {
    status = BeginIfNeeded(c, errhp);
    if (status != OCI_SUCCESS) return status;
  }
  c->changed = false;
  // A change of several statements stands or falls as one.
  const bool several = !s->also.empty();
  const std::vector<BindTarget> targets = BindTargets(s);
  for (ub4 i = 0; i < iters; ++i) {
    sqlite3_reset(s->st);
    status = BindRow(s, targets, rowoff + i, errhp);
    if (status != OCI_SUCCESS) break;
    if (several) {
      const int rc = sqlite3_exec(c->db, "SAVEPOINT tova_change", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) {
        status = SqliteError(errhp, c->db, rc);
        break;
      }
    }
    const ub4 countBefore = s->rowCount;
    int rc;
    bool returned = false;
    while ((rc = sqlite3_step(s->st)) == SQLITE_ROW) {
      if (s->returnsInto && !returned) {
        returned = true;
        const sb4 ora = StoreReturned(s, rowoff + i);
        if (ora != 0) {
          status = SetError(errhp, ora);
          break;
        }
      }
    }
    if (status == OCI_SUCCESS && s->returnsInto && !returned && rc == SQLITE_DONE) StoreNoneReturned(s, rowoff + i);
    if (status == OCI_SUCCESS && rc != SQLITE_DONE) status = ChangeError(s, c, errhp, rc);
    sqlite3_reset(s->st);
    if (status == OCI_SUCCESS) {
      if (s->counted) s->rowCount += static_cast<ub4>(sqlite3_changes(c->db));
      if (several) status = RunAlso(s, c, rowoff + i, errhp);
    }
    if (several) {
      if (status != OCI_SUCCESS) {
        // Undone: this row's changes; the error stays the one reported.
        sqlite3_exec(c->db, "ROLLBACK TO tova_change", nullptr, nullptr, nullptr);
        s->rowCount = countBefore;
      }
      sqlite3_exec(c->db, "RELEASE tova_change", nullptr, nullptr, nullptr);
    }
    if (status != OCI_SUCCESS) break;
  }
  sqlite3_reset(s->st);
  s->executed = true;
  s->hasFetchedRowid = c->changed;
  s->fetchedRowid = c->changedRowid;
  s->done = true;
  for (size_t k = 0; status == OCI_SUCCESS && k < s->after.size(); ++k) {
    const int rc = sqlite3_exec(c->db, s->after[k].c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) status = SqliteError(errhp, c->db, rc);
  }
  if (IsDdl(s->stmtType)) ++c->schemaChanges;
  if (status == OCI_SUCCESS && (mode & OCI_COMMIT_ON_SUCCESS) && !sqlite3_get_autocommit(c->db)) {
    const int rc = sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return SqliteError(errhp, c->db, rc);
  }
  return status;
}

}  // namespace

extern "C" {

sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                     const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  SvcCtx* svc = LiveSvc(svchp);
  if (!EnterCall(s && svc, errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, ora::kStatementNotPrepared);
  Connection* c = SessionConnection(svc, errhp);
  if (!c) return OCI_ERROR;
  sword status = Compile(s, svc, c, errhp);
  if (status != OCI_SUCCESS) return status;
  ResetCursor(s);
  if (!s->st) {
    if (iters == 0) return SetError(errhp, ora::kZeroIterationCount);
    s->executed = true;
    s->done = true;
    return RunLocal(s, svc, errhp);
  }
  if (const Session* ses = As<Session>(svc->session, OCI_HTYPE_SESSION)) {
    s->dateFormat = ses->nlsDateFormat;
    s->timestampFormat = ses->nlsTimestampFormat;
  }
  s->scrollable = (mode & OCI_STMT_SCROLLABLE_READONLY) != 0;
  s->position = s->highest = s->total = 0;
  if (sqlite3_column_count(s->st) > 0 && !s->returnsInto) return ExecuteQuery(s, c, errhp, iters, mode);
  return ExecuteChange(s, c, errhp, iters, rowoff, mode);
}

sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  if (!EnterCall(s, errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, ora::kStatementNotPrepared);
  if (!s->executed) return SetError(errhp, ora::kStatementNotExecuted);
  if (!s->st || sqlite3_column_count(s->st) == 0) return SetError(errhp, ora::kFetchOutOfSequence);
  if (orientation != OCI_FETCH_NEXT && orientation != OCI_DEFAULT)
    return SetError(errhp, ora::kUnimplementedFeature, "only forward fetch is supported");
  if (nrows == 0) {
    // Fetching no rows closes the cursor.
    sqlite3_reset(s->st);
    s->hasRow = false;
    s->done = true;
    return OCI_SUCCESS;
  }
  return FetchRows(s, errhp, nrows);
}

sword OCIStmtGetBindInfo(OCIStmt* stmtp, OCIError* errhp, ub4 size, ub4 startloc, sb4* found, OraText** bvnp, ub1* bvnl,
                         OraText** invp, ub1* inpl, ub1* dupl, OCIBind** hndl) {
  Stmt* s = LiveStmt(stmtp);
  if (!EnterCall(s, errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, ora::kStatementNotPrepared);
  const size_t total = s->placeholders.size();
  if (found) *found = 0;
  if (total == 0) return OCI_NO_DATA;
  const size_t start = startloc == 0 ? 0 : startloc - 1;
  if (start >= total) return OCI_NO_DATA;
  const size_t n = std::min<size_t>(size, total - start);
  if (found) *found = static_cast<sb4>(n < total - start ? -static_cast<sb4>(total) : static_cast<sb4>(total));
  s->bindNames.clear();
  for (const Placeholder& p : s->placeholders) s->bindNames.push_back(p.name);
  static OraText kEmpty[1] = {0};
  for (size_t i = 0; i < n; ++i) {
    const Placeholder& p = s->placeholders[start + i];
    std::string& name = s->bindNames[start + i];
    if (bvnp) bvnp[i] = reinterpret_cast<OraText*>(name.data());
    if (bvnl) bvnl[i] = static_cast<ub1>(std::min<size_t>(name.size(), 255));
    if (invp) invp[i] = kEmpty;
    if (inpl) inpl[i] = 0;
    if (dupl) dupl[i] = p.duplicate ? 1 : 0;
    if (hndl) hndl[i] = reinterpret_cast<OCIBind*>(p.bind);
  }
  return OCI_SUCCESS;
}

}  // extern "C"
