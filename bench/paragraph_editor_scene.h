// What the paragraph editor's benchmarks share: a copy of a corpus file
// opened as the viewer opens it (a loader manager over a writable file, a
// view manager of 1000 x 800 pixels at 72 dpi, zoom 1.5), the editing tool
// on, the view scrolled to a paragraph of some lines and the screen's
// tiles drawn; a tap on the paragraph, the wait for the editor's views to
// go, undo. Each wait is on a condition, bounded in rounds of the loops.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "bench/cpu_seconds.h"
#include "engine/store/testing/pdf_syntax.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/view.h"
#include "viewer/core/kn_canvas.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"

namespace folivo::bench {

inline std::filesystem::path EditorCorpus(const std::string& name) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / name;
}

// Without the corpus: a page of one paragraph of four lines in a standard
// font, written once a process into the temporary folder (removed at
// exit); empty when it cannot be written.
inline std::filesystem::path WrittenParagraphFile() {
  static const std::filesystem::path file = [] {
    using morvane::pdf::store::testing::BuildPdfFile;
    using morvane::pdf::store::testing::StreamObject;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("folivo-editor-bench-" + std::to_string(getpid()) + ".pdf");
    const std::string bytes = BuildPdfFile({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>"},
        {4, StreamObject("", "BT /F1 12 Tf 14 TL 72 700 Td (A paragraph written for the benchmark when the) Tj "
                             "T* (corpus is not there, four lines long so that the editor) Tj "
                             "T* (has some text to lay out, to print and to place back) Tj "
                             "T* (on the page where it was before the edit.) Tj ET")},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
    });
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return std::filesystem::path();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) return std::filesystem::path();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(std::filesystem::temp_directory_path() /
                                  ("folivo-editor-bench-" + std::to_string(getpid()) + ".pdf"),
                              ignored);
    });
    return path;
  }();
  return file;
}

// The corpus file, or when the corpus is absent the written page and a
// label that says so; empty when neither is there.
inline std::filesystem::path EditorDocument(const std::string& name, std::string& label) {
  const std::filesystem::path file = EditorCorpus(name);
  if (std::filesystem::exists(file)) return file;
  label = "the corpus is absent: a written page";
  return WrittenParagraphFile();
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The editor needs a document that may change: a copy of the file in a
// folder of the run's own, writable.
class EditedFile final : public PVFile {
 public:
  explicit EditedFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return true; }

 private:
  std::string path_;
};

class EditedLoader final : public KNDocLoaderManager {
 public:
  explicit EditedLoader(std::string path) : KNDocLoaderManager(std::make_shared<EditedFile>(std::move(path)), 0) {}
  void documentLoaded(KNDocument*) override { loaded = true; }
  void portfolioLoaded(KNDocument*) override {}
  void documentLoadFailed(KNDocument*) override { failed = true; }
  void saveLastViewedPosition(const KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    answerPasswordRequest(callback, nullptr);
  }
  bool loaded = false, failed = false;
};

// The window's drawing pass without pixels: it asks for the tiles it lacks.
class UnseenCanvas final : public KNCanvas {
 public:
  void drawTile(const std::shared_ptr<KNTile>&, const nq::IntegralRect&, const nq::IntegralRect&) override {}
  void fillRect(const nq::IntegralRect&, std::int32_t) override {}
};

// Puts the platform views the manager attaches (the outlines, the edit
// box) on the host, as the page scroll view does.
class EditorViewHost final : public KNDocViewHandler {
 public:
  explicit EditorViewHost(std::shared_ptr<platform::ui::View> host) : host_(std::move(host)) {}
  void AttachPlatformView(const KNPlatformView& view, const nqdoc::PageID&) override { host_->AddSubview(view); }
  void DetachPlatformView(const KNPlatformView& view) override { view->RemoveFromSuperview(); }

 private:
  std::shared_ptr<platform::ui::View> host_;
};

// A loop's driver that also tells a waiting main thread when a task was
// posted (from any thread), so waits block instead of spinning and the
// process's CPU time is the work's.
class WakingDriver final : public platform::dispatch::LoopDriver {
 public:
  explicit WakingDriver(std::unique_ptr<platform::dispatch::LoopDriver> inner) : inner_(std::move(inner)) {}
  double Now() const override { return inner_->Now(); }
  void Run(platform::dispatch::MainLoop& loop) override { inner_->Run(loop); }
  void Quit() override { inner_->Quit(); }
  void Wake() override {
    inner_->Wake();
    std::lock_guard lock(mutex_);
    woken_ = true;
    posted_.notify_all();
  }
  platform::ManualClock* manual_clock() override { return inner_->manual_clock(); }
  void Attach(platform::dispatch::MainLoop& loop) override { inner_->Attach(loop); }
  // Until a task was posted since the last wait, at most 10 ms.
  void Wait() {
    std::unique_lock lock(mutex_);
    posted_.wait_for(lock, std::chrono::milliseconds(10), [this] { return woken_; });
    woken_ = false;
  }

 private:
  std::unique_ptr<platform::dispatch::LoopDriver> inner_;
  std::mutex mutex_;
  std::condition_variable posted_;
  bool woken_ = false;
};

// One document with the editing tool on and a paragraph to tap. The loop
// driver is the recording back end's manual clock or GLib's; turn, when
// given, serves what else the main thread waits on (GTK's context,
// blocking until an event comes; our posts are among its events), else
// the waits are for a posted task.
class EditorScene {
 public:
  explicit EditorScene(std::unique_ptr<platform::dispatch::LoopDriver> driver,
                       std::function<void()> turn = nullptr)
      : driver_(new WakingDriver(std::move(driver))),
        loop_(std::unique_ptr<platform::dispatch::LoopDriver>(driver_)),
        turn_(std::move(turn)) {}
  ~EditorScene() { Close(); }
  EditorScene(const EditorScene&) = delete;
  EditorScene& operator=(const EditorScene&) = delete;

  // False when the file did not open or its page has no paragraph of some
  // lines. With a host, the platform views go on it (a web engine's view
  // draws only in a window).
  bool Open(const std::filesystem::path& source, int pageIndex,
            std::shared_ptr<platform::ui::View> host = nullptr) {
    namespace fs = std::filesystem;
    folder_ = (fs::temp_directory_path() / "folivo-editor-bench-XXXXXX").string();
    if (!mkdtemp(folder_.data())) {
      folder_.clear();
      return false;
    }
    if (const char* old = getenv("XDG_CACHE_HOME")) previousCache_ = old;
    // The prints land in the cache folder.
    setenv("XDG_CACHE_HOME", (fs::path(folder_) / "cache").c_str(), 1);
    file_ = (fs::path(folder_) / source.filename()).string();
    std::error_code error;
    fs::copy_file(source, file_, error);
    if (!error) originalSize_ = fs::file_size(file_, error);
    if (error) return false;
    KNApp::Register(new testing::TestApp(72));
    PVPDFEditToolHandlerIOS::installAsPlatformFactory();
    loader_ = std::make_unique<EditedLoader>(file_);
    loader_->openDocument();
    if (!Pump([&] { return loader_->loaded || loader_->failed; }) || !loader_->loaded) return false;
    manager_ = std::make_unique<KNDocViewManager>(loader_->getDocument(), loader_.get(), nq::IntegralSize{1000, 800});
    if (host) {
      host_ = std::make_unique<EditorViewHost>(std::move(host));
      manager_->addHandler(host_.get());
    }
    Drain();
    handler_ = dynamic_cast<PVPDFEditToolHandlerIOS*>(manager_->getPDFEditToolHandler());
    if (!handler_ || pageIndex >= manager_->getPageCount()) return false;
    page_ = manager_->getPageID(pageIndex);
    // A zoom the view keeps (a fit would change with the page).
    manager_->setZoomAndScrollOffset({0, 0}, 1.5);
    Drain();
    handler_->setPDFEditToolActive(true);
    handler_->fetchParagraphBBoxes(page_);
    if (!Pump([&] { return handler_->hasParagraphBBoxes(page_); })) return false;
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
    return tap_ && DrawScreen();
  }
  // The document closed and the run's folder gone (again: nothing).
  void Close() {
    if (handler_) handler_->setPDFEditToolActive(false);
    if (manager_ || loader_) Drain();
    handler_ = nullptr;
    host_.reset();
    manager_.reset();
    loader_.reset();
    Drain();
    if (KNApp::IsRegistered()) KNApp::Destroy();
    PVPDFEditToolHandler::installFactory(nullptr);
    if (folder_.empty()) return;
    if (previousCache_)
      setenv("XDG_CACHE_HOME", previousCache_->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }

  PVPDFEditToolHandlerIOS& handler() { return *handler_; }
  KNDocViewManager& manager() { return *manager_; }
  // The tap on the paragraph.
  void Tap() { handler_->editParagraphAtPoint(page_, 0, tap_->x, tap_->y); }
  // Shown: typing, the box in sight.
  bool EditorShown() {
    return handler_->editState() == PDFEditState::Typing && handler_->editBox() &&
           handler_->editBox()->alpha() == 1;
  }
  // No editor left: its views released once the paragraph's tiles were drawn.
  bool WaitForEditorGone() {
    return Pump([&] {
      return handler_->editState() == PDFEditState::None && !handler_->endInProgress() &&
             !handler_->waitingForTiles() && !handler_->editBox();
    });
  }
  std::uint64_t UndoIndex() {
    std::uint64_t index = 0;
    KNDocument* document = loader_->getDocument();
    KNThreadManager::postFunctionToBackgroundThreadAndWait(
        document, [&index, document] { index = document->transactions().GetCurrentIndex(); });
    return index;
  }
  // The document saved into its file: the bytes it has grown by since it
  // was copied; none when the save failed.
  std::optional<std::intmax_t> SaveAndMeasureGrowth() {
    KNDocument* document = loader_->getDocument();
    bool saved = false;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&saved, document] { saved = document->doSave(); });
    Drain();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file_, error);
    if (!saved || error) return std::nullopt;
    return static_cast<std::intmax_t>(size) - static_cast<std::intmax_t>(originalSize_);
  }
  // The commit undone, its tiles drawn again.
  // Done, timed from the call to the paragraph's tiles drawn again (the
  // wall seconds; the process's CPU seconds added to cpu); then, untimed,
  // the edit undone and the screen drawn again, so that every run does the
  // same work. Null when all went so, else what did not.
  const char* TimedDone(double& seconds, double& cpu) {
    const std::uint64_t before = UndoIndex();
    const double start = WallSeconds();
    const double startCpu = ProcessCpuSeconds();
    handler_->doneEditing();
    const bool gone = WaitForEditorGone();
    seconds = WallSeconds() - start;
    cpu += ProcessCpuSeconds() - startCpu;
    if (!gone) return "the tiles were not drawn again";
    Drain();
    if (UndoIndex() != before + 1) return "the edit did not commit";
    Undo();
    if (UndoIndex() != before) return "the edit was not undone";
    if (!DrawScreen()) return "the screen was not drawn again";
    return nullptr;
  }
  void Undo() {
    KNDocument* document = loader_->getDocument();
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document] { document->undoPDFTransaction(1); });
    Drain();
  }

  // Draws the visible tiles until they are all there (with overlays):
  // false when they never were.
  bool DrawScreen() {
    KNTileManager* tiles = manager_->getTileManager();
    if (!tiles) return false;
    UnseenCanvas canvas;
    for (int round = 0; round < 50; ++round) {
      const KNDocViewNavigationState& navigation = *manager_->getNavigationState();
      const nq::IntegralRect visible = navigation.getVisibleRect();
      if (tiles->drawTiles(canvas, visible, visible, page_, PDFViewMode::Continuous, true, navigation.getZoom()) ==
          kDrawComplete) {
        // What a complete screen starts (the neighbours' tiles) done too.
        Drain();
        return true;
      }
      Drain();
    }
    return false;
  }

  // Runs the main thread until done answers true: false after too many
  // rounds.
  template <class Done>
  bool Pump(Done&& done, long rounds = 100'000) {
    for (long i = 0; i < rounds; ++i) {
      loop_.RunUntilIdle();
      if (done()) return true;
      if (turn_)
        turn_();
      else
        driver_->Wait();
    }
    return false;
  }
  // The engine thread's queue, then the main loop's, until both are idle.
  void Drain() {
    for (int round = 0; round < 4 && KNThreadManager::exists(); ++round) {
      std::atomic<bool> over{false};
      // The flag set, a task is posted: a waiting main thread wakes.
      KNThreadManager::postFunctionToBackgroundThread(
          nullptr,
          [&over, this] {
            over = true;
            loop_.Post([] {});
          },
          RunnableType::Default, false);
      Pump([&] { return over.load(); });
    }
    loop_.RunUntilIdle();
  }

 private:
  std::string folder_;
  // The copy the document is opened from, and its size then.
  std::string file_;
  std::uintmax_t originalSize_ = 0;
  std::optional<std::string> previousCache_;
  // Owned by the loop.
  WakingDriver* driver_;
  platform::dispatch::MainLoop loop_;
  platform::dispatch::MainLoop::ScopedMain main_{loop_};
  std::function<void()> turn_;
  std::unique_ptr<EditedLoader> loader_;
  std::unique_ptr<KNDocViewManager> manager_;
  std::unique_ptr<EditorViewHost> host_;
  PVPDFEditToolHandlerIOS* handler_ = nullptr;
  nqdoc::PageID page_;
  std::optional<nq::RealPoint> tap_;
};

}  // namespace folivo::bench
