/*
 * Holds the font size, the reading position and the page heights: calls on the main loop change
 * them, and steps on the engine thread do the layout. A size change goes through setFontSizeImpl,
 * which waits until the document has the size, so a repaint that follows uses it. A height is
 * looked up by page, size and width; a miss queues getReflowInfoImpl, which asks the renderer,
 * caches the answer and tells the handlers. Queued steps hold a bare pointer to the manager, so
 * postEngineStep counts those it does not wait for and the destructor outwaits them.
 */
#include "viewer/core/kn_reflow_view_manager.h"

#include <algorithm>
#include <cmath>

#include "docapi/nq/renderer.h"
#include "engine/document/page_map.h"
#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_utils.h"

namespace folivo {
namespace {

// Zooms and font sizes agree to four decimals.
bool sameToFourDecimals(double a, double b) {
  return static_cast<std::int64_t>(a * 1e4) == static_cast<std::int64_t>(b * 1e4);
}

}  // namespace

std::int32_t KNReflowViewManager::defaultFontSizeIndex() {
  return KNApp::IsRegistered() && KNApp::Get().isTablet() ? 2 : 1;
}

// At 72 dpi a size of 3.0 gives 0.9 and 4.0 gives 1.2; 160 dpi stands in while no app is
// registered.
double KNReflowViewManager::textScale(double font_size) {
  const double dpi = KNApp::IsRegistered() ? KNApp::Get().getScreenDPI() : 160;
  return font_size * dpi / 240.0;
}

std::int32_t KNReflowViewManager::columnWidth(std::int32_t screen_width, double scale) {
  const double measure = kMeasure * scale;
  // Written as negations so that a NaN scale also falls back to the screen's width. At scale 1.2
  // the measure is 432: a 1000-pixel screen gets 432, a 400-pixel one 400.
  if (!(measure > 0) || !(measure < screen_width)) return screen_width;
  return static_cast<std::int32_t>(std::round(measure));
}

std::int32_t KNReflowViewManager::fittedFontSizeIndex() const {
  const std::int32_t width = screenSize().width;
  // The default stands even when its measure does not fit. At 72 dpi and 300 pixels, 2.5 needs 270
  // and fits while 3.0 needs 324, so the answer is index 2.
  std::int32_t index = defaultFontSizeIndex();
  // Up to 3.0: a double click still has a larger size to go to.
  for (std::int32_t i = index + 1; i <= 3; ++i)
    if (kMeasure * textScale(kFontSizes[static_cast<std::size_t>(i)]) <= width) index = i;
  return index;
}

std::int32_t KNReflowViewManager::stripOffset(const nqdoc::PageID& page, double font_size) const {
  if (isImagePage(page)) return 0;
  const std::int32_t width = screenSize().width;
  // At scale 1.2 on 1000 pixels: (1000 - 432) / 2 = 284.
  return (width - columnWidth(width, textScale(font_size))) / 2;
}

// The initializers lean on the order of the declarations: the tile size needs the cache, and
// fittedFontSizeIndex locks m_tileSizeMutex and reads m_screenSize, so both must be declared
// before m_fontSizeIndex.
KNReflowViewManager::KNReflowViewManager(KNDocViewManager* view_manager, nq::IntegralSize screen_size)
    : m_docViewManager(view_manager),
      m_tileCache(std::make_unique<KNTileCacheIOS>()),
      m_screenSize(screen_size),
      m_tileSize(m_tileCache->getTileSize(screen_size)),
      m_fontSizeIndex(fittedFontSizeIndex()) {
  m_handler = new KNDocViewHandlerForReflow(this);
  if (m_docViewManager) m_docViewManager->addHandler(m_handler);
}

KNReflowViewManager::~KNReflowViewManager() {
  // Null when the handler went first and said so through handlerWillBeDestroyed, which keeps it
  // from being deleted twice.
  if (m_handler) {
    m_handler->forgetManager();
    delete m_handler;
  }
  // The engine queue runs in order: a no-op behind the steps ends after them.
  if (m_pendingEngineSteps.load() > 0) KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
}

void KNReflowViewManager::postEngineStep(std::function<void()> function, bool wait, RunnableType type) {
  KNDocument* document = m_docViewManager ? m_docViewManager->getDocument() : nullptr;
  // Without a document or a thread manager the function is dropped unrun, even when the caller
  // asked to wait.
  if (!document || !KNThreadManager::exists()) return;
  if (wait) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document, std::move(function));
    return;
  }
  // Counted until the step is gone, run or dropped with a closed document.
  struct Count {
    explicit Count(std::atomic<int>& n) : n(n) { n.fetch_add(1); }
    ~Count() { n.fetch_sub(1); }
    std::atomic<int>& n;
  };
  // Shared, so that copies of the closure hold one Count and the number falls once, when the last
  // copy goes.
  auto count = std::make_shared<Count>(m_pendingEngineSteps);
  KNThreadManager::postFunctionToBackgroundThread(
      document, [function = std::move(function), count] { function(); }, type, false);
}

// The size last told (the engine thread reads this copy, never the view's
// live state).
nq::IntegralSize KNReflowViewManager::screenSize() const {
  std::lock_guard lock(m_tileSizeMutex);
  return m_screenSize;
}

// ---- Font size

void KNReflowViewManager::setFontSize(double font_size) {
  const auto* at = std::find(kFontSizes.begin(), kFontSizes.end(), font_size);
  setFontSizeImpl(at == kFontSizes.end() ? -1 : static_cast<std::int32_t>(at - kFontSizes.begin()));
}

void KNReflowViewManager::restoreFontSize(double font_size) {
  // Exact comparison is enough even for a size that was stored as a float: multiples of 0.5
  // survive that conversion unchanged.
  const auto* at = std::find(kFontSizes.begin(), kFontSizes.end(), font_size);
  if (at == kFontSizes.end()) return;
  m_fontSizeIndex = static_cast<std::int32_t>(at - kFontSizes.begin());
  m_fontSizeChosen = true;
}

void KNReflowViewManager::cycleFontSize() {
  const std::int32_t index = m_fontSizeIndex.load();
  setFontSizeImpl(index >= 5 ? 0 : index + 1);
  fetchVisibleContent();
}

void KNReflowViewManager::toggleFontSize() {
  const std::int32_t fitted = fittedFontSizeIndex();
  // The fitted index is 1 to 3, so two up stays in the table: from 2.0 to 3.0, or from 3.0 to 4.0.
  setFontSizeImpl(m_fontSizeIndex.load() == fitted ? std::min(fitted + 2, 5) : fitted);
  fetchVisibleContent();
}

void KNReflowViewManager::stepFontSize(bool larger) {
  const std::int32_t index = m_fontSizeIndex.load();
  const std::int32_t next = std::clamp(index + (larger ? 1 : -1), 0, 5);
  // At either end nothing is told or repainted, and the size does not become a chosen one.
  if (next == index) return;
  setFontSizeImpl(next);
  fetchVisibleContent();
}

void KNReflowViewManager::fitFontSize() {
  const std::int32_t fitted = fittedFontSizeIndex();
  if (fitted == m_fontSizeIndex.load()) return;
  // Counts as the reader's choice, so a later change of the window's width no longer refits the
  // size. When the size already fits, the return above leaves the flag as it was.
  setFontSizeImpl(fitted);
  fetchVisibleContent();
}

std::int32_t KNReflowViewManager::scaledFontSizeIndex(std::int32_t index, double factor) {
  if (factor == 1 || !std::isfinite(factor) || index < 0 || index > 5) return index;
  const double target = kFontSizes[static_cast<std::size_t>(index)] * factor;
  // The bounds keep the result on the pinch's side. Growing 2.0 by 1.625 aims at 3.25 and walks up
  // from 2.0 to 3.5, which ties with 3.0; shrinking 3.0 by 0.9 aims at 2.7 and walks up from 1.5
  // to 2.5. A slight shrink can end at the current size.
  std::int32_t at = factor > 1 ? index : 0;
  const std::int32_t last = factor > 1 ? 5 : index;
  // On while the next size is no farther from the target: the nearest, the
  // larger of two as near.
  while (at < last && std::abs(kFontSizes[static_cast<std::size_t>(at + 1)] - target) <=
                          std::abs(kFontSizes[static_cast<std::size_t>(at)] - target))
    ++at;
  return at;
}

void KNReflowViewManager::scaleFontSize(double factor) {
  // Any other factor counts as a choice and is told to the handlers, even if the size stays, as
  // with 4.0 doubled.
  if (factor == 1) return;
  setFontSizeImpl(scaledFontSizeIndex(m_fontSizeIndex.load(), factor));
  fetchVisibleContent();
}

double KNReflowViewManager::getMaximumFontScale(const KNReflowInfoKey& key) {
  if (getReflowInfo(key).notReflowable) return 1;
  // Taken over the view's current size, not the key's: at 2.0 the limits are 4.0 / 2.0 = 2 and 1.5
  // / 2.0 = 0.75.
  return kFontSizes.back() / getFontSize();
}

double KNReflowViewManager::getMinimumFontScale(const KNReflowInfoKey& key) {
  if (getReflowInfo(key).notReflowable) return 1;
  return kFontSizes.front() / getFontSize();
}

void KNReflowViewManager::setFontSizeImpl(std::int32_t index, bool chosen) {
  if (index < 0 || index > 5) index = defaultFontSizeIndex();
  // Stored before the document is looked up, so the size holds even without one.
  m_fontSizeIndex = index;
  if (chosen) m_fontSizeChosen = true;
  const double size = kFontSizes[static_cast<std::size_t>(index)];
  KNDocument* document = m_docViewManager ? m_docViewManager->getDocument() : nullptr;
  if (!document) return;
  KNThreadManager::postFunctionToUIThread(document, [document, size] {
    if (KNDocViewManager* manager = document->getViewManager()) manager->notifyReflowFontSizeChanged(size);
  });
  // Waited for, so the document has the new size before a caller goes on to fetchVisibleContent.
  postEngineStep([document, size] { document->setFontSize(static_cast<float>(size)); }, true);
  postEngineStep([document, size] { document->getAnalyticsData().markViewModeUsageZoom(size); }, true);
}

// ---- Where the reader is

void KNReflowViewManager::setCurrentPage(const nqdoc::PageID& page) {
  nqdoc::PageID target = page;
  if (m_docViewManager && m_docViewManager->getPageIndex(page) < 0) target = m_docViewManager->getPageID(0);
  std::lock_guard lock(m_currentPageMutex);
  // Setting the same page again must not lose the reader's place, so the position is reset for a
  // new page only.
  if (target == m_currentPage) return;
  m_currentPage = target;
  m_reflowPosition = 0;
}

nqdoc::PageID KNReflowViewManager::getCurrentPage() const {
  std::lock_guard lock(m_currentPageMutex);
  return m_currentPage;
}

KNReflowInfoKey KNReflowViewManager::keyForPage(const nqdoc::PageID& page) const {
  return {page, getFontSize(), screenSize().width};
}

void KNReflowViewManager::setReflowPosition(std::int32_t y) {
  const KNReflowInfo info = getReflowInfo(keyForPage(getCurrentPage()));
  // With a height of 1500.4 on an 800-pixel screen the end is 700, so -50 becomes 0 and 900
  // becomes 700. While the layout is unknown the height is 0 and any position becomes the top. The
  // limit below keeps the conversion to 32 bits in range.
  const double end = std::round(info.height) - screenSize().height;
  // A strip shorter than the screen has nowhere to scroll: its bound is the
  // top, never above it.
  const std::int32_t bound = end > 0 ? static_cast<std::int32_t>(std::min(end, 2147483647.0)) : 0;
  m_reflowPosition = std::clamp(y, 0, bound);
}

// ---- Layout information

std::optional<KNReflowInfo> KNReflowViewManager::cachedReflowInfo(const KNReflowInfoKey& key) const {
  bool not_reflowable = false;
  double height = 0;
  {
    std::lock_guard lock(m_reflowInfoMutex);
    const auto page = m_pageNotReflowable.find(key.page.m_id);
    // No entry means the page has not been classed yet. A text page also needs a height for this
    // very key; an image page needs none, as its height is worked out below, after the lock is
    // released.
    if (page == m_pageNotReflowable.end()) return std::nullopt;
    not_reflowable = page->second;
    if (!not_reflowable) {
      const auto stored = m_reflowHeights.find(key);
      if (stored == m_reflowHeights.end()) return std::nullopt;
      height = stored->second;
    }
  }
  if (not_reflowable && m_docViewManager) {
    // Shown as its picture fitted to the column.
    const KNDocViewNavigationState* navigation = m_docViewManager->getNavigationState();
    const double width = navigation->getPageDisplayWidth(key.page, 1);
    // A page 600 wide and 800 high at zoom 1, in a 1000-pixel window, gets zoom 1.67 and a height
    // of about 1333.
    if (width > 0) height = navigation->getPageDisplaySize(key.page, key.width / width).height;
  }
  return KNReflowInfo{height, not_reflowable};
}

bool KNReflowViewManager::isPageNearCurrent(const KNReflowInfoKey& key) const {
  if (!sameToFourDecimals(key.fontSize, getFontSize())) {
    std::lock_guard lock(m_reflowInfoMutex);
    const auto page = m_pageNotReflowable.find(key.page.m_id);
    // An image page's height does not depend on the font size, so a key at another size still
    // serves.
    if (page == m_pageNotReflowable.end() || !page->second) return false;
  }
  const nqdoc::PageID current = getCurrentPage();
  if (key.page == current) return true;
  if (!current.m_map) return false;
  return current.m_map->GetPreviousPage(current) == key.page || current.m_map->GetNextPage(current) == key.page;
}

KNReflowInfo KNReflowViewManager::getReflowInfo(const KNReflowInfoKey& key) {
  if (std::optional<KNReflowInfo> info = cachedReflowInfo(key)) return *info;
  postEngineStep(
      [this, key] {
        // Checked again when the step runs: an earlier step may have cached the answer, or the
        // reader may have moved on.
        if (cachedReflowInfo(key) || !isPageNearCurrent(key)) return;
        // Neighbours wait until the screen is painted. One turned away here is not queued again by
        // this step; it has to be asked for anew.
        if (key.page == getCurrentPage() || areVisibleTilesReady()) getReflowInfoImpl(key);
      },
      false);
  return {};
}

KNReflowInfo KNReflowViewManager::getReflowInfoImpl(const KNReflowInfoKey& key) {
  if (std::optional<KNReflowInfo> info = cachedReflowInfo(key)) return *info;
  KNDocument* document = m_docViewManager ? m_docViewManager->getDocument() : nullptr;
  nqdoc::Renderer* renderer = document ? document->GetRenderer() : nullptr;
  if (!renderer) return {};
  // Laid out in the column, as the tiles are painted (the renderer's
  // reflow width, kn_renderer_client.cpp).
  const double scale = textScale(key.fontSize);
  const nqdoc::ReflowPageHeight answer =
      renderer->getReflowPageHeight({key.page, scale, static_cast<double>(columnWidth(key.width, scale))});
  {
    // Locked only after the renderer has answered, so the main loop's lookups do not wait for a
    // layout.
    std::lock_guard lock(m_reflowInfoMutex);
    m_pageNotReflowable[key.page.m_id] = answer.complexPage;
    if (!answer.complexPage) m_reflowHeights[key] = answer.height;
  }
  // Read back through the cache so that an image page gets its fitted height. The fallback covers
  // a rotation on the main loop that erased the entry in between.
  const KNReflowInfo info = cachedReflowInfo(key).value_or(KNReflowInfo{});
  KNThreadManager::postFunctionToUIThread(document, [document, key, info] {
    if (KNDocViewManager* manager = document->getViewManager()) manager->notifyReflowInfoReady(key, info);
  });
  return info;
}

// ---- Events

nq::IntegralSize KNReflowViewManager::getTileSize() const {
  std::lock_guard lock(m_tileSizeMutex);
  return m_tileSize;
}

void KNReflowViewManager::handleScreenSizeChange(nq::IntegralSize size) {
  // Compared before the new size is stored; the store must then come before the refit, because
  // fittedFontSizeIndex reads the stored size.
  const bool width_changed = size.width != screenSize().width;
  {
    std::lock_guard lock(m_tileSizeMutex);
    m_screenSize = size;
  }
  // A reader who chose no size keeps the one fitted to the window.
  if (width_changed && !m_fontSizeChosen.load() && fittedFontSizeIndex() != m_fontSizeIndex.load())
    setFontSizeImpl(fittedFontSizeIndex(), false);
  auto recompute = [this, size] {
    const nq::IntegralSize tile = m_tileCache->getTileSize(size);
    std::lock_guard lock(m_tileSizeMutex);
    m_tileSize = tile;
  };
  if (m_docViewManager && m_docViewManager->getViewMode() == PDFViewMode::Reflow) {
    KNDocument* document = m_docViewManager->getDocument();
    const float font_size = static_cast<float>(getFontSize());
    postEngineStep(
        [this, width_changed, recompute, document, font_size] {
          // The column depends on the width alone, so a change of height keeps the painted tiles.
          // Heights need no clearing, as their keys carry the width.
          if (width_changed) m_tileCache->clear();
          recompute();
          document->handleScreenSizeChangeForReflow(font_size);
        },
        true);
  } else {
    // Outside reflow nothing on screen depends on the tile size, so the main loop does not wait.
    postEngineStep(recompute, false);
  }
}

void KNReflowViewManager::handlePageRotated(const nqdoc::PageID& page) {
  const std::int32_t width = screenSize().width;
  {
    std::lock_guard lock(m_reflowInfoMutex);
    for (const double size : kFontSizes) m_reflowHeights.erase({page, size, width});
    // Turned, an image page may read as text and a text page as an image.
    m_pageNotReflowable.erase(page.m_id);
  }
  // Runs behind the steps already queued, so tiles they paint of the page before its turn go too.
  postEngineStep([this, page] { KNTileUtils::removeTilesForPage(*m_tileCache, page); }, true);
}

void KNReflowViewManager::clearAllTiles() {
  KNTileUtils::discardAllTiles(*m_tileCache);
  // Queued behind painting already under way, and counted, so the destructor waits for it.
  postEngineStep([this] { m_tileCache->clear(); }, false);
}

}  // namespace folivo
