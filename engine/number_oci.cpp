// The OCINumber functions of the OCI interface.
#include "engine.h"
#include "number.h"
#include "oci/oci_exports.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstring>

namespace engine {
namespace {

std::string ShowNumber(const Decimal& v) {
  std::string s;
  FormatNumber(v, {}, NumberNls{}, s);
  return s;
}

// Checks the error handle and decodes an operand; returns OCI_SUCCESS or the
// status to hand back.
sword Operand(OCIError* err, const OCINumber* num, const char* name, Decimal& out) {
  if (!num) return SetError(err, 21560, name);
  if (DecodeNumber(*num, out) != 0) return SetError(err, 22060, name);
  return OCI_SUCCESS;
}

// Checks the format and NLS arguments of the text conversions and reads the
// NLS settings; returns OCI_SUCCESS or the status to hand back.
sword TextOptions(OCIError* err, const OraText* fmt, ub4 fmt_length, const OraText* nls_params, ub4 nls_p_length,
                  NumberNls& nls) {
  if (!fmt && fmt_length) return SetError(err, 21560, "fmt");
  if (!nls_params && nls_p_length) return SetError(err, 21560, "nls_params");
  if (sb4 rc = ParseNumberNls(TextArg(nls_params, nls_p_length), nls)) return SetError(err, rc);
  return OCI_SUCCESS;
}

sword Store(OCIError* err, const Decimal& v, OCINumber* result) {
  if (!result) return SetError(err, 21560, "result");
  OCINumber tmp;
  if (sb4 rc = EncodeNumber(v, tmp)) return SetError(err, rc);
  *result = tmp;
  return OCI_SUCCESS;
}

sword StoreReal(OCIError* err, long double x, OCINumber* result) {
  if (!std::isfinite(x)) return SetError(err, 1426);
  Decimal v;
  if (sb4 rc = DecimalFromLongDouble(x, kRealResultDigits, v)) return SetError(err, rc);
  return Store(err, v, result);
}

enum class Binary { kAdd, kSub, kMul, kDiv };

sword Arithmetic(OCIError* err, const OCINumber* n1, const OCINumber* n2, OCINumber* result, Binary op) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  Decimal a, b, r;
  if (sword st = Operand(err, n1, "number1", a)) return st;
  if (sword st = Operand(err, n2, "number2", b)) return st;
  sb4 rc = 0;
  switch (op) {
    case Binary::kAdd: rc = DecimalAdd(a, b, r); break;
    case Binary::kSub: rc = DecimalSub(a, b, r); break;
    case Binary::kMul: rc = DecimalMul(a, b, r); break;
    case Binary::kDiv: rc = DecimalDiv(a, b, r); break;
  }
  if (rc) return SetError(err, rc);
  return Store(err, r, result);
}

enum class Unary { kLn, kExp, kSqrt, kSin, kCos, kTan, kArcSin, kArcCos, kArcTan, kSinh, kCosh, kTanh };

sword Function(OCIError* err, const OCINumber* number, OCINumber* result, Unary fn) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  Decimal a;
  if (sword st = Operand(err, number, "number", a)) return st;
  const long double x = DecimalToLongDouble(a);
  long double r = 0;
  switch (fn) {
    case Unary::kLn:
      if (a.neg || a.IsZero()) return SetError(err, 1428, ShowNumber(a).c_str());
      r = std::log(x);
      break;
    case Unary::kExp: r = std::exp(x); break;
    case Unary::kSqrt:
      if (a.neg) return SetError(err, 1428, ShowNumber(a).c_str());
      r = std::sqrt(x);
      break;
    case Unary::kSin: r = std::sin(x); break;
    case Unary::kCos: r = std::cos(x); break;
    case Unary::kTan: r = std::tan(x); break;
    case Unary::kArcSin:
    case Unary::kArcCos:
      if (std::fabs(x) > 1.0L) return SetError(err, 1428, ShowNumber(a).c_str());
      r = fn == Unary::kArcSin ? std::asin(x) : std::acos(x);
      break;
    case Unary::kArcTan: r = std::atan(x); break;
    case Unary::kSinh: r = std::sinh(x); break;
    case Unary::kCosh: r = std::cosh(x); break;
    case Unary::kTanh: r = std::tanh(x); break;
  }
  return StoreReal(err, r, result);
}

int TopPlaceOf(const Decimal& v) { return v.n + v.exp - 1; }

// base^e by squaring, 44 digits kept between steps.
sb4 IntegerPower(const Decimal& base, int64_t e, Decimal& out) {
  constexpr int kDigits = 44;
  if (e == 0) {
    out = DecimalFromInt(1);
    return 0;
  }
  if (base.IsZero()) {
    if (e < 0) return 1476;
    out = Decimal{};
    return 0;
  }
  uint64_t m = e < 0 ? uint64_t(0) - static_cast<uint64_t>(e) : static_cast<uint64_t>(e);
  Decimal result = DecimalFromInt(1), b = base, tmp;
  // Magnitudes far outside NUMBER's range end the loop early: huge means
  // overflow (or zero for a negative exponent), tiny the reverse.
  int outside = 0;
  while (m) {
    if (m & 1) {
      DecimalMul(result, b, tmp);
      result = tmp;
      RoundSignificant(result, kDigits);
      if (TopPlaceOf(result) > 300) outside = 1;
      if (TopPlaceOf(result) < -300) outside = -1;
    }
    m >>= 1;
    if (!m || outside) break;
    DecimalMul(b, b, tmp);
    b = tmp;
    RoundSignificant(b, kDigits);
    if (TopPlaceOf(b) > 300) outside = 1;
    if (TopPlaceOf(b) < -300) outside = -1;
  }
  if (outside != 0) {
    if ((outside > 0) == (e > 0)) return 1426;
    out = Decimal{};
    return 0;
  }
  if (e < 0) return DecimalDiv(DecimalFromInt(1), result, out);
  out = result;
  return 0;
}

// The value of v when it is an integer of at most 18 digits.
bool SmallInteger(const Decimal& v, int64_t& out) {
  if (v.IsZero()) {
    out = 0;
    return true;
  }
  if (v.exp < 0 || TopPlaceOf(v) > 17) return false;
  int64_t x = 0;
  for (int place = TopPlaceOf(v); place >= 0; --place) {
    const int idx = TopPlaceOf(v) - place;
    x = x * 10 + (idx < v.n ? v.d[idx] : 0);
  }
  out = v.neg ? -x : x;
  return true;
}

sword RoundOrTrunc(OCIError* err, const OCINumber* number, sword decplace, OCINumber* result, bool trunc) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  Decimal a;
  if (sword st = Operand(err, number, "number", a)) return st;
  RoundAtPlace(a, decplace, trunc);
  return Store(err, a, result);
}

}  // namespace
}  // namespace engine

using namespace engine;

extern "C" {

sword OCINumberAdd(OCIError* err, const OCINumber* number1, const OCINumber* number2, OCINumber* result) {
  return Arithmetic(err, number1, number2, result, Binary::kAdd);
}
sword OCINumberSub(OCIError* err, const OCINumber* number1, const OCINumber* number2, OCINumber* result) {
  return Arithmetic(err, number1, number2, result, Binary::kSub);
}
sword OCINumberMul(OCIError* err, const OCINumber* number1, const OCINumber* number2, OCINumber* result) {
  return Arithmetic(err, number1, number2, result, Binary::kMul);
}
sword OCINumberDiv(OCIError* err, const OCINumber* number1, const OCINumber* number2, OCINumber* result) {
  return Arithmetic(err, number1, number2, result, Binary::kDiv);
}

sword OCINumberPower(OCIError* err, const OCINumber* base, const OCINumber* number, OCINumber* result) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  Decimal b, e, r;
  if (sword st = Operand(err, base, "base", b)) return st;
  if (sword st = Operand(err, number, "number", e)) return st;
  int64_t ie = 0;
  if (SmallInteger(e, ie) && ie >= -1000000000LL && ie <= 1000000000LL) {
    if (sb4 rc = IntegerPower(b, ie, r)) return SetError(err, rc);
    return Store(err, r, result);
  }
  if (b.IsZero()) {
    if (e.neg) return SetError(err, 1476);
    return Store(err, Decimal{}, result);
  }
  if (b.neg) return SetError(err, 1428, ShowNumber(b).c_str());
  return StoreReal(err, std::pow(DecimalToLongDouble(b), DecimalToLongDouble(e)), result);
}

sword OCINumberIntPower(OCIError* err, const OCINumber* base, sword exp, OCINumber* result) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  Decimal b, r;
  if (sword st = Operand(err, base, "base", b)) return st;
  if (sb4 rc = IntegerPower(b, exp, r)) return SetError(err, rc);
  return Store(err, r, result);
}

sword OCINumberLog(OCIError* err, const OCINumber* base, const OCINumber* number, OCINumber* result) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  Decimal b, n;
  if (sword st = Operand(err, base, "base", b)) return st;
  if (sword st = Operand(err, number, "number", n)) return st;
  const Decimal one = DecimalFromInt(1);
  if (b.neg || b.IsZero() || CompareMagnitude(b, one) == 0) return SetError(err, 1428, ShowNumber(b).c_str());
  if (n.neg || n.IsZero()) return SetError(err, 1428, ShowNumber(n).c_str());
  const long double x = DecimalToLongDouble(n);
  long double r;
  if (CompareMagnitude(b, DecimalFromInt(10)) == 0) r = std::log10(x);
  else if (CompareMagnitude(b, DecimalFromInt(2)) == 0) r = std::log2(x);
  else r = std::log(x) / std::log(DecimalToLongDouble(b));
  return StoreReal(err, r, result);
}

sword OCINumberLn(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kLn);
}
sword OCINumberExp(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kExp);
}
sword OCINumberSqrt(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kSqrt);
}
sword OCINumberSin(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kSin);
}
sword OCINumberCos(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kCos);
}
sword OCINumberTan(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kTan);
}
sword OCINumberArcSin(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kArcSin);
}
sword OCINumberArcCos(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kArcCos);
}
sword OCINumberArcTan(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kArcTan);
}
sword OCINumberHypSin(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kSinh);
}
sword OCINumberHypCos(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kCosh);
}
sword OCINumberHypTan(OCIError* err, const OCINumber* number, OCINumber* result) {
  return Function(err, number, result, Unary::kTanh);
}

sword OCINumberArcTan2(OCIError* err, const OCINumber* number1, const OCINumber* number2, OCINumber* result) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  Decimal a, b;
  if (sword st = Operand(err, number1, "number1", a)) return st;
  if (sword st = Operand(err, number2, "number2", b)) return st;
  if (a.IsZero() && b.IsZero()) return SetError(err, 1428, "0");
  return StoreReal(err, std::atan2(DecimalToLongDouble(a), DecimalToLongDouble(b)), result);
}

sword OCINumberRound(OCIError* err, const OCINumber* number, sword decplace, OCINumber* result) {
  return RoundOrTrunc(err, number, decplace, result, false);
}
sword OCINumberTrunc(OCIError* err, const OCINumber* number, sword decplace, OCINumber* result) {
  return RoundOrTrunc(err, number, decplace, result, true);
}

sword OCINumberFromReal(OCIError* err, const void* rnum, uword rnum_length, OCINumber* number) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  if (!rnum) return SetError(err, 21560, "rnum");
  Decimal v;
  sb4 rc = 0;
  if (rnum_length == sizeof(float)) {
    float f;
    std::memcpy(&f, rnum, sizeof f);
    // The shortest text of the float, so 0.1f gives 0.1.
    char buf[48];
    auto res = std::isfinite(f) ? std::to_chars(buf, buf + sizeof buf, f) : std::to_chars_result{buf, std::errc::value_too_large};
    rc = res.ec != std::errc() ? 1426 : DecimalFromLiteral(std::string_view(buf, res.ptr - buf), v);
  } else if (rnum_length == sizeof(double)) {
    double d;
    std::memcpy(&d, rnum, sizeof d);
    rc = DecimalFromDouble(d, v);
  } else if (rnum_length == sizeof(long double)) {
    long double ld;
    std::memcpy(&ld, rnum, sizeof ld);
    rc = DecimalFromLongDouble(ld, std::numeric_limits<long double>::digits10 + 1, v);
  } else {
    return SetError(err, 21560, "rnum_length");
  }
  if (rc) return SetError(err, rc);
  return Store(err, v, number);
}

sword OCINumberToReal(OCIError* err, const OCINumber* number, uword rsl_length, void* rsl) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  Decimal v;
  if (sword st = Operand(err, number, "number", v)) return st;
  if (!rsl) return SetError(err, 21560, "rsl");
  if (rsl_length == sizeof(float)) {
    const float f = static_cast<float>(DecimalToDouble(v));
    std::memcpy(rsl, &f, sizeof f);
  } else if (rsl_length == sizeof(double)) {
    const double d = DecimalToDouble(v);
    std::memcpy(rsl, &d, sizeof d);
  } else if (rsl_length == sizeof(long double)) {
    const long double ld = DecimalToLongDouble(v);
    std::memcpy(rsl, &ld, sizeof ld);
  } else {
    return SetError(err, 21560, "rsl_length");
  }
  return OCI_SUCCESS;
}

sword OCINumberFromText(OCIError* err, const OraText* str, ub4 str_length, const OraText* fmt, ub4 fmt_length,
                        const OraText* nls_params, ub4 nls_p_length, OCINumber* number) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  if (!str && str_length) return SetError(err, 21560, "str");
  NumberNls nls;
  if (sword st = TextOptions(err, fmt, fmt_length, nls_params, nls_p_length, nls)) return st;
  Decimal v;
  if (sb4 rc = ParseNumber(TextArg(str, str_length),
                           TextArg(fmt, fmt_length), nls, v))
    return SetError(err, rc);
  return Store(err, v, number);
}

sword OCINumberToText(OCIError* err, const OCINumber* number, const OraText* fmt, ub4 fmt_length,
                      const OraText* nls_params, ub4 nls_p_length, ub4* buf_size, OraText* buf) {
  if (!ClearErrors(err)) return OCI_INVALID_HANDLE;
  Decimal v;
  if (sword st = Operand(err, number, "number", v)) return st;
  if (!buf_size) return SetError(err, 21560, "buf_size");
  if (!buf) return SetError(err, 21560, "buf");
  NumberNls nls;
  if (sword st = TextOptions(err, fmt, fmt_length, nls_params, nls_p_length, nls)) return st;
  std::string shown;
  if (sb4 rc = FormatNumber(v, TextArg(fmt, fmt_length), nls, shown))
    return SetError(err, rc);
  if (shown.size() > *buf_size) return SetError(err, 6502);
  std::memcpy(buf, shown.data(), shown.size());
  if (shown.size() < *buf_size) buf[shown.size()] = '\0';
  *buf_size = static_cast<ub4>(shown.size());
  return OCI_SUCCESS;
}

}  // extern "C"
