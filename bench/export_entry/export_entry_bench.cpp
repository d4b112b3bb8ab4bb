// What entering the C interface costs, with the library loaded with dlopen as a host loads it:
// IEIsExist on an index that has an instance, from a thread that has called before (every call
// after a thread's first), and a new thread's first call, against a new thread that makes no call
// (the difference is what a first call costs: the look at the thread's storage and its making).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include "tests/support/sdk_library.h"

namespace {

using IndexQuery = bool (*)(int);

kinolyt::test::SdkLibrary& library() {
  static kinolyt::test::SdkLibrary loaded;
  if (!loaded.loaded()) std::abort();
  static const bool added = [] {
    loaded.get<void (*)(int)>("IEAdd")(0);
    return true;
  }();
  (void)added;
  return loaded;
}

void BM_CallFromAThreadThatCalledBefore(benchmark::State& state) {
  const auto isExist = library().get<IndexQuery>("IEIsExist");
  for (auto _ : state) benchmark::DoNotOptimize(isExist(0));
}

void BM_NewThreadWithoutACall(benchmark::State& state) {
  for (auto _ : state) std::thread([] {}).join();
}

void BM_NewThreadsFirstCall(benchmark::State& state) {
  const auto isExist = library().get<IndexQuery>("IEIsExist");
  for (auto _ : state) std::thread([isExist] { benchmark::DoNotOptimize(isExist(0)); }).join();
}

BENCHMARK(BM_CallFromAThreadThatCalledBefore);
BENCHMARK(BM_NewThreadWithoutACall)->UseRealTime();
BENCHMARK(BM_NewThreadsFirstCall)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
