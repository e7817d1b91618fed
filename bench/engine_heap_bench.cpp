// Cost of the engine heap's common path against the system allocator.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/foundation/base/engine_heap.h"

namespace {

// Times an allocation followed at once by its release, at 16 and 4096 bytes, for mvk::allocate and
// for malloc; passing the pointer to DoNotOptimize keeps the compiler from dropping the pair as
// unused.
void BM_EngineHeapAllocateFree(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* p = mvk::allocate(size, 8);
    benchmark::DoNotOptimize(p);
    mvk::deallocate(p);
  }
}
BENCHMARK(BM_EngineHeapAllocateFree)->Arg(16)->Arg(4096);

void BM_MallocFree(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(4096);

}  // namespace
