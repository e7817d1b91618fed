// The first page shown on the document screen: from the open call to the
// first complete visible tiles of the recording back end (1920 x 1080, fit
// zoom, 160 dpi a point of zoom), against mutool drawing the same visible
// area (a copy of the page cropped to it with python3-pikepdf, at the same
// dpi), in CPU seconds: our whole process over the run (the open and the
// tiles run on the engine thread), mutool's process. Over the corpus's
// pypdf and pdf.js files (a fixed sample); prints the ratio and the ten
// worst files.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_seconds.h"
#include "bench/viewer_bench_support.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pkn_document_view_controller_base.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace {

namespace fs = std::filesystem;
const fs::path kCorpus = fs::path(FOLIVO_SOURCE_DIR) / "../shared/corpus";

using folivo::bench::BenchApp;
using folivo::bench::BenchLoader;
using folivo::bench::ProcessCpuSeconds;

struct Shown {
  double seconds = -1;  // CPU; negative when it did not show
  double dpi = 0, height_points = 0;
};

// Opens the file and shows its first screen; bounded by rounds of the loop.
Shown ShowFirstScreen(const std::string& path) {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1920, 1080}};
  platform::ui::Application::Shared().set_key_window(screen.window());
  Shown shown;
  const double start = ProcessCpuSeconds();
  auto* loader = new BenchLoader(path);
  loader->openDocument();
  std::shared_ptr<folivo::PKNDocumentViewControllerBase> controller;
  for (int round = 0; round < 200000; ++round) {
    m.loop.AdvanceBy(0.005);
    if (loader->failed) break;
    if (loader->loaded && !controller) {
      controller = folivo::PKNDocumentViewControllerBase::Make(loader->getDocument(), loader);
      controller->setInitialPosition({0, {0, 0}, 0, 0, 1});
      screen.window()->set_root_view_controller(controller);
    }
    auto* scroll = controller ? dynamic_cast<folivo::PKNPanAndZoomScrollView*>(controller->documentViewModeController())
                              : nullptr;
    if (scroll) {
      screen.window()->LayoutIfNeeded();
      folivo::KNDocViewManager& v = *controller->docViewManager();
      const platform::ui::Rect b = scroll->bounds();
      const nq::IntegralRect visible{0, 0, static_cast<std::int32_t>(b.width()), static_cast<std::int32_t>(b.height())};
      if (controller->tileManager()->areTilesComplete(visible, v.getCurrentPageID(), v.getViewMode(), true,
                                                      v.getZoom()) == folivo::kDrawComplete) {
        shown.seconds = ProcessCpuSeconds() - start;
        shown.dpi = v.getZoom() * 160;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (controller) {
    controller->closeDocument();
    screen.window()->set_root_view_controller(nullptr);
    controller.reset();
  } else {
    loader->setDocumentState(folivo::DocumentState::Closed);
    delete loader;
  }
  m.loop.RunUntilIdle();
  platform::ui::Application::Shared().set_key_window(nullptr);
  return shown;
}

// mutool drawing the top 1920 x 1080 pixels of page 1 at dpi, in CPU
// seconds of its process; negative when it cannot.
double MutoolSeconds(const std::string& path, double dpi) {
  const std::string cropped = "/tmp/folivo-doc-screen-bench-" + std::to_string(::getpid()) + ".pdf";
  char script[1024];
  std::snprintf(script, sizeof script,
                "/usr/bin/python3 -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1]); q=p.pages[0]; "
                "b=[float(v) for v in (q.obj.get('/CropBox') or q.mediabox)]; w=1920*72/%.17g; h=1080*72/%.17g; "
                "q.obj.CropBox=[b[0], max(b[1], b[3]-h), min(b[2], b[0]+w), b[3]]; "
                "del p.pages[1:]; p.save(sys.argv[2])\" '%s' %s >/dev/null 2>&1",
                dpi, dpi, path.c_str(), cropped.c_str());
  if (std::system(script) != 0) return -1;
  char d[64];
  std::snprintf(d, sizeof d, "%.6g", dpi);
  return folivo::bench::ChildCpuSeconds({"mutool", "draw", "-q", "-r", d, "-o", "/dev/null", cropped.c_str(), "1"});
}

std::vector<fs::path> Sample() {
  std::vector<fs::path> files;
  for (const char* folder : {"pypdf", "pdfjs/test/pdfs"}) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(kCorpus / folder, error); !error && it != fs::end(it);
         it.increment(error))
      if (it->path().extension() == ".pdf") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  // Every fourth file, at most 40.
  std::vector<fs::path> sample;
  for (std::size_t i = 0; i < files.size() && sample.size() < 40; i += 4) sample.push_back(files[i]);
  return sample;
}

void FirstScreen(benchmark::State& state) {
  if (!fs::exists(kCorpus) || std::system("command -v mutool >/dev/null 2>&1") != 0)
    return state.SkipWithError("no corpus or no mutool");
  folivo::KNApp::Register(new BenchApp);
  double ours = 0, theirs = 0;
  int files = 0;
  struct Worst {
    double ratio;
    std::string name;
  };
  std::vector<Worst> worst;
  for (auto _ : state) {
    for (const fs::path& file : Sample()) {
      const Shown shown = ShowFirstScreen(file.string());
      if (shown.seconds < 0) continue;
      const double mutool = MutoolSeconds(file.string(), shown.dpi);
      if (mutool <= 0) continue;
      ours += shown.seconds;
      theirs += mutool;
      ++files;
      worst.push_back({shown.seconds / mutool, file.lexically_relative(kCorpus).string()});
    }
  }
  folivo::KNApp::Destroy();
  state.counters["files"] = files;
  state.counters["ours_s"] = ours;
  state.counters["mutool_s"] = theirs;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  std::sort(worst.begin(), worst.end(), [](const Worst& a, const Worst& b) { return a.ratio > b.ratio; });
  std::printf("first screen, CPU time against mutool over %d files: %.3f s / %.3f s = %.2f (target at most 1.5)\n",
              files, ours, theirs, theirs > 0 ? ours / theirs : 0);
  for (std::size_t i = 0; i < worst.size() && i < 10; ++i)
    std::printf("  %5.2f  %s\n", worst[i].ratio, worst[i].name.c_str());
}

BENCHMARK(FirstScreen)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
