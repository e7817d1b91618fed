// Paragraph: a block of the inferred structure of an untagged page, a
// paragraph of lines or a rectangle that separates content (SectionBreak).
// The base holds what the page's finishing passes need to nest blocks
// into the figures around them and to put them in reading order: the
// block's box and counts, its role (header, body, footer), the links of
// the reading-order tree and of the reading chains, and its container.
// Blocks live in a transient heap, which runs their destructors when it is
// released; nothing frees them one by one.
#pragma once

#include <cstdint>

#include "engine/foundation/base/matrix.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/textextract/oriented_box.h"

namespace morvane::pdf::textextract {

class InferredLine;

// What a block answers to a line offered to it.
enum LineAcceptance : int {
  kAccepted = 1,
  kStartsNewParagraph = 2,
  kNeverAccepted = 3,
  // The line lies wholly before or after the block along.
  kBesideParagraph = 4,
};

// The roles the reading order gives a block.
enum BlockRole : std::int32_t { kHeaderRole = 0, kBodyRole = 1, kFooterRole = 2 };

class Paragraph {
 public:
  explicit Paragraph(mvk::transient_heap& heap) : heap(heap) {}
  Paragraph(const Paragraph&) = delete;
  Paragraph& operator=(const Paragraph&) = delete;
  virtual ~Paragraph() = default;

  virtual LineAcceptance AcceptLine(InferredLine& line, bool emitNow) = 0;
  // Writes the content range gathered so far into the structure tree.
  virtual void EmitPendingRange() = 0;
  // Takes no further line.
  virtual void Seal() {}
  virtual Matrix TextMatrix() const = 0;
  virtual bool HasContent() const = 0;
  virtual bool IsSingleLine() const = 0;
  virtual bool IsFigure() const = 0;
  // A figure whose paths are all axis-parallel (a table's rules).
  virtual bool IsRectilinearFigure() const = 0;
  virtual double StrokeLength() const = 0;
  virtual bool IsCaptured() const { return false; }
  virtual void SetCaptured() {}
  virtual Rectangle Bounds() const = 0;
  // Grows the block (and the blocks around it) by the rectangle; answers
  // the new bounds.
  virtual Rectangle ExtendBounds(const Rectangle& rect) = 0;
  // The last container of the container chain, or the block itself.
  virtual Paragraph* OutermostContainer() = 0;
  // A column of numbers (page numbers of a table of contents).
  virtual bool IsNumericBlock() const { return false; }
  // Gives the block's node its layout and appends it to the structure.
  virtual void FinishBlock() = 0;

  OrientedBox box;
  std::uint64_t glyphCount = 0;
  std::uint64_t visibleChars = 0;
  std::uint64_t periods = 0;
  mvk::transient_heap& heap;
  std::int32_t role = kBodyRole;
  // The reading-order tree.
  Paragraph* before = nullptr;
  Paragraph* after = nullptr;
  // The reading chains: the next column, and the first entry below.
  Paragraph* next = nullptr;
  Paragraph* child = nullptr;
  // The figure block around this one.
  Paragraph* container = nullptr;
  // Along-max values of the entries below this chain entry.
  RunningStatistic chainRightEdges;
  // The chain entry takes no more entries to its right.
  bool closed = false;
  bool emitted = false;
};

// A rectangle that separates content: it takes no line, has content,
// never grows and is its own outermost container.
class SectionBreak final : public Paragraph {
 public:
  SectionBreak(mvk::transient_heap& heap, const Rectangle& rect);

  LineAcceptance AcceptLine(InferredLine&, bool) override { return kNeverAccepted; }
  void EmitPendingRange() override {}
  Matrix TextMatrix() const override { return {}; }
  bool HasContent() const override { return true; }
  bool IsSingleLine() const override { return false; }
  bool IsFigure() const override { return false; }
  bool IsRectilinearFigure() const override { return false; }
  double StrokeLength() const override;
  Rectangle Bounds() const override { return rect; }
  Rectangle ExtendBounds(const Rectangle&) override { return rect; }
  Paragraph* OutermostContainer() override { return this; }
  void FinishBlock() override {}

  Rectangle rect;
};

// A section break in the heap, its destructor registered there.
SectionBreak* MakeSectionBreak(mvk::transient_heap& heap, const Rectangle& rect);

}  // namespace morvane::pdf::textextract
