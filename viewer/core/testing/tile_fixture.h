// Test support only: a document opened as the viewer opens it (loader
// manager, engine thread, manual main loop), laid out continuous, with a
// tile manager on its view. The screen is the test application's 1024 x
// 768 pixels at 72 dpi, so zoom 1 is a point a pixel.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/repeating_timer.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_canvas.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo::testing {

class TilePathFile final : public PVFile {
 public:
  explicit TilePathFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }

 private:
  std::string path_;
};

class TileLoader final : public KNDocLoaderManager {
 public:
  explicit TileLoader(std::shared_ptr<PVFile> file, std::uint32_t open_options = 0)
      : KNDocLoaderManager(std::move(file), open_options) {}
  void documentLoaded(KNDocument*) override { loaded = true; }
  void portfolioLoaded(KNDocument*) override {}
  void documentLoadFailed(KNDocument*) override {}
  void saveLastViewedPosition(const KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    answerPasswordRequest(callback, nullptr);
  }
  bool loaded = false;
};

// Records what a drawing pass placed: "fill RRGGBB x0 y0 x1 y1", "tile STATE
// sx0 sy0 sx1 sy1 -> dx0 dy0 dx1 dy1", begin and end.
class RecordingCanvas final : public KNCanvas {
 public:
  void beginDraw() override { calls.push_back("begin"); }
  void endDraw() override { calls.push_back("end"); }
  void drawTile(const std::shared_ptr<KNTile>& tile, const nq::IntegralRect& s,
                const nq::IntegralRect& d) override {
    tiles.push_back(tile);
    calls.push_back("tile " + std::to_string(tile->getTileState()) + " " + rect(s) + " -> " + rect(d));
  }
  void fillRect(const nq::IntegralRect& r, std::int32_t colour) override {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(colour));
    calls.push_back(std::string("fill ") + hex + " " + rect(r));
  }
  static std::string rect(const nq::IntegralRect& r) {
    return std::to_string(r.xMin) + " " + std::to_string(r.yMin) + " " + std::to_string(r.xMax) +
           " " + std::to_string(r.yMax);
  }
  std::vector<std::string> calls;
  std::vector<std::shared_ptr<KNTile>> tiles;
};

class TileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    KNApp::Register(makeApp());
    char name[] = "/tmp/folivo-tiles-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    settle();
    tiles = nullptr;
    view.reset();
    loader.reset();
    settle();
    KNApp::Destroy();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  virtual KNApp* makeApp() { return new TestApp(72); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Opens the file and lays it out continuous at the zoom (page 0 on top);
  // tiles is the view's tile manager.
  void open(const std::string& path, double zoom) {
    loader = std::make_unique<TileLoader>(std::make_shared<TilePathFile>(path));
    loader->openDocument();
    settle();
    ASSERT_TRUE(loader->loaded);
    const KNScreenSize screen = KNApp::Get().getScreenSize();
    view = std::make_unique<KNDocViewManager>(loader->getDocument(), loader.get(),
                                              nq::IntegralSize{screen.width, screen.height});
    view->applyLastViewedPosition({0, {0, 0}, 0, 0, 1});
    nav().setMaximumScaleOverride(zoom);
    view->setZoomAndScrollOffset({0, 0}, zoom);
    if (!utils::isEqualAtPrecision(nav().getZoom(), zoom)) {
      nav().setZoomValue(zoom);
      nav().notifyZoomChanged();
    }
    tiles = view->getTileManager();
  }
  KNDocViewNavigationState& nav() { return *view->getNavigationState(); }
  KNDocument* document() { return loader->getDocument(); }
  nqdoc::PageID page(int index) { return nav().pageAt(index); }
  // Lets the engine thread finish its queue, delivering what it posts.
  void settle() {
    if (!KNThreadManager::exists()) return;
    std::atomic<bool> over{false};
    KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; },
                                                    RunnableType::Default, false);
    while (!over.load()) {
      loop.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    loop.RunUntilIdle();
  }
  // Draws the visible rectangle until it is complete (with overlays), at
  // most rounds times; the last result.
  std::int32_t drawUntilComplete(RecordingCanvas& canvas, int rounds = 20) {
    std::int32_t result = kDrawNothing;
    for (int i = 0; i < rounds; ++i) {
      const nq::IntegralRect visible = nav().getVisibleRect();
      canvas.calls.clear();
      canvas.tiles.clear();
      result = tiles->drawTiles(canvas, visible, visible, page(0), PDFViewMode::Continuous, true,
                                nav().getZoom());
      if (result == kDrawComplete) return result;
      settle();
    }
    return result;
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  std::filesystem::path dir;
  std::unique_ptr<TileLoader> loader;
  std::unique_ptr<KNDocViewManager> view;
  KNTileManager* tiles = nullptr;
};

}  // namespace folivo::testing
