/*
 * Keeps the current order of a document's pages, together with an index from each page's identity
 * back to its position. The constructor fills both from a walk of the page tree; each later edit
 * builds a complete new order and hands it to SetOrder, which replaces order and index together.
 * The leaves found by the walk are addressed by m_id, not by current position, so they stay valid
 * while pages move. GetPageDictionary uses both numbers to get from an identity to the page's
 * object.
 */
#include "engine/document/page_map.h"

#include <algorithm>
#include <memory>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/store.h"

namespace morvane::pdf::document {

PageMap::PageMap(store::Store& store) {
  store::PageTreeLeaves leaves =
      store::CollectPageTreeLeaves(store, store.GetRoot().GetDictionary("Pages"));
  // A Pages that is the page itself has no Count to state.
  const std::int32_t stated = leaves.root_is_page ? 1 : store.GetPageCount();
  // Must come before the cast below, which would turn a negative count into a huge one.
  if (stated < 0) mvk::throw_overflow_error();
  tree_faults_ = std::move(leaves.faults);
  std::size_t count = static_cast<std::size_t>(stated);
  // With a stated count of 5 and 3 leaves, the map gets 3 pages and lists_pages_ is set, so pages
  // are fetched through their leaves and not by Count. With no leaves the map is empty and the
  // flag stays off.
  if (!leaves.counts_agree || leaves.pages.size() != count) {
    // The tree is the truth: its leaves are the pages, found by reference.
    if (leaves.pages.size() > static_cast<std::size_t>(INT32_MAX)) throw mvk::corrupt_data();
    count = leaves.pages.size();
    lists_pages_ = !leaves.pages.empty();
  }
  leaves_ = std::move(leaves.pages);
  std::vector<PageID> order;
  order.reserve(count);
  // Each identity carries this map's address, so the map must not change address while identities
  // are in use.
  for (std::size_t i = 0; i < count; ++i) order.push_back({this, static_cast<std::int32_t>(i)});
  SetOrder(std::move(order));
}

// Builds the index from the new order before touching either member, so an exception while filling
// it leaves the old pair in place. Each identity may occur once: emplace would keep the first
// position of a repeated one.
void PageMap::SetOrder(std::vector<PageID> order) {
  std::unordered_map<PageID, std::int32_t> index;
  index.max_load_factor(1.0f);
  index.reserve(order.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    index.emplace(order[k], static_cast<std::int32_t>(k));
  order_ = std::move(order);
  index_ = std::move(index);
}

// A deleted page has no entry, so its identity gives kNoPageIndex until the page is restored.
// Identities of another map are not found either, because the map pointer is part of the
// comparison.
std::int32_t PageMap::GetPageIndex(PageID id) const {
  if (id.empty()) return kNoPageIndex;
  auto it = index_.find(id);
  return it == index_.end() ? kNoPageIndex : it->second;
}

PageID PageMap::GetPageIDForIndex(std::int32_t index) const {
  if (index < 0 || index >= GetPageCount()) return kNoPage;
  return order_[static_cast<std::size_t>(index)];
}

PageID PageMap::GetNextPage(PageID id) const {
  const std::int32_t k = GetPageIndex(id);
  if (k == kNoPageIndex) return kNoPage;
  // After the last page k + 1 equals the count, which the range check there turns into kNoPage.
  return GetPageIDForIndex(k + 1);
}

PageID PageMap::GetPreviousPage(PageID id) const {
  const std::int32_t k = GetPageIndex(id);
  // Covers both the first page and an unknown one, as kNoPageIndex is negative.
  if (k < 1) return kNoPage;
  return GetPageIDForIndex(k - 1);
}

std::optional<store::PageTreeLeaf> PageMap::GetListedPage(PageID id) const {
  if (!lists_pages_) return std::nullopt;
  return GetWalkedPage(id);
}

std::optional<store::PageTreeLeaf> PageMap::GetWalkedPage(PageID id) const {
  // The page must be in the current order: a deleted page gives nothing although its leaf is still
  // stored.
  if (id.m_map != this || GetPageIndex(id) == kNoPageIndex) return std::nullopt;
  // Every PageID of the map was made from a position of the walk.
  if (id.m_id < 0 || static_cast<std::size_t>(id.m_id) >= leaves_.size()) return std::nullopt;
  return leaves_[static_cast<std::size_t>(id.m_id)];
}

// Returns each removed page with its position before the deletion, the form RestorePages takes.
// Deleting 3, 1, 1 from A B C D leaves A C and returns (1, B) and (3, D). Positions outside the
// order match nothing and are ignored.
std::vector<std::pair<std::int32_t, PageID>> PageMap::DeletePages(
    std::vector<std::int32_t> positions) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::vector<std::pair<std::int32_t, PageID>> saved;
  std::vector<PageID> order;
  order.reserve(order_.size());
  std::size_t next = 0;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    while (next < positions.size() && positions[next] < static_cast<std::int32_t>(k)) ++next;
    if (next < positions.size() && positions[next] == static_cast<std::int32_t>(k)) {
      saved.emplace_back(static_cast<std::int32_t>(k), order_[k]);
    } else {
      order.push_back(order_[k]);
    }
  }
  SetOrder(std::move(order));
  return saved;
}

void PageMap::RestorePages(std::vector<std::pair<std::int32_t, PageID>> saved) {
  // Ascending order makes each old position right again when its turn comes: into A C, B goes in
  // at 1 and then D at 3. Starting with D would find only two pages and throw.
  std::sort(saved.begin(), saved.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Edits a copy, so a bad position throws with the map unchanged.
  std::vector<PageID> order = order_;
  for (const auto& [position, id] : saved) {
    if (position < 0 || static_cast<std::size_t>(position) > order.size())
      throw mvk::corrupt_data();
    order.insert(order.begin() + position, id);
  }
  SetOrder(std::move(order));
}

// The target is a position in the order before the move, and the block lands in front of the page
// there: moving 0 and 1 of A B C D E to 4 gives C D A B E. The block keeps page order, whatever
// order the positions came in.
void PageMap::MovePages(std::vector<std::int32_t> positions, std::int32_t target) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  const std::int32_t count = GetPageCount();
  std::vector<bool> moving(order_.size(), false);
  std::vector<PageID> block;
  for (std::int32_t p : positions) {
    if (p < 0 || p >= count) continue;
    moving[static_cast<std::size_t>(p)] = true;
    block.push_back(order_[static_cast<std::size_t>(p)]);
  }
  std::vector<PageID> order;
  order.reserve(order_.size());
  bool placed = false;
  for (std::int32_t k = 0; k < count; ++k) {
    // Tested before the moving flag, so the block is placed even when the target page is itself
    // being moved.
    if (!placed && k == target) {
      order.insert(order.end(), block.begin(), block.end());
      placed = true;
    }
    if (!moving[static_cast<std::size_t>(k)]) order.push_back(order_[static_cast<std::size_t>(k)]);
  }
  // A target outside the order, such as the page count, puts the block at the end.
  if (!placed) order.insert(order.end(), block.begin(), block.end());
  SetOrder(std::move(order));
}

// Makes positions the whole new order: pages it does not name drop out, the first mention of a
// page keeps its identity, and each repeat takes the next copy under a new one. With pages A B
// just loaded and positions 1, 0, 1, the result is B, A and a page whose m_id is 2.
void PageMap::ArrangePages(const std::vector<std::int32_t>& positions,
                           const std::vector<store::PageTreeLeaf>& copies) {
  const std::int32_t count = GetPageCount();
  std::vector<bool> named(order_.size(), false);
  std::size_t repeats = 0;
  for (const std::int32_t p : positions) {
    if (p < 0 || p >= count) throw mvk::corrupt_data();
    if (named[static_cast<std::size_t>(p)]) ++repeats;
    named[static_cast<std::size_t>(p)] = true;
  }
  // All checks come before any change, and there must be a copy for each repeat.
  if (repeats > copies.size() || leaves_.size() + copies.size() > static_cast<std::size_t>(INT32_MAX))
    throw mvk::corrupt_data();
  // The leaves of every page as the map knows them, then the copies'.
  std::vector<store::PageTreeLeaf> leaves = leaves_;
  std::vector<PageID> order;
  order.reserve(positions.size());
  // From here the flags mean already placed, no longer merely named.
  std::fill(named.begin(), named.end(), false);
  std::size_t next = 0;
  for (const std::int32_t p : positions) {
    if (!named[static_cast<std::size_t>(p)]) {
      named[static_cast<std::size_t>(p)] = true;
      order.push_back(order_[static_cast<std::size_t>(p)]);
      continue;
    }
    // The size before the push is the index the copy is about to get, which keeps m_id and leaf in
    // step.
    order.push_back({this, static_cast<std::int32_t>(leaves.size())});
    leaves.push_back(copies[next++]);
  }
  leaves_ = std::move(leaves);
  lists_pages_ = true;
  SetOrder(std::move(order));
}

PageMap& GetPageMap(DocumentCaches& caches, store::Store& store) {
  return caches.appendages().get_or_create<PageMap>(
      [&] { return std::make_unique<mvk::appendage_detail::node<PageMap>>(store); });
}

store::Dictionary GetPageDictionary(store::Store& store, PageID id) {
  const std::int32_t position = id.m_map ? id.m_map->GetPageIndex(id) : kNoPageIndex;
  if (id.m_map && id.m_map->lists_pages()) {
    const std::optional<store::PageTreeLeaf> leaf = id.m_map->GetListedPage(id);
    // Reached for an identity no longer in the order, such as that of a deleted page.
    if (!leaf) throw mvk::corrupt_data();
    // A page whose object cannot be read stands as an empty page: the
    // default size, no content.
    if (!leaf->readable) {
      store::Dictionary page = store.NewUncachedDictionary();
      page.SetName("Type", "Page");
      return page;
    }
    return store::GetPageTreeLeaf(store, *leaf);
  }
  // The Counts agree with the leaves, so the leaf the walk found at the
  // page's position when the map was made is the one a descent by Count
  // finds at its position now: page edits move page objects, never
  // renumber them. Hint tables, while they can answer, keep answering
  // first, as the store does.
  if (position != kNoPageIndex && store.GetPageObjectNumberFromHints(position) < 0) {
    const std::optional<store::PageTreeLeaf> leaf = id.m_map->GetWalkedPage(id);
    if (leaf && leaf->readable && leaf->kid_index == -1)
      return store.GetObject(leaf->reference).AsDictionary();
  }
  return store.GetPageDictionary(position);
}

}  // namespace morvane::pdf::document
