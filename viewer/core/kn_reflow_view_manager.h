// The reflow view of one document: its text laid out again by the renderer
// into one column as wide as the screen, at one of six font sizes, shown as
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
#include "viewer/core/kn_tile_cache.h"

namespace folivo {

class KNDocViewManager;
class KNDocViewHandlerForReflow;

class KNReflowViewManager {
 public:
  // The font sizes a reader steps through.
  static constexpr std::array<double, 6> kFontSizes = {1.5, 2.0, 2.5, 3.0, 3.5, 4.0};
  // The index a new view starts at: 2.5 on a tablet, 2.0 otherwise.
  static std::int32_t defaultFontSizeIndex();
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
  // A double tap: the next size, after the largest the smallest.
  void cycleFontSize();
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

  // ---- Tiles (drawn, requested and evicted by the reflow tile work)
  KNTileCacheIOS& getTileCache() { return *m_tileCache; }
  nq::IntegralSize getTileSize() const;
  // Lays out and paints what the screen shows (nothing here: the reflow
  // canvas asks for its tiles).
  virtual void fetchVisibleContent() {}
  // Whether every tile the screen shows is painted.
  virtual bool areVisibleTilesReady() { return true; }

 protected:
  KNDocViewManager* m_docViewManager;

 private:
  void setFontSizeImpl(std::int32_t index);
  // Posts the function to the engine thread, counted until it is gone.
  void postEngineStep(std::function<void()> function, bool wait);
  nq::IntegralSize screenSize() const;

  std::unique_ptr<KNTileCacheIOS> m_tileCache;
  std::map<std::int32_t, bool> m_pageNotReflowable;  // by page id
  std::map<KNReflowInfoKey, double> m_reflowHeights;
  mutable std::mutex m_reflowInfoMutex;
  nq::IntegralSize m_screenSize;
  nq::IntegralSize m_tileSize;
  mutable std::mutex m_tileSizeMutex;
  nqdoc::PageID m_currentPage;
  mutable std::mutex m_currentPageMutex;
  std::atomic<std::int32_t> m_reflowPosition{0};
  std::atomic<std::int32_t> m_fontSizeIndex;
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
