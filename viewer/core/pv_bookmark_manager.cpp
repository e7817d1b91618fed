// The outline manager: the lazy, level-by-level read of the outline and
// the jump to an entry.
#include "viewer/core/pv_bookmark_manager.h"

#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/nq/document.h"
#include "docapi/nq/location.h"
#include "docapi/nq/toc_item.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {

// Gives back the reference to the engine's item that fetchChildBookmarks handed over.
PVBookmark::~PVBookmark() {
  if (item) item->release();
}

// The link is shared with the work posted to either thread and can outlive the manager, so late
// work finds a null manager instead of a dangling one.
PVBookmarkManager::PVBookmarkManager(KNDocument* document, RootSource root)
    : document_(document), root_source_(std::move(root)), link_(std::make_shared<Link>()) {
  link_->manager = this;
}

PVBookmarkManager::~PVBookmarkManager() {
  {
    // Waits for engine work in progress, since postToEngine runs it under this lock. Work still
    // queued then sees null and does nothing, so the members below can be freed.
    std::lock_guard guard(link_->lock);
    link_->manager = nullptr;
  }
  children_.clear();
  if (root_item_) root_item_->release();
}

// The root is fetched on first need and its reference kept until the destructor. A null root is
// not remembered, so the next call asks again.
nqdoc::TOCItem* PVBookmarkManager::root() {
  if (!root_item_) {
    if (root_source_) {
      root_item_ = root_source_();
    } else {
      KN_ASSERT(document_ && document_->getEngineDocument());
      root_item_ = document_->getEngineDocument()->getTOCRoot();
    }
  }
  return root_item_;
}

// The state is 0 before the first question, 1 with entries and 2 without. Only the first call
// blocks on the engine thread; the answer is then kept.
bool PVBookmarkManager::hasBookmarks() {
  if (outline_state_ == 0) {
    bool found = false;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document_, [&] { found = hasBookmarks_impl(); });
    outline_state_ = found ? 1 : 2;
  }
  return outline_state_ == 1;
}

bool PVBookmarkManager::hasBookmarks_impl() {
  nqdoc::TOCItem* item = root();
  return item && item->getChildCount() > 0;
}

template <class F>
void PVBookmarkManager::postToEngine(F work) {
  // Copied out before work is moved into the lambda, as the same call passes both.
  const RunnableType type = work.type;
  KNThreadManager::postFunctionToBackgroundThread(
      document_,
      [link = link_, work = std::move(work)] {
        // Held for the whole run of the work, so the manager cannot be destroyed in the middle of
        // it.
        std::lock_guard guard(link->lock);
        if (link->manager) work(*link->manager);
      },
      type, false);
}

namespace {

struct FetchWork {
  RunnableType type = RunnableType::ChildBookmarks;
  const PVBookmark* parent;
  std::size_t start;
  void operator()(PVBookmarkManager& manager) const { manager.fetchChildBookmarks(parent, start); }
};

struct NavigateWork {
  RunnableType type = RunnableType::Default;
  const PVBookmark* entry;
  void operator()(PVBookmarkManager& manager) const { manager.navigateToBookmark_impl(entry); }
};

}  // namespace

void PVBookmarkManager::getChildBookmarks(const PVBookmark* parent, std::size_t start) {
  postToEngine(FetchWork{RunnableType::ChildBookmarks, parent, start});
}

// Entries already held are posted to the UI again from start, then the rest are read from the
// engine. With 3 held of 5 and start 0, entries 0 to 2 are posted again and children 3 and 4 are
// read.
void PVBookmarkManager::fetchChildBookmarks(const PVBookmark* parent, std::size_t start) {
  if (!document_) return;
  nqdoc::TOCItem* item = parent ? parent->item : root();
  if (!item) return;
  const DocID id = document_->getDocID();
  std::vector<std::unique_ptr<PVBookmark>>* held = nullptr;
  {
    std::lock_guard guard(children_lock_);
    // The pointer is used after the lock is dropped, so it relies on the map leaving its values in
    // place when other parents are added.
    held = &children_[parent];
  }
  for (std::size_t i = start; i < held->size(); ++i) {
    // Asked before each entry, so a cancel from navigateToBookmark ends a long level early. What
    // was read so far stays held.
    if (KNThreadManager::shouldCancelMessage(id, RunnableType::ChildBookmarks)) return;
    addBookmark((*held)[i].get(), i);
  }
  const std::int64_t count = item->getChildCount();
  // The test on count keeps a negative one from turning into a huge unsigned limit.
  for (std::size_t i = held->size(); count > 0 && i < static_cast<std::size_t>(count); ++i) {
    if (KNThreadManager::shouldCancelMessage(id, RunnableType::ChildBookmarks)) return;
    nqdoc::TOCItem* child = item->getChild(i);
    if (!child) continue;
    auto entry = std::make_unique<PVBookmark>(child, child->getTitle(), child->getChildCount() > 0, parent);
    entry->pageLabel = pageLabelOf(*child);
    const PVBookmark* made = entry.get();
    {
      std::lock_guard guard(children_lock_);
      held->push_back(std::move(entry));
    }
    // Its index among the entries held: a child the engine could not give
    // leaves no gap in the menu.
    addBookmark(made, held->size() - 1);
  }
}

// Only the pointer travels to the UI thread. It stays good as the list grows, because the list
// moves its unique_ptrs and not the entries.
void PVBookmarkManager::addBookmark(const PVBookmark* entry, std::size_t index) {
  KN_ASSERT(entry != nullptr);
  KNThreadManager::postFunctionToUIThread(document_, [link = link_, entry, index] {
    PVBookmarkManager* manager = nullptr;
    {
      std::lock_guard guard(link->lock);
      manager = link->manager;
    }
    // The main loop is the only thread that destroys the manager.
    if (manager) manager->addBookmarkToUI(entry, index);
  });
}

// Runs on the engine thread as part of the fetch. The label is empty when the entry has no
// location, its page is not in the document or there is no engine document.
std::string PVBookmarkManager::pageLabelOf(nqdoc::TOCItem& item) const {
  nqdoc::Location* location = item.getLocation();
  if (!location) return {};
  const nqdoc::PageID page = location->getPageID();
  location->release();
  const PageIndex index = document_->getPageIndex(page);
  nqdoc::Document* engine = document_->getEngineDocument();
  if (index < 0 || !engine) return {};
  const nq::String label = engine->getPageLabel(index);
  return std::string(label.view());
}

std::size_t PVBookmarkManager::heldChildCount(const PVBookmark* parent) const {
  std::lock_guard guard(children_lock_);
  // Looked up with find, so asking about a parent never fetched adds no empty list for it.
  const auto found = children_.find(parent);
  return found == children_.end() ? 0 : found->second.size();
}

void PVBookmarkManager::navigateToBookmark(const PVBookmark* entry) {
  // Comes before the jump is posted, so the jump need not wait behind a long read of children.
  KNThreadManager::cancelMessages(document_, RunnableType::ChildBookmarks, false);
  KNDocViewManager* manager = document_ ? document_->getViewManager() : nullptr;
  if (!manager || !entry) return;
  const KNNavigationPosition position = manager->getNavigationPosition();
  // In reflow mode the position saved earlier is left as it was.
  if (manager->getViewMode() != PDFViewMode::Reflow) manager->savedNavigationPosition() = position;
  postToEngine(NavigateWork{RunnableType::Default, entry});
}

void PVBookmarkManager::navigateToBookmark_impl(const PVBookmark* entry) {
  if (!entry->item) return;
  nqdoc::Location* location = entry->item->getLocation();
  if (!location) return;
  KNDestination destination;
  destination.page = location->getPageID();
  // The entry's place and zoom where it gives them, else its page.
  const auto* pdf = dynamic_cast<const empdf::PDFLocation*>(location);
  auto* renderer = dynamic_cast<empdf::PDFRenderer*>(document_->GetRenderer());
  // Must come before the release below, since the destination is read through the location.
  if (pdf && pdf->destination() && renderer) destination = destinationOf(*renderer, *pdf->destination());
  location->release();
  if (document_->getPageIndex(destination.page) < 0) return;
  // The view manager is looked up again on the UI thread, as it may have gone by the time this
  // runs.
  KNThreadManager::postFunctionToUIThread(document_, [document = document_, destination] {
    if (KNDocViewManager* manager = document->getViewManager()) manager->navigateToDestination(destination);
  });
}

}  // namespace folivo
