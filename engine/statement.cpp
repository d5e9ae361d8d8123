// Statements: prepare, bind, define, execute and fetch over SQLite, with
// Oracle's external data types and conversions.
#include "engine_core.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace engine {

void Stmt::Finalize() {
  if (st) sqlite3_finalize(st);
  st = nullptr;
  conn = nullptr;
  hasRow = false;
}

Stmt::~Stmt() { Finalize(); }

Lob* LiveLob(const void* locator) {
  Handle* h = FindHandle(locator);
  if (!h || (h->type != OCI_DTYPE_LOB && h->type != OCI_DTYPE_FILE)) return nullptr;
  return static_cast<Lob*>(h);
}

namespace {

// --- dates -------------------------------------------------------------------

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

struct DateParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// ORA code of an invalid date, 0 for a valid one.
sb4 CheckDate(const DateParts& d) {
  if (d.year < -4712 || d.year > 9999 || d.year == 0) return 1841;
  if (d.month < 1 || d.month > 12) return 1843;
  if (d.day < 1 || d.day > DaysInMonth(d.year, d.month)) return 1847;
  if (d.hour < 0 || d.hour > 23) return 1850;
  if (d.minute < 0 || d.minute > 59) return 1851;
  if (d.second < 0 || d.second > 59) return 1852;
  return 0;
}

int Digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

// "YYYY-MM-DD[( |T)HH:MM[:SS[.fff]]]"
bool ParseDateText(const char* s, int n, DateParts* d) {
  while (n > 0 && s[n - 1] == ' ') --n;
  if (n < 10 || s[4] != '-' || s[7] != '-') return false;
  *d = DateParts{};
  d->year = Digits(s, 4);
  d->month = Digits(s + 5, 2);
  d->day = Digits(s + 8, 2);
  if (d->year < 0 || d->month < 0 || d->day < 0) return false;
  if (n == 10) return true;
  if (n < 16 || (s[10] != ' ' && s[10] != 'T') || s[13] != ':') return false;
  d->hour = Digits(s + 11, 2);
  d->minute = Digits(s + 14, 2);
  if (d->hour < 0 || d->minute < 0) return false;
  if (n == 16) return true;
  if (n < 19 || s[16] != ':') return false;
  d->second = Digits(s + 17, 2);
  if (d->second < 0) return false;
  if (n == 19) return true;
  if (s[19] != '.') return false;
  for (int i = 20; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Julian day number (SQLite's numeric dates) to a date.
void DateFromJulian(double jd, DateParts* d) {
  const long long ms = std::llround(jd * 86400000.0);
  long long z = (ms + 43200000LL) / 86400000LL;
  long long secs = ((ms + 43200000LL) % 86400000LL) / 1000;
  const long long alpha = static_cast<long long>((z - 1867216.25) / 36524.25);
  const long long a = z + 1 + alpha - alpha / 4;
  const long long b = a + 1524;
  const long long c = static_cast<long long>((b - 122.1) / 365.25);
  const long long dd = static_cast<long long>(365.25 * c);
  const long long e = static_cast<long long>((b - dd) / 30.6001);
  d->day = static_cast<int>(b - dd - static_cast<long long>(30.6001 * e));
  d->month = static_cast<int>(e < 14 ? e - 1 : e - 13);
  d->year = static_cast<int>(d->month > 2 ? c - 4716 : c - 4715);
  d->hour = static_cast<int>(secs / 3600);
  d->minute = static_cast<int>((secs % 3600) / 60);
  d->second = static_cast<int>(secs % 60);
}

void FormatDateText(const DateParts& d, char* buf, size_t n) {
  std::snprintf(buf, n, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
}

void PutOciDate(const DateParts& d, unsigned char* p) {
  const sb2 y = static_cast<sb2>(d.year);
  std::memcpy(p, &y, 2);
  p[2] = static_cast<ub1>(d.month);
  p[3] = static_cast<ub1>(d.day);
  p[4] = static_cast<ub1>(d.hour);
  p[5] = static_cast<ub1>(d.minute);
  p[6] = static_cast<ub1>(d.second);
}

DateParts GetOciDate(const unsigned char* p) {
  DateParts d;
  sb2 y;
  std::memcpy(&y, p, 2);
  d.year = y;
  d.month = p[2];
  d.day = p[3];
  d.hour = p[4];
  d.minute = p[5];
  d.second = p[6];
  return d;
}

// Oracle's 7-byte internal date (SQLT_DAT).
void PutOracleDate(const DateParts& d, unsigned char* p) {
  const int y = d.year;
  p[0] = static_cast<ub1>(y / 100 + 100);
  p[1] = static_cast<ub1>(y % 100 + 100);
  p[2] = static_cast<ub1>(d.month);
  p[3] = static_cast<ub1>(d.day);
  p[4] = static_cast<ub1>(d.hour + 1);
  p[5] = static_cast<ub1>(d.minute + 1);
  p[6] = static_cast<ub1>(d.second + 1);
}

DateParts GetOracleDate(const unsigned char* p) {
  DateParts d;
  d.year = (p[0] - 100) * 100 + (p[1] - 100);
  d.month = p[2];
  d.day = p[3];
  d.hour = p[4] - 1;
  d.minute = p[5] - 1;
  d.second = p[6] - 1;
  return d;
}

// --- numbers -----------------------------------------------------------------

// Oracle's text form of a number: at most 15 significant digits, in fixed
// notation unless that takes more than 64 characters, no leading zero before
// the point (".5", "-.00000015", "150000000000000000000").
int FormatReal(double v, char* buf, size_t n) {
  if (n == 0) return 0;
  char sci[40];
  // d.dddddddddddddde+XX: the digits and the exponent of the value.
  if (!std::isfinite(v) || std::snprintf(sci, sizeof sci, "%.14e", v) <= 0) {
    buf[0] = 0;
    return 0;
  }
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  std::string digits;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (digits == "0") {
    out = "0";
  } else if (exponent >= 0) {
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    out = digits.substr(0, std::min(intDigits, digits.size()));
    if (intDigits > digits.size()) out.append(intDigits - digits.size(), '0');
    if (digits.size() > intDigits) out += "." + digits.substr(intDigits);
  } else {
    out = "." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  if (negative && out != "0") out.insert(0, "-");
  if (out.size() > 64) {
    // Scientific: the digits with one before the point, E and the exponent.
    out = (negative ? "-" : "") + digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + "E" +
          (exponent < 0 ? "-" : "+") + (std::abs(exponent) < 10 ? "0" : "") + std::to_string(std::abs(exponent));
  }
  const size_t len = std::min(out.size(), n - 1);
  std::memcpy(buf, out.data(), len);
  buf[len] = 0;
  return static_cast<int>(len);
}

// Parses a number written as text; false when the text is no number.
bool ParseNumber(const char* s, int n, double* out) {
  std::string t(s, static_cast<size_t>(n));
  size_t a = 0, b = t.size();
  while (a < b && std::isspace(static_cast<unsigned char>(t[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(t[b - 1]))) --b;
  if (a == b) return false;
  t = t.substr(a, b - a);
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (!end || *end != 0 || !std::isfinite(v)) return false;
  // No hexadecimal, infinity or nan spellings.
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  *out = v;
  return true;
}

bool StoreInteger(long double v, unsigned char* p, sb4 size, bool isUnsigned) {
  const long double r = v < 0 ? -std::floor(-v + 0.5L) : std::floor(v + 0.5L);
  switch (size) {
    case 1:
      if (isUnsigned ? (r < 0 || r > 255) : (r < -128 || r > 127)) return false;
      if (isUnsigned) *p = static_cast<ub1>(r);
      else *reinterpret_cast<sb1*>(p) = static_cast<sb1>(r);
      return true;
    case 2: {
      if (isUnsigned ? (r < 0 || r > 65535) : (r < -32768 || r > 32767)) return false;
      if (isUnsigned) { const ub2 x = static_cast<ub2>(r); std::memcpy(p, &x, 2); }
      else { const sb2 x = static_cast<sb2>(r); std::memcpy(p, &x, 2); }
      return true;
    }
    case 4: {
      if (isUnsigned ? (r < 0 || r > 4294967295.0L) : (r < -2147483648.0L || r > 2147483647.0L)) return false;
      if (isUnsigned) { const ub4 x = static_cast<ub4>(r); std::memcpy(p, &x, 4); }
      else { const sb4 x = static_cast<sb4>(r); std::memcpy(p, &x, 4); }
      return true;
    }
    case 8: {
      if (isUnsigned ? (r < 0 || r >= 18446744073709551616.0L)
                     : (r < -9223372036854775808.0L || r >= 9223372036854775808.0L))
        return false;
      if (isUnsigned) { const ub8 x = static_cast<ub8>(r); std::memcpy(p, &x, 8); }
      else { const sb8 x = static_cast<sb8>(r); std::memcpy(p, &x, 8); }
      return true;
    }
    default: return false;
  }
}

bool LoadInteger(const unsigned char* p, sb4 size, bool isUnsigned, sqlite3_int64* out) {
  switch (size) {
    case 1: *out = isUnsigned ? static_cast<sqlite3_int64>(*p) : *reinterpret_cast<const sb1*>(p); return true;
    case 2: {
      if (isUnsigned) { ub2 x; std::memcpy(&x, p, 2); *out = x; }
      else { sb2 x; std::memcpy(&x, p, 2); *out = x; }
      return true;
    }
    case 4: {
      if (isUnsigned) { ub4 x; std::memcpy(&x, p, 4); *out = x; }
      else { sb4 x; std::memcpy(&x, p, 4); *out = x; }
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

bool SupportedType(ub2 dty) {
  switch (dty) {
    case SQLT_CHR: case SQLT_INT: case SQLT_FLT: case SQLT_STR: case SQLT_LNG: case SQLT_VCS:
    case SQLT_DAT: case SQLT_BIN: case SQLT_LBI: case SQLT_LVC: case SQLT_LVB: case SQLT_AFC:
    case SQLT_AVC: case SQLT_CLOB: case SQLT_BLOB: case SQLT_ODT: case kSqltUin: case kSqltBFloat:
    case kSqltBDouble:
      return true;
    default: return false;
  }
}

bool IsLobType(ub2 dty) { return dty == SQLT_CLOB || dty == SQLT_BLOB; }

// Distance between array elements of a bind or define.
size_t Stride(ub2 dty, sb4 valueSize) {
  if (IsLobType(dty) && valueSize <= 0) return sizeof(void*);
  return valueSize > 0 ? static_cast<size_t>(valueSize) : 0;
}

SvcCtx* LiveSvc(const void* h) { return As<SvcCtx>(h, OCI_HTYPE_SVCCTX); }
Stmt* LiveStmt(const void* h) { return As<Stmt>(h, OCI_HTYPE_STMT); }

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
    if (r != OCI_CONTINUE) return SetError(err, 24343);
    if (ind && *static_cast<sb2*>(ind) == -1) *isNull = true;
    if (buf && alen > 0) {
      if (data->size() + alen > static_cast<size_t>(std::numeric_limits<int>::max())) return SetError(err, 1019);
      data->append(static_cast<const char*>(buf), alen);
    }
    if (piece == OCI_LAST_PIECE || piece == OCI_ONE_PIECE) return OCI_SUCCESS;
    piece = OCI_NEXT_PIECE;
  }
}

// Binds element `iter` of b to SQLite parameter idx.
sword BindValue(sqlite3_stmt* st, int idx, Bind* b, ub4 iter, OCIError* err) {
  const size_t stride = Stride(b->dty, b->valueSize);
  auto* base = static_cast<unsigned char*>(b->valuep) + stride * iter;
  const sb2 ind = b->indp ? static_cast<sb2*>(b->indp)[iter] : 0;
  if (b->rcodep) b->rcodep[iter] = 0;
  if (ind == -1) return sqlite3_bind_null(st, idx) == SQLITE_OK ? OCI_SUCCESS : SetError(err, 1036);

  if (b->mode & OCI_DATA_AT_EXEC) {
    if (!b->inCallback) return SetError(err, 3129);
    std::string data;
    bool isNull = false;
    const sword status = CollectPieces(b, iter, err, &data, &isNull);
    if (status != OCI_SUCCESS) return status;
    // No bytes at all is NULL, as for a value bound whole.
    if (isNull || data.empty()) return sqlite3_bind_null(st, idx) == SQLITE_OK ? OCI_SUCCESS : SetError(err, 1036);
    const bool binary = b->dty == SQLT_LBI || b->dty == SQLT_BIN || b->dty == SQLT_LVB;
    const int rc = binary ? sqlite3_bind_blob(st, idx, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT)
                          : sqlite3_bind_text(st, idx, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    return rc == SQLITE_OK ? OCI_SUCCESS : SetError(err, 1036);
  }

  if (!b->valuep) return sqlite3_bind_null(st, idx) == SQLITE_OK ? OCI_SUCCESS : SetError(err, 1036);
  const sb4 size = b->valueSize;
  const ub2 alen = b->lengths ? b->lengths[iter] : 0;
  const size_t given = b->lengths ? std::min<size_t>(alen, size > 0 ? static_cast<size_t>(size) : 0)
                                : (size > 0 ? static_cast<size_t>(size) : 0);
  int rc = SQLITE_OK;
  switch (b->dty) {
    case SQLT_INT:
    case kSqltUin: {
      sqlite3_int64 v = 0;
      if (!LoadInteger(base, size, b->dty == kSqltUin, &v)) return SetError(err, 3001, "integer of this size");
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
        return SetError(err, 3001, "floating point number of this size");
      }
      if (!std::isfinite(v)) return SetError(err, 1722);
      rc = sqlite3_bind_double(st, idx, v);
      break;
    }
    case SQLT_STR:
    case SQLT_AVC: {
      const size_t n = strnlen(reinterpret_cast<const char*>(base), size > 0 ? static_cast<size_t>(size) : 0);
      // An empty string is NULL.
      rc = n == 0 ? sqlite3_bind_null(st, idx)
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
      if (size < 2 || n > size - 2) return SetError(err, 1036, "length prefix beyond the buffer");
      rc = n == 0 ? sqlite3_bind_null(st, idx)
                  : sqlite3_bind_text(st, idx, reinterpret_cast<const char*>(base + 2), n, SQLITE_TRANSIENT);
      break;
    }
    case SQLT_LVC:
    case SQLT_LVB: {
      sb4 n;
      std::memcpy(&n, base, 4);
      if (size < 4 || n < 0 || n > size - 4) return SetError(err, 1036, "length prefix beyond the buffer");
      if (n == 0) rc = sqlite3_bind_null(st, idx);
      else if (b->dty == SQLT_LVC) rc = sqlite3_bind_text(st, idx, reinterpret_cast<const char*>(base + 4), n, SQLITE_TRANSIENT);
      else rc = sqlite3_bind_blob(st, idx, base + 4, n, SQLITE_TRANSIENT);
      break;
    }
    case SQLT_ODT:
    case SQLT_DAT: {
      if (size < 7) return SetError(err, 932);
      const DateParts d = b->dty == SQLT_ODT ? GetOciDate(base) : GetOracleDate(base);
      const sb4 bad = CheckDate(d);
      if (bad) return SetError(err, bad);
      char text[32];
      FormatDateText(d, text, sizeof text);
      rc = sqlite3_bind_text(st, idx, text, -1, SQLITE_TRANSIENT);
      break;
    }
    case SQLT_CLOB:
    case SQLT_BLOB: {
      if (size > 0 && static_cast<size_t>(size) < sizeof(void*)) return SetError(err, 932);
      void* locator = nullptr;
      std::memcpy(&locator, base, sizeof locator);
      Lob* lob = LiveLob(locator);
      if (!lob || !lob->initialized || lob->kind == LobKind::File) return SetError(err, 22275);
      if (lob->kind == LobKind::Clob)
        rc = sqlite3_bind_text(st, idx, lob->data.data(), static_cast<int>(lob->data.size()), SQLITE_TRANSIENT);
      else
        rc = sqlite3_bind_blob(st, idx, lob->data.data(), static_cast<int>(lob->data.size()), SQLITE_TRANSIENT);
      break;
    }
    default: return SetError(err, 3001, "external data type");
  }
  return rc == SQLITE_OK ? OCI_SUCCESS : SetError(err, 1036);
}

sword BindAll(Stmt* s, ub4 iter, OCIError* err) {
  sqlite3_clear_bindings(s->st);
  for (size_t k = 0; k < s->placeholders.size(); ++k) {
    Bind* b = s->placeholders[k].bind;
    if (!b) return SetError(err, 1008);
    if (s->placeholders[k].returning >= 0) continue;  // receives a returned value
    const sword status = BindValue(s->st, static_cast<int>(k + 1), b, iter, err);
    if (status != OCI_SUCCESS) return status;
  }
  return OCI_SUCCESS;
}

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
    if (r != OCI_CONTINUE) return 24343;
    if (!alenp) return 3130;
    if (isNull) {
      *alenp = 0;
      if (!indp) return 1405;
      *static_cast<sb2*>(indp) = -1;
      if (rcodep) *rcodep = 1405;
      return 0;
    }
    const ub4 room = *alenp;
    if (room > 0 && !buf) return 3130;
    const size_t n = std::min<size_t>(room, len - offset);
    if (n > 0) std::memcpy(buf, data + offset, n);
    *alenp = static_cast<ub4>(n);
    offset += n;
    if (indp) *static_cast<sb2*>(indp) = 0;
    if (rcodep) *rcodep = 0;
    if (offset >= len) return 0;
    if (n == 0 && ++emptyPieces > 1) return 3130;
    piece = OCI_NEXT_PIECE;
  }
}

struct RowState {
  bool truncated = false;
};

// Writes the text or bytes of a column into a character or raw define.
void PutChars(const unsigned char* src, size_t len, Define* d, unsigned char* p, sb2* ind, ub2* rlen, ub2* rcode,
              RowState* state) {
  const sb4 size = d->valueSize;
  size_t room = size > 0 ? static_cast<size_t>(size) : 0;
  size_t prefix = 0;
  if (d->dty == SQLT_STR) room = room > 0 ? room - 1 : 0;
  if (d->dty == SQLT_VCS) prefix = 2;
  if (d->dty == SQLT_LVC || d->dty == SQLT_LVB) prefix = 4;
  room = room > prefix ? room - prefix : 0;
  const size_t n = std::min(room, len);
  if (n > 0) std::memcpy(p + prefix, src, n);
  if (d->dty == SQLT_STR && size > 0) p[n] = 0;
  if (d->dty == SQLT_AFC && n < room) std::memset(p + n, ' ', room - n);
  if (prefix == 2) { const ub2 x = static_cast<ub2>(n); std::memcpy(p, &x, 2); }
  if (prefix == 4) { const sb4 x = static_cast<sb4>(n); std::memcpy(p, &x, 4); }
  if (rlen) *rlen = static_cast<ub2>(std::min<size_t>(d->dty == SQLT_AFC ? room : n, 65535));
  if (n < len) {
    state->truncated = true;
    if (ind) *ind = len > 32767 ? -2 : static_cast<sb2>(len);
    if (rcode) *rcode = 1406;
  } else {
    if (ind) *ind = 0;
    if (rcode) *rcode = 0;
  }
}

// Stores column `col` of the current row into element `row` of define d.
// Returns 0 or the ORA code of a conversion error.
sb4 StoreColumn(Stmt* s, Define* d, ub4 row, int col, RowState* state) {
  sqlite3_stmt* st = s->st;
  // One look-up of the column; the value functions then read it directly.
  sqlite3_value* val = sqlite3_column_value(st, col);
  const int type = sqlite3_value_type(val);
  sb2* ind = d->indp ? static_cast<sb2*>(d->indp) + row : nullptr;
  ub2* rlen = d->lengths ? d->lengths + row : nullptr;
  ub2* rcode = d->rcodep ? d->rcodep + row : nullptr;

  if (d->mode & OCI_DYNAMIC_FETCH) {
    // The value size of a dynamic define is no buffer size: without its
    // callback there is nowhere to put the value.
    if (!d->callback) return 3130;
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
    if (!ind) return 1405;
    *ind = -1;
    if (rlen) *rlen = 0;
    if (rcode) *rcode = 1405;
    return 0;
  }
  if (!d->valuep) return 0;
  unsigned char* p = static_cast<unsigned char*>(d->valuep) + Stride(d->dty, d->valueSize) * row;

  switch (d->dty) {
    case SQLT_INT:
    case kSqltUin: {
      if (type == SQLITE_INTEGER && d->dty == SQLT_INT && (d->valueSize == 4 || d->valueSize == 8)) {
        // The common case without a detour through floating point.
        const sqlite3_int64 x = sqlite3_value_int64(val);
        if (d->valueSize == 4) {
          if (x < std::numeric_limits<sb4>::min() || x > std::numeric_limits<sb4>::max()) return 1455;
          const sb4 y = static_cast<sb4>(x);
          std::memcpy(p, &y, 4);
        } else {
          std::memcpy(p, &x, 8);
        }
        if (rlen) *rlen = static_cast<ub2>(d->valueSize);
        break;
      }
      long double v;
      if (type == SQLITE_INTEGER) v = static_cast<long double>(sqlite3_value_int64(val));
      else if (type == SQLITE_FLOAT) v = sqlite3_value_double(val);
      else if (type == SQLITE_TEXT) {
        double x;
        if (!ParseNumber(reinterpret_cast<const char*>(sqlite3_value_text(val)), sqlite3_value_bytes(val), &x))
          return 1722;
        v = x;
      } else return 932;
      if (!StoreInteger(v, p, d->valueSize, d->dty == kSqltUin)) return 1455;
      if (rlen) *rlen = static_cast<ub2>(d->valueSize);
      break;
    }
    case SQLT_FLT:
    case kSqltBFloat:
    case kSqltBDouble: {
      double v;
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) v = sqlite3_value_double(val);
      else if (type == SQLITE_TEXT) {
        if (!ParseNumber(reinterpret_cast<const char*>(sqlite3_value_text(val)), sqlite3_value_bytes(val), &v))
          return 1722;
      } else return 932;
      if (d->valueSize == 4) {
        const float f = static_cast<float>(v);
        std::memcpy(p, &f, 4);
      } else if (d->valueSize >= 8) {
        std::memcpy(p, &v, 8);
      } else {
        return 932;
      }
      if (rlen) *rlen = static_cast<ub2>(d->valueSize == 4 ? 4 : 8);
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
      if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        char buf[72];  // a number in fixed notation takes at most 64 characters
        int n;
        if (type == SQLITE_INTEGER) n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(sqlite3_value_int64(val)));
        else n = FormatReal(sqlite3_value_double(val), buf, sizeof buf);
        PutChars(reinterpret_cast<unsigned char*>(buf), static_cast<size_t>(n), d, p, ind, rlen, rcode, state);
        return 0;
      }
      if (type == SQLITE_BLOB && !binary) {
        // Raw bytes read as characters are hexadecimal.
        const auto* b = static_cast<const unsigned char*>(sqlite3_value_blob(val));
        const size_t n = static_cast<size_t>(sqlite3_value_bytes(val));
        std::string hex(n * 2, '0');
        static const char kHex[] = "0123456789ABCDEF";
        for (size_t i = 0; i < n; ++i) {
          hex[2 * i] = kHex[b[i] >> 4];
          hex[2 * i + 1] = kHex[b[i] & 15];
        }
        PutChars(reinterpret_cast<const unsigned char*>(hex.data()), hex.size(), d, p, ind, rlen, rcode, state);
        return 0;
      }
      const unsigned char* src = type == SQLITE_BLOB ? static_cast<const unsigned char*>(sqlite3_value_blob(val))
                                                     : sqlite3_value_text(val);
      PutChars(src, static_cast<size_t>(sqlite3_value_bytes(val)), d, p, ind, rlen, rcode, state);
      return 0;
    }
    case SQLT_ODT:
    case SQLT_DAT: {
      if (d->valueSize < 7) return 932;
      DateParts dp;
      if (type == SQLITE_TEXT) {
        if (!ParseDateText(reinterpret_cast<const char*>(sqlite3_value_text(val)), sqlite3_value_bytes(val), &dp))
          return 1861;
      } else if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        DateFromJulian(sqlite3_value_double(val), &dp);
      } else {
        return 932;
      }
      if (const sb4 bad = CheckDate(dp)) return bad;
      if (d->dty == SQLT_ODT) PutOciDate(dp, p);
      else PutOracleDate(dp, p);
      if (rlen) *rlen = static_cast<ub2>(d->dty == SQLT_ODT ? sizeof(OCIDate) : 7);
      break;
    }
    case SQLT_CLOB:
    case SQLT_BLOB: {
      if (d->valueSize > 0 && static_cast<size_t>(d->valueSize) < sizeof(void*)) return 932;
      void* locator = nullptr;
      std::memcpy(&locator, p, sizeof locator);
      Lob* lob = LiveLob(locator);
      if (!lob || lob->kind == LobKind::File) return 22275;
      lob->kind = d->dty == SQLT_CLOB ? LobKind::Clob : LobKind::Blob;
      const void* src = type == SQLITE_BLOB ? sqlite3_value_blob(val) : sqlite3_value_text(val);
      const int n = sqlite3_value_bytes(val);
      lob->data.assign(static_cast<const char*>(src ? src : ""), static_cast<size_t>(n));
      lob->initialized = true;
      lob->temporary = false;
      lob->pollOffset = 0;
      lob->writing = false;
      lob->hasOrigin = false;
      const char* table = sqlite3_column_table_name(st, col);
      const char* origin = sqlite3_column_origin_name(st, col);
      if (s->hidden == 1 && table && origin && sqlite3_stricmp(table, s->lobTable.c_str()) == 0) {
        lob->hasOrigin = true;
        lob->originSerial = s->conn->serial;
        lob->originTable = table;
        lob->originColumn = origin;
        lob->originRowid = sqlite3_column_int64(st, sqlite3_column_count(st) - 1);
      }
      if (rlen) *rlen = static_cast<ub2>(sizeof(void*));
      break;
    }
    default: return 932;
  }
  if (ind) *ind = 0;
  if (rcode) *rcode = 0;
  return 0;
}

// Fetches up to n rows into the defines.
sword FetchRows(Stmt* s, OCIError* err, ub4 n) {
  s->rowsFetched = 0;
  if (!s->st) return SetError(err, 3114);
  const int visible = sqlite3_column_count(s->st) - s->hidden;
  for (size_t i = 0; i < s->defines.size(); ++i)
    if (s->defines[i] && static_cast<int>(i) >= visible) return SetError(err, 1007);
  if (s->done && !s->hasRow) {
    SetError(err, 1403);
    return OCI_NO_DATA;
  }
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
    for (size_t i = 0; i < s->defines.size(); ++i) {
      Define* d = s->defines[i];
      if (!d) continue;
      const sb4 ora = StoreColumn(s, d, fetched, static_cast<int>(i), &state);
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
    SetError(err, 1403);
    return OCI_NO_DATA;
  }
  if (state.truncated) {
    SetError(err, 1406);
    AddError(reinterpret_cast<OCIError*>(err), 24345);
    return OCI_SUCCESS_WITH_INFO;
  }
  return OCI_SUCCESS;
}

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
    const sb4 ora = StoreColumn(s, &out, iter, p.returning, &state);
    if (ora != 0) return ora;
    // A returned LOB can be written: it knows its row.
    const size_t col = static_cast<size_t>(p.returning);
    if (IsLobType(b->dty) && b->valuep && col < s->returningColumns.size() && !s->returningColumns[col].empty()) {
      void* locator = nullptr;
      std::memcpy(&locator, static_cast<unsigned char*>(b->valuep) + Stride(b->dty, b->valueSize) * iter, sizeof locator);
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

// Compiles the statement on the connection c (once per connection).
sword Compile(Stmt* s, Connection* c, OCIError* err) {
  if (s->st && s->conn == c) return OCI_SUCCESS;
  s->Finalize();
  if (s->foreignParameter) return SetError(err, 911);
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(c->db, s->sql.c_str(), -1, &st, &tail);
  if (rc != SQLITE_OK) return SqliteError(err, c->db, rc);
  if (!st) return SetError(err, 900);
  // Every SQLite parameter is one of the statement's placeholders, in order.
  int inputs = 0;
  for (const Placeholder& p : s->placeholders) inputs += p.returning < 0 ? 1 : 0;
  if (sqlite3_bind_parameter_count(st) != inputs) {
    sqlite3_finalize(st);
    return SetError(err, 911);
  }
  // One statement per text: whatever follows it must be space or comments.
  if (tail && *tail) {
    sqlite3_stmt* more = nullptr;
    const int mrc = sqlite3_prepare_v2(c->db, tail, -1, &more, nullptr);
    const bool extra = mrc != SQLITE_OK || more != nullptr;
    sqlite3_finalize(more);
    if (extra) {
      sqlite3_finalize(st);
      return SetError(err, 933);
    }
  }
  s->st = st;
  s->conn = c;
  s->hidden = 0;
  s->lobTable.clear();
  // Selected LOBs remember their row, so that writes through them go back.
  if (s->stmtType == kStmtSelect) {
    bool lob = false;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const char* decl = sqlite3_column_decltype(st, i);
      const char* table = sqlite3_column_table_name(st, i);
      if (decl && table && (sqlite3_strlike("%LOB%", decl, 0) == 0)) lob = true;
    }
    std::string table;
    const std::string withRowid = lob ? WithRowid(s->sql, &table) : std::string();
    if (!withRowid.empty()) {
      sqlite3_stmt* st2 = nullptr;
      if (sqlite3_prepare_v2(c->db, withRowid.c_str(), -1, &st2, nullptr) == SQLITE_OK && st2 &&
          sqlite3_column_count(st2) == sqlite3_column_count(st) + 1 &&
          sqlite3_bind_parameter_count(st2) == sqlite3_bind_parameter_count(st)) {
        sqlite3_finalize(st);
        s->st = st2;
        s->hidden = 1;
        s->lobTable = table;
      } else {
        sqlite3_finalize(st2);
      }
    }
  }
  DescribeColumns(s);
  return OCI_SUCCESS;
}

bool IsDdl(ub2 type) { return type == kStmtCreate || type == kStmtDrop || type == kStmtAlter; }

void ResetCursor(Stmt* s) {
  if (s->st) sqlite3_reset(s->st);
  s->executed = false;
  s->hasRow = false;
  s->done = false;
  s->rowCount = 0;
  s->rowsFetched = 0;
}

sword NewBind(Stmt* s, OCIBind** bindpp, OCIError* err, const std::string& key, const std::vector<size_t>& occurrences,
              ub4 position, void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 mode) {
  if (!SupportedType(dty)) return SetError(err, 3001, Join({"external data type ", std::to_string(dty)}).c_str());
  for (Bind* old : std::vector<Bind*>(s->binds))
    if (old->key == key) FreeHandle(old);
  Bind* b = NewHandle<Bind>(OCI_HTYPE_BIND, s->env, s);
  if (!b) return SetError(err, 1019);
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
  if (!s) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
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
  if (!stmt) return SetError(errhp, 900);
  // The length may count a terminating zero.
  const size_t n = strnlen(reinterpret_cast<const char*>(stmt), stmt_len);
  s->text.assign(reinterpret_cast<const char*>(stmt), n);
  s->stmtType = StatementTypeOf(s->text);
  Translation t = TranslateSql(s->text);
  s->sql = std::move(t.sql);
  s->returnsInto = false;
  s->returningTable = t.returningTable;
  s->returningColumns = t.returningColumns;
  s->foreignParameter = t.foreignParameter;
  s->after = std::move(t.after);
  for (size_t i = 0; i < t.placeholders.size(); ++i) {
    Placeholder p;
    p.name = t.placeholders[i];
    p.returning = t.returning[i];
    s->returnsInto = s->returnsInto || p.returning >= 0;
    for (size_t j = 0; j < i; ++j) p.duplicate = p.duplicate || t.placeholders[j] == p.name;
    s->placeholders.push_back(p);
  }
  bool solid = false;
  for (char c : s->sql) solid = solid || !std::isspace(static_cast<unsigned char>(c));
  if (!solid) return SetError(errhp, 900);
  s->prepared = true;
  return OCI_SUCCESS;
}

sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, const OraText* placeholder, sb4 placeh_len,
                    void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len,
                    ub4* curelep, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  if (!s || !bindpp) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, 24337);
  if (!placeholder || placeh_len <= 0) return SetError(errhp, 1036);
  std::string name(reinterpret_cast<const char*>(placeholder),
                   strnlen(reinterpret_cast<const char*>(placeholder), static_cast<size_t>(placeh_len)));
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<size_t> occurrences;
  for (size_t k = 0; k < s->placeholders.size(); ++k)
    if (s->placeholders[k].name == name) occurrences.push_back(k);
  if (occurrences.empty()) return SetError(errhp, 1036);
  return NewBind(s, bindpp, errhp, Join({":", name}), occurrences, 0, valuep, value_sz, dty, indp, alenp, rcodep, mode);
}

sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz,
                   ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  if (!s || !bindpp) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, 24337);
  if (position < 1 || position > s->placeholders.size()) return SetError(errhp, 1036);
  return NewBind(s, bindpp, errhp, Join({"#", std::to_string(position)}), {position - 1}, position, valuep, value_sz, dty,
                 indp, alenp, rcodep, mode);
}

sword OCIBindDynamic(OCIBind* bindp, OCIError* errhp, void* ictxp, OCICallbackInBind icbfp, void* octxp,
                     OCICallbackOutBind ocbfp) {
  Bind* b = As<Bind>(bindp, OCI_HTYPE_BIND);
  if (!b) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  b->inContext = ictxp;
  b->inCallback = icbfp;
  b->outContext = octxp;
  b->outCallback = ocbfp;
  return OCI_SUCCESS;
}

sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz,
                     ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  if (!s || !defnpp) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, 24337);
  if (position < 1 || position > 1000) return SetError(errhp, 1007);
  if (!SupportedType(dty)) return SetError(errhp, 3001, Join({"external data type ", std::to_string(dty)}).c_str());
  if (!IsLobType(dty) && value_sz <= 0 && !(mode & OCI_DYNAMIC_FETCH)) return SetError(errhp, 1007, "no room for the value");
  if (s->defines.size() < position) s->defines.resize(position, nullptr);
  if (Define* old = s->defines[position - 1]) FreeHandle(old);
  Define* d = NewHandle<Define>(OCI_HTYPE_DEFINE, s->env, s);
  if (!d) return SetError(errhp, 1019);
  static_cast<ValueArea&>(*d) = ValueArea{s, position, valuep, value_sz, dty, indp, rlenp, rcodep, mode};
  s->defines[position - 1] = d;
  *defnpp = reinterpret_cast<OCIDefine*>(d);
  return OCI_SUCCESS;
}

sword OCIDefineDynamic(OCIDefine* defnp, OCIError* errhp, void* octxp, OCICallbackDefine ocbfp) {
  Define* d = As<Define>(defnp, OCI_HTYPE_DEFINE);
  if (!d) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  d->context = octxp;
  d->callback = ocbfp;
  return OCI_SUCCESS;
}

sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                     const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  SvcCtx* svc = LiveSvc(svchp);
  if (!s || !svc) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, 24337);
  Connection* c = SessionConnection(svc, errhp);
  if (!c) return OCI_ERROR;
  sword status = Compile(s, c, errhp);
  if (status != OCI_SUCCESS) return status;
  ResetCursor(s);
  const bool query = sqlite3_column_count(s->st) > 0 && !s->returnsInto;
  if (query) {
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
      for (size_t i = 0; i < s->columns.size(); ++i) {
        ColumnInfo& col = s->columns[i];
        if (!col.typeFromValue) continue;
        const int type = sqlite3_column_type(s->st, static_cast<int>(i));
        if (type == SQLITE_TEXT) {
          DateParts dp;
          const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s->st, static_cast<int>(i)));
          if (ParseDateText(t, sqlite3_column_bytes(s->st, static_cast<int>(i)), &dp))
            ColumnFromDeclType("DATE", &col);
          else ColumnFromDeclType("VARCHAR2", &col);
        } else if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
          ColumnFromDeclType("NUMBER", &col);
        } else if (type == SQLITE_BLOB) {
          ColumnFromDeclType("RAW", &col);
        }
        col.typeFromValue = true;
      }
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
      if (more) return SetError(errhp, 1422);
    }
    return status;
  }

  if (iters == 0) return SetError(errhp, 24333);
  if (IsDdl(s->stmtType)) {
    // DDL commits the open transaction first.
    if (!sqlite3_get_autocommit(c->db)) {
      const int rc = sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return SqliteError(errhp, c->db, rc);
    }
  } else if (!sqlite3_stmt_readonly(s->st)) {
    status = BeginIfNeeded(c, errhp);
    if (status != OCI_SUCCESS) return status;
  }
  for (ub4 i = 0; i < iters; ++i) {
    sqlite3_reset(s->st);
    status = BindAll(s, rowoff + i, errhp);
    if (status != OCI_SUCCESS) break;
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
    if (status != OCI_SUCCESS) {
      sqlite3_reset(s->st);
      break;
    }
    if (s->returnsInto && !returned && rc == SQLITE_DONE) StoreNoneReturned(s, rowoff + i);
    if (rc != SQLITE_DONE) {
      status = SqliteError(errhp, c->db, rc);
      sqlite3_reset(s->st);
      break;
    }
    s->rowCount += static_cast<ub4>(sqlite3_changes(c->db));
  }
  sqlite3_reset(s->st);
  s->executed = true;
  s->done = true;
  for (size_t k = 0; status == OCI_SUCCESS && k < s->after.size(); ++k) {
    const int rc = sqlite3_exec(c->db, s->after[k].c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) status = SqliteError(errhp, c->db, rc);
  }
  if (status == OCI_SUCCESS && (mode & OCI_COMMIT_ON_SUCCESS) && !sqlite3_get_autocommit(c->db)) {
    const int rc = sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return SqliteError(errhp, c->db, rc);
  }
  return status;
}

sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4 mode) {
  Stmt* s = LiveStmt(stmtp);
  if (!s) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, 24337);
  if (!s->executed) return SetError(errhp, 24338);
  if (!s->st || sqlite3_column_count(s->st) == 0) return SetError(errhp, 1002);
  if (orientation != OCI_FETCH_NEXT && orientation != OCI_DEFAULT)
    return SetError(errhp, 3001, "only forward fetch is supported");
  if (nrows == 0) {
    // Fetching no rows closes the cursor.
    sqlite3_reset(s->st);
    s->hasRow = false;
    s->done = true;
    return OCI_SUCCESS;
  }
  return FetchRows(s, errhp, nrows);
}

sword OCIStmtGetBindInfo(OCIStmt* stmtp, OCIError* errhp, ub4 size, ub4 startloc, sb4* found, OraText** bvnp,
                         ub1* bvnl, OraText** invp, ub1* inpl, ub1* dupl, OCIBind** hndl) {
  Stmt* s = LiveStmt(stmtp);
  if (!s) return OCI_INVALID_HANDLE;
  if (!ClearErrors(errhp)) return OCI_INVALID_HANDLE;
  if (!s->prepared) return SetError(errhp, 24337);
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
