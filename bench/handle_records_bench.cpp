// Handle records at scale: with n live handles (10 000, 100 000, 1 000 000),
// the cost of allocating one more, of looking an id up, of a command that
// takes an id (through the plugin and the test host, over the scripted OCI),
// and of releasing an environment with n descendants. Each reports its time
// per operation; Complexity() fits the growth with n.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_support.h"
#include "registry/handle_records.h"
#include "registry/handle_registry.h"
#include "scripted_oci.h"

namespace {

// Stand-ins for OCI pointers: the registry only compares addresses.
const char* Pointer(std::size_t k) {
  static std::vector<char> space(4000000);
  return space.data() + k;
}

// n live records under one environment: half of them direct children, the
// other half children of those (statements with their binds).
int32_t MakeTree(std::size_t n, std::size_t first) {
  const int32_t env = tova::RegisterHandle(Pointer(first));
  tova::SetRecord(env, OCI_HTYPE_ENV, 0);
  std::vector<int32_t> statements;
  for (std::size_t k = 1; k < n; ++k) {
    const int32_t id = tova::RegisterHandle(Pointer(first + k));
    if (k % 2 == 1 || statements.empty()) {
      tova::SetRecord(id, OCI_HTYPE_STMT, env);
      statements.push_back(id);
    } else {
      tova::SetRecord(id, tova::kBindKind, statements[(k / 2) % statements.size()]);
    }
  }
  return env;
}

void Clear(int32_t env) { tova::ReleaseHandle(env); }

void BM_Allocate(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const int32_t env = MakeTree(n, 0);
  constexpr std::size_t kBatch = 1000;
  std::size_t next = n;
  for (auto _ : state) {
    // One registration and one record; every kBatch of them are released
    // untimed so that n stays as it is.
    const int32_t id = tova::RegisterHandle(Pointer(next++));
    tova::SetRecord(id, OCI_HTYPE_STMT, env);
    if (next - n == kBatch) {
      state.PauseTiming();
      for (std::size_t k = n; k < next; ++k) {
        tova::ReleaseHandle(tova::RegisterHandle(Pointer(k)));
      }
      next = n;
      state.ResumeTiming();
    }
  }
  for (std::size_t k = n; k < next; ++k) tova::ReleaseHandle(tova::RegisterHandle(Pointer(k)));
  Clear(env);
  state.SetComplexityN(state.range(0));
}

void BM_LookUp(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const int32_t env = MakeTree(n, 0);
  std::mt19937 random(7);
  std::vector<int32_t> ids(4096);
  for (int32_t& id : ids) id = static_cast<int32_t>(1 + random() % n);
  std::size_t k = 0;
  for (auto _ : state) {
    const int32_t id = ids[k++ & 4095];
    tova::HandleRecord* r = nullptr;
    benchmark::DoNotOptimize(tova::FindRecord(id, &r));
    benchmark::DoNotOptimize(tova::LookupHandle(id));
  }
  Clear(env);
  state.SetComplexityN(state.range(0));
}

// A command with an id: OCIStmtFetch of no rows on a live statement (the
// plugin finds its record, looks up two ids and calls OCI).
void BM_CommandWithId(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  scripted::Reset();
  if (!bench::StartPlugin()) {
    state.SkipWithError("the plugin did not start");
    return;
  }
  const int32_t env = MakeTree(n, 0);
  std::mt19937 random(7);
  std::vector<int32_t> statements(4096);
  for (int32_t& id : statements) id = static_cast<int32_t>(2 + 2 * (random() % (n / 2 - 1)));
  std::size_t k = 0;
  for (auto _ : state) {
    testhost::Params fetch;
    fetch.Longint(statements[k++ & 4095]).Longint(0).Longint(0);
    benchmark::DoNotOptimize(testhost::Command(18, fetch));
    if ((k & 4095) == 0) {
      state.PauseTiming();
      scripted::Reset();  // the scripted OCI records every call
      state.ResumeTiming();
    }
  }
  Clear(env);
  bench::StopPlugin();
  state.SetComplexityN(state.range(0));
}

// The release of an environment with n descendants, the time per release.
void BM_ReleaseEnvironment(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const int32_t env = MakeTree(n + 1, 0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(tova::ReleaseHandle(env));
  }
  state.SetComplexityN(state.range(0));
}

// The release of single records, in random order, among n live ones (a
// host program freeing its statements in no particular order); the time per
// release. After a quarter of them the tree is built again, untimed.
void BM_ReleaseOne(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937 random(11);
  // Ids from 3 on are statements and binds without children.
  std::vector<int32_t> order;
  for (std::size_t k = 3; k < n; ++k) order.push_back(static_cast<int32_t>(k));
  std::shuffle(order.begin(), order.end(), random);
  order.resize(n / 4);
  int32_t env = MakeTree(n, 0);
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tova::ReleaseHandle(order[next]));
    if (++next == order.size()) {
      state.PauseTiming();
      Clear(env);
      env = MakeTree(n, 0);
      next = 0;
      state.ResumeTiming();
    }
  }
  Clear(env);
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Allocate)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();
BENCHMARK(BM_LookUp)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();
BENCHMARK(BM_CommandWithId)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();
BENCHMARK(BM_ReleaseOne)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity();
BENCHMARK(BM_ReleaseEnvironment)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv, TOVA_SCRIPTED_OCI_FILE); }
