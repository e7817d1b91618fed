// PageStructure: the text structure of one page, a tree of StructureNodes
// whose leaves each own a range of the page's content, numbered in reading
// order. Highlights, search, copy, word detection and reflow read it; for a
// tagged document it is taken from the logical structure tree (the tagged
// builder). Finished structures are kept per document in two caches, one
// for tagged and one for inferred structure, keyed by the page object's
// current version and the parse of its content they were built from: an
// edited page gets a new structure, an unchanged one is not built again
// while its entry lives.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/textextract/inference_statistics.h"
#include "engine/textextract/node_layout.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::document {
class DocumentCaches;
class PageDisplayList;
}  // namespace morvane::pdf::document

namespace morvane::pdf::textextract {

// A leaf's content: its range of the page, and where its source lines start
// (none for tagged structure).
struct LeafContent {
  content::ContentRange range;
  std::vector<ContentPoint> lineStarts;
};

class StructureNode {
 public:
  StructureNode* parent = nullptr;
  // Children by the builder's key: for tagged structure the kid index.
  std::map<std::uint64_t, StructureNode*> childMap;
  LeafContent* content = nullptr;
  NodeLayout* layout = nullptr;
  std::int64_t orderNumber = 0;
  // Inferred spaces and line ranges (empty for tagged structure).
  std::vector<ContentPoint> breaks;
  std::vector<content::ContentRange> ranges;

  // What reading order asks of a node (mark_handler.h): children in key
  // order (filled when the tree is numbered), a leaf's range, its number.
  const std::vector<const StructureNode*>& children() const { return ordered_; }
  const content::ContentRange* leafRange() const {
    return childMap.empty() && content ? &content->range : nullptr;
  }
  std::int64_t order() const { return orderNumber; }

 private:
  friend void NumberStructureNodes(StructureNode& node, std::int64_t& counter);
  std::vector<const StructureNode*> ordered_;
};

// Pre-order numbering from counter on: the node, then each child in key
// order. Also fixes each node's ordered children. Not recursive.
void NumberStructureNodes(StructureNode& node, std::int64_t& counter);

// Calls visit(leaf) for each node without children under node (node itself
// when it has none), depth first, children in key order (the reading
// order of a numbered tree), until visit returns false. Not recursive:
// structures can be deep.
template <class Visit>
void VisitLeaves(const StructureNode* node, Visit&& visit) {
  std::vector<const StructureNode*> pending;
  if (node) pending.push_back(node);
  while (!pending.empty()) {
    const StructureNode* current = pending.back();
    pending.pop_back();
    const auto& children = current->children();
    if (children.empty()) {
      if (!visit(*current)) return;
      continue;
    }
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.push_back(*child);
  }
}

class PageStructure {
 public:
  explicit PageStructure(document::PageID page);
  PageStructure(const PageStructure&) = delete;
  PageStructure& operator=(const PageStructure&) = delete;

  // A node under parent (null for a root) with the layout; not yet linked
  // into parent's children.
  StructureNode* NewNode(StructureNode* parent, NodeLayout* layout);
  LeafContent* NewLeafContent(const content::ContentRange& range);

  StructureNode* ActiveRootNode() { return useFallbackRoot ? fallbackRoot : root; }
  // Reading order's view (ContentPointLessThan_StructureOrder).
  const StructureNode* ActiveRoot() const { return useFallbackRoot ? fallbackRoot : root; }
  std::size_t node_count() const { return nodes_.size(); }

  // Ranges of the leaves under Block nodes, in tree order.
  std::vector<content::ContentRange> blockRanges;
  mvk::transient_heap heap;
  LayoutBuilder layouts;
  StructureNode* root = nullptr;
  StructureNode* fallbackRoot = nullptr;
  bool useFallbackRoot = false;
  document::PageID page;
  // 0 = 0°, 1 = 90°, 2 = 180°, 3 = 270°.
  std::optional<std::uint8_t> textDirection;
  // What inference measured (inferred structure only).
  std::optional<InferenceStatistics> statistics;

 private:
  std::deque<StructureNode> nodes_;
  std::deque<LeafContent> leaves_;
};

// The cache of one kind of structure: {page version, content parse} ->
// structure.
struct StructureCacheKey {
  std::uint64_t position = 0;
  std::int32_t tag = 0;
  std::uint32_t content = 0;
  auto operator<=>(const StructureCacheKey&) const = default;
};

struct structure_cache_traits {
  using key_type = StructureCacheKey;
  using value_type = mvk::engine_unique_ptr<PageStructure>;
  // What an entry charges the pool: a holding entry more than an empty one.
  static std::uint64_t size_of(const value_type& value) { return value ? 384 : 8; }
};

class StructureCache {
 public:
  StructureCache(bool tagged, bool fullAnalysis, bool forFlow = false);
  // The page's structure, built on a miss (outside the map's lock; the first
  // of two racing insertions wins). A failing build caches nothing.
  std::shared_ptr<PageStructure> GetPageStructure(mvk::pdf::document& document,
                                                  document::PageID page);
  std::size_t size() { return map_->size(); }
  mvk::cache_detail::cache_map<structure_cache_traits>& map() { return *map_; }

 private:
  mvk::cache_detail::cache_map_owner<structure_cache_traits> map_;
  std::uint8_t tagged_;
  std::uint8_t fullAnalysis_;
  std::uint8_t forFlow_;
};

// The appendages the two caches hang on a document's caches under.
struct TaggedStructureCacheKey : StructureCache {
  TaggedStructureCacheKey() : StructureCache(true, false) {}
};
struct UntaggedStructureCacheKey : StructureCache {
  UntaggedStructureCacheKey() : StructureCache(false, false) {}
};
struct FlowStructureCacheKey : StructureCache {
  FlowStructureCacheKey() : StructureCache(false, false, true) {}
};
StructureCache& GetTaggedStructureCache(document::DocumentCaches& caches);
StructureCache& GetUntaggedStructureCache(document::DocumentCaches& caches);
// The inferred structure the reflow lays a page out by: as the untagged
// one, but parts far apart on one baseline (code and the comment beside
// it, a table's row) stay one line, a line of its own, and the page's
// running heads and feet and text marked as a pagination artifact are
// left out, as no part of what is read on from page to page.
StructureCache& GetFlowStructureCache(document::DocumentCaches& caches);

// The page's structure from the cache of the document's kind: tagged when
// the document has a structure tree, else inferred.
std::shared_ptr<PageStructure> GetPageStructure(mvk::pdf::document& document,
                                                document::PageID page);

// Builds without a cache. fullAnalysis: an inferred structure is kept
// even where it does not look like flowing text; forFlow: the structure
// for the flow (GetFlowStructureCache).
mvk::engine_unique_ptr<PageStructure> BuildPageStructure(mvk::pdf::document& document,
                                                         document::PageID page,
                                                         document::PageDisplayList& list,
                                                         bool tagged, bool fullAnalysis = false,
                                                         bool forFlow = false);

}  // namespace morvane::pdf::textextract
