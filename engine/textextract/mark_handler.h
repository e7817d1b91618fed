// How a page's content is reported, leaf by leaf of its structure, to the
// clients that read it (highlights, search, text copy, word boundaries,
// reflow): the mark-handler interface, and reading order, which orders
// positions by the structure leaves that hold them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/foundation/base/matrix.h"
#include "engine/raster/path_point.h"
#include "engine/textextract/node_layout.h"

namespace morvane::pdf::content {
class BeginMarkedContentDLEntry;
}

namespace morvane::pdf::render {
class GState;
class TextContext;
}  // namespace morvane::pdf::render

namespace morvane::pdf::text {
class CharCodeMap;
}

namespace morvane::pdf::textextract {

// A structure leaf's content: its range of the page's content.
struct LeafContent;

// The callbacks of a page's playback. Text callbacks come only for content
// in the current leaf's range, each with the position of the item it
// reports. A handler that needs nothing more of the page sets
// stopRequested; the enumerator then ends the playback.
class MarkHandler {
 public:
  virtual ~MarkHandler() = default;

  // Asked before BeginTextRun when the leaf's layout carries indirect
  // content (a repeated drawing): true receives the run anyway.
  virtual bool AcceptIndirectRun() { return false; }
  // visible: the run is visible and so is its leaf's layout. True delivers
  // the run's strings.
  virtual bool BeginTextRun(const render::GState& state, const ContentPoint& point,
                            const LeafContent& leaf, const NodeLayout& layout,
                            const render::TextContext& text, bool unicode, bool visible) = 0;
  virtual void EndTextRun(const LeafContent& leaf) = 0;
  // The string's bytes [begin, end); true delivers its glyphs.
  virtual bool BeginString(const ContentPoint& point, const LeafContent& leaf,
                           const NodeLayout& layout, const std::uint8_t* begin,
                           const std::uint8_t* end, const text::CharCodeMap* characters,
                           bool last) = 0;
  virtual void EndString(const ContentPoint& point, const LeafContent& leaf) = 0;
  // True delivers the glyph's characters.
  virtual bool BeginGlyph(const ContentPoint& point, const LeafContent& leaf,
                          const NodeLayout& layout, bool last) = 0;
  virtual void EndGlyph(const ContentPoint& point, const LeafContent& leaf) = 0;
  virtual void AddCharacter(const ContentPoint& point, std::uint32_t codePoint, bool last) = 0;
  // A path painted or clipped: its points [begin, end) and its rules.
  virtual void Path(const ContentPoint& point, const LeafContent& leaf, const NodeLayout& layout,
                    PathIterator begin, PathIterator end, bool stroke, int fillRule,
                    int clipRule) = 0;
  // An image XObject, or an inline image, that is not an image mask.
  virtual void Image(const Matrix& stateMatrix, const Matrix& deviceMatrix,
                     const ContentPoint& point, const LeafContent& leaf,
                     const NodeLayout& layout) = 0;
  virtual void InlineImage(const Matrix& stateMatrix, const Matrix& deviceMatrix,
                           const ContentPoint& point, const LeafContent& leaf,
                           const NodeLayout& layout) = 0;
  virtual void BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) = 0;
  virtual void EndMarkedContent() = 0;
  // The playback has passed the end of the current leaf's range.
  virtual void EndOfLeaf(const LeafContent& leaf) = 0;

  std::uint8_t stopRequested = 0;
};

// Reading order of positions on a page with structure. Structure is
// anything with:
//   const Node* ActiveRoot() const       (null without structure)
// where a Node has
//   children(): its children in key order (pointers to Node),
//   const content::ContentRange* leafRange(): a leaf's range, else null,
//   std::int64_t order(): a leaf's reading-order number.
// A position belongs to the first leaf, depth first, whose range holds it
// (ends included). Positions in two different leaves order by the leaves'
// numbers; any other two (no structure, a position in no leaf, both in one
// leaf) by content order.
template <class Structure>
struct ContentPointLessThan_StructureOrder {
  const Structure* structure = nullptr;

  bool operator()(const ContentPoint& a, const ContentPoint& b) const {
    const content::ContentPointLessThan_DocumentOrder contentOrder;
    const auto* root = structure ? structure->ActiveRoot() : nullptr;
    if (root) {
      if (const auto* leafA = FindLeaf(root, a)) {
        const auto* leafB = FindLeaf(root, b);
        if (leafB && leafB != leafA) return leafA->order() < leafB->order();
      }
    }
    return contentOrder(a, b);
  }

  template <class Node>
  static const Node* FindLeaf(const Node* node, const ContentPoint& point) {
    // Depth first without recursion: structures can be deep.
    std::vector<const Node*> pending{node};
    while (!pending.empty()) {
      const Node* current = pending.back();
      pending.pop_back();
      if (const content::ContentRange* range = current->leafRange()) {
        if (content::ContentPointInRange(point, *range)) return current;
        continue;
      }
      const auto& children = current->children();
      for (auto child = children.rbegin(); child != children.rend(); ++child)
        pending.push_back(*child);
    }
    return nullptr;
  }
};

}  // namespace morvane::pdf::textextract
