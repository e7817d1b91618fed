// The document's outline for the outline menu: whether it has one, the
// children of one entry at a time (read on the engine thread and handed
// to the main loop one by one, so a level fills in as it is read), and the
// jump to an entry's page. Entries are kept once made: opening a level
// again announces them again without asking the engine, and a fetch
// stopped by a jump resumes at the first entry it did not make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "docapi/nq/string.h"
#include "viewer/core/kn_runnable.h"

namespace nqdoc {
class TOCItem;
}

namespace folivo {

class KNDocument;

// One outline entry; owns its engine item.
struct PVBookmark {
  PVBookmark(nqdoc::TOCItem* item, nq::String title, bool has_children, const PVBookmark* parent)
      : item(item), title(std::move(title)), hasChildren(has_children), parent(parent) {}
  ~PVBookmark();
  PVBookmark(const PVBookmark&) = delete;
  PVBookmark& operator=(const PVBookmark&) = delete;

  nqdoc::TOCItem* item;
  nq::String title;
  bool hasChildren;
  // Null for a top-level entry.
  const PVBookmark* parent;
  // The label of the page it leads to ("iv", "12"), as the document names
  // its pages; empty when it leads to no page.
  std::string pageLabel;
};

class PVBookmarkManager {
 public:
  // Where the outline's root comes from (engine thread; the caller
  // releases it); by default the engine document's.
  using RootSource = std::function<nqdoc::TOCItem*()>;

  explicit PVBookmarkManager(KNDocument* document, RootSource root = nullptr);
  virtual ~PVBookmarkManager();
  PVBookmarkManager(const PVBookmarkManager&) = delete;
  PVBookmarkManager& operator=(const PVBookmarkManager&) = delete;

  // Whether the outline has an entry; the engine is asked once (main loop,
  // waits for the engine thread).
  bool hasBookmarks();
  bool hasBookmarks_impl();
  // Posts the fetch of the entry's children (null: the top level) from
  // start on; each arrives through addBookmarkToUI (main loop).
  void getChildBookmarks(const PVBookmark* parent, std::size_t start);
  // The fetch (engine thread): entries held from start on are announced
  // again, then the missing ones made and announced; it stops where work
  // of its type was cancelled.
  void fetchChildBookmarks(const PVBookmark* parent, std::size_t start);
  // Posts the entry to the main loop (engine thread).
  void addBookmark(const PVBookmark* entry, std::size_t index);
  // Stops outline fetches, keeps the position to come back to (outside
  // reflow) and moves the view to the entry's page (main loop).
  void navigateToBookmark(const PVBookmark* entry);
  void navigateToBookmark_impl(const PVBookmark* entry);

  // The entry reaches the menu (main loop); nothing here.
  virtual void addBookmarkToUI(const PVBookmark* entry, std::size_t index) {}

  KNDocument* getDocument() const { return document_; }
  // The entries made for a level so far (engine thread, or tests once the
  // engine is idle).
  std::size_t heldChildCount(const PVBookmark* parent) const;

 private:
  nqdoc::TOCItem* root();
  // The label of the page the item leads to, or empty (engine thread).
  std::string pageLabelOf(nqdoc::TOCItem& item) const;

  KNDocument* document_;
  RootSource root_source_;
  // The root item, read once (engine thread).
  nqdoc::TOCItem* root_item_ = nullptr;
  std::map<const PVBookmark*, std::vector<std::unique_ptr<PVBookmark>>> children_;
  mutable std::mutex children_lock_;
  std::int32_t outline_state_ = 0;
  // What posted work holds of the manager: cut (under its lock, which
  // engine work holds while it runs) when the manager goes, so work still
  // queued does nothing.
  struct Link {
    std::mutex lock;
    PVBookmarkManager* manager = nullptr;
  };
  template <class F>
  void postToEngine(F work);
  std::shared_ptr<Link> link_;
};

}  // namespace folivo
