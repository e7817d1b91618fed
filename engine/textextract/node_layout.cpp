/*
 * Turns a structure node's standard type and attribute dictionary into a layout record allocated
 * in the builder's transient heap. MakeNodeLayout looks the type up in kTypeClasses, whose row
 * fixes the class, the kind and the group of attribute records the node may carry. The helpers
 * then read those attributes, some from the node's own dictionary and some along its P chain. A
 * node with a dictionary ignores its parent's records, even where a key is absent; a node without
 * one gets copies of them. A name outside its attribute's table ends in an exception instead of a
 * record.
 */
#include "engine/textextract/node_layout.h"

#include <new>
#include <utility>

#include "engine/foundation/base/cycle_guard.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"

namespace morvane::pdf::textextract {
namespace {

using NameTable = std::initializer_list<std::pair<std::string_view, std::int32_t>>;

// A name-valued attribute: its value in the table, the default when absent.
std::int32_t ReadNamed(const store::Object& value, NameTable table, std::int32_t fallback) {
  // An absent attribute takes the default, while a present but unknown name throws below, so a
  // damaged value is not mistaken for a missing one.
  if (value.IsNull()) return fallback;
  const std::string_view name = value.AsName().GetBytes();
  for (const auto& [text, number] : table)
    if (text == name) return number;
  throw mvk::corrupt_data();
}

// Absent reads as 0, so a caller that must tell it from an explicit 0 tests IsNull first.
double ReadNumber(const store::Object& value) { return value.IsNull() ? 0 : value.GetNumber(); }

// Copies the value into the heap with placement new. No destructor is run here, which suits these
// records because they hold plain numbers and pointers.
template <class T>
T* Make(mvk::transient_heap& heap, const T& value) {
  return new (heap.allocate(sizeof(T), alignof(T))) T(value);
}

// A shallow copy is enough for the attribute records, which hold no pointers. Null, meaning
// unspecified, stays null.
template <class T>
T* Copy(mvk::transient_heap& heap, const T* value) {
  return value ? Make(heap, *value) : nullptr;
}

// Works on a fresh copy, so clearing the shift leaves the parent's record as it was. The kind, the
// height and fromAttributes carry over.
LineHeightInfo* CopyLineHeight(mvk::transient_heap& heap, const LineHeightInfo* value) {
  LineHeightInfo* copy = Copy(heap, value);
  // A shift belongs to the node that has it, not to its children.
  if (copy) copy->baselineShift = 0;
  return copy;
}

// LineHeight is searched along the P chain, but BaselineShift is taken from the node's own
// dictionary, in line with CopyLineHeight, which drops the shift for children.
LineHeightInfo* MakeLineHeightInfo(mvk::transient_heap& heap,
                                   const std::optional<store::Dictionary>& attributes) {
  const store::Object height = GetInheritableAttribute(attributes, "LineHeight");
  const store::Object shift = GetAttribute(attributes, "BaselineShift");
  // Null tells consumers that nothing was specified. With a shift alone the record is still made,
  // with kind Normal and height 0.
  if (height.IsNull() && shift.IsNull()) return nullptr;
  LineHeightInfo info;
  info.fromAttributes = true;
  if (height.GetKind() == store::ObjectKind::kReal) {
    info.lineHeightKind = kLineHeightValue;
    info.lineHeight = height.GetNumber();
  } else if (height.GetKind() == store::ObjectKind::kName) {
    info.lineHeightKind = ReadNamed(
        height, {{"Normal", kLineHeightNormal}, {"Auto", kLineHeightAuto}}, kLineHeightNormal);
  }
  info.baselineShift = ReadNumber(shift);
  return Make(heap, info);
}

// The space before and after comes from the node's own dictionary, the indents from the P chain.
// Unlike the line height and alignment helpers, this one makes a record of zeros when the keys are
// absent.
SpacingInfo* MakeSpacingInfo(mvk::transient_heap& heap,
                             const std::optional<store::Dictionary>& attributes) {
  return Make(heap, SpacingInfo{ReadNumber(GetAttribute(attributes, "SpaceBefore")),
                                ReadNumber(GetAttribute(attributes, "SpaceAfter")),
                                ReadNumber(GetInheritableAttribute(attributes, "StartIndent")),
                                ReadNumber(GetInheritableAttribute(attributes, "EndIndent"))});
}

TextAlignInfo* MakeTextAlignInfo(mvk::transient_heap& heap,
                                 const std::optional<store::Dictionary>& attributes) {
  const store::Object indent = GetInheritableAttribute(attributes, "TextIndent");
  // Tests for the key itself, because ReadTextAlign returns 0 both for Start and for an absent
  // key. A TextIndent of 3 without TextAlign gives the record {0, 3}.
  if (GetInheritableAttribute(attributes, "TextAlign").IsNull() && indent.IsNull()) return nullptr;
  return Make(heap, TextAlignInfo{ReadTextAlign(attributes), ReadNumber(indent)});
}

// To be called with attributes present: without a dictionary the BBox reads as null and this
// throws, whereas MakeNodeLayout simply gives such a figure no box.
void MakeFigureInfo(mvk::transient_heap& heap, NodeLayout& layout,
                    const std::optional<store::Dictionary>& attributes) {
  const store::Object box = GetAttribute(attributes, "BBox");
  if (box.IsNull()) throw mvk::corrupt_data();
  const Rectangle rectangle = store::RectangleFromArray(box.AsArray());
  layout.bbox = Make(heap, BBoxInfo{rectangle.x, rectangle.y, rectangle.width, rectangle.height});
  const store::Object shift = GetAttribute(attributes, "BaselineShift");
  if (!shift.IsNull()) {
    // fromAttributes stays false here, which tells this shift-only record from one made by
    // MakeLineHeightInfo.
    LineHeightInfo info;
    info.baselineShift = shift.GetNumber();
    layout.lineHeight = Make(heap, info);
  }
}

// Which records a type takes: none, the block set (spacing, alignment, line height) or the inline
// set (line height, spacing unless placed inline, ruby settings for RT and RB).
enum class Records { kNone, kBlock, kInline };

struct TypeClass {
  std::string_view type;
  LayoutClass layoutClass;
  NodeKind kind;
  Records records;
};

// Names are matched exactly, case included, and must stay unique, since the lookup keeps the last
// match. Table is a block with records, but its rows, cells and row groups are grouping nodes
// without them. Illustrations say kNone because their box is handled by class.
constexpr TypeClass kTypeClasses[] = {
    {"Document", kGrouping, kGroupingNode, Records::kNone},
    {"Part", kGrouping, kGroupingNode, Records::kNone},
    {"Art", kGrouping, kGroupingNode, Records::kNone},
    {"Sect", kGrouping, kGroupingNode, Records::kNone},
    {"Div", kGrouping, kGroupingNode, Records::kNone},
    {"BlockQuote", kGrouping, kGroupingNode, Records::kNone},
    {"Caption", kGrouping, kGroupingNode, Records::kNone},
    {"TOC", kGrouping, kGroupingNode, Records::kNone},
    {"TOCI", kGrouping, kGroupingNode, Records::kNone},
    {"Index", kGrouping, kGroupingNode, Records::kNone},
    {"NonStruct", kGrouping, kGroupingNode, Records::kNone},
    {"Private", kGrouping, kGroupingNode, Records::kNone},
    {"Figure", kIllustration, kFigure, Records::kNone},
    {"Formula", kIllustration, kFormula, Records::kNone},
    {"Form", kIllustration, kForm, Records::kNone},
    {"P", kBlock, kParagraphOrHeading, Records::kBlock},
    {"H", kBlock, kParagraphOrHeading, Records::kBlock},
    {"H1", kBlock, kParagraphOrHeading, Records::kBlock},
    {"H2", kBlock, kParagraphOrHeading, Records::kBlock},
    {"H3", kBlock, kParagraphOrHeading, Records::kBlock},
    {"H4", kBlock, kParagraphOrHeading, Records::kBlock},
    {"H5", kBlock, kParagraphOrHeading, Records::kBlock},
    {"H6", kBlock, kParagraphOrHeading, Records::kBlock},
    {"L", kBlock, kList, Records::kBlock},
    {"LI", kBlock, kList, Records::kBlock},
    {"Lbl", kBlock, kList, Records::kBlock},
    {"LBody", kBlock, kList, Records::kBlock},
    {"Table", kBlock, kTable, Records::kBlock},
    {"TR", kGrouping, kTablePart, Records::kNone},
    {"TH", kGrouping, kTablePart, Records::kNone},
    {"TD", kGrouping, kTablePart, Records::kNone},
    {"THead", kGrouping, kTablePart, Records::kNone},
    {"TBody", kGrouping, kTablePart, Records::kNone},
    {"TFoot", kGrouping, kTablePart, Records::kNone},
    {"Span", kInline, kSpan, Records::kInline},
    {"Quote", kInline, kQuote, Records::kInline},
    {"Note", kInline, kNote, Records::kInline},
    {"Reference", kInline, kReference, Records::kInline},
    {"BibEntry", kInline, kBibEntry, Records::kInline},
    {"Code", kInline, kCode, Records::kInline},
    {"Link", kInline, kLink, Records::kInline},
    {"Annot", kInline, kAnnot, Records::kInline},
    {"Warichu", kInline, kWarichu, Records::kInline},
    {"Ruby", kInline, kRuby, Records::kInline},
    {"RP", kInline, kRubyPunctuation, Records::kInline},
    {"WT", kInline, kWarichuText, Records::kInline},
    {"WP", kInline, kWarichuPunctuation, Records::kInline},
    {"RT", kInline, kRubyText, Records::kInline},
    {"RB", kInline, kRubyBase, Records::kInline},
};

}  // namespace

store::Object GetAttribute(const std::optional<store::Dictionary>& attributes,
                           std::string_view name) {
  return attributes ? attributes->Get(name) : store::Object();
}

store::Object GetInheritableAttribute(const std::optional<store::Dictionary>& attributes,
                                      std::string_view name) {
  if (!attributes) return store::Object();
  // Bounds the walk, so that dictionaries whose P entries form a loop end in an exception instead
  // of running for ever.
  std::int64_t guard = mvk::kCycleGuardSteps;
  store::Dictionary current = *attributes;
  for (;;) {
    mvk::decrement_cycle_guard(guard);
    store::Object value = current.Get(name);
    // The nearest value wins: a key in the node's own dictionary hides the same key further up.
    if (!value.IsNull()) return value;
    store::Object parent = current.Get("P");
    // A missing P ends the chain here too, so a key found nowhere comes back as null.
    if (parent.GetKind() != store::ObjectKind::kDictionary) return parent;
    current = parent.AsDictionary();
  }
}

// Read from the node's own dictionary without the P chain.
std::int32_t ReadPlacement(const std::optional<store::Dictionary>& attributes) {
  return ReadNamed(GetAttribute(attributes, "Placement"),
                   {{"Block", kPlaceBlock},
                    {"Inline", kPlaceInline},
                    {"Before", kPlaceBefore},
                    {"Start", kPlaceStart},
                    {"End", kPlaceEnd}},
                   kPlaceInline);
}

// The result is a code that MakeNodeLayout turns into a direction vector; the code itself is not
// stored.
std::int32_t ReadWritingMode(const std::optional<store::Dictionary>& attributes) {
  return ReadNamed(GetInheritableAttribute(attributes, "WritingMode"),
                   {{"LrTb", 0}, {"RlTb", 1}, {"TbRl", 2}}, 0);
}

std::int32_t ReadTextAlign(const std::optional<store::Dictionary>& attributes) {
  return ReadNamed(GetInheritableAttribute(attributes, "TextAlign"),
                   {{"Start", 0}, {"Center", 1}, {"End", 2}, {"Justify", 3}, {"None", 0}}, 0);
}

std::int32_t ReadRubyAlign(const std::optional<store::Dictionary>& attributes) {
  return ReadNamed(GetInheritableAttribute(attributes, "RubyAlign"),
                   {{"Start", 0}, {"Center", 1}, {"End", 2}, {"Justify", 3}, {"Distribute", 4}}, 4);
}

std::int32_t ReadRubyPosition(const std::optional<store::Dictionary>& attributes) {
  return ReadNamed(GetInheritableAttribute(attributes, "RubyPosition"),
                   {{"Before", 0}, {"After", 1}, {"Warichu", 2}, {"Inline", 3}}, 0);
}

// Fills a record on the stack and copies it to the heap at the end. The parent is read, not
// changed, and may be null; a node with neither parent nor attributes keeps null records.
NodeLayout* MakeNodeLayout(LayoutBuilder& builder, const NodeLayout* parent,
                           const std::optional<store::Dictionary>& attributes,
                           std::string_view type) {
  const TypeClass* found = nullptr;
  for (const TypeClass& entry : kTypeClasses)
    if (entry.type == type) found = &entry;
  if (!found) throw mvk::unimplemented();

  mvk::transient_heap& heap = builder.heap;
  NodeLayout layout;
  layout.layoutClass = found->layoutClass;
  layout.kind = found->kind;
  // Placement and writing mode are read for grouping nodes as well, so a bad name in either fails
  // those too. Without attributes they fall back to Inline and LrTb; neither is taken from the
  // parent.
  layout.placement = ReadPlacement(attributes);
  switch (ReadWritingMode(attributes)) {
    case 1:
      layout.directionX = -1;
      break;
    case 2:
      layout.directionX = 0;
      layout.directionY = -1;
      break;
    // LrTb needs no change, as NodeLayout starts with the direction (1, 0).
    default:
      break;
  }

  // An inline type gets spacing of its own when it is placed otherwise, such as a Span with
  // Placement Block.
  const bool spaced = layout.placement != kPlaceInline;
  switch (found->records) {
    case Records::kNone:
      if (found->layoutClass == kIllustration && attributes)
        MakeFigureInfo(heap, layout, attributes);
      break;
    case Records::kBlock:
      // The dictionary replaces the parent's records as a whole: with SpaceBefore as its sole key,
      // alignment and line height are null even if the parent has them.
      if (attributes) {
        layout.spacing = MakeSpacingInfo(heap, attributes);
        layout.textAlign = MakeTextAlignInfo(heap, attributes);
        layout.lineHeight = MakeLineHeightInfo(heap, attributes);
      } else if (parent) {
        layout.spacing = Copy(heap, parent->spacing);
        layout.textAlign = Copy(heap, parent->textAlign);
        layout.lineHeight = CopyLineHeight(heap, parent->lineHeight);
      }
      break;
    case Records::kInline:
      if (attributes) {
        layout.lineHeight = MakeLineHeightInfo(heap, attributes);
        if (spaced) layout.spacing = MakeSpacingInfo(heap, attributes);
        // The ruby record is made even when neither key is present, with the defaults Distribute
        // and Before.
        if (layout.kind == kRubyText)
          layout.ruby =
              Make(heap, RubyInfo{ReadRubyAlign(attributes), ReadRubyPosition(attributes)});
        if (layout.kind == kRubyBase)
          layout.ruby = Make(heap, RubyInfo{ReadRubyAlign(attributes), 0});
      } else if (parent) {
        layout.lineHeight = CopyLineHeight(heap, parent->lineHeight);
        if (spaced) layout.spacing = Copy(heap, parent->spacing);
        if (layout.kind == kRubyText || layout.kind == kRubyBase)
          layout.ruby = Copy(heap, parent->ruby);
        // A ruby base has no position of its own.
        if (layout.kind == kRubyBase && layout.ruby) layout.ruby->rubyPosition = 0;
      }
      break;
  }

  // Sampling comes after the attribute reads, so a node that fails on a damaged attribute leaves
  // the page statistics untouched. Both axes are sampled together, which keeps their counts equal.
  if (layout.kind == kParagraphOrHeading) {
    AddSample(builder.directionX, RunningStatistic::Sample(layout.directionX));
    AddSample(builder.directionY, RunningStatistic::Sample(layout.directionY));
  }
  return Make(heap, layout);
}

}  // namespace morvane::pdf::textextract
