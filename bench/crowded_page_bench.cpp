// A page crowded with comments (tests/support/crowded_page.h: 10,000 and
// 100,000 sticky notes, highlights and squares, each with its appearance)
// opened and painted through the document API at 72 dpi, as `folivo
// render` and the window's first tile draw it: every iteration a fresh
// document, so every comment's objects and appearance are read and built.
// Peak memory is measured beside mutool with /usr/bin/time -v (see
// docs/performance.md). Then a click on one of the page's notes, as the
// window's comment gestures ask for it, and as the window's link gestures
// ask for the link under it; and an edit of a note's text in the viewer,
// the page drawn again, and the next click.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <tuple>

#include "bench/viewer_bench_support.h"
#include "docapi/empdf/page_links.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/host/host.h"
#include "docapi/nq/comment.h"
#include "platform/dispatch/main_loop.h"
#include "tests/support/crowded_page.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"

namespace {

void BM_PaintPageOfManyComments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string file = "/tmp/folivo-crowded-page-" + std::to_string(::getpid()) + "-" + std::to_string(count) + ".pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::CrowdedPagePdf(count);
  std::unique_ptr<nqhost::MemorySurface> surface = nqhost::MemorySurface::make(612, 792);
  for (auto _ : state) {
    nqhost::HostClient client;
    nqhost::DocumentPointer document = nqhost::openDocument(client, file);
    if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded) {
      state.SkipWithError("the crowded page does not open");
      break;
    }
    nqhost::RendererPointer renderer(document->createRenderer(&client));
    auto& pdf = dynamic_cast<empdf::PDFRenderer&>(*renderer);
    pdf.paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0), nqdoc::makeDevicePoint(612, 792),
                        document->getPageIDForIndex(0), {0, 0, 612, 792, 0}, {1, 0, 0, 1, 0, 0}, 3);
    benchmark::DoNotOptimize(surface->data());
  }
  ::unlink(file.c_str());
  state.counters["comments"] = count;
}
BENCHMARK(BM_PaintPageOfManyComments)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// The resident and peak resident memory of this process, in MB.
std::pair<double, double> ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  double rss = 0, peak = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) / 1024;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024;
  }
  return {rss, peak};
}

// A click on a sticky note in the middle of the crowded page, as the
// window's comment gestures ask it (the page's note or text box under the
// point), on a document opened afresh and painted, as a user sees it
// before clicking; the second click's time and the memory held after are
// counters.
void BM_ClickOnPageOfManyComments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string file = "/tmp/folivo-crowded-click-" + std::to_string(::getpid()) + "-" + std::to_string(count) + ".pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::CrowdedPagePdf(count);
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const int note = side * side / 2 / 3 * 3;
  const double cw = 612.0 / side, ch = 792.0 / side;
  const double x = (note % side) * cw + cw * 0.4, y = 792 - (note / side + 1) * ch + ch * 0.4;
  static constexpr std::int32_t kNotesAndTextBoxes[] = {nqdoc::kCommentText, nqdoc::kCommentFreeText};
  std::unique_ptr<nqhost::MemorySurface> surface = nqhost::MemorySurface::make(612, 792);
  double second = 0, before = 0, after = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    nqhost::HostClient client;
    nqhost::DocumentPointer document = nqhost::openDocument(client, file);
    if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded) {
      state.SkipWithError("the crowded page does not open");
      break;
    }
    const nqdoc::PageID page = document->getPageIDForIndex(0);
    {
      nqhost::RendererPointer renderer(document->createRenderer(&client));
      dynamic_cast<empdf::PDFRenderer&>(*renderer).paintWithMatrix(
          surface.get(), nqdoc::makeDevicePoint(0, 0), nqdoc::makeDevicePoint(612, 792), page, {0, 0, 612, 792, 0},
          {1, 0, 0, 1, 0, 0}, 3);
    }
    before = ResidentMegabytes().first;
    state.ResumeTiming();
    const std::shared_ptr<nqdoc::CommentSummary> hit = document->getCommentSummaryAt(page, x, y, kNotesAndTextBoxes);
    state.PauseTiming();
    if (!hit || std::string(hit->contents.view()) != "Comment " + std::to_string(note)) {
      state.SkipWithError("the click found the wrong comment");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(document->getCommentSummaryAt(page, x + 1, y, kNotesAndTextBoxes));
    second = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::tie(after, peak) = ResidentMegabytes();
    state.ResumeTiming();
  }
  ::unlink(file.c_str());
  state.counters["comments"] = count;
  state.counters["second_click_ms"] = second;
  state.counters["rss_before_click_MB"] = before;
  state.counters["rss_after_click_MB"] = after;
  state.counters["peak_rss_MB"] = peak;
}
BENCHMARK(BM_ClickOnPageOfManyComments)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The crowded page of count comments written to a file of its own, opened
// and painted whole once at 72 dpi (its indexes made), as a user sees it
// before zooming in or clicking. Null renderer when it does not open.
struct PaintedCrowdedPage {
  std::string file;
  nqhost::HostClient client;
  nqhost::DocumentPointer document;
  nqhost::RendererPointer renderer;
  nqdoc::PageID page;

  PaintedCrowdedPage(const char* what, int count)
      : file("/tmp/folivo-crowded-" + std::string(what) + "-" + std::to_string(::getpid()) + "-" +
             std::to_string(count) + ".pdf") {
    std::ofstream(file, std::ios::binary) << folivo::testing::CrowdedPagePdf(count);
    document = nqhost::openDocument(client, file);
    if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded) return;
    page = document->getPageIDForIndex(0);
    renderer.reset(document->createRenderer(&client));
    std::unique_ptr<nqhost::MemorySurface> whole = nqhost::MemorySurface::make(612, 792);
    pdf().paintWithMatrix(whole.get(), nqdoc::makeDevicePoint(0, 0), nqdoc::makeDevicePoint(612, 792), page,
                          {0, 0, 612, 792, 0}, {1, 0, 0, 1, 0, 0}, 3);
  }
  ~PaintedCrowdedPage() { ::unlink(file.c_str()); }
  empdf::PDFRenderer& pdf() { return dynamic_cast<empdf::PDFRenderer&>(*renderer); }
};

// The overlay of one 256 x 256 tile in the middle of the crowded page at
// four times its size, as the window draws a tile of a page zoomed in on,
// on a document already painted whole once. The tile meets the boxes of
// about 1,900 of the page's annotations.
void BM_TileOverlayOnPageOfManyComments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  PaintedCrowdedPage crowded("tile", count);
  if (!crowded.renderer) {
    state.SkipWithError("the crowded page does not open");
    return;
  }
  std::unique_ptr<nqhost::MemorySurface> tile = nqhost::MemorySurface::make(256, 256);
  for (auto _ : state) {
    crowded.pdf().paintWithMatrix(tile.get(), nqdoc::makeDevicePoint(0, 0), nqdoc::makeDevicePoint(256, 256),
                                  crowded.page, {0, 0, 612, 792, 0},
                                  {4, 0, 0, 4, -4 * 306.0 + 128, -4 * 396.0 + 128}, 2);
    benchmark::DoNotOptimize(tile->data());
  }
  state.counters["comments"] = count;
}
BENCHMARK(BM_TileOverlayOnPageOfManyComments)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The link under a click on a sticky note in the middle of the crowded
// page (it has none), as the window asks for it on every click before
// its comment gestures, at six times the page's size; on a document
// already painted whole once.
void BM_LinkUnderClickOnPageOfManyComments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  PaintedCrowdedPage crowded("link", count);
  if (!crowded.renderer) {
    state.SkipWithError("the crowded page does not open");
    return;
  }
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const int note = side * side / 2 / 3 * 3;
  const double cw = 612.0 / side, ch = 792.0 / side;
  const double x = (note % side) * cw + cw * 0.4, y = 792 - (note / side + 1) * ch + ch * 0.4;
  for (auto _ : state) {
    empdf::LinkHitResult result;
    if (empdf::hitTestForPDFLinks(crowded.pdf(), {x, y, crowded.page}, &result, 6)) {
      state.SkipWithError("a link was found on a page of comments");
      break;
    }
  }
  state.counters["comments"] = count;
}
BENCHMARK(BM_LinkUnderClickOnPageOfManyComments)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The middle of comment i of the crowded page of count comments (a note
// when i is a multiple of three), page space.
std::pair<double, double> CommentMiddle(int count, int i) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const double cw = 612.0 / side, ch = 792.0 / side;
  return {(i % side) * cw + cw * 0.4, 792 - (i / side + 1) * ch + ch * 0.4};
}

// An edit of a note's text on the crowded page in the viewer, as the window
// makes one: the document opened as the viewer opens it and its page drawn
// whole at 72 dpi (its indexes made), a note clicked (the note or text box
// under the point asked for, then the link under it), its text set as one
// step of the undo and its tile drawn again; then a click on another note,
// and a second edit. The edit's and the next click's times (each on the
// engine thread, where the window waits for them) and the resident memory
// before, after each edit and at its peak are the counters.
void BM_EditThenClickOnPageOfManyComments(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int count = static_cast<int>(state.range(0));
  const std::string file =
      "/tmp/folivo-crowded-edit-" + std::to_string(::getpid()) + "-" + std::to_string(count) + ".pdf";
  std::ofstream(file, std::ios::binary) << folivo::testing::CrowdedPagePdf(count);
  platform::dispatch::MainLoop& loop = platform::dispatch::MainLoop::Main();
  if (!folivo::KNApp::IsRegistered()) folivo::KNApp::Register(new folivo::bench::BenchApp);
  auto* document = new folivo::KNDocument(std::make_shared<folivo::bench::BenchFile>(file));
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNOpenDocumentRunnable>(document));
  loop.RunUntilIdle();
  static constexpr std::int32_t kNotesAndTextBoxes[] = {nqdoc::kCommentText, nqdoc::kCommentFreeText};
  const auto ms = [](Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
  };
  double first_click = 0, edit = 0, next_click = 0, second_edit = 0;
  double before = 0, after_edit = 0, after_second = 0, peak = 0;
  std::string failure;
  for (auto _ : state) {
    if (document->getLoadStatus() != folivo::KNDocument::kOpened) {
      failure = "the crowded page does not open";
      break;
    }
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
      nqdoc::Document* engine = document->GetDocument();
      auto& renderer = dynamic_cast<empdf::PDFRenderer&>(*document->getRendererClient()->getRenderer());
      const nqdoc::PageID page = engine->getPageIDForIndex(0);
      std::unique_ptr<nqhost::MemorySurface> whole = nqhost::MemorySurface::make(612, 792);
      std::unique_ptr<nqhost::MemorySurface> tile = nqhost::MemorySurface::make(256, 256);
      renderer.paintWithMatrix(whole.get(), nqdoc::makeDevicePoint(0, 0), nqdoc::makeDevicePoint(612, 792), page,
                               {0, 0, 612, 792, 0}, {1, 0, 0, 1, 0, 0}, 3);
      // A click: the note under the point, and the link under it.
      const auto click = [&](int i) -> std::shared_ptr<nqdoc::CommentSummary> {
        const auto [x, y] = CommentMiddle(count, i);
        std::shared_ptr<nqdoc::CommentSummary> hit = engine->getCommentSummaryAt(page, x, y, kNotesAndTextBoxes);
        empdf::LinkHitResult link;
        benchmark::DoNotOptimize(empdf::hitTestForPDFLinks(renderer, {x, y, page}, &link, 6));
        if (!hit || std::string(hit->contents.view()) != "Comment " + std::to_string(i)) return nullptr;
        return hit;
      };
      // An edit as the window's note editor makes it, then its tile drawn.
      const auto setText = [&](const std::shared_ptr<nqdoc::CommentSummary>& note, int i) {
        uft::Dict properties = uft::Dict::create(8);
        nqdoc::Comment* comment = engine->getCommentForID(note->id, page, properties, 1);
        if (!comment) return false;
        uft::Dict params = uft::Dict::create(2);
        params.set(uft::Value::fromInt(nqdoc::prop::kContents), uft::String(("Comment " + std::to_string(i) + " checked").c_str()));
        const nq::DocRect rect{note->bounds[0] - 24, note->bounds[1] - 24, note->bounds[2] + 24, note->bounds[3] + 24};
        if (!document->recordCommentEdit("IDS_UNDO_STICKY_EDIT", "IDS_REDO_STICKY_EDIT", page, rect, [&] {
              comment->setProperty(params, nqdoc::prop::kContents, true);
              return true;
            }))
          return false;
        const auto [x, y] = CommentMiddle(count, i);
        renderer.paintWithMatrix(tile.get(), nqdoc::makeDevicePoint(0, 0), nqdoc::makeDevicePoint(256, 256), page,
                                 {0, 0, 612, 792, 0}, {6, 0, 0, 6, -6 * x + 128, -6 * (792 - y) + 128}, 2);
        return true;
      };
      const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
      const int note = side * side / 2 / 3 * 3, next = note + 3 * side, third = note + 6 * side;
      Clock::time_point start = Clock::now();
      const std::shared_ptr<nqdoc::CommentSummary> hit = click(note);
      first_click = ms(start);
      if (!hit) return void(failure = "the click found the wrong comment");
      before = ResidentMegabytes().first;
      start = Clock::now();
      if (!setText(hit, note)) return void(failure = "the edit did not take");
      edit = ms(start);
      after_edit = ResidentMegabytes().first;
      start = Clock::now();
      const std::shared_ptr<nqdoc::CommentSummary> other = click(next);
      next_click = ms(start);
      if (!other) return void(failure = "the click after the edit found the wrong comment");
      const std::shared_ptr<nqdoc::CommentSummary> last = click(third);
      if (!last) return void(failure = "the third click found the wrong comment");
      start = Clock::now();
      if (!setText(last, third)) return void(failure = "the second edit did not take");
      second_edit = ms(start);
      std::tie(after_second, peak) = ResidentMegabytes();
    });
    loop.RunUntilIdle();
  }
  document->setState(folivo::DocumentState::Closed);
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNDeleteDocumentRunnable>(document));
  loop.RunUntilIdle();
  ::unlink(file.c_str());
  if (!failure.empty()) return state.SkipWithError(failure.c_str());
  state.counters["comments"] = count;
  state.counters["first_click_ms"] = first_click;
  state.counters["edit_ms"] = edit;
  state.counters["next_click_ms"] = next_click;
  state.counters["second_edit_ms"] = second_edit;
  state.counters["rss_before_edit_MB"] = before;
  state.counters["rss_after_edit_MB"] = after_edit;
  state.counters["rss_after_second_edit_MB"] = after_second;
  state.counters["peak_rss_MB"] = peak;
}
BENCHMARK(BM_EditThenClickOnPageOfManyComments)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

