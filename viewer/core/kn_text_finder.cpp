// The text finder and its three runnables.
#include "viewer/core/kn_text_finder.h"

#include <algorithm>
#include <utility>

#include "docapi/nq/document.h"
#include "docapi/nq/location.h"
#include "docapi/nq/renderer.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {

using morvane::pdf::document::PageID;

namespace {

// Whether the page's part inside the view the main loop last published is
// empty: a hit there is no longer on screen.
bool pageIsOffScreen(const KNViewContext& view, const PageID& page) {
  for (const auto& [visible, bounds] : view.visiblePages) {
    if (visible != page) continue;
    const std::int32_t left = std::max(bounds.xMin, view.visibleRect.xMin);
    const std::int32_t right = std::min(bounds.xMax, view.visibleRect.xMax);
    const std::int32_t top = std::max(bounds.yMin, view.visibleRect.yMin);
    const std::int32_t bottom = std::min(bounds.yMax, view.visibleRect.yMax);
    return right <= left || bottom <= top;
  }
  return true;
}

void release(nqdoc::Location* location) {
  if (location) location->release();
}

}  // namespace

KNTextFinder::KNTextFinder(KNDocument* document)
    : document_(document), link_(std::make_shared<KNTextFinderLink>()) {
  link_->finder = this;
}

KNTextFinder::~KNTextFinder() {
  // A search running on the engine thread holds the link: it finishes
  // first, and nothing queued reaches this finder afterwards.
  std::lock_guard guard(link_->lock);
  link_->finder = nullptr;
}

bool KNTextFinder::isValidPage(const PageID& page) const {
  if (page.empty()) return false;
  KNDocViewManager* manager = document_->getViewManager();
  return manager->getNavigationState()->indexOf(page) >= 0;
}

void KNTextFinder::findText(const nq::String& text, bool backwards, bool collect, const PageID& start_page,
                            const PageID& end_page, std::int32_t target_length) {
  KN_ASSERT(document_ && document_->getViewManager());
  KNDocViewManager* manager = document_->getViewManager();
  const PageID start = isValidPage(start_page) ? start_page : manager->getPageID(0);
  // A range without a valid end runs to the last page, so that it covers
  // the document rather than its first page only.
  const PageID end = isValidPage(end_page) ? end_page : manager->getPageID(manager->getPageCount() - 1);
  collect_ = collect;
  PageID from = start;
  if (collect) {
    // A collecting search still running reads the old list and bounds:
    // they are replaced once it is over.
    std::lock_guard guard(link_->lock);
    hits_ = std::make_unique<KNFindHitList>();
    target_length_ = target_length;
    start_page_ = start;
    end_page_ = end;
  } else {
    from = manager->getCurrentPageID();
  }
  findText(text, from, backwards, collect);
}

void KNTextFinder::findText(const nq::String& text, const PageID& from_page, bool backwards, bool collect) {
  KN_ASSERT(document_ && document_->getViewManager());
  cancelled_ = false;
  KNThreadManager::postToBackgroundThread(
      std::make_shared<KNFindTextRunnable>(document_, link_, text, from_page, backwards, collect));
}

void KNTextFinder::findTextImpl(const nq::String& text, const PageID& from_page, bool backwards, bool collect) {
  KN_ASSERT(document_ != nullptr);
  nqdoc::Document* engine = document_->GetDocument();
  nqdoc::Renderer* renderer = document_->GetRenderer();
  KNRendererClient* client = document_->getRendererClient();
  nqdoc::Location* page_start = engine->getLocationFromPagePosition(from_page);
  nqdoc::Location* hit_start = nullptr;
  nqdoc::Location* hit_end = nullptr;
  nqdoc::Location* from = page_start;
  const std::int64_t current = client->currentHighlightIndex();
  if (current >= 0 && renderer->getHighlight(1, current, &hit_start, &hit_end) && hit_start && hit_end) {
    // The view as the main loop last published it: the engine thread must
    // not read the live navigation state.
    KNDocViewManager* manager = document_->getViewManager();
    const bool off_screen = !manager || pageIsOffScreen(manager->getViewContext(), hit_start->getPageID());
    if (!off_screen) from = backwards ? hit_start : hit_end;
    document_->RemoveCurrentHighlight();
  }
  bool found = false;
  if (collect && hits_) {
    found = document_->FindTextAndGetRects(text, start_page_, end_page_, backwards, false, false, &hits_->hits);
  } else if (from) {
    found = document_->FindText(text, from, from, backwards, false, false);
  }
  release(page_start);
  release(hit_start);
  release(hit_end);
  int result = cancelled_ ? kCancelled : (found ? kFound : kNotFound);
  if (found && result == kFound && collect && hits_) buildFindHits(*hits_, *document_, target_length_);
  postFindComplete(result);
}

void KNTextFinder::postFindComplete(int result) {
  cancelled_ = false;
  KNThreadManager::postToUIThread(std::make_shared<KNFindCompleteRunnable>(document_, link_, result));
}

void KNTextFinder::cancelFind() {
  cancelled_ = true;
  KNThreadManager::cancelMessages(document_, RunnableType::FindText, true);
  KNThreadManager::cancelMessages(document_, RunnableType::FindTextCompanion, true);
}

void KNTextFinder::removeTextHighlight() {
  KN_ASSERT(document_ && document_->getViewManager());
  KNThreadManager::postToBackgroundThread(std::make_shared<KNRemoveTextHighlightRunnable>(document_, link_));
}

void KNTextFinder::removeTextHighlightImpl() {
  KN_ASSERT(document_ != nullptr);
  // The renderer tells the view that no hit remains.
  document_->RemoveCurrentHighlight();
}

// ---- Runnables

KNFindTextRunnable::KNFindTextRunnable(KNDocument* document, std::shared_ptr<KNTextFinderLink> link,
                                       nq::String text, const PageID& start, bool backwards, bool collect)
    : KNRunnable(document),
      link_(std::move(link)),
      text_(std::move(text)),
      start_(start),
      backwards_(backwards),
      collect_(collect) {
  KN_ASSERT(link_ != nullptr);
}

void KNFindTextRunnable::operator()() {
  std::lock_guard guard(link_->lock);
  if (link_->finder) link_->finder->findTextImpl(text_, start_, backwards_, collect_);
}

void KNFindTextRunnable::canceledBeforeExecution() {
  std::lock_guard guard(link_->lock);
  if (link_->finder) link_->finder->postFindComplete(KNTextFinder::kCancelled);
}

KNRemoveTextHighlightRunnable::KNRemoveTextHighlightRunnable(KNDocument* document,
                                                             std::shared_ptr<KNTextFinderLink> link)
    : KNRunnable(document), link_(std::move(link)) {
  KN_ASSERT(link_ != nullptr);
}

void KNRemoveTextHighlightRunnable::operator()() {
  std::lock_guard guard(link_->lock);
  if (link_->finder) link_->finder->removeTextHighlightImpl();
}

KNFindCompleteRunnable::KNFindCompleteRunnable(KNDocument* document, std::shared_ptr<KNTextFinderLink> link,
                                               int result)
    : KNRunnable(document), link_(std::move(link)), result_(result) {
  KN_ASSERT(link_ != nullptr);
}

void KNFindCompleteRunnable::operator()() {
  KNTextFinder* finder = nullptr;
  {
    std::lock_guard guard(link_->lock);
    finder = link_->finder;
  }
  // The main loop is the only thread that destroys the finder.
  if (finder) finder->onFindComplete(result_);
}

}  // namespace folivo
