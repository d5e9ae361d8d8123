// The table the fetch benchmarks read: 1 000 000 rows of four columns
// (integer, real, date, short text), written with SQLite once per run into a
// database file of the temporary folder and removed at exit; and the
// engine's log-on settings for it.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace bench {

constexpr int kFetchRows = 1000000;
constexpr const char* kFetchQuery = "SELECT i, r, d, s FROM t";

// The log-on of the throw-away database; the engine takes it from its
// settings when the first log-on creates the database.
constexpr const char* kUser = "BENCH";
constexpr const char* kPassword = "bench-only";

inline void UseEngineSettings() {
  setenv("TOVAOCI_ENGINE_USER", kUser, 1);
  setenv("TOVAOCI_ENGINE_PASSWORD", kPassword, 1);
  setenv("TOVAOCI_ENGINE_KDF_ITERATIONS", "1000", 1);  // a quick hash for a throw-away database
}

inline const std::string& FetchDatabase() {
  static const std::string file = [] {
    std::random_device rd;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tova-fetch-bench-" + std::to_string(rd()) + ".db")).string();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (i INTEGER, r REAL, d DATE, s VARCHAR2(20)); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr);
    char date[32], text[32];
    for (int i = 0; i < kFetchRows; ++i) {
      std::snprintf(date, sizeof date, "20%02d-%02d-%02d %02d:%02d:%02d", i % 100, i % 12 + 1, i % 28 + 1, i % 24,
                    i % 60, (i / 60) % 60);
      std::snprintf(text, sizeof text, "row %d", i);
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_double(st, 2, i * 0.25);
      sqlite3_bind_text(st, 3, date, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, text, -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(FetchDatabase(), ec);
    });
    return path;
  }();
  return file;
}

}  // namespace bench
