// Costs of the engine's shared services: a cache hit, a purge of cache
// entries, charging the work budget, and handing the baton between engine
// threads.
#include <benchmark/benchmark.h>

#include <boost/thread/thread.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/base/baton_release_scope.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/engine_heap.h"

namespace {

struct bytes_traits {
  using key_type = std::uint64_t;
  using value_type = std::vector<char, mvk::allocator<char>>;
  static std::uint64_t size_of(const value_type& v) { return v.size(); }
};
using bytes_map = mvk::cache_detail::cache_map<bytes_traits>;

std::shared_ptr<bytes_map> MakeMap(std::uint64_t entries, std::size_t bytes) {
  auto map =
      bytes_map::create([bytes](const std::uint64_t&) { return bytes_traits::value_type(bytes); });
  for (std::uint64_t key = 0; key < entries; ++key) map->get(key);
  return map;
}

void BM_CacheHit(benchmark::State& state) {
  const std::uint64_t entries = 4096;
  auto map = MakeMap(entries, 64);
  const bool touch = state.range(0) != 0;
  std::uint64_t key = 0;
  for (auto _ : state) {
    auto value = map->get(key, touch);
    benchmark::DoNotOptimize(value.get());
    key = (key + 613) % entries;
  }
  map->clear();
}
BENCHMARK(BM_CacheHit)->Arg(1)->Arg(0)->ArgName("touch");

// A purge that evicts every one of n entries of 4 KiB.
void BM_CachePurge(benchmark::State& state) {
  const auto entries = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto map = MakeMap(entries, 4096);
    state.ResumeTiming();
    mvk::reclaim_memory(0);
    state.PauseTiming();
    map->clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CachePurge)->Arg(256)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The object parsers charge 10,000 units per tokenizer step.
void BM_ConsumeTimeSlice(benchmark::State& state) {
  morvane::ContextLock lock;
  morvane::TimeSliceBudget* budget = morvane::GetTimeSliceBudget();
  for (auto _ : state) morvane::ConsumeTimeSlice(budget, 10'000);
}
BENCHMARK(BM_ConsumeTimeSlice);

void BM_HandOverAlone(benchmark::State& state) {
  morvane::ContextLock lock;
  for (auto _ : state) morvane::HandOver();
}
BENCHMARK(BM_HandOverAlone);

// One iteration: the baton goes to a second engine thread and comes back.
void BM_BatonRoundTrip(benchmark::State& state) {
  morvane::ContextLock lock;
  bool stop = false;  // under the engine mutex
  boost::thread partner([&] {
    morvane::ContextLock partner_lock;
    while (!stop) morvane::HandOver();
  });
  morvane::HandOver();  // lets the partner in
  for (auto _ : state) morvane::HandOver();
  stop = true;
  morvane::detail::BatonReleaseScope outside;  // wakes the partner, which sees stop
  partner.join();
}
BENCHMARK(BM_BatonRoundTrip)->UseRealTime();

}  // namespace
