// The paragraphs of one content layer, as the paragraph editor offers them:
// the layer's text runs (captured in content order) are grouped into lines
// of runs side by side on one baseline, the lines are put in reading order
// (a line follows the lines above it whose x ranges meet its own), and
// lines stacked at a regular spacing become paragraphs, with their line
// spacing and the edges their lines share. Entities refer to each other by
// index into the vectors of the same layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/base/geometry.h"
#include "engine/textextract/authoring_capture.h"

namespace morvane::pdf::authoring {

class Line : public basic_layout_entity {
 public:
  Line() = default;
  // A line of the one run, index runIndex in its layer.
  Line(std::uint64_t runIndex, const TextRun& run);

  // The largest average character width (bounds width / characters) of its runs.
  double widestCharWidth = 0;
  std::uint8_t rightToLeft = 0;
  std::uint8_t hasVisibleText = 0;
  // A lone large initial: a paragraph of its own that nothing joins.
  std::uint8_t dropCap = 0;
};

// Which edges of a paragraph's lines agree.
enum ParagraphAlignment : std::int32_t {
  kAlignNone = 0,
  kAlignLeft = 1,
  kAlignRight = 2,
  kAlignCentre = 4,
};

class Paragraph : public basic_layout_entity {
 public:
  Paragraph() = default;
  Paragraph(std::uint64_t lineIndex, const Line& line);

  // Appends the line and narrows the alignment to what its lines share.
  virtual void AddLine(std::uint64_t lineIndex, const Line& line);

  // Baseline distance of its first two lines; 0 while it has one.
  double lineSpacing = 0;
  std::uint8_t rightToLeft = 0;
  std::uint8_t hasVisibleText = 0;
  std::int32_t alignment = kAlignNone;
};

// A line graph of more edges than this is not ordered: a single column of
// n lines has n(n-1)/2 edges (3,000 lines, 4.5 million), which a crafted
// page could push to exhaust memory on one tap.
inline constexpr std::uint64_t kMaxLineOrderEdges = std::uint64_t{1} << 22;

// The line's text as a reader reads it: its runs' pieces joined, a space
// where a gap between two pieces or two runs is wider than a fifth of the
// font size and no space stands there already (the word gaps of a page
// whose PDF has no space characters) and for a control character.
std::u32string LineText(const Line& line, const std::vector<TextRun>& runs);
// The word gaps LineText reads as spaces: between two runs side by side on
// one unturned baseline, and a TJ number before a run's piece (not its
// first).
bool IsWordGapBetween(const TextRun& previous, const TextRun& run);
bool IsWordGapBefore(const TextRun& run, const TextPiece& piece);

// Appends the layer's lines, the runs taken in content order.
void BuildLines(const std::vector<TextRun>& runs, std::vector<Line>& lines);
// The line indices in reading order; none when the line graph would pass
// kMaxLineOrderEdges.
std::optional<std::vector<std::uint64_t>> OrderLines(const std::vector<Line>& lines);
// Appends the paragraphs, the lines taken in the order given.
void BuildParagraphs(const std::vector<std::uint64_t>& order, const std::vector<Line>& lines,
                     std::vector<Paragraph>& paragraphs, const std::vector<TextRun>& runs);
// Paragraphs of right-to-left text cannot be edited: they go, the others
// keep their order.
void RemoveRightToLeftParagraphs(std::vector<Paragraph>& paragraphs);

// The corners of a rectangle of an entity's frame on the page: turned about
// the origin by angle.
std::array<Point, 4> RotatedCorners(const Rectangle& rectangle, double angle);
// Their axis-aligned box {min x, min y, width, height}.
Rectangle CornersBoundingBox(const std::array<Point, 4>& corners);

}  // namespace morvane::pdf::authoring
