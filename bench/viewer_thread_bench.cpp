// The engine thread's facade: posts and cancels with 10,000 runnables
// queued (a cancel must cost an increment and one queued runnable, never a
// search of the queue), and post-and-wait round trips between two threads.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/foundation/base/library.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread.h"
#include "viewer/core/kn_thread_manager.h"

namespace {

using folivo::KNDocument;
using folivo::KNThreadManager;
using folivo::RunnableType;

struct Engine {
  Engine() {
    KNThreadManager::initThreadManager();
    KNThreadManager::startBackgroundThread();
  }
  ~Engine() { KNThreadManager::destroyThreadManager(); }
  mvk::library_scope library;
};

void PostAndCancelWithTenThousandQueued(benchmark::State& state) {
  Engine engine;
  KNDocument document;
  KNThreadManager::pauseBackgroundThread();
  for (int i = 0; i < 10'000; ++i)
    KNThreadManager::postFunctionToBackgroundThread(&document, [] {}, RunnableType::RenderTiles, false);
  std::int64_t operations = 0;
  for (auto _ : state) {
    KNThreadManager::postFunctionToBackgroundThread(&document, [] {}, RunnableType::RenderTiles, false);
    KNThreadManager::cancelMessages(&document, RunnableType::RenderTiles, false);
    operations += 2;
  }
  state.SetItemsProcessed(operations);
  KNThreadManager::resumeBackgroundThread();
  KNThreadManager::waitForAllRunnables();
}
BENCHMARK(PostAndCancelWithTenThousandQueued)->Unit(benchmark::kMicrosecond);

void PostAndWaitRoundTrip(benchmark::State& state) {
  Engine engine;
  KNDocument document;
  for (auto _ : state) KNThreadManager::postFunctionToBackgroundThreadAndWait(&document, [] {});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PostAndWaitRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
