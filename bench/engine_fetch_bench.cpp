// Array fetch of 1 000 000 rows of four columns (integer, real, date, short
// text) through the engine's OCI functions, beside the same rows read with
// sqlite3_step into the same buffers.
#include "oci/oci_exports.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fetch_database.h"

namespace {

using bench::kFetchQuery;

constexpr int kBatch = 1000;
constexpr int kTextSize = 32;

struct Buffers {
  sb4 ints[kBatch];
  double reals[kBatch];
  OCIDate dates[kBatch];
  char texts[kBatch][kTextSize];
  sb2 ind[4][kBatch];
};

void BM_EngineArrayFetch(benchmark::State& state) {
  bench::UseEngineSettings();
  const std::string& file = bench::FetchDatabase();
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCISvcCtx* svc = nullptr;
  OCIStmt* st = nullptr;
  OCIEnvCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
  if (OCILogon(env, err, &svc, reinterpret_cast<const OraText*>(bench::kUser),
               static_cast<ub4>(std::strlen(bench::kUser)), reinterpret_cast<const OraText*>(bench::kPassword),
               static_cast<ub4>(std::strlen(bench::kPassword)), reinterpret_cast<const OraText*>(file.c_str()),
               static_cast<ub4>(file.size())) != OCI_SUCCESS) {
    state.SkipWithError("log-on failed");
    return;
  }
  OCIHandleAlloc(env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
  auto* b = new Buffers();
  OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(kFetchQuery), static_cast<ub4>(std::strlen(kFetchQuery)),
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
  const std::string& file = bench::FetchDatabase();
  sqlite3* db = nullptr;
  // The same connection flags as the engine's for an environment without OCI_THREADED.
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, kFetchQuery, -1, &st, nullptr);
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
