/*
 * Runs the viewer core without a window and has it paint page tiles and thumbnails on request. The
 * constructor registers the application object, open loads a file and builds its view, and layOut
 * fixes the page and zoom that the tile calls then work with, so the calls come in that order.
 * What they share sits in State. Painting is asked for on this thread and done on the engine
 * thread; settle runs the main loop until the results have been delivered, which makes each
 * request look synchronous to the caller.
 */
#include "tools/viewer_tiles.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/dispatch/main_loop.h"
#include "platform/repeating_timer.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/pkn_gles2_context.h"

namespace folivo::cli {
// Named rather than anonymous: State, outside it, holds a TilesLoader.
namespace viewer_tiles_detail {

// The application as the command sees it: a screen of the options' size
// and scale, no dialogs (errors are counted), night mode as asked.
class TilesApp final : public KNApp {
 public:
  explicit TilesApp(const ViewerTilesOptions& options) : KNApp(options.gpu), options_(options) {}
  // Points times scale, the fraction cut off: 1920 by 1080 at scale 1.5 gives 2880 by 1620. open
  // hands this size to the view as its screen.
  KNScreenSize getScreenSize() override {
    return {static_cast<std::int32_t>(options_.screenWidth * options_.scale),
            static_cast<std::int32_t>(options_.screenHeight * options_.scale)};
  }
  // dpi and dpiOf repeat this 160 per unit of scale; the three must change together, or the
  // reported resolution no longer matches the one painted at.
  double getScreenDPI() override { return 160 * options_.scale; }
  bool isTablet() override { return false; }
  PDFViewMode getPDFViewMode() override { return PDFViewMode::Continuous; }
  bool isNightMode() override { return options_.night; }
  nq::String getPlatformName() override { return nq::String("Linux"); }
  std::string getDeviceModel() override { return "x86_64"; }
  std::string getOSVersion() override { return ""; }
  std::string GetAppVersion() override { return ""; }
  void setPDFViewMode(PDFViewMode) override {}
  void setNightMode(bool) override {}
  void displayErrorDialog(KNDocument*, std::int32_t, std::int32_t, const nq::String&) override {}
  void emailFile(KNDocument*, const nq::String&) override {}
  std::string getAttachmentsDownloadDirectory() override { return "/nonexistent"; }
  bool isReadOnlyPath(const std::string&) override { return true; }
  bool isDocumentModifiable(KNDocument*) override { return false; }
  // The sense is turned round: the option asks for pre-caching, the core asks whether it is
  // suppressed.
  bool isTilePreCachingSuppressed() override { return !options_.preCache; }

 private:
  ViewerTilesOptions options_;
};

// Hands the path to the loader and answers not writable, in line with isReadOnlyPath and
// isDocumentModifiable above.
class ReadOnlyFile final : public PVFile {
 public:
  explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }

 private:
  std::string path_;
};

// Keeps the outcome of a load in plain members, which open reads once settle has returned. A
// portfolio counts as a failure, like a file that does not load.
class TilesLoader final : public KNDocLoaderManager {
 public:
  TilesLoader(std::shared_ptr<PVFile> file, std::optional<std::string> password)
      : KNDocLoaderManager(std::move(file), 0), password_(std::move(password)) {}
  void documentLoaded(KNDocument*) override { loaded = true; }
  void portfolioLoaded(KNDocument*) override { failed = true; }
  void documentLoadFailed(KNDocument*) override { failed = true; }
  void saveLastViewedPosition(const KNLastViewedPosition&) override {}
  // The given password once; any further request is cancelled.
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    // A second request means that the first answer did not open the file. It gets null, as does a
    // first request with no password given, so the same password is not offered over and over.
    const bool first = ++requests == 1;
    answerPasswordRequest(callback, first && password_ ? &*password_ : nullptr);
  }
  bool loaded = false, failed = false;
  // Above zero after a failed load, it tells open to blame the password rather than the file.
  int requests = 0;

 private:
  std::optional<std::string> password_;
};

// A view's drawing pass that keeps nothing: the tile manager's requests are
// what counts.
class DiscardingCanvas final : public KNCanvas {
 public:
  void drawTile(const std::shared_ptr<KNTile>&, const nq::IntegralRect&, const nq::IntegralRect&) override {}
  void fillRect(const nq::IntegralRect&, std::int32_t) override {}
};

// The limit on draw-and-settle rounds for one tile, thumbnail or screen. Work that never completes
// thus ends in an empty result or the next step, not in an endless loop.
constexpr int kPaintRounds = 64;

}  // namespace viewer_tiles_detail


// Members are destroyed in reverse order, so the order here matters: main refers to loop, loop is
// driven by clock, and view and loader go before all three.
struct ViewerTiles::State {
  explicit State(const ViewerTilesOptions& o) : options(o) {}
  ViewerTilesOptions options;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  std::unique_ptr<viewer_tiles_detail::TilesLoader> loader;
  std::unique_ptr<KNDocViewManager> view;
  // The view's own managers.
  KNTileManager* tiles = nullptr;
  // Both pointers are borrowed from view and set by open; they are valid only while view lives.
  KNThumbnailManager* thumbnails = nullptr;
  // The page and zoom in force, written by layOut and read by tileCount, tileKeys and paintTile.
  nqdoc::PageID page;
  double zoom = 1;
  std::string gpu_note;

  // Lets the engine thread finish what is queued, delivering what it posts
  // to the main loop meanwhile.
  void settle() {
    // Written on the engine thread and read here, hence atomic. The task may hold it by reference
    // because this function does not return before the flag is set.
    std::atomic<bool> over{false};
    KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; },
                                                    RunnableType::Default, false);
    // Polls instead of blocking, so that tasks the engine posts to the main loop run while it is
    // still working.
    while (!over.load()) {
      loop.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Catches what was posted between the last pass of the loop and the setting of the flag.
    loop.RunUntilIdle();
  }
};

ViewerTiles::ViewerTiles(const ViewerTilesOptions& options)
    : state_(std::make_unique<State>(options)) {
  KNApp::Register(new viewer_tiles_detail::TilesApp(options));
  // The platform's application object asks for the GPU context as it is
  // made; without one the tiles are painted on the CPU.
  if (options.gpu && !PKNGLES2Context::sharedInstance())
    state_->gpu_note = PKNGLES2Context::startupNote().empty() ? "GPU rendering is switched off"
                                                              : PKNGLES2Context::startupNote();
}

const std::string& ViewerTiles::gpuNote() const { return state_->gpu_note; }

// The order of the teardown matters. An empty task waited for on the document's queue lets its
// pending engine work end first. The view goes before the loader, whose document and pointer it
// was given. settle then runs what the teardown itself posted, and the application object goes
// last, since the core may need it until then.
ViewerTiles::~ViewerTiles() {
  if (state_->loader && state_->loader->getDocument())
    KNThreadManager::postFunctionToBackgroundThreadAndWait(state_->loader->getDocument(), [] {});
  state_->view.reset();
  state_->loader.reset();
  state_->settle();
  KNApp::Destroy();
}

// Any password request before a failed load answers kPassword, whether no password was given or a
// wrong one. A document that loads but has no pages answers kCannotOpen, although its view has
// been made by then.
ViewerTiles::Opened ViewerTiles::open(const std::string& path) {
  State& s = *state_;
  s.loader = std::make_unique<viewer_tiles_detail::TilesLoader>(
      std::make_shared<viewer_tiles_detail::ReadOnlyFile>(path), s.options.password);
  s.loader->openDocument();
  s.settle();
  if (!s.loader->loaded)
    return s.loader->requests > 0 ? Opened::kPassword : Opened::kCannotOpen;
  const KNScreenSize screen = KNApp::Get().getScreenSize();
  s.view = std::make_unique<KNDocViewManager>(s.loader->getDocument(), s.loader.get(),
                                              nq::IntegralSize{screen.width, screen.height});
  s.tiles = s.view->getTileManager();
  s.thumbnails = s.view->getThumbnailManager();
  return s.view->getPageCount() > 0 ? Opened::kOk : Opened::kCannotOpen;
}

// Zero before open and after a load that failed, as there is no view then.
std::int32_t ViewerTiles::pageCount() const { return state_->view ? state_->view->getPageCount() : 0; }

// Needs a successful open. Without a zoom, the one the view settles on for the page is kept.
double ViewerTiles::layOut(std::int32_t page, std::optional<double> zoom) {
  State& s = *state_;
  KNDocViewNavigationState& nav = *s.view->getNavigationState();
  s.view->applyLastViewedPosition({page, {0, 0}, 0, 0, static_cast<std::int32_t>(PDFViewMode::Continuous)});
  s.page = nav.pageAt(page);
  if (zoom) {
    // The maximum is raised before the zoom is set, so that a zoom above the usual limit is not
    // cut down to it.
    nav.setMaximumScaleOverride(*zoom);
    s.view->setZoomAndScrollOffset(nav.getScrollOffset(), *zoom);
    // The zoom as asked below the fit too, where the view's pinch stops
    // (the page then fits the screen's width anyway).
    if (!utils::isEqualAtPrecision(nav.getZoom(), *zoom)) {
      nav.setZoomValue(*zoom);
      nav.notifyZoomChanged();
    }
  }
  // Read back rather than copied from the argument, so that tile keys are built for the zoom the
  // view really uses.
  s.zoom = nav.getZoom();
  return s.zoom;
}

void ViewerTiles::clearCaches() {
  if (state_->tiles) state_->tiles->clearCache(true);
}

// At scale 2 and zoom 1.5 this is 160 * 2 * 1.5 = 480.
double ViewerTiles::dpi() const { return 160 * state_->options.scale * state_->zoom; }

// Takes the key's own zoom, which for a thumbnail need not be the one laid out.
double ViewerTiles::dpiOf(const KNTileKey& key) const {
  return 160 * state_->options.scale * key.mZoomLevel;
}

std::shared_ptr<KNTile> ViewerTiles::paintThumbnail(std::int32_t page) {
  State& s = *state_;
  const nqdoc::PageID id = s.view->getPageID(page);
  // Asked for as a view asks: painted on the engine thread, the views told.
  for (int round = 0; round < viewer_tiles_detail::kPaintRounds; ++round) {
    // The first call normally only starts the painting; after settle, a later round finds the
    // finished tile.
    std::shared_ptr<KNTile> tile = s.thumbnails->getThumbnail(id, true);
    if (tile && tile->getTileState() == kTileComplete) return tile;
    s.settle();
  }
  return nullptr;
}

namespace {

// The page size in whole pixels, never negative. tileCount and tileKeys both start from it, so
// that they agree on the number of tiles.
nq::IntegralSize pageSizeAt(KNDocViewManager& view, const nqdoc::PageID& page, double zoom) {
  const nq::RealSize real = view.getNavigationState()->getPageDisplaySize(page, zoom);
  const nq::IntegralPoint rounded = nq::toIntegralPoint(real.width, real.height);
  return {std::max(rounded.x, 0), std::max(rounded.y, 0)};
}

}  // namespace

// Counts without building keys, so a caller can turn down a huge page before tileKeys allocates
// anything. A tile size of zero answers 0 instead of dividing by it.
std::uint64_t ViewerTiles::tileCount() const {
  const State& s = *state_;
  const nq::IntegralSize page = pageSizeAt(*s.view, s.page, s.zoom);
  const nq::IntegralSize tile = s.tiles->getTileSize();
  if (tile.width <= 0 || tile.height <= 0) return 0;
  // Division rounded up: a page of 1000 by 1400 with tiles of 256 has 4 columns and 6 rows, 24
  // tiles. The 64-bit arithmetic keeps the sum from overflowing.
  const auto cells = [](std::int64_t length, std::int64_t size) {
    return static_cast<std::uint64_t>((length + size - 1) / size);
  };
  return cells(page.width, tile.width) * cells(page.height, tile.height);
}

std::vector<KNTileKey> ViewerTiles::tileKeys() const {
  const State& s = *state_;
  const nq::IntegralSize page = pageSizeAt(*s.view, s.page, s.zoom);
  const nq::IntegralPoint rounded{page.width, page.height};
  const nq::IntegralSize tile = s.tiles->getTileSize();
  std::vector<KNTileKey> keys;
  if (tile.width <= 0 || tile.height <= 0) return keys;
  // The 64-bit counters can step past the page's edge without overflow, even for a size near the
  // 32-bit limit. A width of 1000 with tiles of 256 gives x = 0, 256, 512 and 768, columns 0 to 3.
  for (std::int64_t y = 0; y < rounded.y; y += tile.height)
    for (std::int64_t x = 0; x < rounded.x; x += tile.width)
      keys.push_back(KNTileManager::keyForCell(s.page, s.zoom, tile, {rounded.x, rounded.y},
                                               static_cast<std::int32_t>(x / tile.width),
                                               static_cast<std::int32_t>(y / tile.height)));
  return keys;
}

std::optional<DrawnTile> ViewerTiles::paintTile(const KNTileKey& key) {
  State& s = *state_;
  KNDocViewNavigationState& nav = *s.view->getNavigationState();
  const nq::IntegralRect bounds = nav.getPageBounds(s.page, PDFViewMode::Continuous, s.zoom);
  // The key's position is relative to its page, so the page's origin in the layout is added to
  // bring the tile to the screen's corner.
  s.view->setScrollOffset({bounds.xMin + key.mPos.x, bounds.yMin + key.mPos.y});
  viewer_tiles_detail::DiscardingCanvas canvas;
  for (int round = 0; round < viewer_tiles_detail::kPaintRounds; ++round) {
    const nq::IntegralRect visible = nav.getVisibleRect();
    s.tiles->drawTiles(canvas, visible, visible, s.page, PDFViewMode::Continuous, true, s.zoom);
    s.settle();
    const std::shared_ptr<KNTile> tile = s.tiles->getPageCache().getTile(key, false);
    if (!tile || tile->getTileState() != kTileComplete) continue;
    // A finished page tile is the answer only when no overlay is required. If one is needed, the
    // overlay tile must be complete too; until then, or while the requirement is neither of the
    // two, another round is drawn.
    if (tile->getOverlayRequirement() == kOverlayNone) return DrawnTile{key, tile, false};
    if (tile->getOverlayRequirement() == kOverlayNeeded) {
      const std::shared_ptr<KNTile> overlay = s.tiles->getOverlayCache().getTile(key, false);
      if (overlay && overlay->getTileState() == kTileComplete) return DrawnTile{key, overlay, true};
    }
  }
  return std::nullopt;
}

ScrollRun ViewerTiles::scroll(std::int32_t first, std::int32_t pages) {
  State& s = *state_;
  layOut(first, std::nullopt);
  KNDocViewNavigationState& nav = *s.view->getNavigationState();
  const std::int32_t count = nav.getPageCount();
  const std::int32_t top = nav.getPageBounds(nav.pageAt(first)).yMin;
  // With 10 pages, first 0 and pages 3, the run ends at the top of page index 3. When the range
  // reaches the last page, it ends at the foot of the layout.
  const std::int32_t end = first + pages < count ? nav.getPageBounds(nav.pageAt(first + pages)).yMin
                                                 : nav.getLayoutSize().height;
  viewer_tiles_detail::DiscardingCanvas canvas;
  ScrollRun run;
  // From 0 to 2500 on a screen 1080 high, y takes 0, 1080 and 2160: three steps, the last one
  // partly past the end.
  for (std::int32_t y = top; y < end; y += nav.getScreenSize().height) {
    s.view->setScrollOffset({0, y});
    s.loop.RunUntilIdle();
    // A screen still incomplete after the last round counts as a step all the same.
    for (int round = 0; round < viewer_tiles_detail::kPaintRounds; ++round) {
      const nq::IntegralRect visible = nav.getVisibleRect();
      const bool complete = s.tiles->drawTiles(canvas, visible, visible, s.page, PDFViewMode::Continuous,
                                               true, nav.getZoom()) == kDrawComplete;
      s.settle();
      if (complete) break;
    }
    ++run.steps;
  }
  // These are the managers' totals as they stand, not differences from the start of the run.
  const KNTileCounts counts = s.tiles->getCounts();
  run.painted = counts.painted;
  run.preCached = counts.preCached;
  run.preCachedShown = counts.preCachedShown;
  run.evicted = counts.evicted;
  run.evictedUnseen = counts.evictedUnseen;
  run.thumbnails = s.thumbnails->getPaintedCount();
  return run;
}

void ViewerTiles::updateTiles(const std::vector<KNDocRect>& rects) {
  state_->view->updateTilesForRects(rects);
  // The refresh on the engine thread, then its report on the main loop.
  state_->settle();
  state_->settle();
}

// Drops the fourth byte of each pixel: 8 bytes of RGBA become 6 of RGB. A tile without an image
// gives an empty vector.
std::vector<std::uint8_t> ViewerTiles::rgbOf(const std::shared_ptr<KNTile>& tile) {
  std::vector<std::uint8_t> rgb;
  const std::shared_ptr<KNCGImageContainer> image = KNTileIOS::getImageContainer(tile);
  if (!image) return rgb;
  const std::vector<std::uint8_t>& rgba = image->CGImage()->rgba();
  rgb.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return rgb;
}

}  // namespace folivo::cli
