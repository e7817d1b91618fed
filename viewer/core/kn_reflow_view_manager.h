// The reflow view of one document: its text laid out again by the renderer
// into one column as wide as the screen but never wider than a readable
// measure (centred on a wider screen), at one of six font sizes, shown as
// a strip per page. The manager keeps where the reader is (page, position
// in the page's strip, font size), the layout height of each page for a
// font size and width, which pages cannot be reflowed (image pages, shown
// as pictures fitted to the width), and the cache of the strip's tiles.
//
// Main loop unless noted. The font size and the position are atomic, the
// page is under its own lock and the layout information under another: the
// engine thread reads them while it lays out and paints.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "docapi/nq/geometry.h"
#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/core/kn_runnable.h"
#include "viewer/core/kn_tile_cache.h"

namespace folivo {

class KNCanvas;
class KNDocViewManager;
class KNDocViewHandlerForReflow;

class KNReflowViewManager {
 public:
  // The font sizes a reader steps through.
  static constexpr std::array<double, 6> kFontSizes = {1.5, 2.0, 2.5, 3.0, 3.5, 4.0};
  // The index a new view starts at: 2.5 on a tablet, 2.0 otherwise.
  static std::int32_t defaultFontSizeIndex();
  // The widest the column grows, in points of the reflowed text: about 80
  // characters of a 10-point face, a line a reader's eye follows without
  // losing it.
  static constexpr double kMeasure = 360;
  // Pixels of the screen a point of the reflowed text takes at the size.
  static double textScale(double font_size);
  // The column's width in pixels at the text scale on a screen that wide:
  // the screen's, or the measure's where that is narrower.
  static std::int32_t columnWidth(std::int32_t screen_width, double scale);
  // The largest size up to 3.0, and at least the default, at which the
  // whole measure fits the screen's width: the size a reader starts at
  // and Ctrl+0 comes back to.
  std::int32_t fittedFontSizeIndex() const;
  // Registers its handler with the view manager (which owns both).
  KNReflowViewManager(KNDocViewManager* view_manager, nq::IntegralSize screen_size);
  // Returns once no engine step of this manager is queued.
  virtual ~KNReflowViewManager();
  KNReflowViewManager(const KNReflowViewManager&) = delete;
  KNReflowViewManager& operator=(const KNReflowViewManager&) = delete;

  // ---- Font size
  double getFontSize() const { return kFontSizes[static_cast<std::size_t>(m_fontSizeIndex.load())]; }
  std::int32_t getFontSizeIndex() const { return m_fontSizeIndex.load(); }
  // A size outside the table gives the default size.
  void setFontSize(double font_size);
  // The size the reader chose (a key, a pinch, a double click, or the one
  // the file's reading position kept), kept with the document; 0 while the
  // view keeps the fitted size.
  double chosenFontSize() const { return m_fontSizeChosen.load() ? getFontSize() : 0; }
  // The size a file's reading position kept, taken as chosen before the
  // view shows (nothing is laid out or told); a size outside the table is
  // ignored.
  void restoreFontSize(double font_size);
  // A double tap: the next size, after the largest the smallest.
  void cycleFontSize();
  // A double click: from the fitted size two sizes larger (at most the
  // largest), from any other size back to the fitted one.
  void toggleFontSize();
  // Ctrl+plus and Ctrl+minus: the next size up or down, none past the
  // ends; Ctrl+0: the fitted size.
  void stepFontSize(bool larger);
  void fitFontSize();
  // The end of a pinch by the factor: the table's size nearest the scaled
  // one, on the pinch's side of the current size; nothing for a factor of 1.
  void scaleFontSize(double factor);
  // The index scaleFontSize moves to from index for the factor.
  static std::int32_t scaledFontSizeIndex(std::int32_t index, double factor);
  // The limits of a pinch: 1 for a page that cannot be reflowed; else the
  // largest and the smallest size over the current one.
  double getMaximumFontScale(const KNReflowInfoKey& key);
  double getMinimumFontScale(const KNReflowInfoKey& key);

  // ---- Where the reader is
  // An invalid page stands for the first; another page starts at the top.
  void setCurrentPage(const nqdoc::PageID& page);
  nqdoc::PageID getCurrentPage() const;
  // At least 0, at most the current page's layout height less the screen
  // height (0 while the layout height is unknown or shorter than the
  // screen).
  void setReflowPosition(std::int32_t y);
  std::int32_t getReflowPosition() const { return m_reflowPosition.load(); }
  // The page's key at the current font size and screen width.
  KNReflowInfoKey keyForPage(const nqdoc::PageID& page) const;
  // Where the page's strip starts on the screen, in pixels: the column
  // centred (0 for a picture page, as wide as the screen).
  std::int32_t stripOffset(const nqdoc::PageID& page, double font_size) const;

  // ---- Layout information
  // The cached answer; else the engine thread is asked (not waited for:
  // handlers hear ReflowInfoReady) and a height of 0 answered.
  KNReflowInfo getReflowInfo(const KNReflowInfoKey& key);
  // Engine thread: the cached answer, else the renderer's, cached and told
  // to the handlers on the main loop.
  KNReflowInfo getReflowInfoImpl(const KNReflowInfoKey& key);
  // What the cache knows of the key (any thread).
  std::optional<KNReflowInfo> cachedReflowInfo(const KNReflowInfoKey& key) const;
  // The key's page is the current page or next to it; at another font size
  // only a page known not to be reflowable is.
  bool isPageNearCurrent(const KNReflowInfoKey& key) const;

  // ---- Events
  void handleScreenSizeChange(nq::IntegralSize size);
  // The page's heights at every size and its tiles go (the tiles on the
  // engine thread, waited for).
  void handlePageRotated(const nqdoc::PageID& page);
  // Leaving reflow: the tiles are discarded, the cache emptied on the
  // engine thread.
  void clearAllTiles();
  // The view manager deletes the handler itself.
  void handlerWillBeDestroyed() { m_handler = nullptr; }

  // ---- Tiles: the strip cut into screen-sized tiles, at most ten cached
  KNTileCacheIOS& getTileCache() { return *m_tileCache; }
  // Puts another cache in its place (tests give one that cannot make
  // surfaces); main loop, with no tile work queued.
  void setTileCache(std::unique_ptr<KNTileCacheIOS> cache) { m_tileCache = std::move(cache); }
  nq::IntegralSize getTileSize() const;
  // Draws the painted tiles of the page's strip rectangle (strip pixels)
  // at the view rectangle through the canvas and, once the screen's tiles
  // are all painted, paints ahead in the background; 2 when every tile of
  // the rectangle was painted, else 0.
  std::int32_t drawVisibleTiles(KNCanvas& canvas, const nqdoc::PageID& page, const nq::IntegralRect& rect,
                                const nq::IntegralRect& view_rect);
  // The same at a font size; without a canvas nothing is drawn or asked
  // for. 0 while the page's layout is not known.
  std::int32_t drawTilesInRect(KNCanvas* canvas, const nqdoc::PageID& page, const nq::IntegralRect& rect,
                               const nq::IntegralRect& view_rect, double font_size);
  // Whether every tile of the screen's band of the current page is painted.
  bool areVisibleTilesReady();
  // Has the tile painted on the engine thread (room made by evicting a
  // tile off screen).
  void requestTile(const KNTileKey& key);
  // Paints the screen's band of the current page, top down (waited for).
  void fetchVisibleContent();
  // Paints outwards from the screen's band, then the pages either side
  // (engine thread, not waited for).
  void preCacheTiles();

  // ---- Tile work (engine thread)
  // False when stopped, not painted, or no surface could be made.
  bool renderTile(KNTileKey key, RunnableType cancel_type);
  // Makes room by evicting the least important cached tile the new one
  // outranks; false (nothing done) when there is none.
  bool makeRoomAndRenderTile(const KNTileKey& key, std::vector<KNTileKey>& sorted, RunnableType cancel_type);
  // The band's tiles of the key's page, down or up; false at the first
  // tile not painted.
  bool requestTilesInRange(const KNTileKey& key, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                           bool down, RunnableType cancel_type);
  // Removes up to count cached tiles the screen does not show, least
  // important first.
  void evictInvisibleTiles(std::size_t count);
  void preCacheTilesImpl();

  // ---- Tile priority
  struct TilePriorityContext {
    std::int32_t position = 0;
    double fontSize = 0;
    std::int32_t currentIndex = -2;
  };
  // Whether a ranks before b: fresh tiles (at the font size, or of an
  // image page) first, then nearer pages, a later page at equal distance,
  // the smaller zoom, and within a page the order a reader meets them.
  static bool tileRanksBefore(const KNTileKey& a, std::int32_t a_index, const KNTileKey& b, std::int32_t b_index,
                              const TilePriorityContext& context);
  // The cached keys, most important first.
  std::vector<KNTileKey> sortedTileKeys();

 protected:
  KNDocViewManager* m_docViewManager;

 private:
  // chosen: the reader's choice, kept with the file (not a refit to the
  // window).
  void setFontSizeImpl(std::int32_t index, bool chosen = true);
  // Posts the function to the engine thread (waited for, or counted until
  // it is gone, run or dropped).
  void postEngineStep(std::function<void()> function, bool wait, RunnableType type = RunnableType::Default);
  nq::IntegralSize screenSize() const;
  // The strip's height in whole pixels for the key (0 while unknown).
  std::int32_t stripHeight(const KNReflowInfoKey& key) const;
  // The tile at (column, row) of the key's strip cut to the screen width
  // and the strip's height; size 0 when nothing is left.
  KNTileKey tileAt(const nqdoc::PageID& page, double zoom, std::int32_t column, std::int32_t row,
                   std::int32_t strip_height) const;
  bool isImagePage(const nqdoc::PageID& page) const;
  TilePriorityContext priorityContext() const;

  std::unique_ptr<KNTileCacheIOS> m_tileCache;
  std::map<std::int32_t, bool> m_pageNotReflowable;  // by page id
  std::map<KNReflowInfoKey, double> m_reflowHeights;
  mutable std::mutex m_reflowInfoMutex;
  nq::IntegralSize m_screenSize;
  nq::IntegralSize m_tileSize;
  // Guards both sizes.
  mutable std::mutex m_tileSizeMutex;
  nqdoc::PageID m_currentPage;
  mutable std::mutex m_currentPageMutex;
  std::atomic<std::int32_t> m_reflowPosition{0};
  std::atomic<std::int32_t> m_fontSizeIndex;
  std::atomic<bool> m_fontSizeChosen{false};
  std::atomic<int> m_pendingEngineSteps{0};
  KNDocViewHandlerForReflow* m_handler = nullptr;
};

// Brings the view's screen-size and page-rotation events to its reflow
// view manager; everything else keeps the base's defaults.
class KNDocViewHandlerForReflow final : public KNDocViewHandler {
 public:
  explicit KNDocViewHandlerForReflow(KNReflowViewManager* manager) : manager_(manager) {}
  void willBeDestroyed() override {
    if (manager_) manager_->handlerWillBeDestroyed();
  }
  void ScreenSizeChanged(nq::IntegralSize size) override {
    if (manager_) manager_->handleScreenSizeChange(size);
  }
  void PageRotated(const nqdoc::PageID& page) override {
    if (manager_) manager_->handlePageRotated(page);
  }
  void forgetManager() { manager_ = nullptr; }

 private:
  KNReflowViewManager* manager_;
};

}  // namespace folivo
