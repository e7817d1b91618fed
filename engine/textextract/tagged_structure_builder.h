// TaggedStructureBuilder: the text structure of a tagged page, taken from
// the document's logical structure tree. Played over the page's display
// list, it resolves every marked-content sequence with an MCID, through
// the ParentTree, to the element that owns it and the position of the
// reference among the element's kids, and records the range of content
// the sequence covers. BuildStructure then makes one node per element with
// content on the page and one leaf per sequence, children in K order, so
// that the leaves follow the document's logical order, not the order the
// content paints.
//
// Damage is lenient: a sequence that cannot be resolved (no ParentTree
// entry, an MCID outside the entry, an element without a page, no kid that
// names it, an element missing from its parent's K, a P chain that loops)
// loses only itself. Kid positions are looked up in tables made once per K
// array, so a page with 100,000 MCIDs in one element, or a root of 32,768
// kids, builds in linear time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/content/gstate_consumer.h"
#include "engine/document/page_id.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::textextract {

class PageStructure;
class StructureNode;
struct TextConsumerSetup;

struct MarkedContentItem {
  store::Dictionary element;
  std::uint64_t kidIndex = 0;
  content::ContentRange range;
};

class TaggedStructureBuilder final : public render::GStateConsumer {
 public:
  TaggedStructureBuilder(TextConsumerSetup& setup, mvk::pdf::document& document,
                         const content::ContentRecord* record, document::PageID page,
                         PageStructure& structure);

  void BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) override;
  void EndMarkedContent() override;
  bool WantsPath(const Rectangle& box, bool stroke) override;
  void DoPath(content::PlaybackCursor&, bool, PathIterator, PathIterator, bool, int, int) override {
    Track();
  }
  void DoImage(std::string_view) override { Track(); }
  void DoInlineImage(const content::InlineImageDLEntry&) override { Track(); }
  void ShowText(const std::uint8_t*, std::uint64_t, content::TextExtentCache&) override { Track(); }
  void ShowTextArray(const content::ParserOperand*, std::uint64_t,
                     content::TextExtentCache&) override {
    Track();
  }

  // Makes the nodes of the recorded sequences (nothing without any).
  void BuildStructure();
  const std::vector<MarkedContentItem>& items() const { return items_; }
  // Sequences with an MCID that could not be resolved, and items that could
  // not be placed in the tree.
  std::uint64_t lost_sequences() const { return lost_; }

 private:
  // An element's kid positions, by what they name.
  struct KidTable {
    store::Dictionary element;
    // MCID -> first position naming it on this page.
    std::unordered_map<std::int64_t, std::uint64_t> mcids;
    bool mcidsMade = false;
    // Child element object -> first position holding it.
    std::unordered_map<const void*, std::uint64_t> children;
    bool childrenMade = false;
  };
  struct PathEntry {
    store::Dictionary element;
    // The element at index (none for the item itself).
    std::optional<store::Dictionary> child;
    std::uint64_t index = 0;
  };

  ContentPoint Position();
  void Track();
  // The element and kid index of the sequence; empty when it cannot be
  // resolved.
  std::optional<std::pair<store::Dictionary, std::uint64_t>> Resolve(std::int32_t structParents,
                                                                     std::int32_t mcid);
  KidTable& TableOf(const store::Dictionary& element);
  // The Pg of the element, else of the nearest ancestor that has one.
  std::optional<store::ObjectReference> InheritedPage(const store::Dictionary& element);
  void MakeMcidTable(KidTable& table);
  void MakeChildTable(KidTable& table);
  // Item first, root last.
  std::vector<PathEntry> PathOf(const MarkedContentItem& item);
  void AddPath(const std::vector<PathEntry>& path, const content::ContentRange& range);

  mvk::pdf::document& document_;
  PageStructure& structure_;
  document::PageID page_;
  std::optional<store::ObjectReference> pageRef_;
  std::optional<store::Dictionary> parentTree_;
  bool parentTreeRead_ = false;
  std::unordered_map<std::int32_t, std::optional<store::Array>> parentTreeEntries_;
  std::unordered_map<const void*, KidTable> tables_;
  std::vector<MarkedContentItem> items_;
  std::map<std::pair<const void*, std::uint64_t>, StructureNode*> nodeIndex_;
  bool pendingStart_ = false;
  std::uint64_t depth_ = 0;
  int armed_ = 1;
  std::uint64_t lost_ = 0;
};

}  // namespace morvane::pdf::textextract
