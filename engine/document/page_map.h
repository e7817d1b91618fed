// PageMap: the per-document list of PageIDs in current page order, and the
// translation between a PageID and its page's current position. It is built
// from the page tree when first asked for and changes afterwards only
// through the page edits below, which the document layer runs together
// with its edits of the page tree.
//
// The map lists the pages the tree really holds: when the file's page count
// (the root's Count) or any node's Count disagrees with the leaves below it,
// the map counts the leaves and keeps their references itself, so a lying
// Count neither lists pages that do not exist nor hides real ones, and a
// claimed count of 2^31 pages reserves nothing. A kid of the tree whose
// object cannot be read is a page too, as other readers count it.
//
// When the Counts agree the map keeps the leaves too (the walk that counts
// them has found them anyway), so that finding a page by its PageID is one
// read: a descent by Count reads every kid before the page in its node,
// which over a flat tree of many pages makes reading all pages quadratic.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/document/document_caches.h"
#include "engine/document/page_id.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"
#include "engine/store/page_tree.h"

namespace morvane::pdf::store {
class Store;
}

namespace morvane::pdf::document {

class PageMap {
 public:
  // Reads the page count and walks the page tree. A count that cannot be
  // read (no Pages, no Count) is mvk::corrupt_data; a negative one
  // std::overflow_error.
  explicit PageMap(store::Store& store);
  PageMap(const PageMap&) = delete;
  PageMap& operator=(const PageMap&) = delete;

  // The page's current position, or -2 (an empty PageID, another map's, a
  // deleted page's).
  std::int32_t GetPageIndex(PageID id) const;
  // The PageID at a position, or {null, -2}.
  PageID GetPageIDForIndex(std::int32_t index) const;
  std::int32_t GetPageCount() const { return static_cast<std::int32_t>(order_.size()); }
  PageID GetNextPage(PageID id) const;
  PageID GetPreviousPage(PageID id) const;

  // Where the page of a PageID of this map is, when the map lists the
  // tree's leaves itself (the tree's Counts disagree with it, or pages are
  // written in place); empty otherwise, and then the leaf of
  // GetWalkedPage, which a descent of the tree by Count would find.
  std::optional<store::PageTreeLeaf> GetListedPage(PageID id) const;
  bool lists_pages() const { return lists_pages_; }
  // The page object the walk found for a PageID of this map, whether or
  // not the map lists the pages; empty for a PageID not in the map.
  std::optional<store::PageTreeLeaf> GetWalkedPage(PageID id) const;
  // What the walk of the tree passed over (loops, kids that cannot be
  // read), for a check to list.
  const std::vector<store::PageTreeFault>& tree_faults() const { return tree_faults_; }

  // Page edits. Each rebuilds the order from a copy and then the index.
  //
  // Drops the pages at the positions (positions outside the map are
  // ignored) and returns {position, PageID} of each, ascending: what
  // RestorePages needs to undo the delete.
  std::vector<std::pair<std::int32_t, PageID>> DeletePages(std::vector<std::int32_t> positions);
  // Inserts saved PageIDs back at their positions, ascending; a position
  // beyond the order built so far is mvk::corrupt_data (the map is then
  // unchanged).
  void RestorePages(std::vector<std::pair<std::int32_t, PageID>> saved);
  // Takes the pages at the positions out and inserts them as one block, in
  // their current order, before the page that held target, or at the end
  // when target is at or past the page count.
  void MovePages(std::vector<std::int32_t> positions, std::int32_t target);
  // Makes the order the pages at the positions, in that order: a position
  // named again stands, each time after its first, for the next of the
  // copies (a page of its own, where the leaf given is). The map then
  // lists its pages itself. A position outside the map, or fewer copies
  // than repeats, is mvk::corrupt_data (the map is then unchanged).
  void ArrangePages(const std::vector<std::int32_t>& positions, const std::vector<store::PageTreeLeaf>& copies);

 private:
  void SetOrder(std::vector<PageID> order);

  std::vector<PageID> order_;
  std::unordered_map<PageID, std::int32_t> index_;
  // Pages by m_id, as the walk of the tree found them.
  std::vector<store::PageTreeLeaf> leaves_;
  // Set when the leaves, not the tree's Counts, say where pages are.
  bool lists_pages_ = false;
  std::vector<store::PageTreeFault> tree_faults_;
};

// The document's page map, made on first use. A failure while making it
// leaves nothing behind; the next call tries again.
PageMap& GetPageMap(DocumentCaches& caches, store::Store& store);

// The page dictionary of a PageID, found through the map the PageID names;
// for a page whose object cannot be read, a dictionary of its own that
// stands for an empty page. An empty PageID or one not in its map (a
// deleted page) is mvk::corrupt_data.
store::Dictionary GetPageDictionary(store::Store& store, PageID id);

}  // namespace morvane::pdf::document
