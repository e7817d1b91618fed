// Layout records of structure nodes: what kind of thing a node is (a
// grouping element, a paragraph, a list, a figure, an inline span, a ruby
// part), how it is placed, which way its text runs, and the attributes of
// the standard layout attribute set the text consumers read (line height,
// spacing, alignment, ruby settings, a figure's box). MakeNodeLayout builds
// the record of a tagged structure node from its standard type, its
// attribute dictionary and its parent's record; a node without attributes
// takes copies of what its parent specifies.
//
// Records live in the page structure's transient heap; a null pointer is
// an attribute the node does not specify.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/content/content_point.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/store/dictionary.h"
#include "engine/textextract/oriented_box.h"

namespace morvane::pdf::textextract {

enum LayoutClass : std::int32_t { kGrouping = 0, kBlock = 1, kInline = 2, kIllustration = 3 };

enum NodeKind : std::int32_t {
  kRootNode = 0,
  kGroupingNode = 1,
  kParagraphOrHeading = 2,
  kFigure = 3,
  kFormula = 4,
  kForm = 5,
  kRuby = 6,
  kRubyBase = 7,
  kRubyText = 8,
  kRubyPunctuation = 9,
  kWarichu = 10,
  kWarichuText = 11,
  kWarichuPunctuation = 12,
  kList = 13,
  kTable = 14,
  kTablePart = 15,
  kSpan = 16,
  kQuote = 17,
  kNote = 18,
  kReference = 19,
  kBibEntry = 20,
  kCode = 21,
  kLink = 22,
  kAnnot = 23,
};

enum Placement : std::int32_t {
  kPlaceBlock = 0,
  kPlaceInline = 1,
  kPlaceBefore = 2,
  kPlaceStart = 3,
  kPlaceEnd = 4,
};

enum LineHeightKind : std::int32_t {
  kLineHeightNormal = 0,
  kLineHeightAuto = 1,
  kLineHeightValue = 2
};

struct LineHeightInfo {
  double ascent = 0;
  double descent = 0;
  double lineHeight = 0;
  std::int32_t lineHeightKind = kLineHeightNormal;
  double baselineShift = 0;
  // Made from LineHeight and BaselineShift attributes (not from line
  // metrics or an illustration's shift).
  bool fromAttributes = false;
};

struct SpacingInfo {
  double spaceBefore = 0, spaceAfter = 0, startIndent = 0, endIndent = 0;
};

// TextAlign: 0 Start (None too), 1 Center, 2 End, 3 Justify.
struct TextAlignInfo {
  std::int32_t textAlign = 0;
  double textIndent = 0;
};

// RubyAlign: 0 Start, 1 Center, 2 End, 3 Justify, 4 Distribute.
// RubyPosition: 0 Before, 1 After, 2 Warichu, 3 Inline.
struct RubyInfo {
  std::int32_t rubyAlign = 4;
  std::int32_t rubyPosition = 0;
};

// A figure's bounding box, normalised.
struct BBoxInfo {
  double x = 0, y = 0, width = 0, height = 0;
};

enum PageEdge : std::uint8_t { kNotPageEdge = 0, kPageHead = 1, kPageFoot = 2 };

struct NodeLayout {
  std::int32_t layoutClass = kGrouping;
  std::int32_t kind = kRootNode;
  // Runs of the node's leaves are delivered as visible only when set.
  std::uint8_t visible = 1;
  std::int32_t placement = kPlaceInline;
  LineHeightInfo* lineHeight = nullptr;
  SpacingInfo* spacing = nullptr;
  TextAlignInfo* textAlign = nullptr;
  RubyInfo* ruby = nullptr;
  BBoxInfo* bbox = nullptr;
  // Set by builders other than MakeNodeLayout: the later drawing a
  // drop-shadow node repeats, and the pending start of the figure block a
  // block lies in.
  ContentPoint* indirectContent = nullptr;
  ContentPoint* containerStart = nullptr;
  // The writing direction: LrTb (1, 0), RlTb (-1, 0), TbRl (0, -1).
  double directionX = 1;
  double directionY = 0;
  // A block the inferred reading order reads as the page's head or foot
  // (a single line at its top or bottom), read first or last.
  std::uint8_t pageEdge = kNotPageEdge;
};

// What MakeNodeLayout needs of the structure builder: the page structure's
// heap, and the writing directions of its paragraphs, which give the
// page's text direction.
struct LayoutBuilder {
  explicit LayoutBuilder(mvk::transient_heap& heap) : heap(heap) {}
  mvk::transient_heap& heap;
  RunningStatistic directionX;
  RunningStatistic directionY;
};

// The value of a key of the attribute dictionary (resolved), or null.
store::Object GetAttribute(const std::optional<store::Dictionary>& attributes,
                           std::string_view name);
// The same, searching the dictionary's P chain (at most 1000 steps, else
// mvk::corrupt_data) while the key is absent: a P that is no dictionary
// is the answer.
store::Object GetInheritableAttribute(const std::optional<store::Dictionary>& attributes,
                                      std::string_view name);

// The readers of name-valued attributes: a value that is no name, or a
// name outside the attribute's table, is mvk::corrupt_data.
std::int32_t ReadPlacement(const std::optional<store::Dictionary>& attributes);
std::int32_t ReadWritingMode(const std::optional<store::Dictionary>& attributes);
std::int32_t ReadTextAlign(const std::optional<store::Dictionary>& attributes);
std::int32_t ReadRubyAlign(const std::optional<store::Dictionary>& attributes);
std::int32_t ReadRubyPosition(const std::optional<store::Dictionary>& attributes);

// The layout of a node of a standard type, in the builder's heap. A
// paragraph or heading adds its direction to the builder's statistics. An
// illustration with attributes needs a BBox; numbers and names of the
// wrong kind are mvk::corrupt_data, a type outside the standard ones
// mvk::unimplemented.
NodeLayout* MakeNodeLayout(LayoutBuilder& builder, const NodeLayout* parent,
                           const std::optional<store::Dictionary>& attributes,
                           std::string_view type);

}  // namespace morvane::pdf::textextract
