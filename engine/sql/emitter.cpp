// SQLite SQL of a resolved statement. Each expression is written in the
// form of its Oracle type (NUMBER: INTEGER or NUMBER bytes; DATE and
// TIMESTAMP: INTEGER; texts: TEXT) and converted where its context needs
// another type: text to number through ora_number, number to text through
// ora_num_to_text, text to date through the session's date format.
// Comparisons of numbers whose forms may differ compare ora_numkey.
#include "sql/emitter.h"

#include "sql/dictionary.h"

#include "sql/alter.h"
#include "sql/catalog.h"
#include "sql/functions.h"

#include <algorithm>
#include <new>
#include <string>

namespace engine::sql {
namespace {

struct Failure {
  int code;
  size_t pos;
  std::string detail;
};

[[noreturn]] void Fail(int code, size_t pos, std::string detail = "") { throw Failure{code, pos, std::move(detail)}; }

bool IsNumeric(const Type& t) {
  return t.kind == TypeKind::Number || t.kind == TypeKind::BinaryFloat || t.kind == TypeKind::BinaryDouble;
}
bool IsText(const Type& t) { return t.kind == TypeKind::Varchar2 || t.kind == TypeKind::Char; }
bool IsDatetime(const Type& t) { return t.kind == TypeKind::Date || t.kind == TypeKind::Timestamp; }

// The comparison a pair of operand types needs.
enum class Compare { Native, NumKey, Date, Timestamp, Padded, Raw };

Compare CompareOf(const Type& a, const Type& b) {
  if (a.kind == TypeKind::Timestamp || b.kind == TypeKind::Timestamp) return Compare::Timestamp;
  if (a.kind == TypeKind::Date || b.kind == TypeKind::Date) return Compare::Date;
  if (IsNumeric(a) || IsNumeric(b)) {
    const bool ai = a.kind == TypeKind::Null || (a.kind == TypeKind::Number && a.integral);
    const bool bi = b.kind == TypeKind::Null || (b.kind == TypeKind::Number && b.integral);
    if (ai && bi) return Compare::Native;
    if (a.kind == TypeKind::BinaryDouble && b.kind == TypeKind::BinaryDouble) return Compare::Native;
    return Compare::NumKey;
  }
  if (a.kind == TypeKind::Raw || b.kind == TypeKind::Raw) return Compare::Raw;
  if (a.kind == TypeKind::Char && b.kind == TypeKind::Char) return Compare::Padded;
  return Compare::Native;
}

struct Emitter {
  const Resolution& res;
  const SessionInfo& session;
  Emitted* out;

  // CONNECT BY: where an expression is being written. In START WITH LEVEL
  // is 1; in CONNECT BY it is the parent's plus one and PRIOR names the
  // parent row ("p$"); elsewhere the hierarchy's rows carry LEVEL, the root
  // row's columns and each SYS_CONNECT_BY_PATH.
  enum class Hier { Outside, StartWith, ConnectBy, Leaf };
  Hier hier = Hier::Outside;
  std::string hierAlias;  // the hierarchy's source as the SQL names it
  bool prior = false, root = false;
  std::vector<const Expr*> paths;  // the SYS_CONNECT_BY_PATH calls, "path$k" each

  // --- conversions ------------------------------------------------------------------

  std::string DateFormat() const { return SqlString(session.dateFormat); }
  std::string TsFormat() const { return SqlString(session.timestampFormat); }

  std::string AsNumber(const Expr& e) {
    const std::string v = Value(e);
    if (IsText(e.type) || e.type.kind == TypeKind::Clob) return "ora_number(" + v + ")";
    return v;
  }

  std::string AsText(const Expr& e) {
    const std::string v = Value(e);
    switch (e.type.kind) {
      case TypeKind::Number:
      case TypeKind::BinaryFloat:
      case TypeKind::BinaryDouble: return "ora_num_to_text(" + v + ")";
      case TypeKind::Date: return "ora_date_to_text(" + v + ", " + DateFormat() + ", '')";
      case TypeKind::Timestamp: return "ora_ts_to_text(" + v + ", " + TsFormat() + ", '')";
      case TypeKind::Raw:
      case TypeKind::Blob: return "nullif(hex(" + v + "), '')";
      case TypeKind::Rowid: return "CAST(" + v + " AS TEXT)";
      default: return v;
    }
  }

  std::string AsDate(const Expr& e) {
    const std::string v = Value(e);
    if (e.type.kind == TypeKind::Timestamp) return "ora_ts_to_date(" + v + ")";
    if (IsText(e.type)) return "ora_text_to_date(" + v + ", " + DateFormat() + ", '')";
    return v;
  }

  std::string AsTimestamp(const Expr& e) {
    const std::string v = Value(e);
    if (e.type.kind == TypeKind::Date) return "ora_date_to_ts(" + v + ")";
    if (IsText(e.type)) return "ora_text_to_ts(" + v + ", " + TsFormat() + ", '')";
    return v;
  }

  std::string AsRaw(const Expr& e) {
    const std::string v = Value(e);
    if (IsText(e.type)) return "ora_hextoraw(" + v + ")";
    return v;
  }

  // e as a value of type t.
  std::string As(const Expr& e, const Type& t) {
    switch (t.kind) {
      case TypeKind::Number:
      case TypeKind::BinaryFloat:
      case TypeKind::BinaryDouble: return AsNumber(e);
      case TypeKind::Varchar2:
      case TypeKind::Char:
      case TypeKind::Clob: return AsText(e);
      case TypeKind::Date: return AsDate(e);
      case TypeKind::Timestamp: return AsTimestamp(e);
      case TypeKind::Raw:
      case TypeKind::Blob: return AsRaw(e);
      default: return Value(e);
    }
  }

  // e as the value stored in a column of type t: rounded to the column's
  // scale, in the column's form, CHAR blank-padded.
  std::string Store(const Expr& e, const Type& t) {
    if (e.kind == ExprKind::Null || (e.kind == ExprKind::String && e.text.empty())) return "NULL";
    switch (t.kind) {
      case TypeKind::Number: {
        std::string v = AsNumber(e);
        if (t.integral) {
          if (e.type.integral) return v;
          return "ora_round_num(" + v + ", 0)";
        }
        if (t.precision > 0 && t.scale != -127) v = "ora_round_num(" + v + ", " + std::to_string(t.scale) + ")";
        return "ora_numkey(" + v + ")";
      }
      case TypeKind::BinaryFloat:
      case TypeKind::BinaryDouble: {
        const std::string v = AsNumber(e);
        // A bound double is a REAL already, as the column keeps it.
        const bool real = e.kind == ExprKind::Placeholder && e.type.real;
        return e.type.kind == TypeKind::BinaryDouble || e.type.kind == TypeKind::BinaryFloat || real
                   ? v
                   : "ora_to_binary_double(" + v + ")";
      }
      case TypeKind::Char: return "ora_char_pad(" + AsText(e) + ", " + std::to_string(t.length) + ")";
      default: return As(e, t);
    }
  }

  std::string Condition(const Expr& e) { return Value(e); }

  // --- comparisons ------------------------------------------------------------------

  std::string Operand(const Expr& e, Compare c, bool bareColumn) {
    switch (c) {
      case Compare::Native: return Value(e);
      case Compare::NumKey:
        if (bareColumn) return Value(e);
        return "ora_numkey(" + Value(e) + ")";
      case Compare::Date: return AsDate(e);
      case Compare::Timestamp: return AsTimestamp(e);
      case Compare::Padded: return "rtrim(" + Value(e) + ", ' ')";
      case Compare::Raw: return AsRaw(e);
    }
    return Value(e);
  }

  static bool BlobColumn(const Expr& e) {
    return e.kind == ExprKind::Column && e.stored && e.type.kind == TypeKind::Number && !e.type.integral;
  }

  std::string Cmp(const Expr& a, const std::string& op, const Expr& b) {
    const Compare c = CompareOf(a.type, b.type);
    // A NUMBER-bytes column compares bare with NUMBER bytes, so its index serves.
    const bool bareA = c == Compare::NumKey && BlobColumn(a) && !BlobColumn(b);
    const bool bareB = c == Compare::NumKey && BlobColumn(b) && !BlobColumn(a);
    const bool both = c == Compare::NumKey && BlobColumn(a) && BlobColumn(b);
    return "(" + Operand(a, c, bareA || both) + " " + op + " " + Operand(b, c, bareB || both) + ")";
  }

  // --- expressions --------------------------------------------------------------------

  std::string Args(const Expr& e, const FunctionInfo& f) {
    std::string s;
    for (size_t i = 0; i < e.args.size(); ++i) {
      const char kind = f.params.empty() ? 'a' : f.params[std::min(i, f.params.size() - 1)];
      const Expr& a = *e.args[i];
      std::string v;
      switch (kind) {
        case 'n': v = AsNumber(a); break;
        case 't': v = AsText(a); break;
        case 'd': v = AsDate(a); break;
        case 'r': v = AsRaw(a); break;
        default: v = Value(a); break;
      }
      s += (i ? ", " : "") + v;
    }
    return s;
  }

  std::string Window(const Expr& e) {
    if (!e.over) return "";
    std::string w = " OVER (";
    if (!e.over->partitionBy.empty()) {
      w += "PARTITION BY ";
      for (size_t i = 0; i < e.over->partitionBy.size(); ++i) w += (i ? ", " : "") + SortKey(*e.over->partitionBy[i]);
    }
    if (!e.over->orderBy.empty()) {
      w += (e.over->partitionBy.empty() ? "" : " ") + std::string("ORDER BY ");
      for (size_t i = 0; i < e.over->orderBy.size(); ++i) w += (i ? ", " : "") + OrderTerm(e.over->orderBy[i], nullptr);
    }
    if (!e.over->frame.empty()) w += " " + e.over->frame;
    return w + ")";
  }

  std::string Function(const Expr& e) {
    const std::string& fn = e.text;
    if (e.option == "SEQUENCE") return (e.text == "NEXTVAL" ? "ora_nextval(" : "ora_currval(") + SqlString(e.ref) + ")";
    if (e.option == "PSEUDO") {
      if (fn == "SYSDATE" || fn == "CURRENT_DATE") return "ora_sysdate()";
      // ROWNUM numbers the rows that pass WHERE, before ORDER BY: as the
      // window function does. (Conditions on it become a LIMIT.)
      if (fn == "ROWNUM") return "row_number() OVER ()";
      if (fn == "SYSTIMESTAMP" || fn == "CURRENT_TIMESTAMP" || fn == "LOCALTIMESTAMP") return "ora_systimestamp()";
      if (fn == "USER") return SqlString(session.user);
      if (fn == "UID") return "1";
      if (fn == "LEVEL") {
        if (hier == Hier::StartWith) return "1";
        if (hier == Hier::ConnectBy) return "(\"p$\".\"lvl$\" + 1)";
        if (hier == Hier::Leaf) return "(" + SqlName(hierAlias) + ".\"lvl$\" + 1)";
        return SqlName(hierAlias) + ".\"lvl$\"";
      }
      if (fn == "CONNECT_BY_ISLEAF") {
        // 1 when no row of the source would be a child of this one.
        if (hier != Hier::Outside || !hierBlock) Fail(ora::kUnimplementedFeature, e.pos, fn + " here");
        const TableRef& src = *hierBlock->from[0];
        const std::string child = src.kind == TableRef::Kind::Subquery ? "(" + Query(*src.query) + ") AS \"c$\""
                                                                       : src.sqlTable + " AS \"c$\"";
        hier = Hier::Leaf;
        const std::string connect = Condition(*hierBlock->connectBy);
        hier = Hier::Outside;
        return "(CASE WHEN EXISTS (SELECT 1 FROM " + child + " WHERE " + connect + ") THEN 0 ELSE 1 END)";
      }
      Fail(ora::kUnimplementedFeature, e.pos, fn);
    }
    if (e.option == "CBPATH") {
      for (size_t k = 0; k < paths.size(); ++k)
        if (paths[k] == &e) return SqlName(hierAlias) + ".\"path$" + std::to_string(k) + "\"";
      Fail(ora::kUnimplementedFeature, e.pos, "SYS_CONNECT_BY_PATH here");
    }
    const FunctionInfo* f = FindFunction(fn);
    if (!f) Fail(ora::kInvalidIdentifier, e.pos, "\"" + fn + "\"");
    const std::string distinct = e.distinct ? "DISTINCT " : "";
    if (fn == "COUNT") return std::string("count(") + (e.star ? "*" : distinct + Value(*e.args[0])) + ")" + Window(e);
    if (fn == "EMPTY_CLOB") return "''";
    if (fn == "RAWTOHEX") return "nullif(hex(" + AsRaw(*e.args[0]) + "), '')";
    if (fn == "LENGTH") {
      // Of a RAW or BLOB: its bytes; of anything else: its text's characters.
      const Expr& a = *e.args[0];
      const bool bytes = a.type.kind == TypeKind::Raw || a.type.kind == TypeKind::Blob;
      return bytes ? "length(" + Value(a) + ")" : "ora_length(" + AsText(a) + ")";
    }
    if (fn == "EMPTY_BLOB") return "x''";
    if (fn == "MIN" || fn == "MAX") {
      const Expr& a = *e.args[0];
      const std::string v = IsNumeric(a.type) && !a.type.integral ? "ora_numkey(" + Value(a) + ")" : Value(a);
      return Lower(fn) + "(" + distinct + v + ")" + Window(e);
    }
    if (fn == "NVL" || fn == "COALESCE") {
      std::string s = "coalesce(";
      for (size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + As(*e.args[i], e.type);
      return s + (e.args.size() == 1 ? ", NULL" : "") + ")";
    }
    if (fn == "NVL2")
      return "(CASE WHEN " + Value(*e.args[0]) + " IS NOT NULL THEN " + As(*e.args[1], e.type) + " ELSE " +
             As(*e.args[2], e.type) + " END)";
    if (fn == "NULLIF")
      return "(CASE WHEN " + Cmp(*e.args[0], "=", *e.args[1]) + " THEN NULL ELSE " + Value(*e.args[0]) + " END)";
    if (fn == "DECODE") {
      std::string s = "(CASE";
      const Expr& x = *e.args[0];
      size_t i = 1;
      for (; i + 1 < e.args.size(); i += 2) {
        const Expr& search = *e.args[i];
        // DECODE takes two NULLs as equal.
        s += " WHEN " + Cmp(x, "=", search) + " OR (" + Value(x) + " IS NULL AND " + Value(search) + " IS NULL) THEN " +
             As(*e.args[i + 1], e.type);
      }
      if (i < e.args.size()) s += " ELSE " + As(*e.args[i], e.type);
      return s + " END)";
    }
    if (fn == "GREATEST" || fn == "LEAST") {
      // Every argument takes the type the first gives them; SQLite's max()
      // and min() give NULL when one is NULL, as Oracle's do.
      const Type& t = e.type;
      const bool key = IsNumeric(t) && !t.integral;
      std::string s = fn == "GREATEST" ? "max(" : "min(";
      for (size_t i = 0; i < e.args.size(); ++i) {
        const std::string v = As(*e.args[i], t);
        s += (i ? ", " : "") + (key ? "ora_numkey(" + v + ")" : v);
      }
      return s + (e.args.size() == 1 ? ", NULL" : "") + ")";
    }
    if (fn == "TO_CHAR") {
      if (e.ref.empty()) return AsText(*e.args[0]);
      std::string s = e.ref + "(" + Value(*e.args[0]);
      if (e.args.size() > 1)
        s += ", " + AsText(*e.args[1]);
      else if (e.args[0]->type.kind == TypeKind::Date)
        s += ", " + DateFormat();
      else if (e.args[0]->type.kind == TypeKind::Timestamp)
        s += ", " + TsFormat();
      if (e.args.size() > 2) s += ", " + AsText(*e.args[2]);
      return s + ")";
    }
    if (fn == "TO_DATE" || fn == "TO_TIMESTAMP") {
      std::string s = std::string(f->sqlName) + "(" + AsText(*e.args[0]) + ", " +
                      (e.args.size() > 1 ? AsText(*e.args[1])
                       : fn == "TO_DATE" ? DateFormat()
                                         : TsFormat());
      if (e.args.size() > 2) s += ", " + AsText(*e.args[2]);
      return s + ")";
    }
    if (fn == "ROUND" || fn == "TRUNC") {
      const bool date = e.type.kind == TypeKind::Date;
      std::string s = e.ref + "(" + (date ? AsDate(*e.args[0]) : AsNumber(*e.args[0]));
      if (e.args.size() > 1) s += ", " + (date ? AsText(*e.args[1]) : AsNumber(*e.args[1]));
      return s + ")";
    }
    if (fn == "TRIM") {
      if (e.option.empty() && e.args.size() == 1) return "ora_trim(" + AsText(*e.args[0]) + ")";
      const std::string set = e.args.size() == 2 ? AsText(*e.args[0]) : "' '";
      return "ora_trim(" + SqlString(e.option.empty() ? "BOTH" : e.option) + ", " + set + ", " +
             AsText(*e.args.back()) + ")";
    }
    if (fn == "EXTRACT") {
      const Expr& a = *e.args[0];
      return e.ref + "(" + SqlString(e.option) + ", " + (a.type.kind == TypeKind::Timestamp ? Value(a) : AsDate(a)) +
             ")";
    }
    if (fn == "LISTAGG" && !e.withinGroup.empty()) {
      // The WITHIN GROUP order goes as pairs of a key and 1 for descending.
      std::string s = std::string(f->sqlName) + "(" + distinct + AsText(*e.args[0]) + ", " +
                      (e.args.size() > 1 ? AsText(*e.args[1]) : "NULL");
      for (const OrderItem& o : e.withinGroup) s += ", " + SortKey(*o.expr) + ", " + (o.desc ? "1" : "0");
      return s + ")" + Window(e);
    }
    return std::string(f->sqlName) + "(" + distinct + Args(e, *f) + ")" + Window(e);
  }

  static std::string Lower(std::string s) {
    for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
  }

  std::string Number(const Expr& e) {
    std::string t = e.text;
    const char last = t.back();
    if (last == 'f' || last == 'F' || last == 'd' || last == 'D') {
      t.pop_back();
      if (t.find_first_of(".eE") == std::string::npos) t += ".0";
      if (t.front() == '.') t.insert(0, "0");
      if (t.back() == '.') t += "0";
      return t;
    }
    if (e.type.integral) {
      // Leading zeros would make SQLite read an integer as it is anyway.
      size_t k = 0;
      while (k + 1 < t.size() && t[k] == '0') ++k;
      return t.substr(k);
    }
    return "ora_number(" + SqlString(t) + ")";
  }

  std::string Value(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Null: return "NULL";
      case ExprKind::Number: return Number(e);
      case ExprKind::String: return e.text.empty() ? "NULL" : SqlString(e.text);
      case ExprKind::DateLit: return "ora_text_to_date(" + SqlString(e.text) + ", 'SYYYY-MM-DD', '')";
      case ExprKind::TimestampLit:
        return "ora_text_to_ts(" + SqlString(e.text) + ", " +
               (e.text.find('.') != std::string::npos ? "'SYYYY-MM-DD HH24:MI:SS.FF'" : "'SYYYY-MM-DD HH24:MI:SS'") +
               ", '')";
      case ExprKind::Column: {
        const bool leaf = hier == Hier::Leaf;
        if (!prior && !root && !leaf) return e.ref;
        // The parent row's column, the root row's copy of it, or (for
        // CONNECT_BY_ISLEAF) a child's.
        const std::string owner = SqlName(hierAlias) + ".";
        if (e.ref.rfind(owner, 0) != 0) return e.ref;
        const std::string column = e.ref.substr(owner.size());
        if (leaf) return prior ? e.ref : "\"c$\"." + column;
        return prior ? "\"p$\"." + column : owner + "\"r$" + column.substr(1);
      }
      case ExprKind::Placeholder: return "?" + std::to_string(e.index + 1);
      case ExprKind::Star: Fail(ora::kMissingExpression, e.pos);
      case ExprKind::Unary: {
        if (e.text == "NOT") return "(NOT " + Condition(*e.args[0]) + ")";
        if (e.text == "PRIOR" || e.text == "CONNECT_BY_ROOT") {
          bool& flag = e.text == "PRIOR" ? prior : root;
          flag = true;
          const std::string v = Value(*e.args[0]);
          flag = false;
          return v;
        }
        const Expr& a = *e.args[0];
        if (e.type.kind == TypeKind::BinaryDouble || e.type.kind == TypeKind::BinaryFloat) return "(-" + Value(a) + ")";
        return "ora_neg(" + AsNumber(a) + ")";
      }
      case ExprKind::Binary: return Binary(e);
      case ExprKind::Function: return Function(e);
      case ExprKind::Case: {
        std::string s = "(CASE";
        size_t i = e.hasOperand ? 1 : 0;
        const size_t whenEnd = e.args.size() - (e.hasElse ? 1 : 0);
        for (; i < whenEnd; i += 2) {
          const std::string cond = e.hasOperand ? Cmp(*e.args[0], "=", *e.args[i]) : Condition(*e.args[i]);
          s += " WHEN " + cond + " THEN " + As(*e.args[i + 1], e.type);
        }
        if (e.hasElse) s += " ELSE " + As(*e.args.back(), e.type);
        return s + " END)";
      }
      case ExprKind::Cast: {
        const Expr& a = *e.args[0];
        if (e.type.kind == TypeKind::Number && e.type.precision > 0 && e.type.scale != -127)
          return "ora_cast_num(" + AsNumber(a) + ", " + std::to_string(e.type.precision) + ", " +
                 std::to_string(e.type.scale) + ")";
        if (e.type.kind == TypeKind::Char) return "ora_rpad(" + AsText(a) + ", " + std::to_string(e.type.length) + ")";
        if (e.type.kind == TypeKind::Varchar2)
          return "ora_substr(" + AsText(a) + ", 1, " + std::to_string(e.type.length) + ")";
        return As(a, e.type);
      }
      case ExprKind::Subquery: return SingleRow(*e.query);
      case ExprKind::Exists: return "(EXISTS (" + Query(*e.query) + "))";
      case ExprKind::InList: {
        const Expr& x = *e.args[0];
        if (x.kind == ExprKind::List) {
          std::string s = "(";
          for (size_t i = 1; i < e.args.size(); ++i) {
            std::string row;
            for (size_t k = 0; k < x.args.size(); ++k)
              row += (k ? " AND " : "") + Cmp(*x.args[k], "=", *e.args[i]->args[k]);
            s += (i > 1 ? " OR (" : "(") + row + ")";
          }
          return (e.negated ? "(NOT " : "(") + s + "))";
        }
        Compare c = Compare::Native;
        for (size_t i = 1; i < e.args.size(); ++i) {
          const Compare ci = CompareOf(x.type, e.args[i]->type);
          if (ci != Compare::Native) c = ci;
        }
        std::string s = "(" + Operand(x, c, false) + (e.negated ? " NOT IN (" : " IN (");
        for (size_t i = 1; i < e.args.size(); ++i) s += (i > 1 ? ", " : "") + Operand(*e.args[i], c, false);
        return s + "))";
      }
      case ExprKind::InQuery: {
        const Expr& x = *e.args[0];
        if (x.kind == ExprKind::List || CompareOf(x.type, e.query->types[0]) == Compare::Native)
          return "(" + (x.kind == ExprKind::List ? RowValue(x) : Value(x)) + (e.negated ? " NOT IN (" : " IN (") +
                 Query(*e.query) + "))";
        const Compare c = CompareOf(x.type, e.query->types[0]);
        Expr column;
        column.kind = ExprKind::Column;
        column.ref = "\"in$\"." + SqlName(e.query->headings[0]);
        column.type = e.query->types[0];
        return "(" + Operand(x, c, false) + (e.negated ? " NOT IN (" : " IN (") + "SELECT " +
               Operand(column, c, false) + " FROM (" + Query(*e.query) + ") AS \"in$\"))";
      }
      case ExprKind::Quantified: {
        const Expr& x = *e.args[0];
        const bool all = e.option == "ALL";
        if (!e.query) {
          std::string s = "(";
          for (size_t i = 1; i < e.args.size(); ++i)
            s += (i > 1 ? (all ? " AND " : " OR ") : "") + Cmp(x, e.text, *e.args[i]);
          return s + ")";
        }
        Expr column;
        column.kind = ExprKind::Column;
        column.ref = "\"q$\"." + SqlName(e.query->headings[0]);
        column.type = e.query->types[0];
        const std::string test = Cmp(x, e.text, column);
        const std::string from = " FROM (" + Query(*e.query) + ") AS \"q$\"";
        if (all) return "(NOT EXISTS (SELECT 1" + from + " WHERE NOT coalesce(" + test + ", 0)))";
        return "(EXISTS (SELECT 1" + from + " WHERE " + test + "))";
      }
      case ExprKind::Between: {
        const std::string s =
            "(" + Cmp(*e.args[0], ">=", *e.args[1]) + " AND " + Cmp(*e.args[0], "<=", *e.args[2]) + ")";
        return e.negated ? "(NOT " + s + ")" : s;
      }
      case ExprKind::Like: {
        std::string s = "ora_like(" + AsText(*e.args[0]) + ", " + AsText(*e.args[1]);
        if (e.args.size() > 2) s += ", " + AsText(*e.args[2]);
        s += ")";
        return e.negated ? "(NOT " + s + ")" : s;
      }
      case ExprKind::IsNull: return "(" + Value(*e.args[0]) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      case ExprKind::List: return RowValue(e);
    }
    return "NULL";
  }

  std::string RowValue(const Expr& e) {
    std::string s = "(";
    for (size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + Value(*e.args[i]);
    return s + ")";
  }

  std::string Binary(const Expr& e) {
    const std::string& op = e.text;
    const Expr& a = *e.args[0];
    const Expr& b = *e.args[1];
    if (op == "AND" || op == "OR") {
      // A chain of one operator goes flat, as SQLite reads long chains but
      // not deep parentheses.
      std::vector<const Expr*> rights;
      const Expr* x = &e;
      for (; x->kind == ExprKind::Binary && x->text == op; x = x->args[0].get()) rights.push_back(x->args[1].get());
      std::string s = "(" + Condition(*x);
      for (auto it = rights.rbegin(); it != rights.rend(); ++it) s += " " + op + " " + Condition(**it);
      return s + ")";
    }
    if (op == "||") return "ora_concat(" + AsText(a) + ", " + AsText(b) + ")";
    if (op == "+" || op == "-" || op == "*" || op == "/") {
      if (IsDatetime(a.type) || IsDatetime(b.type)) {
        if (IsDatetime(a.type) && IsDatetime(b.type)) return "ora_date_diff(" + AsDate(a) + ", " + AsDate(b) + ")";
        const Expr& d = IsDatetime(a.type) ? a : b;
        const Expr& n = IsDatetime(a.type) ? b : a;
        const std::string days = op == "-" ? "ora_neg(" + AsNumber(n) + ")" : AsNumber(n);
        return "ora_date_add(" + AsDate(d) + ", " + days + ")";
      }
      if ((e.type.kind == TypeKind::BinaryDouble || e.type.kind == TypeKind::BinaryFloat) &&
          (a.type.kind == TypeKind::BinaryDouble || a.type.kind == TypeKind::BinaryFloat) &&
          (b.type.kind == TypeKind::BinaryDouble || b.type.kind == TypeKind::BinaryFloat))
        return "(" + Value(a) + " " + op + " " + Value(b) + ")";
      static const char* const kOps[][2] = {{"+", "ora_add"}, {"-", "ora_sub"}, {"*", "ora_mul"}, {"/", "ora_div"}};
      for (const auto& o : kOps)
        if (op == o[0]) return std::string(o[1]) + "(" + AsNumber(a) + ", " + AsNumber(b) + ")";
    }
    if (a.kind == ExprKind::List) return RowCompare(a, op == "=", b);
    return Cmp(a, op, b);
  }

  // (a, b) = (x, y) or = (SELECT x, y ...), or <>: the values compared in
  // pairs; a query gives one row at most (ORA-01427).
  std::string RowCompare(const Expr& row, bool equal, const Expr& other) {
    std::vector<Expr> columns(other.kind == ExprKind::Subquery ? row.args.size() : 0);
    for (size_t k = 0; k < columns.size(); ++k) {
      columns[k].kind = ExprKind::Column;
      columns[k].ref = "\"q$\"." + SqlName(other.query->headings[k]);
      columns[k].type = other.query->types[k];
    }
    std::string test;
    for (size_t k = 0; k < row.args.size(); ++k)
      test += (k ? " AND " : "") + Cmp(*row.args[k], "=", columns.empty() ? *other.args[k] : columns[k]);
    test = equal ? "(" + test + ")" : "(NOT (" + test + "))";
    if (columns.empty()) return test;
    return "(SELECT CASE WHEN count(*) > 1 THEN ora_raise(1427) ELSE max(" + test + ") END FROM (SELECT * FROM (" +
           Query(*other.query) + ") LIMIT 2) AS \"q$\")";
  }

  // A scalar subquery: more than one row is ORA-01427.
  std::string SingleRow(const struct Query& q) {
    const std::string inner = Query(q);
    return "(SELECT CASE WHEN count(*) > 1 THEN ora_raise(1427) ELSE max(\"one$\".\"v$\") END FROM (SELECT " +
           std::string("\"s$\".") + SqlName(q.headings[0]) + " AS \"v$\" FROM (" + inner +
           ") AS \"s$\" LIMIT 2) AS \"one$\")";
  }

  // --- queries ---------------------------------------------------------------------

  // The value an ORDER BY or PARTITION BY sorts by: NUMBER bytes where forms may differ.
  std::string SortKey(const Expr& e) {
    if (IsNumeric(e.type) && e.type.kind == TypeKind::Number && !e.type.integral && !BlobColumn(e))
      return "ora_numkey(" + Value(e) + ")";
    return Value(e);
  }

  std::string OrderTerm(const OrderItem& o, const struct Query* q) {
    std::string key;
    const Expr& e = *o.expr;
    if (e.option == "POSITION" && q) {
      if (q->op == SetOp::None) {
        key = SortKey(*q->block->items[e.index].expr);
      } else {
        Expr column;
        column.kind = ExprKind::Column;
        column.ref = SqlName(q->headings[e.index]);
        column.type = q->types[e.index];
        key = SortKey(column);
      }
    } else {
      key = SortKey(e);
    }
    const bool nullsFirst = o.nulls == NullsOrder::First || (o.nulls == NullsOrder::Default && o.desc);
    return key + (o.desc ? " DESC" : " ASC") + (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
  }

  std::string From(const TableRef& t) {
    switch (t.kind) {
      case TableRef::Kind::Table: return t.sqlTable + " AS " + SqlName(t.sqlAlias);
      case TableRef::Kind::Subquery: return "(" + Query(*t.query) + ") AS " + SqlName(t.sqlAlias);
      case TableRef::Kind::Join: {
        static const char* const kJoins[] = {" JOIN ", " LEFT JOIN ", " RIGHT JOIN ", " FULL JOIN ", " CROSS JOIN "};
        std::string s =
            "(" + From(*t.left) + (t.natural ? " NATURAL" : "") + kJoins[static_cast<int>(t.join)] + From(*t.right);
        if (t.on) s += " ON " + Condition(*t.on);
        if (!t.usingColumns.empty()) {
          s += " USING (";
          for (size_t i = 0; i < t.usingColumns.size(); ++i) s += (i ? ", " : "") + SqlName(t.usingColumns[i].name);
          s += ")";
        }
        return s + ")";
      }
    }
    return "";
  }

  // Conjuncts of a condition.
  static void Conjuncts(Expr* e, std::vector<Expr*>* out) {
    if (e->kind == ExprKind::Binary && e->text == "AND") {
      Conjuncts(e->args[0].get(), out);
      Conjuncts(e->args[1].get(), out);
    } else {
      out->push_back(e);
    }
  }

  // The sources whose columns carry (+) in e.
  static void OuterSources(const Expr& e, const std::vector<std::string>& aliases, std::vector<size_t>* out) {
    if (e.kind == ExprKind::Column && e.outerJoin) {
      for (size_t i = 0; i < aliases.size(); ++i)
        if (e.ref.rfind(SqlName(aliases[i]) + ".", 0) == 0 && std::find(out->begin(), out->end(), i) == out->end())
          out->push_back(i);
    }
    for (const auto& a : e.args) OuterSources(*a, aliases, out);
  }

  static bool IsRownum(const Expr& e) {
    return e.kind == ExprKind::Function && e.option == "PSEUDO" && e.text == "ROWNUM";
  }

  static bool HasRownum(const Expr& e) {
    if (IsRownum(e)) return true;
    for (const auto& a : e.args)
      if (HasRownum(*a)) return true;
    return false;
  }

  // The LIMIT a condition on ROWNUM stands for: ROWNUM <= n, ROWNUM < n,
  // ROWNUM = 1 (and the same turned round); "" when c does not name ROWNUM.
  std::string RownumLimit(const Expr& c) {
    if (!HasRownum(c)) return "";
    if (c.kind == ExprKind::Binary && c.args.size() == 2) {
      const bool left = IsRownum(*c.args[0]) && !HasRownum(*c.args[1]);
      const bool right = IsRownum(*c.args[1]) && !HasRownum(*c.args[0]);
      std::string op = c.text;
      if (right) op = op == "<" ? ">" : op == ">" ? "<" : op == "<=" ? ">=" : op == ">=" ? "<=" : op;
      if (left || right) {
        const Expr& n = left ? *c.args[1] : *c.args[0];
        const std::string count = "CAST(ora_num_to_text(ora_ceil(" + AsNumber(n) + ")) AS INTEGER)";
        // op as if ROWNUM stood on the left.
        if (op == "<=") return "max(0, CAST(ora_num_to_text(ora_floor(" + AsNumber(n) + ")) AS INTEGER))";
        if (op == "<") return "max(0, " + count + " - 1)";
        if (op == "=" && n.kind == ExprKind::Number && n.text == "1") return "1";
        // The first row is number 1 and a row that fails keeps the next its
        // number: ROWNUM = n, > n and >= n hold for no row unless they hold
        // for 1 (every row then).
        const std::string key = "ora_numkey(" + AsNumber(n) + ")";
        if (op == "=") return "(CASE WHEN " + key + " = ora_numkey(1) THEN 1 ELSE 0 END)";
        if (op == ">") return "(CASE WHEN " + key + " < ora_numkey(1) THEN 9223372036854775807 ELSE 0 END)";
        if (op == ">=") return "(CASE WHEN " + key + " <= ora_numkey(1) THEN 9223372036854775807 ELSE 0 END)";
      }
    }
    Fail(ora::kUnimplementedFeature, c.pos, "this condition on ROWNUM");
  }

  static bool HasPrior(const Expr& e) {
    if (e.kind == ExprKind::Unary && e.text == "PRIOR") return true;
    for (const auto& a : e.args)
      if (HasPrior(*a)) return true;
    return false;
  }

  static void CollectPaths(const Expr& e, std::vector<const Expr*>* out) {
    if (e.option == "CBPATH") out->push_back(&e);
    for (const auto& a : e.args) CollectPaths(*a, out);
  }

  const std::vector<OrderItem>* siblingsOrder = nullptr;  // ORDER SIBLINGS BY of the hierarchy being written
  const QueryBlock* hierBlock = nullptr;                  // the hierarchical block being written
  bool hierSorted = false;                                // its rows carry a key that sorts them ("ord$")
  // The block whose LOB columns are written as whether they hold a value
  // (Emitted::lazySql), and the table alias they must belong to.
  const QueryBlock* lazyBlock = nullptr;
  std::string lazyOwner;

  // CONNECT BY as a recursive WITH over the block's one source: its rows
  // with their level, their root row's columns, the row ids above them (for
  // loops, ORA-01436), a key that sorts parents before children and
  // siblings in order, and each SYS_CONNECT_BY_PATH. The block's select
  // list, WHERE and ORDER BY then read these rows under the source's name.
  std::string Hierarchy(const QueryBlock& b) {
    const TableRef& src = *b.from[0];
    const std::string alias = SqlName(src.sqlAlias);
    const std::string from = From(src);
    std::string cols, anchor, step;
    for (const std::string& c : b.sourceColumns) {
      cols += SqlName(c) + ", ";
      anchor += alias + "." + SqlName(c) + ", ";
      step += alias + "." + SqlName(c) + ", ";
    }
    cols += "\"lvl$\"";
    anchor += "1";
    step += "\"p$\".\"lvl$\" + 1";
    for (const std::string& c : b.sourceColumns) {
      cols += ", " + SqlName("r$" + c);
      anchor += ", " + alias + "." + SqlName(c);
      step += ", \"p$\"." + SqlName("r$" + c);
    }
    std::string id;
    if (src.kind == TableRef::Kind::Table && !src.sqlTable.empty() && src.sqlTable[0] != '(') {
      id = "CAST(" + alias + ".rowid AS TEXT)";
    } else {
      for (const std::string& c : b.sourceColumns)
        id += (id.empty() ? "" : " || ',' || ") + ("quote(" + alias + "." + SqlName(c) + ")");
    }
    id = "(char(2) || " + id + " || char(3))";
    cols += ", \"ids$\"";
    anchor += ", " + id;
    step += ", \"p$\".\"ids$\" || " + id;
    // The sort key of a row among its siblings: texts end in char(1) and
    // numbers (NUMBER bytes in hex) in '!', both below anything that follows,
    // so that a parent's key is a prefix that sorts first; NULLs sort last.
    std::string key;
    hierSorted = true;
    if (siblingsOrder) {
      for (const OrderItem& o : *siblingsOrder) {
        const Expr& e = *o.expr;
        if (o.desc || o.nulls == NullsOrder::First || e.option == "POSITION")
          Fail(ora::kUnimplementedFeature, e.pos, "this ORDER SIBLINGS BY");
        const std::string k = IsText(e.type) ? "coalesce(" + AsText(e) + " || char(1), char(1114111))"
                                             : "coalesce(hex(ora_numkey(" + Value(e) + ")) || '!', char(1114111))";
        key += (key.empty() ? "" : " || ") + k;
      }
    } else if (src.kind == TableRef::Kind::Table && !src.sqlTable.empty() && src.sqlTable[0] != '(') {
      key = "printf('%020d', " + alias + ".rowid)";
    } else {
      key = "''";
      hierSorted = false;
    }
    cols += ", \"ord$\"";
    anchor += ", " + key;
    step += ", \"p$\".\"ord$\" || " + key;
    for (size_t k = 0; k < paths.size(); ++k) {
      const Expr& e = *paths[k];
      const std::string value = AsText(*e.args[0]), sep = AsText(*e.args[1]);
      cols += ", \"path$" + std::to_string(k) + "\"";
      anchor += ", ora_concat(" + sep + ", " + value + ")";
      step += ", ora_concat(ora_concat(\"p$\".\"path$" + std::to_string(k) + "\", " + sep + "), " + value + ")";
    }
    std::string start;
    if (b.startWith) {
      hier = Hier::StartWith;
      start = " WHERE " + Condition(*b.startWith);
    }
    hier = Hier::ConnectBy;
    std::string connect = Condition(*b.connectBy);
    hier = Hier::Outside;
    if (HasPrior(*b.connectBy)) {
      const std::string seen = "instr(\"p$\".\"ids$\", " + id + ")";
      connect = b.noCycle ? "(" + connect + " AND " + seen + " = 0)"
                          : "(CASE WHEN " + connect + " THEN (CASE WHEN " + seen + " > 0 THEN ora_raise(" +
                                std::to_string(ora::kConnectByLoopUserData) + ") ELSE 1 END) ELSE 0 END)";
    }
    // Without a key the rows come depth first, each one's children next.
    const std::string order = hierSorted ? "" : " ORDER BY " + std::to_string(b.sourceColumns.size() + 1) + " DESC";
    return "(WITH RECURSIVE \"h$\" (" + cols + ") AS (SELECT " + anchor + " FROM " + from + start +
           " UNION ALL SELECT " + step + " FROM " + from + ", \"h$\" AS \"p$\" WHERE " + connect + order +
           ") SELECT * FROM \"h$\") AS " + alias;
  }

  // A query block; `extra` is one more column after the select list;
  // *rownum gets the LIMIT of its conditions on ROWNUM.
  std::string Block(const QueryBlock& b, const std::vector<Type>* targets, const std::string& extra = "",
                    std::string* rownum = nullptr) {
    std::string s = b.distinct ? "SELECT DISTINCT " : "SELECT ";
    for (size_t i = 0; i < b.items.size(); ++i) {
      const Expr& e = *b.items[i].expr;
      std::string v = targets && i < targets->size() ? Store(e, (*targets)[i]) : Value(e);
      if (&b == lazyBlock && LobInRow(e)) {
        // typeof() is answered from the record's header: SQLite reads none
        // of the value's pages.
        v = "nullif(typeof(" + v + "), 'null')";
        out->lazyColumns.resize(b.items.size());
        out->lazyColumns[i] = Unquoted(ColumnOnly(e));
      }
      s += (i ? ", " : "") + v + " AS " + SqlName(b.items[i].heading);
    }
    if (!extra.empty()) s += ", " + extra;
    // WHERE conditions with (+) join their optional source as LEFT JOINs.
    std::vector<Expr*> where;
    if (b.where) Conjuncts(b.where.get(), &where);
    std::vector<std::string> aliases;
    for (const auto& t : b.from) aliases.push_back(t->kind == TableRef::Kind::Join ? "" : t->sqlAlias);
    std::vector<std::vector<Expr*>> on(b.from.size());
    std::vector<Expr*> rest;
    std::vector<Expr*> kept;
    std::string limit;
    for (Expr* c : where) {
      const std::string l = RownumLimit(*c);
      if (l.empty()) {
        kept.push_back(c);
        continue;
      }
      if (b.aggregated || !rownum) Fail(ora::kUnimplementedFeature, c->pos, "ROWNUM here");
      limit = limit.empty() ? l : "min(" + limit + ", " + l + ")";
    }
    if (rownum) *rownum = limit;
    where = kept;
    for (Expr* c : where) {
      std::vector<size_t> outer;
      OuterSources(*c, aliases, &outer);
      if (outer.size() > 1)
        Fail(ora::kPredicateReferenceOnlyOneOuterJoined,
             c->pos);  // a predicate may reference only one outer-joined table
      if (outer.size() == 1 && outer[0] > 0)
        on[outer[0]].push_back(c);
      else
        rest.push_back(c);
    }
    s += " FROM ";
    bool firstSource = true;
    for (size_t i = 0; i < b.from.size(); ++i) {
      if (!on[i].empty()) continue;
      s += (firstSource ? "" : ", ") + (b.connectBy && i == 0 ? Hierarchy(b) : From(*b.from[i]));
      firstSource = false;
    }
    for (size_t i = 0; i < b.from.size(); ++i) {
      if (on[i].empty()) continue;
      s += " LEFT JOIN " + From(*b.from[i]) + " ON ";
      for (size_t k = 0; k < on[i].size(); ++k) s += (k ? " AND " : "") + Condition(*on[i][k]);
    }
    if (!rest.empty()) {
      s += " WHERE ";
      for (size_t k = 0; k < rest.size(); ++k) s += (k ? " AND " : "") + Condition(*rest[k]);
    }
    if (!b.groupBy.empty()) {
      s += " GROUP BY ";
      for (size_t i = 0; i < b.groupBy.size(); ++i) {
        std::string key = SortKey(*b.groupBy[i]);
        // A number here is a constant to Oracle, a column's position to SQLite.
        if (key.find_first_not_of("0123456789-+() ") == std::string::npos) key = "(" + key + " + 0)";
        s += (i ? ", " : "") + key;
      }
    }
    // HAVING without GROUP BY makes the rows one group; SQLite wants a
    // GROUP BY for that when nothing in the block aggregates.
    if (b.having && b.groupBy.empty()) {
      bool aggregates = b.having->hasAggregate;
      for (const auto& item : b.items) aggregates = aggregates || item.expr->hasAggregate;
      if (!aggregates) s += " GROUP BY NULL";
    }
    if (b.having) s += " HAVING " + Condition(*b.having);
    return s;
  }

  std::string Limit(const struct Query& q) {
    if (!q.fetch && !q.offset) return "";
    if (q.fetchPercent || q.withTies)
      Fail(ora::kUnimplementedFeature, q.fetch->pos, "FETCH PERCENT and WITH TIES of a set operation");
    auto count = [&](const Expr& e) {
      if (e.type.kind == TypeKind::Number && e.type.integral) return "max(0, " + Value(e) + ")";
      return "max(0, CAST(ora_num_to_text(ora_floor(" + AsNumber(e) + ")) AS INTEGER))";
    };
    std::string s = " LIMIT " + (q.fetch ? count(*q.fetch) : std::string("-1"));
    if (q.offset) s += " OFFSET " + count(*q.offset);
    return s;
  }

  // FETCH ... PERCENT and WITH TIES, as Oracle defines them through the
  // row's number, its rank and the count of rows in ORDER BY order: n
  // PERCENT is the first CEIL(n * count / 100) rows, WITH TIES adds the
  // rows that rank with the last one; OFFSET rows go first.
  std::string Ranked(const struct Query& q, const std::vector<Type>* targets) {
    if (q.orderBy.empty() && q.withTies) Fail(ora::kUnimplementedFeature, q.fetch->pos, "WITH TIES without ORDER BY");
    std::string order;
    for (size_t i = 0; i < q.orderBy.size(); ++i) order += (i ? ", " : "") + OrderTerm(q.orderBy[i], &q);
    const std::string over = order.empty() ? "OVER ()" : "OVER (ORDER BY " + order + ")";
    std::string rownum;
    const std::string inner = Block(
        *q.block, targets,
        "row_number() " + over + " AS \"rn$\", rank() " + over + " AS \"rk$\", count(*) OVER () AS \"cnt$\"", &rownum);
    if (!rownum.empty()) Fail(ora::kUnimplementedFeature, q.pos, "ROWNUM with FETCH PERCENT or WITH TIES");
    auto count = [&](const Expr& e) {
      return "max(0, CAST(ora_num_to_text(ora_floor(" + AsNumber(e) + ")) AS INTEGER))";
    };
    const std::string skip = q.offset ? count(*q.offset) : "0";
    const std::string n = q.fetchPercent ? "CAST(ora_num_to_text(ora_ceil(ora_div(ora_mul(" + AsNumber(*q.fetch) +
                                               ", \"cnt$\"), 100))) AS INTEGER)"
                                         : count(*q.fetch);
    std::string cols;
    for (size_t i = 0; i < q.headings.size(); ++i) cols += (i ? ", " : "") + SqlName(q.headings[i]);
    return "SELECT " + cols + " FROM (" + inner + ") WHERE \"rn$\" > " + skip + " AND " +
           (q.withTies ? "\"rk$\"" : "\"rn$\"") + " <= " + skip + " + " + n + " ORDER BY \"rn$\"";
  }

  std::string Query(const struct Query& q, const std::vector<Type>* targets = nullptr) {
    if (q.with.empty()) return QueryBody(q, targets);
    std::string s = "WITH ";
    for (size_t i = 0; i < q.with.size(); ++i) {
      const CommonTable& ct = q.with[i];
      s += (i ? ", " : "") + SqlName(ct.name.name);
      if (!ct.columns.empty()) {
        s += " (";
        for (size_t k = 0; k < ct.columns.size(); ++k) s += (k ? ", " : "") + SqlName(ct.columns[k].name);
        s += ")";
      }
      s += " AS (" + Query(*ct.query) + ")";
    }
    return s + " " + QueryBody(q, targets);
  }

  std::string QueryBody(const struct Query& q, const std::vector<Type>* targets) {
    if (q.op == SetOp::None && q.block->connectBy) {
      // The hierarchy's names hold for the block and its ORDER BY.
      const std::string savedAlias = hierAlias;
      const std::vector<const Expr*> savedPaths = paths;
      const std::vector<OrderItem>* savedSiblings = siblingsOrder;
      const bool savedSorted = hierSorted;
      const QueryBlock* savedBlock = hierBlock;
      hierBlock = q.block.get();
      hierAlias = q.block->from[0]->sqlAlias;
      paths.clear();
      for (const SelectItem& item : q.block->items) CollectPaths(*item.expr, &paths);
      if (q.block->where) CollectPaths(*q.block->where, &paths);
      for (const OrderItem& o : q.orderBy) CollectPaths(*o.expr, &paths);
      siblingsOrder = q.siblings ? &q.orderBy : nullptr;
      std::string rownum;
      std::string s = Block(*q.block, targets, "", &rownum);
      if (!rownum.empty()) Fail(ora::kUnimplementedFeature, q.pos, "ROWNUM in a hierarchical query");
      if (!q.orderBy.empty() && !q.siblings) {
        s += " ORDER BY ";
        for (size_t i = 0; i < q.orderBy.size(); ++i) s += (i ? ", " : "") + OrderTerm(q.orderBy[i], &q);
      } else if (hierSorted) {
        s += " ORDER BY " + SqlName(hierAlias) + ".\"ord$\"";
      }
      s += Limit(q);
      hierAlias = savedAlias;
      paths = savedPaths;
      siblingsOrder = savedSiblings;
      hierSorted = savedSorted;
      hierBlock = savedBlock;
      return s;
    }
    std::string s;
    if (q.op == SetOp::None && q.fetch && (q.withTies || q.fetchPercent)) return Ranked(q, targets);
    if (q.op == SetOp::None) {
      std::string rownum;
      s = Block(*q.block, targets, "", &rownum);
      if (!rownum.empty() && (!q.orderBy.empty() || q.fetch || q.offset)) {
        // The rows ROWNUM picks come first; ORDER BY sorts only them.
        s = "SELECT * FROM (" + s + " LIMIT " + rownum + ")";
        if (!q.orderBy.empty()) {
          s += " ORDER BY ";
          for (size_t i = 0; i < q.orderBy.size(); ++i) {
            const OrderItem& o = q.orderBy[i];
            if (o.expr->option != "POSITION")
              Fail(ora::kUnimplementedFeature, o.expr->pos, "ORDER BY of a column not selected with ROWNUM");
            Expr column;
            column.kind = ExprKind::Column;
            column.ref = SqlName(q.headings[o.expr->index]);
            column.type = q.types[o.expr->index];
            const bool nullsFirst = o.nulls == NullsOrder::First || (o.nulls == NullsOrder::Default && o.desc);
            s += (i ? ", " : "") + SortKey(column) + (o.desc ? " DESC" : " ASC") +
                 (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
          }
        }
        return s + Limit(q);
      }
      if (!q.orderBy.empty()) {
        s += " ORDER BY ";
        for (size_t i = 0; i < q.orderBy.size(); ++i) s += (i ? ", " : "") + OrderTerm(q.orderBy[i], &q);
      }
      if (!rownum.empty()) s += " LIMIT " + rownum;
      return s + Limit(q);
    }
    static const char* const kOps[] = {"", " UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT "};
    // Each side is a subquery of its own, so that its ORDER BY and LIMIT stay its own.
    s = "SELECT * FROM (" + Query(*q.left) + ")" + kOps[static_cast<int>(q.op)] + "SELECT * FROM (" + Query(*q.right) +
        ")";
    if (!q.orderBy.empty() || q.fetch || q.offset || targets) {
      std::string outer = "SELECT ";
      for (size_t i = 0; i < q.headings.size(); ++i) {
        Expr column;
        column.kind = ExprKind::Column;
        column.ref = SqlName(q.headings[i]);
        column.type = q.types[i];
        outer += (i ? ", " : "") + (targets && i < targets->size() ? Store(column, (*targets)[i]) : column.ref) +
                 " AS " + SqlName(q.headings[i]);
      }
      s = outer + " FROM (" + s + ")";
      if (!q.orderBy.empty()) {
        s += " ORDER BY ";
        for (size_t i = 0; i < q.orderBy.size(); ++i) s += (i ? ", " : "") + OrderTerm(q.orderBy[i], &q);
      }
      s += Limit(q);
    }
    return s;
  }

  // --- statements --------------------------------------------------------------------

  std::string TableName() const { return (res.table.schema == "temp" ? "temp." : "") + SqlName(res.table.name); }

  std::string Returning(const Returning& r) {
    if (r.exprs.empty()) return "";
    std::string s = " RETURNING ";
    for (const auto& e : r.exprs) {
      s += Value(*e) + ", ";
      out->returningColumns.push_back(e->kind == ExprKind::Column && e->columnValue ? e->names.back().name : "");
    }
    // The row id comes last: a returned LOB knows its row.
    return s + "rowid";
  }

  void Insert(const InsertStmt& ins) {
    std::string cols, vals;
    std::vector<Type> targets;
    for (size_t i = 0; i < res.targets.size(); ++i) {
      const ColumnMeta& c = res.table.columns[res.targets[i]];
      if (!ins.query && ins.values[i]->option == "DEFAULT") continue;
      cols += (cols.empty() ? "" : ", ") + SqlName(c.name);
      if (!ins.query) vals += (vals.empty() ? "" : ", ") + Store(*ins.values[i], c.type);
      targets.push_back(c.type);
    }
    std::string s = "INSERT INTO " + TableName();
    if (cols.empty())
      s += " DEFAULT VALUES";
    else if (ins.query)
      s += " (" + cols + ") " + Query(*ins.query, &targets);
    else
      s += " (" + cols + ") VALUES (" + vals + ")";
    out->sql = s + Returning(ins.returning);
    out->table = res.table.name;
  }

  // UPDATE. A SET value whose subquery reads the table being updated sees
  // it as it was before the statement, as in Oracle; SQLite's subqueries
  // would see the rows updated so far, so the new values are worked out
  // for every row first, into a temporary table, and then set.
  void Update(const UpdateStmt& up) {
    const std::string alias = SqlName(Upper(res.table.name));
    std::vector<std::string> names, values;  // each SET column and its value in its column's form
    std::vector<std::string> grouped;        // (a, b) = (SELECT ...) as one row value, for the plain form
    size_t k = 0;
    for (const Assignment& a : up.sets) {
      if (a.columns.size() > 1) {
        // One row at most (ORA-01427), none gives NULLs.
        const struct Query& q = *a.value->query;
        const std::string rows = " FROM (SELECT * FROM (" + Query(q) + ") LIMIT 2) AS \"s$\"";
        std::string cols, row;
        for (size_t j = 0; j < a.columns.size(); ++j) {
          const ColumnMeta& c = res.table.columns[res.targets[k + j]];
          Expr column;
          column.kind = ExprKind::Column;
          column.ref = "max(\"s$\"." + SqlName(q.headings[j]) + ")";
          column.type = q.types[j];
          const std::string v = "CASE WHEN count(*) > 1 THEN ora_raise(1427) ELSE " + Store(column, c.type) + " END";
          names.push_back(SqlName(c.name));
          values.push_back("(SELECT " + v + rows + ")");
          cols += (j ? ", " : "") + SqlName(c.name);
          row += (j ? ", " : "") + v;
        }
        grouped.push_back("(" + cols + ") = (SELECT " + row + rows + ")");
        k += a.columns.size();
        continue;
      }
      const ColumnMeta& c = res.table.columns[res.targets[k++]];
      names.push_back(SqlName(c.name));
      values.push_back(a.isDefault ? (c.hasDefault ? "(" + c.defaultSql + ")" : "NULL") : Store(*a.value, c.type));
      grouped.push_back(names.back() + " = " + values.back());
    }
    const std::string where = ChangeWhere(up.where.get());
    out->table = res.table.name;
    bool readsItself = false;
    for (const std::string& v : values) readsItself = readsItself || v.find(TableName() + " AS ") != std::string::npos;
    // ROWNUM in a value numbers the rows as a query reads them.
    for (const Assignment& a : up.sets)
      if (!a.isDefault && HasRownum(*a.value)) {
        if (!up.returning.exprs.empty()) Fail(ora::kUnimplementedFeature, a.value->pos, "ROWNUM here");
        readsItself = true;
      }
    if (!readsItself || !up.returning.exprs.empty()) {
      std::string s = "UPDATE " + TableName() + " AS " + alias + " SET ";
      for (size_t i = 0; i < grouped.size(); ++i) s += (i ? ", " : "") + grouped[i];
      out->sql = s + where + Returning(up.returning);
      return;
    }
    const std::string width = std::to_string(values.size());
    const std::string table = "temp.\"tova_update$" + width + "\"";
    std::string cols = "r INTEGER PRIMARY KEY", sets, picked;
    for (size_t i = 0; i < values.size(); ++i) {
      cols += ", c" + std::to_string(i);
      sets += (i ? ", " : "") + names[i] + " = \"u$\".c" + std::to_string(i);
      picked += ", " + values[i];
    }
    out->sql = "CREATE TEMP TABLE IF NOT EXISTS \"tova_update$" + width + "\" (" + cols + ")";
    out->counted = false;
    out->also.push_back({"INSERT INTO " + table + " SELECT " + alias + ".rowid" + picked + " FROM " + TableName() +
                             " AS " + alias + where,
                         false});
    out->also.push_back({"UPDATE " + TableName() + " AS " + alias + " SET " + sets + " FROM " + table +
                             " AS \"u$\" WHERE " + alias + ".rowid = \"u$\".r",
                         true});
    out->also.push_back({"DELETE FROM " + table, false});
  }

  // MERGE as SQLite statements: the UPDATE of the matched rows, then the
  // INSERT of the source rows that matched none. DELETE WHERE removes rows
  // the UPDATE changed; with an INSERT as well their row ids wait in a
  // temporary table until the INSERT has looked for matches, so that the
  // source rows of deleted rows are not taken for unmatched ones.
  void Merge(const MergeStmt& m) {
    const std::string target = TableName() + " AS " + SqlName(res.targetAlias);
    const std::string source = From(*m.source);
    const std::string on = Condition(*m.on);
    std::vector<Step> steps;
    std::string insert;
    if (m.hasInsert) {
      std::string cols, vals;
      for (size_t i = 0; i < res.insertTargets.size(); ++i) {
        if (m.insertValues[i]->option == "DEFAULT") continue;
        const ColumnMeta& c = res.table.columns[res.insertTargets[i]];
        cols += (cols.empty() ? "" : ", ") + SqlName(c.name);
        vals += (vals.empty() ? "" : ", ") + Store(*m.insertValues[i], c.type);
      }
      if (cols.empty()) Fail(ora::kUnimplementedFeature, m.insertValues[0]->pos, "an INSERT of defaults only");
      insert = "INSERT INTO " + TableName() + " (" + cols + ") SELECT " + vals + " FROM " + source +
               " WHERE NOT EXISTS (SELECT 1 FROM " + target + " WHERE " + on + ")";
      if (m.insertWhere) insert += " AND " + Condition(*m.insertWhere);
    }
    if (m.hasUpdate) {
      std::string s = "UPDATE " + target + " SET ";
      for (size_t i = 0; i < m.updateSets.size(); ++i) {
        const ColumnMeta& c = res.table.columns[res.targets[i]];
        const Assignment& a = m.updateSets[i];
        s += (i ? ", " : "") + SqlName(c.name) + " = " +
             (a.isDefault ? (c.hasDefault ? "(" + c.defaultSql + ")" : "NULL") : Store(*a.value, c.type));
      }
      std::string matched = on;
      if (m.updateWhere) matched += " AND " + Condition(*m.updateWhere);
      // A target row that two source rows match is ORA-30926, as Oracle
      // cannot tell which one updates it.
      steps.push_back({"CREATE TEMP TABLE IF NOT EXISTS \"tova_merge$\" (r INTEGER PRIMARY KEY)", false});
      steps.push_back({"SELECT ora_raise(" + std::to_string(ora::kUnableGetStableSetRowsSource) + ") FROM " + target +
                           " JOIN " + source + " ON " + matched + " GROUP BY " + SqlName(res.targetAlias) +
                           ".rowid HAVING count(*) > 1",
                       false});
      steps.push_back({s + " FROM " + source + " WHERE " + matched, true});
      if (m.deleteWhere) {
        // Deleted rows were updated ones: the row count has them already.
        const std::string doomed = "SELECT " + SqlName(res.targetAlias) + ".rowid FROM " + target +
                                   " WHERE EXISTS (SELECT 1 FROM " + source + " WHERE " + matched + " AND " +
                                   Condition(*m.deleteWhere) + ")";
        if (insert.empty()) {
          steps.push_back({"DELETE FROM " + TableName() + " WHERE rowid IN (" + doomed + ")", false});
        } else {
          steps.push_back({"INSERT INTO temp.\"tova_merge$\" " + doomed, false});
          steps.push_back({insert, true});
          steps.push_back(
              {"DELETE FROM " + TableName() + " WHERE rowid IN (SELECT r FROM temp.\"tova_merge$\")", false});
          steps.push_back({"DELETE FROM temp.\"tova_merge$\"", false});
          insert.clear();
        }
      }
    }
    if (!insert.empty()) steps.push_back({insert, true});
    out->sql = steps[0].sql;
    out->counted = steps[0].counted;
    out->also.assign(steps.begin() + 1, steps.end());
    out->table = res.table.name;
  }

  // INSERT ALL / INSERT FIRST: one INSERT ... SELECT for each INTO clause.
  // With more than one, the query's rows are kept in a temporary table
  // first, so that every clause sees the same rows, however the clauses
  // before changed the tables the query reads.
  void InsertMulti(const InsertMultiStmt& m) {
    const size_t width = m.query->headings.size();
    std::string rows = "(" + Query(*m.query) + ") AS \"rows$\"";
    std::vector<Step> steps;
    if (m.intos.size() > 1) {
      const std::string table = "temp.\"tova_rows$" + std::to_string(width) + "\"";
      std::string cols, named;
      for (size_t i = 0; i < width; ++i) {
        cols += (i ? ", c" : "c") + std::to_string(i);
        named += (i ? ", c" : "c") + std::to_string(i) + " AS " + SqlName(m.query->headings[i]);
      }
      steps.push_back(
          {"CREATE TEMP TABLE IF NOT EXISTS \"tova_rows$" + std::to_string(width) + "\" (" + cols + ")", false});
      steps.push_back({"INSERT INTO " + table + " " + Query(*m.query), false});
      rows = "(SELECT " + named + " FROM " + table + ") AS \"rows$\"";
    }
    // The conditions of the WHEN clauses before the current one (INSERT FIRST).
    std::string earlier;
    const Expr* when = nullptr;
    for (size_t k = 0; k < m.intos.size(); ++k) {
      const InsertInto& into = m.intos[k];
      const Resolution::Into& r = res.intos[k];
      if (into.when) {
        // A new WHEN group: the one before joins the earlier conditions.
        if (when) earlier += (earlier.empty() ? "" : " OR ") + Condition(*when);
        when = into.when.get();
      }
      std::string cols, vals;
      for (size_t i = 0; i < r.targets.size(); ++i) {
        const ColumnMeta& c = r.table.columns[r.targets[i]];
        if (!into.values.empty() && into.values[i]->option == "DEFAULT") continue;
        cols += (cols.empty() ? "" : ", ") + SqlName(c.name);
        if (into.values.empty()) {
          Expr column;
          column.kind = ExprKind::Column;
          column.ref = "\"rows$\"." + SqlName(m.query->headings[i]);
          column.type = m.query->types[i];
          vals += (vals.empty() ? "" : ", ") + Store(column, c.type);
        } else {
          vals += (vals.empty() ? "" : ", ") + Store(*into.values[i], c.type);
        }
      }
      if (cols.empty()) Fail(ora::kUnimplementedFeature, into.table.last().pos, "an INSERT of defaults only");
      std::string where;
      if (into.isElse) {
        // ELSE: the rows no WHEN took.
        std::string any;
        for (const InsertInto& o : m.intos)
          if (o.when) any += (any.empty() ? "" : " OR ") + Condition(*o.when);
        where = "NOT coalesce(" + any + ", 0)";
      } else if (when) {
        where = Condition(*when);
        if (m.first && !earlier.empty()) where = "NOT coalesce(" + earlier + ", 0) AND " + where;
      }
      steps.push_back({"INSERT INTO " + (r.table.schema == "temp" ? std::string("temp.") : std::string()) +
                           SqlName(r.table.name) + " (" + cols + ") SELECT " + vals + " FROM " + rows +
                           (where.empty() ? "" : " WHERE " + where),
                       true});
    }
    if (m.intos.size() > 1) steps.push_back({"DELETE FROM temp.\"tova_rows$" + std::to_string(width) + "\"", false});
    out->sql = steps[0].sql;
    out->counted = steps[0].counted;
    out->also.assign(steps.begin() + 1, steps.end());
  }

  void Delete(const DeleteStmt& d) {
    std::string s = "DELETE FROM " + TableName() + " AS " + SqlName(Upper(res.table.name));
    s += ChangeWhere(d.where.get());
    out->sql = s + Returning(d.returning);
    out->table = res.table.name;
  }

  static std::string Upper(std::string s) {
    for (char& c : s) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
  }

  // The WHERE of an UPDATE or DELETE. Conditions on ROWNUM pick the first
  // rows that pass the others, by their row ids.
  std::string ChangeWhere(Expr* where) {
    if (!where) return "";
    if (!HasRownum(*where)) return " WHERE " + Condition(*where);
    std::vector<Expr*> all;
    Conjuncts(where, &all);
    std::string limit, kept;
    for (Expr* c : all) {
      const std::string l = RownumLimit(*c);
      if (l.empty())
        kept += (kept.empty() ? " WHERE " : " AND ") + Condition(*c);
      else
        limit = limit.empty() ? l : "min(" + limit + ", " + l + ")";
    }
    const std::string alias = SqlName(Upper(res.table.name));
    return " WHERE " + alias + ".rowid IN (SELECT " + alias + ".rowid FROM " + TableName() + " AS " + alias + kept +
           " LIMIT " + limit + ")";
  }

  std::string ConstraintRow(const ConstraintMeta& c) {
    std::string cols;
    for (const std::string& x : c.columns) cols += (cols.empty() ? "" : ",") + x;
    return "INSERT INTO tova_constraints VALUES (" + SqlString(c.name) + ", " + SqlString(c.table) + ", '" +
           std::string(1, static_cast<char>(c.type)) + "', " + SqlString(cols) + ", " + SqlString(c.refTable) + ", " +
           SqlString(c.refConstraint) + ", " + SqlString(c.deleteRule) + ", " + SqlString(c.condition) + ")";
  }

  static std::string Names(const std::vector<std::string>& v) {
    std::string x;
    for (const std::string& i : v) x += (x.empty() ? "" : ", ") + SqlName(i);
    return x;
  }
  static std::string Names(const std::vector<Ident>& v) {
    std::vector<std::string> names;
    for (const Ident& i : v) names.push_back(i.name);
    return Names(names);
  }

  // A constraint as a table constraint of SQLite's CREATE TABLE; "" for NOT NULL.
  std::string Element(const ConstraintDef& k) {
    switch (k.kind) {
      case ConstraintKind::PrimaryKey: return "PRIMARY KEY (" + Names(k.columns) + ")";
      case ConstraintKind::Unique: return "UNIQUE (" + Names(k.columns) + ")";
      case ConstraintKind::Check: return "CONSTRAINT " + SqlName(k.name.name) + " CHECK (" + Condition(*k.check) + ")";
      case ConstraintKind::ForeignKey: {
        std::string s = "FOREIGN KEY (" + Names(k.columns) + ") REFERENCES " + SqlName(k.refTable.last().name) + " (" +
                        Names(k.refColumns) + ")";
        if (k.onDeleteCascade) s += " ON DELETE CASCADE";
        if (k.onDeleteSetNull) s += " ON DELETE SET NULL";
        return s;
      }
      default: return "";
    }
  }

  // The start of the table constraint of SQLite's CREATE TABLE that a
  // catalog constraint stands for ("" for NOT NULL, kept with its column).
  static std::string ElementStart(const ConstraintMeta& c) {
    switch (c.type) {
      case ConstraintType::Primary: return "PRIMARY KEY (";
      case ConstraintType::Unique: return "UNIQUE (" + Names(c.columns) + ")";
      case ConstraintType::Check: return "CONSTRAINT " + SqlName(c.name) + " CHECK";
      case ConstraintType::Foreign: return "FOREIGN KEY (" + Names(c.columns) + ")";
      default: return "";
    }
  }

  // A column's definition after its name: type, NOT NULL, DEFAULT.
  static std::string Definition(const std::string& decl, bool notNull, const std::string& defaultSql) {
    return decl + (notNull ? " NOT NULL" : "") + (defaultSql.empty() ? "" : " DEFAULT (" + defaultSql + ")");
  }

  // ALTER TABLE: the change as a TableEdit, run by the engine.
  void AlterTable(const AlterTableStmt& a) {
    TableEdit& e = out->edit;
    out->local = LocalAction::AlterTable;
    e.table = res.table.name;
    e.temp = res.table.schema == "temp";
    const std::string table = SqlString(res.table.name) + " COLLATE NOCASE";
    const std::string qualified = (e.temp ? "temp." : "") + SqlName(res.table.name);
    auto dropRow = [&](const ConstraintMeta& c) {
      e.catalog.push_back("DELETE FROM tova_constraints WHERE name = " + SqlString(c.name));
    };
    // A column as it is, with NOT NULL as given.
    auto asItIs = [&](const ColumnMeta& c, bool notNull) {
      return TableEdit::Column{c.name, Definition(c.typeText, notNull, c.hasDefault ? c.defaultSql : ""), ""};
    };
    // The constraints the statement adds, in the order of res.constraints.
    size_t added = 0;
    auto add = [&](const ConstraintDef& k) {
      const ConstraintMeta& m = res.constraints[added++];
      e.catalog.push_back(ConstraintRow(m));
      const std::string element = Element(k);
      if (!element.empty()) e.addElements.push_back(element);
      switch (k.kind) {
        case ConstraintKind::PrimaryKey:
        case ConstraintKind::Unique:
          e.keyError = k.kind == ConstraintKind::PrimaryKey ? ora::kCannotValidatePrimaryKeyViolated
                                                            : ora::kCannotValidateDuplicateKeysFound;
          e.keyName = m.name;
          break;
        case ConstraintKind::ForeignKey:
          e.checkForeignKeys = true;
          e.foreignName = m.name;
          break;
        case ConstraintKind::NotNull:
          e.nullError = ora::kCannotEnableNullValuesFound;
          e.nullName = m.name;
          break;
        default: break;
      }
    };
    switch (a.action) {
      case AlterAction::AddColumns:
      case AlterAction::ModifyColumns: {
        const bool adding = a.action == AlterAction::AddColumns;
        e.nullError = adding ? ora::kTableEmptyAddMandatoryNotNull : 0;
        e.lengthError = adding ? ora::kValueTooLargeForColumn : ora::kCannotDecreaseColumnLengthBecauseSome;
        e.precisionError =
            adding ? ora::kValueLargerThanSpecifiedPrecisionAllowed : ora::kColumnModifiedEmptyDecreasePrecisionScale;
        for (size_t i = 0; i < a.columns.size(); ++i) {
          const ColumnDef& c = a.columns[i];
          const Type& ty = res.columnTypes[i];
          const int k = res.targets[i];
          bool notNull = false;
          std::string defaultSql;
          std::string copy;
          if (!adding) {
            const ColumnMeta& old = res.table.columns[k];
            notNull = !old.nullable;
            if (old.hasDefault) defaultSql = old.defaultSql;
            if (c.hasType && DeclarationOf(ty) != DeclarationOf(old.type)) {
              Expr column;
              column.kind = ExprKind::Column;
              column.ref = SqlName(old.name);
              column.type = old.type;
              column.stored = true;
              const bool alike = (IsNumeric(ty) && IsNumeric(old.type)) || (IsText(ty) && IsText(old.type)) ||
                                 (IsDatetime(ty) && IsDatetime(old.type)) || ty.kind == old.type.kind;
              // Values of another type: only a column of NULLs takes it.
              copy = alike ? Store(column, ty)
                           : "CASE WHEN " + column.ref + " IS NULL THEN NULL ELSE ora_raise(" +
                                 std::to_string(ora::kColumnModifiedEmptyChangeDatatype) + ") END";
            }
          }
          if (c.defaultValue) defaultSql = Store(*c.defaultValue, ty);
          for (const ConstraintDef& d : c.constraints) {
            if (d.kind == ConstraintKind::NotNull || d.kind == ConstraintKind::PrimaryKey) notNull = true;
            if (d.kind == ConstraintKind::Null) {
              notNull = false;
              e.catalog.push_back("DELETE FROM tova_constraints WHERE table_name = " + table +
                                  " AND type = 'N' AND columns = " + SqlString(c.name.name));
            }
          }
          e.columns.push_back({c.name.name, Definition(DeclarationOf(ty), notNull, defaultSql), copy});
          for (const ConstraintDef& d : c.constraints)
            if (d.kind != ConstraintKind::Null) add(d);
        }
        if (adding) e.nullError = ora::kTableEmptyAddMandatoryNotNull, e.nullName.clear();
        return;
      }
      case AlterAction::AddConstraint:
        for (const ConstraintDef& k : a.constraints) {
          add(k);
          if (k.kind != ConstraintKind::PrimaryKey) continue;
          // A primary key makes its columns NOT NULL.
          for (const Ident& col : k.columns)
            for (const ColumnMeta& c : res.table.columns)
              if (c.name == col.name && c.nullable) e.columns.push_back(asItIs(c, true));
          e.nullError = ora::kColumnContainsNullValuesCannotAlter;
          e.nullName.clear();
        }
        return;
      case AlterAction::DropConstraint:
        for (const ConstraintMeta& m : res.constraints) {
          dropRow(m);
          const std::string start = ElementStart(m);
          if (!start.empty()) e.dropElements.push_back(start);
          // Without its primary key (or NOT NULL) a column takes NULLs, unless
          // a NOT NULL constraint of its own stays.
          if (m.type == ConstraintType::Primary || m.type == ConstraintType::NotNull) {
            for (const std::string& col : m.columns) {
              bool keeps = false;
              for (const ConstraintMeta& x : res.existing)
                keeps = keeps || (x.name != m.name && x.type == ConstraintType::NotNull && x.columns.size() == 1 &&
                                  x.columns[0] == col);
              for (const ColumnMeta& c : res.table.columns)
                if (c.name == col && !keeps) e.columns.push_back(asItIs(c, false));
            }
          }
        }
        return;
      case AlterAction::DropColumns:
        for (int k : res.targets) {
          e.dropColumns.push_back(res.table.columns[k].name);
          e.catalog.push_back("DELETE FROM tova_comments WHERE table_name = " + table +
                              " AND column_name = " + SqlString(res.table.columns[k].name));
        }
        for (const ConstraintMeta& m : res.constraints) {
          dropRow(m);
          const std::string start = ElementStart(m);
          if (!start.empty()) e.dropElements.push_back(start);
        }
        return;
      case AlterAction::RenameColumn: {
        const std::string from = a.names[0].name, to = a.names[1].name;
        e.before.push_back("ALTER TABLE " + qualified + " RENAME COLUMN " + SqlName(from) + " TO " + SqlName(to));
        // Catalog lists of columns are "A,B".
        e.catalog.push_back("UPDATE tova_constraints SET columns = trim(replace(',' || columns || ',', " +
                            SqlString("," + from + ",") + ", " + SqlString("," + to + ",") +
                            "), ',') WHERE table_name = " + table);
        e.catalog.push_back("UPDATE tova_comments SET column_name = " + SqlString(to) + " WHERE table_name = " + table +
                            " AND column_name = " + SqlString(from));
        return;
      }
      case AlterAction::RenameTable: {
        const std::string to = a.names[0].name;
        e.before.push_back("ALTER TABLE " + qualified + " RENAME TO " + SqlName(to));
        e.table = to;
        e.catalog.push_back("UPDATE tova_constraints SET table_name = " + SqlString(to) +
                            " WHERE table_name = " + table);
        e.catalog.push_back("UPDATE tova_constraints SET ref_table = " + SqlString(to) + " WHERE ref_table = " + table);
        e.catalog.push_back("UPDATE tova_comments SET table_name = " + SqlString(to) + " WHERE table_name = " + table);
        return;
      }
    }
  }

  void CreateTable(const CreateTableStmt& t) {
    const std::string name = t.table.last().name;
    std::string s = std::string("CREATE ") + (t.temporary ? "TEMP " : "") + "TABLE " + SqlName(name) + " (";
    std::string checks;
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const ColumnDef& c = t.columns[i];
      const Type& ty = res.columnTypes[i];
      s += (i ? ", " : "") + SqlName(c.name.name) + " " + DeclarationOf(ty);
      bool notNull = false;
      for (const ConstraintDef& k : c.constraints)
        notNull = notNull || k.kind == ConstraintKind::NotNull || k.kind == ConstraintKind::PrimaryKey;
      for (const ConstraintDef& k : t.constraints)
        if (k.kind == ConstraintKind::PrimaryKey)
          for (const Ident& col : k.columns) notNull = notNull || col.name == c.name.name;
      for (const Resolution::Identity& id : res.identities)
        if (id.column == static_cast<int>(i)) {
          notNull = true;
          s += " DEFAULT (ora_nextval(" + SqlString(id.sequence.name) + "))";
        }
      if (notNull) s += " NOT NULL";
      if (c.defaultValue) s += " DEFAULT (" + Store(*c.defaultValue, ty) + ")";
      checks += SizeChecks(name, c.name.name, ty);
    }
    std::vector<const ConstraintDef*> all;
    for (const ColumnDef& c : t.columns)
      for (const ConstraintDef& k : c.constraints) all.push_back(&k);
    for (const ConstraintDef& k : t.constraints) all.push_back(&k);
    for (const ConstraintDef* k : all) {
      const std::string element = Element(*k);
      if (!element.empty()) s += ", " + element;
    }
    out->sql = s + checks + ")";
    if (t.asQuery) {
      std::string cols;
      for (const ColumnDef& c : t.columns) cols += (cols.empty() ? "" : ", ") + SqlName(c.name.name);
      out->after.push_back("INSERT INTO " + SqlName(name) + " (" + cols + ") " + Query(*t.asQuery, &res.columnTypes));
    }
    for (const ConstraintMeta& c : res.constraints) out->after.push_back(ConstraintRow(c));
    for (const Resolution::Identity& id : res.identities) {
      const SequenceMeta& q = id.sequence;
      out->after.push_back("INSERT INTO tova_sequences VALUES (" + SqlString(q.name) + ", " + std::to_string(q.next) +
                           ", " + std::to_string(q.increment) + ", " + std::to_string(q.minValue) + ", " +
                           std::to_string(q.maxValue) + ", 0, " + std::to_string(q.cache) + ")");
      if (id.always) {
        ConstraintMeta g;
        g.name = q.name;
        g.table = name;
        g.type = static_cast<ConstraintType>('G');
        g.columns.push_back(t.columns[id.column].name.name);
        out->after.push_back(ConstraintRow(g));
      }
    }
  }

  void CreateView(const CreateViewStmt& v) {
    const std::string name = v.view.last().name;
    std::string cols;
    for (const ColumnMeta& c : res.output) cols += (cols.empty() ? "" : ", ") + SqlName(c.name);
    const std::string create = "CREATE VIEW " + SqlName(name) + " (" + cols + ") AS " + Query(*v.query);
    if (res.replaceView) {
      out->sql = "DROP VIEW " + SqlName(res.table.name.empty() ? name : res.table.name);
      out->after.push_back(create);
    } else {
      out->sql = create;
    }
    out->after.push_back("DELETE FROM tova_view_columns WHERE view_name = " + SqlString(name) + " COLLATE NOCASE");
    for (size_t i = 0; i < res.output.size(); ++i)
      out->after.push_back("INSERT INTO tova_view_columns VALUES (" + SqlString(name) + ", " + std::to_string(i) +
                           ", " + SqlString(res.output[i].name) + ", " + SqlString(DeclarationOf(res.output[i].type)) +
                           ")");
    for (std::string& s : ViewTextStatements(name, v.queryText, false)) out->after.push_back(std::move(s));
  }

  void Run(Statement& stmt) {
    switch (stmt.kind) {
      case StmtKind::Select: {
        out->query = true;
        out->sql = Query(*stmt.query);
        // The rows of a one-table select carry their row id last where it is
        // wanted: a selected LOB remembers its row, so that writes through it
        // go back, and the rowid attribute of a SELECT ... FOR UPDATE gives
        // the row fetched last.
        const struct Query& q = *stmt.query;
        if (q.op == SetOp::None && q.with.empty() && !q.block->distinct && !q.block->aggregated &&
            !q.block->connectBy && q.block->from.size() == 1 && q.block->from[0]->kind == TableRef::Kind::Table &&
            !q.block->from[0]->sqlTable.empty() && q.block->from[0]->sqlTable[0] != '(' &&
            !(q.block->where && HasRownum(*q.block->where))) {
          bool lob = false;
          for (const Type& t : q.types) lob = lob || t.kind == TypeKind::Clob || t.kind == TypeKind::Blob;
          if (lob || q.forUpdate) {
            std::string withRowid = Block(*q.block, nullptr, SqlName(q.block->from[0]->sqlAlias) + ".rowid");
            if (!q.orderBy.empty()) {
              withRowid += " ORDER BY ";
              for (size_t i = 0; i < q.orderBy.size(); ++i) withRowid += (i ? ", " : "") + OrderTerm(q.orderBy[i], &q);
            }
            out->sql = withRowid + Limit(q);
            // The same rows with each LOB column of the table only named:
            // its locator reads the value from the row when asked.
            const std::string& table = q.block->from[0]->sqlTable;
            if (lob && table.rfind("temp.", 0) != 0) {
              lazyBlock = q.block.get();
              lazyOwner = SqlName(q.block->from[0]->sqlAlias) + ".";
              std::string lazy = Block(*q.block, nullptr, SqlName(q.block->from[0]->sqlAlias) + ".rowid");
              lazyBlock = nullptr;
              if (!out->lazyColumns.empty()) {
                if (!q.orderBy.empty()) {
                  lazy += " ORDER BY ";
                  for (size_t i = 0; i < q.orderBy.size(); ++i) lazy += (i ? ", " : "") + OrderTerm(q.orderBy[i], &q);
                }
                out->lazySql = lazy + Limit(q);
              }
            }
            out->hidden = 1;
            out->lobTable = q.block->from[0]->sqlTable;
            if (out->lobTable.size() > 2 && out->lobTable.front() == '"')
              out->lobTable = out->lobTable.substr(1, out->lobTable.size() - 2);
            if (out->lobTable.rfind("temp.\"", 0) == 0)
              out->lobTable = out->lobTable.substr(6, out->lobTable.size() - 7);
          }
        }
        return;
      }
      case StmtKind::Insert: Insert(*stmt.insert); return;
      case StmtKind::Update: Update(*stmt.update); return;
      case StmtKind::Delete: Delete(*stmt.del); return;
      case StmtKind::Merge: Merge(*stmt.merge); return;
      case StmtKind::InsertMulti: InsertMulti(*stmt.insertMulti); return;
      case StmtKind::CreateTable: CreateTable(*stmt.createTable); return;
      case StmtKind::CreateView: CreateView(*stmt.createView); return;
      case StmtKind::CreateIndex: {
        const CreateIndexStmt& ix = *stmt.createIndex;
        std::string s = std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " +
                        SqlName(ix.index.last().name) + " ON " + SqlName(res.table.name) + " (";
        for (size_t i = 0; i < ix.columns.size(); ++i) {
          // An index on a column of the table: its name alone, not qualified.
          const Expr& e = *ix.columns[i].expr;
          s += (i ? ", " : "") + (e.kind == ExprKind::Column ? ColumnOnly(e) : Value(e)) +
               (ix.columns[i].desc ? " DESC" : "");
        }
        out->sql = s + ")";
        if (ix.unique) {
          ConstraintMeta c;
          c.name = ix.index.last().name;
          c.table = res.table.name;
          c.type = static_cast<ConstraintType>('I');
          for (const OrderItem& o : ix.columns)
            if (o.expr->kind == ExprKind::Column) c.columns.push_back(ColumnName(*o.expr));
          out->after.push_back(ConstraintRow(c));
        }
        return;
      }
      case StmtKind::Drop: {
        const DropStmt& d = *stmt.drop;
        switch (d.object) {
          case ObjectKind::Table:
            out->sql = "DROP TABLE " + TableName();
            out->after.push_back("DELETE FROM tova_constraints WHERE table_name = " + SqlString(res.table.name) +
                                 " COLLATE NOCASE");
            out->after.push_back("DELETE FROM tova_comments WHERE table_name = " + SqlString(res.table.name) +
                                 " COLLATE NOCASE");
            out->after.push_back("DELETE FROM tova_sequences WHERE name LIKE " +
                                 SqlString("ISEQ$$\\_" + res.table.name + "\\_%") + " ESCAPE '\\'");
            if (d.cascadeConstraints)
              out->after.push_back("DELETE FROM tova_constraints WHERE type = 'R' AND ref_table = " +
                                   SqlString(res.table.name) + " COLLATE NOCASE");
            if (!res.referencingKeys.empty()) {
              // CASCADE CONSTRAINTS: the table goes with foreign keys off and each
              // child is made again without its keys to it.
              TableEdit& e = out->edit;
              out->local = LocalAction::AlterTable;
              e.table = res.table.name;
              e.temp = res.table.schema == "temp";
              e.rebuild = false;
              e.before.push_back(out->sql);
              e.catalog = out->after;
              out->sql.clear();
              out->after.clear();
              for (const ConstraintMeta& k : res.referencingKeys) {
                TableEdit* child = nullptr;
                for (TableEdit& m : e.more)
                  if (m.table == k.table) child = &m;
                if (!child) {
                  e.more.emplace_back();
                  child = &e.more.back();
                  child->table = k.table;
                }
                child->dropElements.push_back(ElementStart(k));
              }
            }
            return;
          case ObjectKind::View:
            out->sql = "DROP VIEW " + TableName();
            out->after.push_back("DELETE FROM tova_view_columns WHERE view_name = " + SqlString(res.table.name) +
                                 " COLLATE NOCASE");
            for (std::string& s : ViewTextStatements(res.table.name, "", true)) out->after.push_back(std::move(s));
            return;
          case ObjectKind::Index:
            out->sql = "DROP INDEX " + SqlName(d.name.last().name);
            out->after.push_back("DELETE FROM tova_constraints WHERE type = 'I' AND name = " +
                                 SqlString(d.name.last().name));
            return;
          case ObjectKind::Sequence:
            out->sql = "DELETE FROM tova_sequences WHERE name = " + SqlString(d.name.last().name);
            return;
          default: Fail(ora::kUnimplementedFeature, stmt.pos);
        }
      }
      case StmtKind::AlterTable: AlterTable(*stmt.alterTable); return;
      case StmtKind::Truncate:
        out->sql = "DELETE FROM " + TableName();
        out->table = res.table.name;
        return;
      case StmtKind::Comment: {
        const CommentStmt& c = *stmt.comment;
        out->sql = "INSERT OR REPLACE INTO tova_comments VALUES (" + SqlString(res.table.name) + ", " +
                   SqlString(c.onColumn ? c.name.last().name : "") + ", " + SqlString(c.text) + ")";
        return;
      }
      case StmtKind::CreateSequence:
      case StmtKind::AlterSequence: {
        const SequenceMeta& q = res.sequence;
        out->sql = std::string(stmt.kind == StmtKind::CreateSequence ? "INSERT" : "REPLACE") +
                   " INTO tova_sequences VALUES (" + SqlString(q.name) + ", " + std::to_string(q.next) + ", " +
                   std::to_string(q.increment) + ", " + std::to_string(q.minValue) + ", " + std::to_string(q.maxValue) +
                   ", " + (q.cycle ? "1" : "0") + ", " + std::to_string(q.cache) + ")";
        return;
      }
      // COMMIT and ROLLBACK end the transaction if there is one.
      case StmtKind::Commit: out->local = LocalAction::Commit; return;
      case StmtKind::Rollback:
        out->local = stmt.savepoint.name.empty() ? LocalAction::Rollback : LocalAction::RollbackTo;
        out->localValue = stmt.savepoint.name;
        return;
      case StmtKind::Savepoint: out->sql = "SAVEPOINT " + SqlName(stmt.savepoint.name); return;
      case StmtKind::SetTransaction: out->local = LocalAction::Nothing; return;
      case StmtKind::AlterSession: {
        const AlterSessionStmt& a = *stmt.alterSession;
        if (a.parameter.name == "NLS_DATE_FORMAT")
          out->local = LocalAction::SetDateFormat;
        else if (a.parameter.name == "NLS_TIMESTAMP_FORMAT")
          out->local = LocalAction::SetTimestampFormat;
        else
          out->local = LocalAction::Nothing;
        out->localValue = a.value;
        return;
      }
      default: Fail(ora::kUnimplementedFeature, stmt.pos);
    }
  }

  static std::string ColumnName(const Expr& e) {
    return e.names.back().quoted ? e.names.back().name : Upper(e.names.back().name);
  }
  // A CLOB or BLOB column of the lazy block's table, as it is stored.
  bool LobInRow(const Expr& e) const {
    return e.kind == ExprKind::Column && e.stored && e.columnValue &&
           (e.type.kind == TypeKind::Clob || e.type.kind == TypeKind::Blob) && e.ref.rfind(lazyOwner, 0) == 0 &&
           e.ref.size() > lazyOwner.size() + 2 && e.ref[lazyOwner.size()] == '"' && e.ref.back() == '"';
  }
  // "A""B" -> A"B
  static std::string Unquoted(const std::string& name) {
    if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
    std::string out;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      out += name[i];
      if (name[i] == '"' && name[i + 1] == '"') ++i;
    }
    return out;
  }
  std::string ColumnOnly(const Expr& e) {
    // The column's name as the table has it: the part of the reference after the source.
    const size_t dot = e.ref.find("\".\"");
    return dot == std::string::npos ? e.ref : e.ref.substr(dot + 2);
  }
};

}  // namespace

std::string SqlString(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

std::string SqlName(const std::string& name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

bool Emit(Statement& stmt, const Resolution& res, const SessionInfo& session, Emitted* out, SqlError* error) {
  Emitter e{res, session, out, Emitter::Hier::Outside, "", false, false, {}, nullptr, nullptr, false, nullptr, ""};
  try {
    e.Run(stmt);
  } catch (const Failure& f) {
    *error = SqlError{f.code, f.pos, f.detail};
    return false;
  } catch (const std::bad_alloc&) {
    *error = SqlError{ora::kOutOfUserMemory, 0, ""};
    return false;
  }
  return true;
}

}  // namespace engine::sql
