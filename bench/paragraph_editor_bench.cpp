// The paragraph editor on the desktop, over a document opened as the
// viewer opens it (1000 x 800 pixels at 72 dpi, zoom 1.5), its web view on
// the recording back end's scripted page host:
// - tap to the editor's first paint: from the tap on a paragraph (the
//   engine's paragraph HTML, the editing session's page, the edit box)
//   through the page's first size report to the editor shown, its caret in;
// - Done to refreshed tiles: from Done after a keystroke through the two
//   prints (a one-page PDF in the shape of the desktop print, its text in a
//   standard font), the commit placing the print into the page and the
//   tiles of the paragraph drawn again, to the editor's views released.
// Wall time (the work is split between the main loop and the engine
// thread; waits spin, never sleep) and the process's CPU a run. Between
// runs, out of the timed part, the editor is cancelled or the commit
// undone, so every run edits the same page. A corpus file that is absent
// is skipped.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_seconds.h"
#include "engine/store/testing/pdf_syntax.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/scripted_web_page_host.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_canvas.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"
#include "viewer/textedit/pv_pdf_edit_web_session.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::ScriptedWebPageHost;

fs::path Corpus(const std::string& name) { return fs::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / name; }

// The editor needs a document that may change: a copy of the file in a
// folder of the run's own, writable.
class EditedFile final : public folivo::PVFile {
 public:
  explicit EditedFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return true; }

 private:
  std::string path_;
};

class EditedLoader final : public folivo::KNDocLoaderManager {
 public:
  explicit EditedLoader(std::string path) : KNDocLoaderManager(std::make_shared<EditedFile>(std::move(path)), 0) {}
  void documentLoaded(folivo::KNDocument*) override { loaded = true; }
  void portfolioLoaded(folivo::KNDocument*) override {}
  void documentLoadFailed(folivo::KNDocument*) override { failed = true; }
  void saveLastViewedPosition(const folivo::KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(folivo::KNStandardSecurityCallback* callback) override {
    answerPasswordRequest(callback, nullptr);
  }
  bool loaded = false, failed = false;
};

// The window's drawing pass without pixels: it asks for the tiles it lacks.
class UnseenCanvas final : public folivo::KNCanvas {
 public:
  void drawTile(const std::shared_ptr<folivo::KNTile>&, const nq::IntegralRect&, const nq::IntegralRect&) override {}
  void fillRect(const nq::IntegralRect&, std::int32_t) override {}
};

// What the desktop print of an edited paragraph looks like: an A4 page
// flipped to the CSS pixels' downward y, the printable area clipped, the
// shrink to fit's scale, then the page's text (below its 28-pixel top
// inset) in the colour and font the editor gave it.
std::string DesktopPrint() {
  using morvane::pdf::store::testing::BuildPdfFile;
  using morvane::pdf::store::testing::StreamObject;
  const std::string content =
      "1 0 0 -1 0 842 cm q 18 18 559 783 re W* n q .80010813 0 0 .80010813 18 18 cm "
      "0 0 0 rg BT /F1 16 Tf 1 0 0 -1 0 44 Tm (Lorem ipsum dolor sit amet, consectetur) Tj "
      "0 -19 Td (adipiscing elit, edited.) Tj ET Q Q";
  return BuildPdfFile({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R >> >> >>"},
      {4, StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
  });
}

// One document with the editing tool on and a paragraph to tap; each step
// waits on its condition, bounded in rounds of the loops.
class EditorScene {
 public:
  EditorScene(const fs::path& source, int pageIndex) {
    folder_ = (fs::temp_directory_path() / "folivo-editor-bench-XXXXXX").string();
    if (!mkdtemp(folder_.data())) return;
    if (const char* old = getenv("XDG_CACHE_HOME")) previousCache_ = old;
    // The prints land in the cache folder.
    setenv("XDG_CACHE_HOME", (fs::path(folder_) / "cache").c_str(), 1);
    const std::string file = (fs::path(folder_) / source.filename()).string();
    std::error_code error;
    fs::copy_file(source, file, error);
    if (error) return;
    folivo::KNApp::Register(new folivo::testing::TestApp(72));
    folivo::PVPDFEditToolHandlerIOS::installAsPlatformFactory();
    loader_ = std::make_unique<EditedLoader>(file);
    loader_->openDocument();
    if (!Pump([&] { return loader_->loaded || loader_->failed; }) || !loader_->loaded) return;
    manager_ = std::make_unique<folivo::KNDocViewManager>(loader_->getDocument(), loader_.get(),
                                                          nq::IntegralSize{1000, 800});
    Drain();
    handler_ = dynamic_cast<folivo::PVPDFEditToolHandlerIOS*>(manager_->getPDFEditToolHandler());
    if (!handler_ || pageIndex >= manager_->getPageCount()) return;
    page_ = manager_->getPageID(pageIndex);
    // A zoom the view keeps (a fit would change with the page).
    manager_->setZoomAndScrollOffset({0, 0}, 1.5);
    Drain();
    handler_->setPDFEditToolActive(true);
    handler_->fetchParagraphBBoxes(page_);
    if (!Pump([&] { return handler_->hasParagraphBBoxes(page_); })) return;
    // The first paragraph of some lines: a tap at its middle, the view
    // scrolled to have it near the top.
    for (const morvane::Rectangle& box : handler_->getParagraphBBoxes(page_)) {
      if (box.width < 100 || box.height < 20) continue;
      tap_ = nq::RealPoint{box.x + box.width / 2, box.y + box.height / 2};
      double x = 0, y = 0;
      manager_->convertPageToCanvas(x, y, page_, box.x, box.y + box.height);
      manager_->setZoomAndScrollOffset({0, std::max(0, static_cast<std::int32_t>(y) - 100)}, 1.5);
      break;
    }
    Drain();
    // The screen drawn: the paragraph's tiles are there to be drawn again.
    if (!tap_ || !DrawScreen()) return;
    ready_ = tap_.has_value();
  }
  ~EditorScene() {
    if (handler_) handler_->setPDFEditToolActive(false);
    Drain();
    handler_ = nullptr;
    manager_.reset();
    loader_.reset();
    Drain();
    if (folivo::KNApp::IsRegistered()) folivo::KNApp::Destroy();
    folivo::PVPDFEditToolHandler::installFactory(nullptr);
    if (previousCache_)
      setenv("XDG_CACHE_HOME", previousCache_->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  bool ready() const { return ready_; }
  folivo::PVPDFEditToolHandlerIOS& handler() { return *handler_; }
  ScriptedWebPageHost& page() { return *ScriptedWebPageHost::Of(*handler_->session()->webView()); }

  // The tap, then the page's first report once it has loaded: false when
  // no editor showed.
  bool OpenEditor() {
    handler_->editParagraphAtPoint(page_, 0, tap_->x, tap_->y);
    if (!Pump([&] {
          folivo::PVPDFEditWebSession* session = handler_->session();
          if (!session) return false;
          ScriptedWebPageHost& host = page();
          return !host.loading() && host.handlers().count(folivo::PVPDFEditWebSession::kMessageHandler) > 0;
        }))
      return false;
    // The page's measure of the paragraph laid out at the editor's width.
    ScriptedWebPageHost& host = page();
    host.AnswerText("gWidth", "420");
    host.AnswerText("gHeight", "38");
    host.AnswerText("gInputDetected", "false");
    host.AnswerText("gGSVDownwardShiftNeeded", "0");
    host.AnswerText("document.queryCommandValue(\"fontName\")", "Helvetica");
    host.AnswerText("document.queryCommandValue(\"fontSize\")", "3");
    host.AnswerText("document.queryCommandValue(\"foreColor\")", "rgb(0, 0, 0)");
    host.AnswerText("takeFormatRequest()", "");
    host.PostMessage(folivo::PVPDFEditWebSession::kMessageHandler, "pdfedit:sizeChanged");
    if (!Pump([&] {
          return handler_->editState() == folivo::PDFEditState::Typing && handler_->editBox() &&
                 handler_->editBox()->alpha() == 1;
        }))
      return false;
    // Shown, and the page told to make its adjustments, once.
    const std::vector<std::string>& calls = page().calls();
    return std::count(calls.begin(), calls.end(), "evaluate makeAdjustmentsAfterDisplay()") == 1;
  }
  // A word typed: the page reports input and the text's new height.
  bool Type() {
    ScriptedWebPageHost& host = page();
    host.AnswerText("gInputDetected", "true");
    host.AnswerText("gHeight", "40");
    host.PostMessage(folivo::PVPDFEditWebSession::kMessageHandler, "pdfedit:heightChanged");
    Drain();
    return (handler_->hasPendingChanges() & folivo::kEditTextChanged) != 0;
  }
  void UsePrint(const std::string& bytes) { page().set_printed_pdf(bytes); }
  // No editor left: its views released once the paragraph's tiles were drawn.
  bool WaitForEditorGone() {
    return Pump([&] {
      return handler_->editState() == folivo::PDFEditState::None && !handler_->endInProgress() &&
             !handler_->waitingForTiles() && !handler_->editBox();
    });
  }
  std::uint64_t UndoIndex() {
    std::uint64_t index = 0;
    folivo::KNDocument* document = loader_->getDocument();
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(
        document, [&index, document] { index = document->transactions().GetCurrentIndex(); });
    return index;
  }
  // The commit undone, its tiles drawn again.
  void Undo() {
    folivo::KNDocument* document = loader_->getDocument();
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document,
                                                                   [document] { document->undoPDFTransaction(1); });
    Drain();
  }

  // Draws the visible tiles until they are all there (with overlays):
  // false when they never were.
  bool DrawScreen() {
    folivo::KNTileManager* tiles = manager_->getTileManager();
    if (!tiles) return false;
    UnseenCanvas canvas;
    for (int round = 0; round < 50; ++round) {
      const folivo::KNDocViewNavigationState& navigation = *manager_->getNavigationState();
      const nq::IntegralRect visible = navigation.getVisibleRect();
      if (tiles->drawTiles(canvas, visible, visible, page_, folivo::PDFViewMode::Continuous, true,
                           navigation.getZoom()) == folivo::kDrawComplete) {
        // What a complete screen starts (the neighbours' tiles) done too.
        Drain();
        return true;
      }
      Drain();
    }
    return false;
  }

  // Runs the main loop until done answers true: false after too many rounds.
  template <class Done>
  bool Pump(Done&& done) {
    for (long i = 0; i < 20'000'000; ++i) {
      loop_.RunUntilIdle();
      if (done()) return true;
      std::this_thread::yield();
    }
    return false;
  }
  // The engine thread's queue, then the main loop's, until both are idle.
  void Drain() {
    for (int round = 0; round < 4; ++round) {
      std::atomic<bool> over{false};
      folivo::KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; },
                                                              folivo::RunnableType::Default, false);
      Pump([&] { return over.load(); });
    }
    loop_.RunUntilIdle();
  }

 private:
  std::string folder_;
  std::optional<std::string> previousCache_;
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  platform::dispatch::MainLoop::ScopedMain main_{loop_};
  std::unique_ptr<EditedLoader> loader_;
  std::unique_ptr<folivo::KNDocViewManager> manager_;
  folivo::PVPDFEditToolHandlerIOS* handler_ = nullptr;
  nqdoc::PageID page_;
  std::optional<nq::RealPoint> tap_;
  bool ready_ = false;
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The first tap of the process, whichever benchmark made it.
double processFirst = -1;

void TapToFirstPaint(benchmark::State& state, std::string name, int pageIndex) {
  const fs::path file = Corpus(name);
  if (!fs::exists(file)) return state.SkipWithError("corpus file not present");
  EditorScene scene(file, pageIndex);
  if (!scene.ready()) return state.SkipWithError("no paragraph to tap on the page");
  double cpu = 0, first = -1;
  for (auto _ : state) {
    const double start = Now();
    const double startCpu = folivo::bench::ProcessCpuSeconds();
    const bool shown = scene.OpenEditor();
    const double seconds = Now() - start;
    cpu += folivo::bench::ProcessCpuSeconds() - startCpu;
    if (!shown) return state.SkipWithError("the editor did not show");
    if (first < 0) first = seconds;
    if (processFirst < 0) processFirst = seconds;
    state.SetIterationTime(seconds);
    // Out of the timed part: the editor cancelled, its views released.
    scene.handler().cancelEditing();
    if (!scene.WaitForEditorGone()) return state.SkipWithError("the editor did not close");
    if (!scene.DrawScreen()) return state.SkipWithError("the screen was not drawn again");
  }
  state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
  // The document's first tap (the process's first too in the first run).
  state.counters["first_ms"] = 1000 * first;
  // The process's first tap: the installed fonts' table and the editing
  // page read once.
  state.counters["process_first_ms"] = 1000 * processFirst;
}

void DoneToRefreshedTiles(benchmark::State& state, std::string name, int pageIndex) {
  const fs::path file = Corpus(name);
  if (!fs::exists(file)) return state.SkipWithError("corpus file not present");
  EditorScene scene(file, pageIndex);
  if (!scene.ready()) return state.SkipWithError("no paragraph to tap on the page");
  const std::string print = DesktopPrint();
  double cpu = 0;
  for (auto _ : state) {
    // Out of the timed part: the editor open, a word typed.
    if (!scene.OpenEditor()) return state.SkipWithError("the editor did not show");
    scene.Drain();
    if (!scene.Type()) return state.SkipWithError("the typing was not seen");
    scene.UsePrint(print);
    const std::uint64_t before = scene.UndoIndex();
    const double start = Now();
    const double startCpu = folivo::bench::ProcessCpuSeconds();
    scene.handler().doneEditing();
    const bool gone = scene.WaitForEditorGone();
    const double seconds = Now() - start;
    cpu += folivo::bench::ProcessCpuSeconds() - startCpu;
    if (!gone) return state.SkipWithError("the tiles were not drawn again");
    state.SetIterationTime(seconds);
    scene.Drain();
    if (scene.UndoIndex() != before + 1) return state.SkipWithError("the edit did not commit");
    scene.Undo();
    if (scene.UndoIndex() != before) return state.SkipWithError("the edit was not undone");
    if (!scene.DrawScreen()) return state.SkipWithError("the screen was not drawn again");
  }
  state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
  state.counters["print_bytes"] = static_cast<double>(print.size());
}

constexpr char kLibreOffice[] = "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
// A dense page: two columns of small text, many paragraphs.
constexpr char kDense[] = "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";

BENCHMARK_CAPTURE(TapToFirstPaint, libreoffice, kLibreOffice, 0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TapToFirstPaint, dense, kDense, 10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoneToRefreshedTiles, libreoffice, kLibreOffice, 0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DoneToRefreshedTiles, dense, kDense, 10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
