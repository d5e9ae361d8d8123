// Database files of earlier engines: their dates were kept as text
// ("YYYY-MM-DD HH:MM:SS") or as Julian day numbers (REAL, or INTEGER where
// the column's affinity made a whole number of one). A file is
// upgraded once, when it is opened, to the storage forms of
// docs/engine-values.md; PRAGMA user_version records the forms a file holds.
#include "date.h"
#include "engine_core.h"
#include "sql/emitter.h"

#include <cmath>
#include <string>
#include <vector>

namespace engine {

namespace {

// user_version of a file in the storage forms of docs/engine-values.md.
constexpr int kStorageForms = 1;

// The Julian day of 9999-12-31, the last day Oracle knows.
constexpr sqlite3_int64 kLastJulianDay = 5373484;

// The forms in which earlier engines kept dates as text, longest first.
constexpr const char* kLegacyDateFormats[] = {"YYYY-MM-DD HH24:MI:SS", "YYYY-MM-DD HH24:MI", "YYYY-MM-DD"};

int ExecSql(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

int UserVersion(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  int v = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  return v;
}

// tova_legacy_date(value, timestamp): a legacy date as the DATE integer (or
// the TIMESTAMP integer when timestamp is 1); any other value unchanged.
void LegacyDateFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  const bool timestamp = sqlite3_value_int(argv[1]) != 0;
  OCIDate date{};
  ub4 micros = 0;
  bool ok = false;
  if (sqlite3_value_type(v) == SQLITE_TEXT) {
    const std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                static_cast<size_t>(sqlite3_value_bytes(v)));
    ub4 nanos = 0;
    const OCIDate now{};
    if (timestamp && ParseTimestamp(text, "YYYY-MM-DD HH24:MI:SS.FF", "", now, date, nanos) == 0) {
      micros = (nanos + 500) / 1000;
      ok = true;
    } else {
      ok = LegacyTextDate(text, date) == 0;
    }
  } else if (sqlite3_value_type(v) == SQLITE_FLOAT) {
    ok = LegacyJulianDate(sqlite3_value_double(v), date) == 0;
  } else if (sqlite3_value_type(v) == SQLITE_INTEGER && sqlite3_value_int64(v) <= kLastJulianDay) {
    // A Julian day at noon that the column's affinity made an INTEGER; a
    // DATE integer this small would lie in the first days of -4712.
    ok = LegacyJulianDate(static_cast<double>(sqlite3_value_int64(v)), date) == 0;
  }
  if (!ok) {
    sqlite3_result_value(ctx, v);
    return;
  }
  const int64_t seconds = DateToSeconds(date);
  if (!timestamp) {
    sqlite3_result_int64(ctx, seconds);
    return;
  }
  // A fraction rounded up to a whole second carries into the seconds.
  sqlite3_result_int64(ctx, seconds * kMicrosPerSecond + micros);
}

// The date and timestamp columns of the tables of db: (table, column,
// timestamp).
struct DateColumn {
  std::string table;
  std::string column;
  bool timestamp;
};

std::vector<DateColumn> DateColumns(sqlite3* db) {
  std::vector<DateColumn> out;
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                         "ESCAPE '\\' AND name NOT LIKE 'tova\\_%' ESCAPE '\\'",
                         -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const std::string& table : tables) {
    st = nullptr;
    const std::string info = "PRAGMA table_info(" + sql::SqlName(table) + ")";
    if (sqlite3_prepare_v2(db, info.c_str(), -1, &st, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
      if (!name || !decl || !*decl) continue;
      ColumnInfo c;
      ColumnFromDeclType(decl, &c);
      if (c.dataType == SQLT_DAT || c.dataType == kSqltTimestamp)
        out.push_back({table, name, c.dataType == kSqltTimestamp});
    }
    sqlite3_finalize(st);
  }
  return out;
}

}  // namespace

sb4 LegacyTextDate(std::string_view text, OCIDate& out) {
  // All have the digits of a year, a month and a day first.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return -1;
  const OCIDate now{};
  sb4 first = 0;
  for (const char* fmt : kLegacyDateFormats) {
    const sb4 rc = ParseDate(text, fmt, "", now, out);
    if (rc == 0) return 0;
    // Text left over, or too little of it, means another form may fit.
    if (first == 0 && rc != ora::kFormatEndsBeforeInput && rc != ora::kInputValueNotLongEnoughDate) first = rc;
  }
  return first != 0 ? first : ora::kLiteralDoesNotMatchFormat;
}

sb4 LegacyJulianDate(double jd, OCIDate& out) {
  if (!std::isfinite(jd) || jd < 0 || jd > 5373485.0) return ora::kYearOutOfRange;
  // The Julian day begins at noon; the DATE integer counts from -4712-01-01.
  const int64_t seconds = std::llround(jd * 86400.0) + 43200 - DayNumber(-4712, 1, 1) * kSecondsPerDay;
  return DateFromSeconds(seconds, out);
}

sb4 UpgradeStorageForms(sqlite3* db, std::string* detail) {
  if (UserVersion(db) >= kStorageForms) return 0;
  // One writer at a time decides; a second session waits, then sees the
  // version the first one set.
  if (ExecSql(db, "BEGIN IMMEDIATE") != SQLITE_OK) {
    *detail = Join({"a database of an earlier engine could not be upgraded: ", sqlite3_errmsg(db)});
    return ora::kCannotResolveConnectIdentifier;
  }
  int rc = SQLITE_OK;
  if (UserVersion(db) < kStorageForms) {
    rc = sqlite3_create_function(db, "tova_legacy_date", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 LegacyDateFunction, nullptr, nullptr);
    for (const DateColumn& c : DateColumns(db)) {
      if (rc != SQLITE_OK) break;
      const std::string col = sql::SqlName(c.column);
      rc = ExecSql(db, Join({"UPDATE ", sql::SqlName(c.table), " SET ", col, " = tova_legacy_date(", col, ", ",
                             c.timestamp ? "1" : "0", ") WHERE typeof(", col, ") IN ('text', 'real') OR (typeof(", col,
                             ") = 'integer' AND ", col, " <= ", std::to_string(kLastJulianDay), ")"}));
    }
    sqlite3_create_function(db, "tova_legacy_date", 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = ExecSql(db, Join({"PRAGMA user_version = ", std::to_string(kStorageForms)}));
  }
  if (rc == SQLITE_OK) rc = ExecSql(db, "COMMIT");
  if (rc != SQLITE_OK) {
    *detail = Join({"a database of an earlier engine could not be upgraded: ", sqlite3_errmsg(db)});
    ExecSql(db, "ROLLBACK");
    return ora::kCannotResolveConnectIdentifier;
  }
  return 0;
}

}  // namespace engine
