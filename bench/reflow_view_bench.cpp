// The reflow view on a real document (a LaTeX paper of the corpus's pypdf
// set), in CPU seconds of the whole process (layout and painting run on the
// engine thread): choosing reflow until the first page's screen of tiles
// is painted, and one font-size step (a double tap) until it is painted
// again. 1920 x 1080 pixels at 160 dpi.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/cpu_seconds.h"
#include "bench/viewer_bench_support.h"
#include "platform/dispatch/main_loop.h"
#include "platform/repeating_timer.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/viewer_testing.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFile = fs::path(FOLIVO_SOURCE_DIR) / "../shared/corpus/pypdf/006-pdflatex-outline/pdflatex-outline.pdf";

using folivo::bench::BenchApp;
using folivo::bench::BenchLoader;
using folivo::bench::ProcessCpuSeconds;

// Owns one viewer on the test document, with a main loop that the benchmark drives itself. A
// failed load leaves the manager null, so callers check it before they use reflow or
// paintFirstScreen.
struct Scene {
  Scene() {
    folivo::KNApp::Register(new BenchApp);
    loader = std::make_unique<BenchLoader>(kFile.string());
    loader->openDocument();
    // Loading needs turns of both the background thread and the main loop, so each pass drains
    // both until the loader reports success or failure.
    for (int i = 0; i < 100000 && !loader->loaded && !loader->failed; ++i) drain();
    if (loader->loaded)
      manager = std::make_unique<folivo::KNDocViewManager>(loader->getDocument(), loader.get(),
                                                           nq::IntegralSize{1920, 1080});
    drain();
  }
  // The manager was built on the loader and its document, so it goes first. The drain then runs
  // what the two left queued while the loop and the app still exist.
  ~Scene() {
    manager.reset();
    loader.reset();
    drain();
    folivo::KNApp::Destroy();
  }
  // Posts a marker to the background thread and turns the main loop until the marker has run. The
  // last RunUntilIdle picks up main-loop work posted just before the marker was seen.
  void drain() {
    std::atomic<bool> over{false};
    folivo::KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; },
                                                            folivo::RunnableType::Default, false);
    for (int i = 0; i < 100000 && !over.load(); ++i) {
      loop.RunUntilIdle();
      // Sleeping rather than spinning keeps the wait itself from adding much to the CPU time being
      // measured.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    loop.RunUntilIdle();
  }
  folivo::KNReflowViewManager& reflow() { return *manager->getReflowViewManager(); }
  // The first page's screen of tiles, painted.
  bool paintFirstScreen() {
    folivo::KNReflowViewManager& r = reflow();
    r.setCurrentPage(manager->getPageID(0));
    // The returned info is dropped; the call is made for the work it sets off, which the drain
    // finishes before the visible content is fetched.
    r.getReflowInfo(r.keyForPage(manager->getPageID(0)));
    drain();
    r.fetchVisibleContent();
    drain();
    return r.areVisibleTilesReady();
  }

  // The loop's driver takes this clock and the main scope takes the loop, so these three members
  // must keep their order.
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  std::unique_ptr<BenchLoader> loader;
  std::unique_ptr<folivo::KNDocViewManager> manager;
};

void BM_ReflowChosenToACompleteFirstPage(benchmark::State& state) {
  if (!fs::exists(kFile)) return state.SkipWithError("the shared corpus is not present");
  Scene s;
  if (!s.manager) return state.SkipWithError("the document did not open");
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    folivo::KNDocument* document = s.loader->getDocument();
    // Waits for the mode change to finish on the background thread, so that the layout asked for
    // below already sees it.
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document] { document->SetViewMode(3); });
    // Set in every pass, so each one measures the same font size.
    s.reflow().setFontSize(2.0);
    if (!s.paintFirstScreen()) return state.SkipWithError("the first screen was not painted");
    // The time is recorded here, so the teardown below is not counted.
    state.SetIterationTime(ProcessCpuSeconds() - start);
    // Back to the page layout, every reflow tile and height thrown away.
    s.reflow().clearAllTiles();
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document] { document->SetViewMode(1); });
    // The manager is rebuilt on the same document, which the loader still owns, so the next pass
    // starts with a new reflow manager. Queued work of the old one is drained first.
    s.manager.reset();
    s.drain();
    s.manager = std::make_unique<folivo::KNDocViewManager>(document, s.loader.get(), nq::IntegralSize{1920, 1080});
    s.drain();
  }
}
BENCHMARK(BM_ReflowChosenToACompleteFirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReflowFontSizeStep(benchmark::State& state) {
  if (!fs::exists(kFile)) return state.SkipWithError("the shared corpus is not present");
  Scene s;
  if (!s.manager) return state.SkipWithError("the document did not open");
  folivo::KNDocument* document = s.loader->getDocument();
  folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document] { document->SetViewMode(3); });
  // The first layout and painting happen before the loop, so a pass measures only the change of
  // size.
  if (!s.paintFirstScreen()) return state.SkipWithError("the first screen was not painted");
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    // The size is not put back: each pass steps on from the size the one before left.
    s.reflow().cycleFontSize();
    if (!s.paintFirstScreen()) return state.SkipWithError("the step was not painted");
    state.SetIterationTime(ProcessCpuSeconds() - start);
  }
}
BENCHMARK(BM_ReflowFontSizeStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
