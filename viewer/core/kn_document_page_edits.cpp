// Page edits of the open document and their undo and redo; none of a
// document whose own rights forbid changing it. The engine keeps the page
// tree in versions, so stepping the transaction list back
// shows it the tree as it was; the page order (the page map) has no
// versions, so each step carries functions that put it back themselves.
#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/document/page_map.h"
#include "engine/foundation/base/exceptions.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/localized_string.h"
#include "viewer/core/pv_undo_redo_manager.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

using morvane::pdf::document::PageMap;
using morvane::pdf::transactions::NullFunctor;
using morvane::pdf::transactions::TransactionFunction;
using morvane::pdf::transactions::TransactionInfo;
using morvane::pdf::transactions::TransactionLock;

std::vector<std::pair<std::int32_t, nqdoc::PageID>> savedPairs(const std::set<nqdoc::PageSetEntry>& set) {
  std::vector<std::pair<std::int32_t, nqdoc::PageID>> pairs;
  for (const nqdoc::PageSetEntry& entry : set) pairs.emplace_back(entry.index, entry.page);
  return pairs;
}

std::vector<std::int32_t> positionsOf(const std::set<nqdoc::PageSetEntry>& set) {
  std::vector<std::int32_t> positions;
  for (const nqdoc::PageSetEntry& entry : set) positions.push_back(entry.index);
  return positions;
}

// The target the engine's move takes for a block at positions: a target
// that is itself moved stands for the next page that stays.
std::int32_t effectiveMoveTarget(const std::vector<std::int32_t>& positions, std::int32_t target,
                                 std::int32_t count) {
  target = std::max(target, 0);
  while (target < count && std::binary_search(positions.begin(), positions.end(), target)) ++target;
  return target;
}

}  // namespace

std::set<nqdoc::PageSetEntry> pageIndexSet(const PageMap* map, const std::vector<nqdoc::PageID>& pages) {
  std::set<nqdoc::PageSetEntry> set;
  if (!map) return set;
  for (const nqdoc::PageID& page : pages) {
    if (page.m_map != map || page.m_id == kNoPageIndex) continue;
    const std::int32_t index = map->GetPageIndex(page);
    if (index != kNoPageIndex) set.insert({index, page});
  }
  return set;
}

nqdoc::PageID pageAfterDeletion(const std::vector<nqdoc::PageID>& order,
                                const std::vector<nqdoc::PageID>& deleted, const nqdoc::PageID& current) {
  const auto is_deleted = [&](const nqdoc::PageID& page) {
    return std::find(deleted.begin(), deleted.end(), page) != deleted.end();
  };
  if (!is_deleted(current)) return current;
  const auto at = std::find(order.begin(), order.end(), current);
  if (at == order.end()) return {};
  // Forward over the run of deleted pages the current one stands in, then
  // backward from before it.
  for (auto it = at; it != order.end(); ++it)
    if (!is_deleted(*it)) return *it;
  for (auto it = at; it != order.begin();) {
    --it;
    if (!is_deleted(*it)) return *it;
  }
  return {};
}

PageMap* KNDocument::pageMap() const { return engine_document_ ? engine_document_->getPageMap() : nullptr; }

bool KNDocument::recordPageEdit(const char* undo_key, const char* redo_key, TransactionFunction after_undo,
                                TransactionFunction after_redo, const std::function<bool()>& edit) {
  {
    TransactionLock lock(transactions_, TransactionLock::kRecord);
    transactions_.RecordPending(lock, {NullFunctor(), std::move(after_undo), NullFunctor(), std::move(after_redo)},
                                {localizedString(undo_key), localizedString(redo_key)});
  }
  bool done = false;
  try {
    done = edit();
  } catch (...) {
    done = false;
  }
  // The engine refused the edit (a document keeps at least one page; no
  // tree its walk could not read whole is edited): the step goes with
  // whatever the engine began, its functions never called, and the steps
  // an undo left can still be redone.
  if (done)
    transactions_.CommitPending();
  else
    transactions_.AbandonPending();
  return done;
}

bool KNDocument::deletePages(const std::vector<nqdoc::PageID>& pages, const KNPageEditCallback& undo,
                             const KNDeleteRedoCallback& redo) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  if (!allowsChanges()) return false;
  const std::set<nqdoc::PageSetEntry> set = pageIndexSet(pageMap(), pages);
  if (set.empty()) return true;
  auto after_undo = [this, set, undo](const TransactionInfo& info) {
    if (PageMap* map = pageMap()) map->RestorePages(savedPairs(set));
    KNThreadManager::postFunctionToUIThread(this, [undo, info] {
      if (undo) undo(info);
    });
  };
  auto after_redo = [this, set, redo, pages](const TransactionInfo& info) {
    PageMap* map = pageMap();
    if (!map) return;
    // Chosen before the order changes, as the view shows it now.
    nqdoc::PageID shown;
    if (KNDocViewManager* manager = getViewManager()) shown = manager->getPageAfterDeletion(pages);
    map->DeletePages(positionsOf(set));
    KNThreadManager::postFunctionToUIThread(this, [redo, info, shown] {
      if (redo) redo(info, shown);
    });
  };
  return recordPageEdit("IDS_UNDO_DELETE_PAGE", "IDS_REDO_DELETE_PAGE", std::move(after_undo),
                        std::move(after_redo), [&] { return GetDocument()->deletePages(set); });
}

bool KNDocument::rotatePages(const std::vector<nqdoc::PageID>& pages, std::int32_t angle,
                             const KNPageEditCallback& undo, const KNPageEditCallback& redo) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  if (!allowsChanges()) return false;
  if (angle % 90 != 0) return false;
  if (pageIndexSet(pageMap(), pages).empty() || angle % 360 == 0) return true;
  // The rotation lives in the page objects, which the versions restore.
  const auto tell = [this](KNPageEditCallback callback) {
    return [this, callback](const TransactionInfo& info) {
      KNThreadManager::postFunctionToUIThread(this, [callback, info] {
        if (callback) callback(info);
      });
    };
  };
  const std::int32_t quarter_turns = angle / 90 % 4;
  return recordPageEdit("IDS_UNDO_ROTATE_PAGE", "IDS_REDO_ROTATE_PAGE", tell(undo), tell(redo),
                        [&] { return GetDocument()->rotatePages(pages, quarter_turns); });
}

bool KNDocument::movePages(const std::vector<nqdoc::PageID>& pages, PageIndex target,
                           const KNPageEditCallback& undo, const KNPageEditCallback& redo) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  if (!allowsChanges()) return false;
  const std::set<nqdoc::PageSetEntry> set = pageIndexSet(pageMap(), pages);
  if (set.empty()) return true;
  auto after_undo = [this, set, undo](const TransactionInfo& info) {
    PageMap* map = pageMap();
    if (!map) return;
    // After the move the block stands together, in index order, from the
    // place of its first page.
    const std::int32_t first = map->GetPageIndex(set.begin()->page);
    if (first == kNoPageIndex) throw mvk::corrupt_data();
    std::vector<std::int32_t> block(set.size());
    for (std::size_t k = 0; k < block.size(); ++k) block[k] = first + static_cast<std::int32_t>(k);
    map->DeletePages(block);
    map->RestorePages(savedPairs(set));
    KNThreadManager::postFunctionToUIThread(this, [undo, info] {
      if (undo) undo(info);
    });
  };
  auto after_redo = [this, set, target, redo](const TransactionInfo& info) {
    PageMap* map = pageMap();
    if (!map) return;
    const std::vector<std::int32_t> positions = positionsOf(set);
    map->MovePages(positions, effectiveMoveTarget(positions, target, map->GetPageCount()));
    KNThreadManager::postFunctionToUIThread(this, [redo, info] {
      if (redo) redo(info);
    });
  };
  return recordPageEdit("IDS_UNDO_MOVE_PAGE", "IDS_REDO_MOVE_PAGE", std::move(after_undo), std::move(after_redo),
                        [&] { return GetDocument()->movePages(pages, target); });
}

nqdoc::SharedComment KNDocument::recordCommentCreation(const char* undo_key, const char* redo_key,
                                                      const nqdoc::PageID& page, const nq::DocRect& rect,
                                                      const std::function<nqdoc::SharedComment()>& make) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  // The comment's annotation lives in the store, whose versions the steps
  // move; the page's list of comments (what is drawn and hit) does not, so
  // each step takes the comment out of it or puts it back itself.
  struct Made {
    nqdoc::SharedComment comment;
    std::int32_t index = -1;
  };
  const auto made = std::make_shared<Made>();
  auto after_undo = [this, made, page, rect](const TransactionInfo&) {
    nqdoc::Document* engine = GetDocument();
    if (!engine || !made->comment) return;
    made->index = engine->detachComment(made->comment.get()).second;
    requestReRender(rect, page);
  };
  auto after_redo = [this, made, page, rect](const TransactionInfo&) {
    nqdoc::Document* engine = GetDocument();
    if (!engine || !made->comment) return;
    engine->attachComment(made->comment, made->index >= 0 ? &made->index : nullptr);
    requestReRender(rect, page);
  };
  recordPageEdit(undo_key, redo_key, std::move(after_undo), std::move(after_redo), [&] {
    made->comment = make();
    return made->comment != nullptr;
  });
  return made->comment;
}

bool KNDocument::recordCommentEdit(const char* undo_key, const char* redo_key, const nqdoc::PageID& page,
                                   const nq::DocRect& rect, const std::function<bool()>& edit) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  auto redraw = [this, page, rect](const TransactionInfo&) { requestReRender(rect, page); };
  return recordPageEdit(undo_key, redo_key, redraw, redraw, edit);
}

bool KNDocument::recordCommentDeletion(const char* undo_key, const char* redo_key, const nqdoc::PageID& page,
                                       const nq::DocRect& rect, nqdoc::Comment* comment) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  nqdoc::Document* engine = GetDocument();
  if (!engine || !comment) return false;
  // As for a comment made: the store's versions bring the annotation back
  // into the page's list of annotations, the steps the comment (and its
  // replies) back into the page's list of comments.
  struct Taken {
    nqdoc::SharedComment comment;
    std::int32_t index = -1;
    std::vector<nqdoc::SharedComment> replies;
  };
  const auto taken = std::make_shared<Taken>();
  auto after_undo = [this, taken, page, rect](const TransactionInfo&) {
    nqdoc::Document* document = GetDocument();
    if (!document || !taken->comment) return;
    document->attachComment(taken->comment, taken->index >= 0 ? &taken->index : nullptr);
    for (const nqdoc::SharedComment& reply : taken->replies) document->attachComment(reply, nullptr);
    requestReRender(rect, page);
  };
  auto after_redo = [this, taken, page, rect](const TransactionInfo&) {
    nqdoc::Document* document = GetDocument();
    if (!document || !taken->comment) return;
    for (const nqdoc::SharedComment& reply : taken->replies) document->detachComment(reply.get());
    taken->index = document->detachComment(taken->comment.get()).second;
    requestReRender(rect, page);
  };
  return recordPageEdit(undo_key, redo_key, std::move(after_undo), std::move(after_redo), [&] {
    // Held here while its annotation leaves the page.
    const auto [held, index] = engine->detachComment(comment);
    if (!held) return false;
    taken->comment = held;
    taken->index = index;
    taken->replies = engine->deleteComment(held.get());
    requestReRender(rect, page);
    return true;
  });
}

// A page order that cannot be put back (a step's page missing from it) is
// the engine's corrupt data: the walk stops at that step, and the state the
// list reports is the one it stopped in.
void KNDocument::undoPDFTransaction(std::size_t count) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  try {
    transactions_.Undo(count);
  } catch (const std::exception&) {
  }
}

void KNDocument::redoPDFTransaction(std::size_t count) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  try {
    transactions_.Redo(count);
  } catch (const std::exception&) {
  }
}

void KNDocument::postUpdateUndoRedoState(std::size_t undo_count, std::size_t redo_count,
                                         std::optional<std::string> undo_title,
                                         std::optional<std::string> redo_title) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KNThreadManager::postToUIThread(std::make_shared<KNUpdateUndoRedoStateRunnable>(
      this, getViewManager(), undo_count, redo_count, std::move(undo_title), std::move(redo_title)));
}

void KNUpdateUndoRedoStateRunnable::operator()() {
  // A manager gone since (it leaves its document when deleted) is not
  // reached.
  if (!manager_ || !getDocument() || getDocument()->getViewManager() != manager_) return;
  std::vector<std::string> undo_titles, redo_titles;
  if (undo_title_) undo_titles.push_back(*undo_title_);
  if (redo_title_) redo_titles.push_back(*redo_title_);
  manager_->updateUndoRedoState(undo_count_ != 0, redo_count_ != 0, undo_titles, redo_titles);
}

}  // namespace folivo
