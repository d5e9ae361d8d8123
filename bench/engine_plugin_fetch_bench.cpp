// Array fetch of 1 000 000 rows of four columns (integer, real, date, short
// text) through the plugin's commands and the test host against the embedded
// engine: the same rows as the engine's own fetch benchmark, 1000 rows a fetch
// into four host arrays (longint, real, date, short strings of 20).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "oci/oci_types.h"
#include "testhost/test_host.h"

extern "C" void TovaPack(int32_t selector, void* block, void* data, void* result);

namespace {

constexpr int kRows = 1000000;
constexpr int kBatch = 1000;
constexpr int16_t kTextLength = 20;

// The database file, made once per run and removed at exit.
const std::string& DatabaseFile() {
  static const std::string file = [] {
    std::random_device rd;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tova-plugin-bench-" + std::to_string(rd()) + ".db")).string();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (i INTEGER, r REAL, d DATE, s VARCHAR2(20)); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr);
    char date[32], text[32];
    for (int i = 0; i < kRows; ++i) {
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
      std::filesystem::remove(DatabaseFile(), ec);
    });
    return path;
  }();
  return file;
}

int32_t NewHandle(int32_t parent, int32_t type) {
  testhost::Params p;
  p.Longint(parent).Longint(0).Longint(type);
  return testhost::Command(53, p) == 0 ? p.LongintAt(2) : 0;
}

void BM_PluginArrayFetch(benchmark::State& state) {
  // The plugin loads OCI at its first command: the engine, with the log-on
  // settings of the new database.
  setenv("TOVAOCI_OCI_LIBRARY", TOVA_ENGINE_FILE, 1);
  setenv("TOVAOCI_ENGINE_USER", "BENCH", 1);
  setenv("TOVAOCI_ENGINE_PASSWORD", "bench-only", 1);
  setenv("TOVAOCI_ENGINE_KDF_ITERATIONS", "1000", 1);
  const std::string& file = DatabaseFile();
  testhost::SetEntry(&TovaPack);
  testhost::Reset();
  testhost::Initialise();

  testhost::Params env;
  env.Longint(0).Longint(OCI_DEFAULT);
  testhost::Command(55, env);
  const int32_t error = NewHandle(env.LongintAt(1), OCI_HTYPE_ERROR);
  const int32_t statement = NewHandle(env.LongintAt(1), OCI_HTYPE_STMT);
  testhost::Params logon;
  logon.Longint(env.LongintAt(1)).Longint(error).Longint(0).Text("BENCH").Text("bench-only").Text(file);
  if (testhost::Command(28, logon) != 0) {
    state.SkipWithError("log-on failed");
    return;
  }
  const int32_t service = logon.LongintAt(3);

  testhost::Params prepare;
  prepare.Longint(statement).Longint(error).Text("SELECT i, r, d, s FROM t").Longint(OCI_DEFAULT);
  testhost::Command(16, prepare);
  testhost::MakeArray(testhost::kind::LongintArray, "ints", kBatch);
  testhost::MakeArray(testhost::kind::RealArray, "reals", kBatch);
  testhost::MakeArray(testhost::kind::DateArray, "dates", kBatch);
  testhost::MakeArray(testhost::kind::ShortStringArray, "texts", kBatch, kTextLength);
  const std::pair<const char*, int32_t> columns[] = {
      {"ints", SQLT_INT}, {"reals", SQLT_FLT}, {"dates", SQLT_ODT}, {"texts", SQLT_STR}};
  int32_t position = 1;
  for (auto [name, type] : columns) {
    testhost::Params p;
    p.Longint(statement).Longint(0).Longint(error).Longint(position++).Var(name).Longint(type);
    p.Nothing().Nothing().Nothing().Longint(OCI_DEFAULT);
    if (testhost::Command(61, p) != 0) state.SkipWithError("define failed");
  }

  testhost::Params execute;
  execute.Longint(service).Longint(statement).Longint(error).Longint(0).Longint(0).Longint(0).Longint(0)
      .Longint(OCI_DEFAULT);
  testhost::Params fetch;
  fetch.Longint(statement).Longint(error).Longint(kBatch);
  testhost::Params rowCount;
  rowCount.Longint(statement).Longint(0).Longint(OCI_ATTR_ROW_COUNT).Longint(error);

  int64_t rows = 0;
  for (auto _ : state) {
    testhost::Command(19, execute);
    int32_t status = OCI_SUCCESS;
    while (status == OCI_SUCCESS) status = testhost::Command(18, fetch);
    testhost::Command(67, rowCount);
    rows += rowCount.LongintAt(2);
    if (status != OCI_NO_DATA || rowCount.LongintAt(2) != kRows) state.SkipWithError("fetch did not end after all rows");
  }
  // Outside the timing: the first fetch of a new execute holds rows 0 to 999.
  testhost::Command(19, execute);
  testhost::Command(18, fetch);
  const testhost::Date lastDate{20, 4, 2099};
  if (testhost::LongintElement("ints", kBatch) != kBatch - 1 || testhost::RealElement("reals", kBatch) != 249.75 ||
      testhost::DateElement("dates", kBatch) != lastDate ||
      testhost::ShortStringElement("texts", kBatch) != "row " + std::to_string(kBatch - 1)) {
    state.SkipWithError("host arrays do not hold the rows fetched");
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);

  testhost::Params off;
  off.Longint(service).Longint(error);
  testhost::Command(29, off);
  testhost::Params freeEnv;
  freeEnv.Longint(env.LongintAt(1));
  testhost::Command(52, freeEnv);
  testhost::Deinitialise();
  testhost::Reset();
}

BENCHMARK(BM_PluginArrayFetch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
