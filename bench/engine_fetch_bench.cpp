// Array fetch of 1 000 000 rows of four columns (integer, real, date, short
// text) through the engine's OCI functions, beside the same rows read with
// sqlite3_step into the same buffers.
#include "oci/oci_exports.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr int kRows = 1000000;
constexpr int kBatch = 1000;
constexpr int kTextSize = 32;

struct Buffers {
  sb4 ints[kBatch];
  double reals[kBatch];
  OCIDate dates[kBatch];
  char texts[kBatch][kTextSize];
  sb2 ind[4][kBatch];
};

// The database file, made once per run and removed at exit.
const std::string& DatabaseFile() {
  static const std::string file = [] {
    std::random_device rd;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tova-engine-bench-" + std::to_string(rd()) + ".db")).string();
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

constexpr const char* kQuery = "SELECT i, r, d, s FROM t";

void BM_EngineArrayFetch(benchmark::State& state) {
  setenv("TOVAOCI_ENGINE_USER", "BENCH", 1);
  setenv("TOVAOCI_ENGINE_PASSWORD", "bench-only", 1);
  setenv("TOVAOCI_ENGINE_KDF_ITERATIONS", "1000", 1);
  const std::string& file = DatabaseFile();
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCISvcCtx* svc = nullptr;
  OCIStmt* st = nullptr;
  OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
  if (OCILogon(env, err, &svc, reinterpret_cast<const OraText*>("BENCH"), 5,
               reinterpret_cast<const OraText*>("bench-only"), 10, reinterpret_cast<const OraText*>(file.c_str()),
               static_cast<ub4>(file.size())) != OCI_SUCCESS) {
    state.SkipWithError("log-on failed");
    return;
  }
  OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
  auto* b = new Buffers();
  OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(kQuery), static_cast<ub4>(std::strlen(kQuery)),
                 OCI_NTV_SYNTAX, OCI_DEFAULT);
  OCIDefine* d[4] = {};
  OCIDefineByPos(st, &d[0], err, 1, b->ints, sizeof(sb4), SQLT_INT, b->ind[0], nullptr, nullptr, OCI_DEFAULT);
  OCIDefineByPos(st, &d[1], err, 2, b->reals, sizeof(double), SQLT_FLT, b->ind[1], nullptr, nullptr, OCI_DEFAULT);
  OCIDefineByPos(st, &d[2], err, 3, b->dates, sizeof(OCIDate), SQLT_ODT, b->ind[2], nullptr, nullptr, OCI_DEFAULT);
  OCIDefineByPos(st, &d[3], err, 4, b->texts, kTextSize, SQLT_STR, b->ind[3], nullptr, nullptr, OCI_DEFAULT);
  long long rows = 0;
  for (auto _ : state) {
    OCIStmtExecute(svc, st, err, 0, 0, nullptr, nullptr, OCI_DEFAULT);
    sword status = OCI_SUCCESS;
    while (status == OCI_SUCCESS) {
      status = OCIStmtFetch(st, err, kBatch, OCI_FETCH_NEXT, OCI_DEFAULT);
      ub4 fetched = 0;
      OCIAttrGet(st, OCI_HTYPE_STMT, &fetched, nullptr, 197, err);
      rows += fetched;
    }
    benchmark::DoNotOptimize(b->ints[0]);
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  delete b;
  OCIHandleFree(st, OCI_HTYPE_STMT);
  OCILogoff(svc, err);
  OCIHandleFree(env, OCI_HTYPE_ENV);
}

int Two(const unsigned char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

void BM_SqliteStep(benchmark::State& state) {
  const std::string& file = DatabaseFile();
  sqlite3* db = nullptr;
  // The same connection flags as the engine's for an environment without OCI_THREADED.
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr);
  auto* b = new Buffers();
  long long rows = 0;
  for (auto _ : state) {
    sqlite3_reset(st);
    int j = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      b->ints[j] = sqlite3_column_int(st, 0);
      b->reals[j] = sqlite3_column_double(st, 1);
      const unsigned char* d = sqlite3_column_text(st, 2);
      if (d && sqlite3_column_bytes(st, 2) >= 19) {
        OCIDate& o = b->dates[j];
        o.OCIDateYYYY = static_cast<sb2>(Two(d) * 100 + Two(d + 2));
        o.OCIDateMM = static_cast<ub1>(Two(d + 5));
        o.OCIDateDD = static_cast<ub1>(Two(d + 8));
        o.OCIDateTime.OCITimeHH = static_cast<ub1>(Two(d + 11));
        o.OCIDateTime.OCITimeMI = static_cast<ub1>(Two(d + 14));
        o.OCIDateTime.OCITimeSS = static_cast<ub1>(Two(d + 17));
      }
      const unsigned char* s = sqlite3_column_text(st, 3);
      const size_t n = std::min<size_t>(static_cast<size_t>(sqlite3_column_bytes(st, 3)), kTextSize - 1);
      std::memcpy(b->texts[j], s, n);
      b->texts[j][n] = 0;
      for (int c = 0; c < 4; ++c) b->ind[c][j] = 0;
      ++rows;
      if (++j == kBatch) j = 0;
    }
    benchmark::DoNotOptimize(b->ints[0]);
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  delete b;
  sqlite3_finalize(st);
  sqlite3_close(db);
}

BENCHMARK(BM_SqliteStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineArrayFetch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
