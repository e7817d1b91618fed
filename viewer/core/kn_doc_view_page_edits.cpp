// The view's page edits: each posts the document's edit and waits, then
// brings the view up to date; the undo and redo of the edit, which the
// document applies on the engine thread, come back to the main loop through
// wrappers that do the same before the caller hears of them.
#include <utility>

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_manager.h"

namespace folivo {

using morvane::pdf::transactions::TransactionInfo;

void KNDeletePagesRunnable::operator()() {
  if (KNDocument* document = getDocument(); document && document->hasRendererClient())
    result_ = document->deletePages(pages_, undo_, redo_);
}

void KNRotatePagesRunnable::operator()() {
  if (KNDocument* document = getDocument(); document && document->hasRendererClient())
    result_ = document->rotatePages(pages_, angle_, undo_, redo_);
}

void KNMovePagesRunnable::operator()() {
  if (KNDocument* document = getDocument(); document && document->hasRendererClient())
    result_ = document->movePages(pages_, target_, undo_, redo_);
}

nqdoc::PageID KNDocViewManager::getPageAfterDeletion(const std::vector<nqdoc::PageID>& pages) const {
  return pageAfterDeletion(navigation_->pages(), pages, navigation_->getCurrentPageID());
}

void KNDocViewManager::refreshAfterPageEdit() {
  refreshPagesInfo();
  navigation_->applyDefaultFit();
  // A page turned a quarter changes the fit and the pages' extent: the
  // scroll view takes them now, not at the next scroll.
  navigation_->notifyZoomChanged();
}

void KNDocViewManager::afterRotation(const std::vector<nqdoc::PageID>& pages) {
  if (document_) {
    // Each removal runs on the engine thread and is waited for.
    KNTileManager* tiles = getTileManager();
    KNThumbnailManager* thumbnails = getThumbnailManager();
    for (const nqdoc::PageID& page : pages) {
      if (tiles) tiles->removeTilesForPage(page);
      if (thumbnails) thumbnails->removeThumbnailForPage(page);
    }
  }
  refreshAfterPageEdit();
  for (const nqdoc::PageID& page : pages) broadcast([&](KNDocViewHandler& h) { h.PageRotated(page); });
}

// The wrappers run on the main loop, posted by the document: they find the
// view again through it, so a view gone meanwhile is not reached (the
// caller still hears of the step).
bool KNDocViewManager::deletePages(const std::vector<nqdoc::PageID>& pages, KNPageEditCallback undo,
                                   KNPageEditCallback redo) {
  if (pages.empty()) return true;
  if (!document_) return false;
  const nqdoc::PageID shown = getPageAfterDeletion(pages);
  KNDocument* document = document_;
  KNPageEditCallback undo_wrapper = [document, undo = std::move(undo)](const TransactionInfo& info) {
    if (KNDocViewManager* manager = document->getViewManager()) manager->refreshAfterPageEdit();
    if (undo) undo(info);
  };
  KNDeleteRedoCallback redo_wrapper = [document, redo = std::move(redo)](const TransactionInfo& info,
                                                                         const nqdoc::PageID& page) {
    if (KNDocViewManager* manager = document->getViewManager()) {
      manager->refreshPagesInfo();
      manager->SetCurrentPageID(page, false);
      manager->navigation_->applyDefaultFit();
      manager->broadcast([](KNDocViewHandler& h) { h.PagesDeleted(); });
    }
    if (redo) redo(info);
  };
  auto runnable = std::make_shared<KNDeletePagesRunnable>(document_, pages, std::move(undo_wrapper),
                                                          std::move(redo_wrapper));
  KNThreadManager::postToBackgroundThreadAndWait(runnable);
  refreshPagesInfo();
  // A deletion the engine refused took no page away: the view stays.
  SetCurrentPageID(runnable->result() ? shown : getCurrentPageID(), false);
  navigation_->applyDefaultFit();
  broadcast([](KNDocViewHandler& h) { h.PagesDeleted(); });
  return runnable->result();
}

bool KNDocViewManager::rotatePages(const std::vector<nqdoc::PageID>& pages, std::int32_t angle,
                                   KNPageEditCallback undo, KNPageEditCallback redo) {
  if (pages.empty()) return true;
  if (!document_) return false;
  KNDocument* document = document_;
  const auto wrap = [document, pages](KNPageEditCallback callback) {
    return [document, pages, callback = std::move(callback)](const TransactionInfo& info) {
      if (KNDocViewManager* manager = document->getViewManager()) manager->afterRotation(pages);
      if (callback) callback(info);
    };
  };
  auto runnable = std::make_shared<KNRotatePagesRunnable>(document_, pages, angle, wrap(std::move(undo)),
                                                          wrap(std::move(redo)));
  KNThreadManager::postToBackgroundThreadAndWait(runnable);
  afterRotation(pages);
  return runnable->result();
}

bool KNDocViewManager::movePages(const std::vector<nqdoc::PageID>& pages, std::int32_t target,
                                 KNPageEditCallback undo, KNPageEditCallback redo) {
  if (pages.empty()) return true;
  if (!document_) return false;
  const std::int32_t count = getPageCount();
  if (target < 0) target = 0;
  if (target > count - 1) target = count;
  const nqdoc::PageID current = getCurrentPageID();
  KNDocument* document = document_;
  const auto wrap = [document](KNPageEditCallback callback) {
    return [document, callback = std::move(callback)](const TransactionInfo& info) {
      if (KNDocViewManager* manager = document->getViewManager()) manager->refreshPagesInfo();
      if (callback) callback(info);
    };
  };
  auto runnable = std::make_shared<KNMovePagesRunnable>(document_, pages, target, wrap(std::move(undo)),
                                                        wrap(std::move(redo)));
  KNThreadManager::postToBackgroundThreadAndWait(runnable);
  refreshPagesInfo();
  SetCurrentPageID(current, false);
  return runnable->result();
}

bool KNDocViewManager::movePageRange(std::int32_t first, std::int32_t last, std::int32_t target,
                                     KNPageEditCallback undo, KNPageEditCallback redo) {
  std::vector<nqdoc::PageID> pages;
  for (std::int32_t index = first; index <= last; ++index) {
    const nqdoc::PageID page = getPageID(index);
    if (page.empty()) return false;
    pages.push_back(page);
  }
  return movePages(pages, target, std::move(undo), std::move(redo));
}

}  // namespace folivo
