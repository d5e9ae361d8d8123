// Cost of moving host values through the host protocol, with the test host
// answering: reading every element of a text array (each element is
// measured, then converted), and a read-change-store of a longint array.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/host_call.h"
#include "host/variables.h"
#include "testhost/test_host.h"

namespace {

void Setup() {
  testhost::Reset();
  tova::SetHostCall(testhost::HostCallFunction());
  tova::InitTextSettings();
}

void BM_ReadTextArray(benchmark::State& state) {
  Setup();
  const auto n = static_cast<size_t>(state.range(0));
  testhost::SetTextArray("a", std::vector<std::string>(n, std::string(40, 'x')));
  testhost::Params p;
  p.Var("a");
  tova::CommandParams cp{p.Pointers(), p.ResultArea(), nullptr};
  const tova::PointerBlock* ref = tova::GetPointerParameter(cp, 1);
  char buf[64];
  for (auto _ : state) {
    tova::HostValue v;
    tova::ReadReferencedValue(ref, v);
    int64_t total = 0;
    for (int32_t k = 1; k <= tova::ArraySize(v); ++k) total += tova::ReadTextElement(v, k, buf, sizeof buf);
    tova::ReleaseHostValue(v);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_ReadTextArray)->Arg(10)->Arg(1000);

void BM_StoreLongintArray(benchmark::State& state) {
  Setup();
  const auto n = static_cast<int32_t>(state.range(0));
  testhost::SetLongintArray("a", std::vector<int32_t>(static_cast<size_t>(n), 1));
  testhost::Params p;
  p.Var("a");
  tova::CommandParams cp{p.Pointers(), p.ResultArea(), nullptr};
  const tova::PointerBlock* ref = tova::GetPointerParameter(cp, 1);
  for (auto _ : state) {
    tova::HostValue v;
    tova::ReadReferencedValue(ref, v);
    for (int32_t k = 1; k <= n; ++k) tova::WriteLongintElement(v, k, k);
    tova::StoreReferencedValue(ref, v);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StoreLongintArray)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
