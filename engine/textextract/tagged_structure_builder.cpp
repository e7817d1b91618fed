/*
 * Work happens in two phases. While the display list plays, each sequence whose owner resolves
 * adds an item to items_, and the drawing callbacks move the newest item's range along through
 * Track. After playback, BuildStructure turns each item into a path of elements up to the tree
 * root and merges the paths into nodes of structure_. Both phases share tables_, which maps what
 * an element's kids name to their positions and is filled on first need. A sequence or item given
 * up in either phase adds to lost_, while std::bad_alloc is passed on.
 */
#include "engine/textextract/tagged_structure_builder.h"

#include <new>

#include "engine/content/begin_marked_content_dl_entry.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/tree_find.h"
#include "engine/foundation/base/cycle_guard.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/clip_tests.h"
#include "engine/store/store.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/role_map.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {

namespace {

// An element's layout attributes: A when it is a dictionary, else A's
// first element when that is one.
std::optional<store::Dictionary> AttributesOf(const store::Dictionary& element) {
  const store::Object a = element.Get("A");
  if (a.GetKind() == store::ObjectKind::kDictionary) return a.AsDictionary();
  if (a.GetKind() == store::ObjectKind::kArray) {
    const store::Array array = a.AsArray();
    if (array.size() > 0) {
      const store::Object first = array.Get(0);
      if (first.GetKind() == store::ObjectKind::kDictionary) return first.AsDictionary();
    }
  }
  return std::nullopt;
}

// The standard type a node of the element is laid out as: "P" when the
// element maps to none, or its S cannot be read.
const char* NodeType(mvk::pdf::document& document, const store::Dictionary& element) {
  try {
    if (const char* role = LookUpStandardRole(document, element)) return role;
  } catch (const mvk::corrupt_data&) {
  }
  return "P";
}

}  // namespace

TaggedStructureBuilder::TaggedStructureBuilder(TextConsumerSetup& setup,
                                               mvk::pdf::document& document,
                                               const content::ContentRecord* record,
                                               document::PageID page, PageStructure& structure)
    : GStateConsumer(setup.caches, setup.context, record),
      document_(document),
      structure_(structure),
      page_(page) {
  // m_map is followed only for a page that is not empty. A negative index leaves pageRef_ unset,
  // and Resolve then turns down every sequence.
  const std::int32_t index = page.empty() ? document::kNoPageIndex : page.m_map->GetPageIndex(page);
  if (index >= 0) {
    try {
      pageRef_ = document.store().GetPageReference(index);
    } catch (const mvk::corrupt_data&) {
      // No reference: no sequence can be matched to the page.
    }
  }
}

ContentPoint TaggedStructureBuilder::Position() {
  ContentPoint point;
  point.page = page_;
  point.entry = GetEntryIndex();
  return point;
}

// The first thing drawn sets the start, not the begin entry: with the begin at entry 10 and the
// first text at 12, the range starts at 12. The end moves only while depth_ is above 0, so content
// drawn after the sequence has closed does not stretch it.
void TaggedStructureBuilder::Track() {
  if (items_.empty()) return;
  if (pendingStart_) {
    items_.back().range.start = Position();
    pendingStart_ = false;
  }
  if (depth_ > 0) items_.back().range.end = Position();
}

bool TaggedStructureBuilder::WantsPath(const Rectangle& box, bool stroke) {
  return render::PathBoundsIntersectClip(state(), state().user_clip_bounds(), box, stroke);
}

void TaggedStructureBuilder::BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) {
  GStateConsumer::BeginMarkedContent(entry);
  if (!entry.sequence()) {
    armed_ = 0;
    return;
  }
  std::optional<std::pair<store::Dictionary, std::uint64_t>> owner;
  // A sequence without an MCID names no owner, so it does not count as lost.
  if (entry.mcid()) {
    owner = Resolve(entry.struct_parents(), *entry.mcid());
    if (!owner) ++lost_;
  }
  pendingStart_ = owner.has_value();
  if (!owner) {
    // An unresolved sequence inside a resolved one is counted so that its end is not taken for the
    // outer end: depth_ goes 1, 2, 1, and only the last end closes the range. Outside a resolved
    // sequence there is nothing to balance.
    if (depth_ > 0) ++depth_;
    return;
  }
  ++depth_;
  const ContentPoint here = Position();
  items_.push_back({std::move(owner->first), owner->second, {here, here}});
}

void TaggedStructureBuilder::EndMarkedContent() {
  GStateConsumer::EndMarkedContent();
  if (armed_ == 0) {
    armed_ = 1;
    return;
  }
  if (depth_ == 1 && !items_.empty()) {
    // Still pending means nothing was drawn, so start and end both become the position of this
    // end.
    if (pendingStart_) {
      items_.back().range.start = Position();
      pendingStart_ = false;
    }
    items_.back().range.end = Position();
  }
  if (depth_ > 0) --depth_;
}

std::optional<std::pair<store::Dictionary, std::uint64_t>> TaggedStructureBuilder::Resolve(
    std::int32_t structParents, std::int32_t mcid) {
  // MakeMcidTable dereferences pageRef_ without a check and relies on this test. Ruling out
  // negative MCIDs also keeps the unsigned casts below meaningful.
  if (mcid < 0 || !pageRef_) return std::nullopt;
  try {
    if (!parentTreeRead_) {
      // Set before the read, so that a root that throws is not read again for each sequence;
      // parentTree_ just stays empty.
      parentTreeRead_ = true;
      const std::optional<store::Dictionary> root =
          document_.store().GetRoot().GetOptionalDictionary("StructTreeRoot");
      if (root) parentTree_ = root->GetOptionalDictionary("ParentTree");
    }
    if (!parentTree_) return std::nullopt;
    // The empty entry goes in before the lookup, so a key that is missing, is not an array or
    // throws is searched for only once.
    auto [found, inserted] = parentTreeEntries_.try_emplace(structParents);
    if (inserted) {
      const std::optional<store::Object> value =
          document::NumberTreeFind(*parentTree_, structParents);
      if (value && value->GetKind() == store::ObjectKind::kArray) found->second = value->AsArray();
    }
    if (!found->second || static_cast<std::uint64_t>(mcid) >= found->second->size())
      return std::nullopt;
    const store::Object element = found->second->Get(static_cast<std::size_t>(mcid));
    if (element.GetKind() != store::ObjectKind::kDictionary) return std::nullopt;
    KidTable& table = TableOf(element.AsDictionary());
    MakeMcidTable(table);
    const auto position = table.mcids.find(mcid);
    if (position == table.mcids.end()) return std::nullopt;
    return std::make_pair(table.element, position->second);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

TaggedStructureBuilder::KidTable& TaggedStructureBuilder::TableOf(
    const store::Dictionary& element) {
  // The key is the node's address, so equal elements reached by different ways share one table.
  // References into an unordered_map survive rehashing, so a caller can hold one while other
  // tables are added.
  KidTable& table = tables_[element.node()];
  if (!table.element.IsValid()) table.element = element;
  return table;
}

std::optional<store::ObjectReference> TaggedStructureBuilder::InheritedPage(
    const store::Dictionary& element) {
  std::int64_t guard = mvk::kCycleGuardSteps;
  store::Dictionary current = element;
  for (;;) {
    if (const std::optional<store::ObjectReference> page = current.GetOptionalReference("Pg"))
      return page;
    const std::optional<store::Dictionary> parent = current.GetOptionalDictionary("P");
    if (!parent) return std::nullopt;
    mvk::decrement_cycle_guard(guard);
    current = *parent;
  }
}

void TaggedStructureBuilder::MakeMcidTable(KidTable& table) {
  if (table.mcidsMade) return;
  // Marked as made before InheritedPage can throw on a looping P chain. Later sequences of the
  // element then find an empty table instead of walking the loop again.
  table.mcidsMade = true;
  const std::optional<store::ObjectReference> inherited = InheritedPage(table.element);
  const bool onPage = inherited && *inherited == *pageRef_;
  const auto note = [&table](std::int64_t mcid, std::uint64_t position) {
    // try_emplace keeps the first position when an MCID is repeated: on this page, K [4 7 4] gives
    // 4 at 0 and 7 at 1.
    table.mcids.try_emplace(mcid, position);
  };
  const auto consider = [&](const store::Object& kid, std::uint64_t position) {
    if (kid.GetKind() == store::ObjectKind::kInteger) {
      if (onPage) note(kid.GetInteger(), position);
      return;
    }
    if (kid.GetKind() != store::ObjectKind::kDictionary) return;
    const store::Dictionary reference = kid.AsDictionary();
    const std::optional<store::Object> type = reference.GetOptionalName("Type");
    if (!type || type->GetBytes() != "MCR") return;
    const std::optional<store::ObjectReference> own = reference.GetOptionalReference("Pg");
    // A reference's own Pg wins over the element's, so an element that spans pages contributes
    // only the kids that lie on this one.
    const std::optional<store::ObjectReference> page = own ? own : inherited;
    if (!page || *page != *pageRef_) return;
    const store::Object mcid = reference.Get("MCID");
    if (mcid.GetKind() == store::ObjectKind::kInteger) note(mcid.GetInteger(), position);
  };
  const store::Object k = table.element.Get("K");
  if (k.GetKind() != store::ObjectKind::kArray) {
    try {
      consider(k, 0);
    } catch (const mvk::corrupt_data&) {
    }
    return;
  }
  const store::Array kids = k.AsArray();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    try {
      consider(kids.Get(i), i);
    } catch (const mvk::corrupt_data&) {
      // A kid that cannot be read names nothing.
    }
  }
}

void TaggedStructureBuilder::MakeChildTable(KidTable& table) {
  if (table.childrenMade) return;
  table.childrenMade = true;
  const store::Object k = table.element.Get("K");
  if (k.GetKind() == store::ObjectKind::kDictionary) {
    table.children.try_emplace(k.node(), 0);
    return;
  }
  if (k.GetKind() != store::ObjectKind::kArray) return;
  const store::Array kids = k.AsArray();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    try {
      const store::Object kid = kids.Get(i);
      if (kid.GetKind() == store::ObjectKind::kDictionary)
        table.children.try_emplace(kid.node(), i);
    } catch (const mvk::corrupt_data&) {
    }
  }
}

// For a root R with K [S], S with K [A B] and an item at kid 0 of B, the path is (B, none, 0), (S,
// B, 1), (R, S, 0). The walk ends at the first element without a P.
std::vector<TaggedStructureBuilder::PathEntry> TaggedStructureBuilder::PathOf(
    const MarkedContentItem& item) {
  std::vector<PathEntry> path{{item.element, std::nullopt, item.kidIndex}};
  std::int64_t guard = mvk::kCycleGuardSteps;
  for (;;) {
    const store::Dictionary& child = path.back().element;
    const std::optional<store::Dictionary> parent = child.GetOptionalDictionary("P");
    if (!parent) break;
    mvk::decrement_cycle_guard(guard);
    KidTable& table = TableOf(*parent);
    MakeChildTable(table);
    const auto found = table.children.find(child.node());
    if (found == table.children.end()) throw mvk::corrupt_data();
    // child refers into path, so the new entry must be complete before push_back can move the
    // storage, as it is here.
    path.push_back({*parent, child, found->second});
  }
  return path;
}

void TaggedStructureBuilder::AddPath(const std::vector<PathEntry>& path,
                                     const content::ContentRange& range) {
  StructureNode* parent = structure_.ActiveRootNode();
  std::optional<store::Dictionary> attributes;
  bool created = false;
  const auto place = [&](const PathEntry& entry, const char* type,
                         const std::optional<store::Dictionary>& nodeAttributes) {
    NodeLayout* layout = MakeNodeLayout(structure_.layouts, parent->layout, nodeAttributes, type);
    StructureNode* node = structure_.NewNode(parent, layout);
    // Keyed by K position, so siblings stand in logical order even when their items were painted
    // in another.
    parent->childMap.try_emplace(entry.index, node);
    nodeIndex_.emplace(std::make_pair(entry.element.node(), entry.index), node);
    created = true;
    return node;
  };
  // Runs from the root down and stops before entry 0, which is the leaf. Ancestors already placed
  // by an earlier item are found in nodeIndex_ and reused, so two sequences of one paragraph share
  // its node.
  for (std::size_t i = path.size(); i-- > 1;) {
    const PathEntry& entry = path[i];
    const auto found = nodeIndex_.find({entry.element.node(), entry.index});
    if (found != nodeIndex_.end()) {
      parent = found->second;
      continue;
    }
    attributes = AttributesOf(*entry.child);
    parent = place(entry, NodeType(document_, *entry.child), attributes);
  }
  const PathEntry& leaf = path.front();
  // A second sequence with the same owner and kid position adds nothing; the first one's range
  // stays.
  if (nodeIndex_.contains({leaf.element.node(), leaf.index})) return;
  // When this call made the element's node, attributes holds those of the leaf's own element, the
  // last one placed. A leaf added to an existing node gets none.
  const std::optional<store::Dictionary> leafAttributes = created ? attributes : std::nullopt;
  StructureNode* node = place(leaf, "Span", leafAttributes);
  node->content = structure_.NewLeafContent(range);
}

void TaggedStructureBuilder::BuildStructure() {
  for (const MarkedContentItem& item : items_) {
    try {
      // The whole path is found before AddPath makes its first node, so a broken P chain leaves no
      // partial branch behind.
      AddPath(PathOf(item), item.range);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // An element whose place in the tree cannot be found loses its item.
      ++lost_;
    }
  }
  nodeIndex_.clear();
}

}  // namespace morvane::pdf::textextract
