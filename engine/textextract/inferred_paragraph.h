// InferredParagraph: a block of lines of an untagged page. It decides
// whether a finished line continues it, from the line's position under the
// paragraph, its width, its gap against the gaps so far, its font sizes
// and the punctuation where the two meet; it keeps the statistics those
// decisions compare against, and writes its content into the page's
// structure: one node for the paragraph and under it one node per
// contiguous range of content (text or figure).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/textextract/inferred_line.h"
#include "engine/textextract/oriented_box.h"
#include "engine/textextract/paragraph.h"

namespace morvane::pdf::textextract {

class PageStructure;
class StructureNode;

// Decimal digits of the Basic Multilingual Plane.
bool IsDecimalDigit(std::uint32_t c);

// How strongly the characters where two lines meet suggest a new
// paragraph: a note or list mark opening the next line, a sentence ending
// the last one.
double PunctuationScore(std::uint32_t previousLast, std::uint32_t nextFirst);

class InferredParagraph final : public Paragraph {
 public:
  // The first line is absorbed at once; a quoted sentence seals the
  // paragraph.
  InferredParagraph(const std::vector<Rectangle>& obstacles, PageStructure& structure,
                    const InferredLine& first, mvk::transient_heap& heap);

  LineAcceptance AcceptLine(InferredLine& line, bool emitNow) override;
  void EmitPendingRange() override;
  void Seal() override { sealed = true; }
  Matrix TextMatrix() const override { return referenceLine.textMatrix.ctm; }
  bool HasContent() const override { return hasContent; }
  bool IsSingleLine() const override { return widths.first.count == 1; }
  bool IsFigure() const override { return isFigure; }
  bool IsRectilinearFigure() const override { return rectilinearFigure; }
  double StrokeLength() const override { return strokeLength; }
  bool IsCaptured() const override { return captured; }
  void SetCaptured() override { captured = true; }
  Rectangle Bounds() const override { return bounds; }
  Rectangle ExtendBounds(const Rectangle& rect) override;
  Paragraph* OutermostContainer() override;
  bool IsNumericBlock() const override { return numericOnly && !IsSingleLine(); }
  void FinishBlock() override;

  // How far the line's width lies from the widths so far, in tolerances
  // (within ±20).
  double WidthScore(const OrientedBox& lineBox) const;

  const std::vector<Rectangle>& obstacles;
  bool firstLinePending = true;
  bool isFigure = false;
  bool rectilinearFigure = true;
  bool captured = false;
  bool hasContent = false;
  bool figureThenText = false;
  bool rangeEmitted = false;
  bool sealed = false;
  bool numericOnly = true;
  ContentPoint pendingStart, pendingEnd;
  std::vector<ContentPoint> pendingLineStarts;
  Rectangle bounds;
  double strokeLength = 0;
  PageStructure& structure;
  StructureNode* node;
  double maxAscent = 0, maxDescent = 0;
  WidthAndHeight widths;
  WidthAndHeight laterWidths;
  InferredLine referenceLine;
  FontSizeStatistic fontSizes;
  RunningStatistic lineGaps;
  RunningStatistic lineAdvanceRatios;
  RunningStatistic directionX, directionY;
  std::vector<ContentPoint> inferredSpaces;
  std::vector<content::ContentRange> lineRanges;
  double firstLineGlyphWidth = 0;
  double lastWidthScore = 0;
  std::uint32_t lastChar = 0;
  OrientedBox lastLineBox;

 private:
  void Absorb(const InferredLine& line, const OrientedBox& box, double gap, double ratio);
  // An obstacle beside the last line (a figure the text flows around).
  bool ObstacleBesideLastLine(const InferredLine& line) const;
  // An obstacle just above the line along its extent.
  bool ObstacleAbove(const InferredLine& line) const;
  ContentPoint* ContainerStart();
};

}  // namespace morvane::pdf::textextract
