// InferredLine: the line of text being gathered while the strings of an
// untagged page arrive in content order. Each new string (or figure) is
// classified against the line: the same line with or without an inferred
// space, a far part of it, a small ruby run above or below it, attached
// without geometry, kept apart as a detached line, or a new line. Gaps are
// measured in average glyph widths along the line's direction, so rotated
// and vertical text group as horizontal text does. In a line of
// right-to-left letters a string may also go on leftwards, from the left
// of the string before it, as producers place right-to-left text drawn in
// logical order.
//
// Geometry that is not finite never joins: the boxes it gives are empty
// and the string starts a line of its own.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/textextract/oriented_box.h"

namespace morvane::pdf::textextract {

struct FigureRecord;
struct StringSummary;

enum class LineClass : int {
  kStartLine = 0,
  kBreak = 1,
  kAdjacent = 2,
  kSpaced = 3,
  kFar = 4,
  kAttach = 5,
  kRuby = 6,
  kDetached = 7,
};

// Characters that end a sentence.
inline constexpr std::uint32_t kSentenceEndingCharacters[] = {
    0x0021, 0x002E, 0x003F, 0x2014, 0x2026, 0x3002, 0xFE52,
    0xFE56, 0xFE57, 0xFF01, 0xFF0E, 0xFF1F, 0xFF61,
};
// Quotation marks that open a quote.
inline constexpr std::uint32_t kOpeningQuotes[] = {
    0x00AB, 0x2018, 0x201B, 0x201C, 0x201F, 0x2039, 0x2E02,
    0x2E04, 0x2E09, 0x2E0C, 0x2E1C, 0x2E20, 0x300C,
};
// Opening quotes with the mark that closes them.
inline constexpr std::pair<std::uint32_t, std::uint32_t> kQuotePairs[] = {
    {0x00AB, 0x00BB}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2039, 0x203A},
    {0x2E02, 0x2E03}, {0x2E04, 0x2E05}, {0x2E09, 0x2E0A}, {0x2E0C, 0x2E0D},
    {0x2E1C, 0x2E1D}, {0x2E20, 0x2E21}, {0x300C, 0x300D},
};

bool IsSentenceEnding(std::uint32_t c);
bool IsOpeningQuote(std::uint32_t c);

struct LineItem {
  ContentPoint start;
  ContentPoint end;
  bool isFigure = false;
  Rectangle figureBounds;
};

// The matrices a line's strings must share: the first string's CTM and
// glyph matrix; any matrix is accepted for figure lines and text without
// Unicode.
struct LineTextMatrix {
  Matrix ctm;
  Matrix glyph;
  bool any = false;
};

class InferredLine {
 public:
  // heap: where detached lines are made.
  explicit InferredLine(mvk::transient_heap& heap);

  void Reset();
  // How the string (summarised, at position) relates to the line; ruby:
  // a small run above or below may count as ruby (not right after a
  // figure). Leaves the boxes the string would give in the next-boxes.
  LineClass Classify(const StringSummary& summary, const ContentPoint& position, bool ruby);
  LineClass ClassifyFigure(const OrientedBox& figureBox);
  void AddRun(const StringSummary& summary, const ContentPoint& position, LineClass c,
              bool startsLine);
  void AddFigure(const FigureRecord& figure);

  // One figure and nothing else.
  bool IsSingleFigure() const;
  // A whole sentence in quotation marks.
  bool IsQuotedSentence() const;
  double AverageGlyphWidth() const;
  // Ascent and descent of the line from its baseline.
  std::pair<double, double> BaselineMetrics() const;
  // The characters the line starts and ends with as it reads: a line of
  // right-to-left letters whose shown ends agree with a right-to-left
  // paragraph (a right-to-left letter at its right end, none of the other
  // direction at its left) starts at the right and ends at the left, one
  // that agrees with a left-to-right paragraph the other way round,
  // whatever order its strings were drawn in; any other line as drawn
  // (firstChar, lastChar).
  std::uint32_t ReadingFirstChar() const;
  std::uint32_t ReadingLastChar() const;

  OrientedBox glyphBox;
  OrientedBox lineBox;
  OrientedBox innerLineBox;
  OrientedBox extentBox;
  OrientedBox runInLineFrame;
  OrientedBox candidateRunBox;
  OrientedBox candidateRunInnerBox;
  // Whether the string last classified as a far part stands on the line's
  // baseline (a side comment after its code, a cell of a table row), and
  // whether the line holds such a part (the structure for the flow keeps
  // them, InferredStructureBuilder).
  bool farOnBaseline = false;
  bool hasFarPart = false;
  // The page-space bounds of the string last classified.
  Rectangle candidateBounds;
  // The box of the last string (or figure) that joined the line, and
  // whether it held right-to-left letters.
  OrientedBox lastRunBox;
  bool lastRunRightToLeft = false;
  OrientedBox nextGlyphBox, nextLineBox, nextInnerLineBox, nextExtentBox;
  bool nonText = false;
  bool rectilinear = false;
  double strokeLength = 0;
  bool hasFigure = false;
  bool firstRunNonUnicode = false;
  bool noVisibleChars = false;
  bool empty = true;
  bool vertical = false;
  bool firstIsBullet = false;
  bool lastIsBullet = false;
  bool startsWithOpeningQuote = false;
  std::uint32_t classFlags = 0;
  LineTextMatrix textMatrix;
  std::uint64_t glyphCount = 0;
  std::uint64_t visibleChars = 0;
  std::uint64_t periods = 0;
  Point firstStart;
  Point metricsStart, metricsEnd;
  Point ascentVector, descentVector;
  Matrix lineMatrix;
  Rectangle bounds;
  FontSizeStatistic fontSizes;
  std::uint32_t firstChar = 0;
  std::uint32_t previousLastChar = 0;
  std::uint32_t lastChar = 0;
  // The visible characters at the line's left and right ends as shown,
  // with where those ends lie along its direction.
  std::uint32_t shownLeftChar = 0, shownRightChar = 0;
  double shownLeft = 0, shownRight = 0;
  double dropCapSize = 0;
  std::vector<LineItem> items;
  std::vector<InferredLine*> detachedLines;
  std::vector<ContentPoint> lineStarts;
  std::vector<ContentPoint> inferredSpaces;
  ContentPoint firstPosition, lastPosition;
  bool startNewItem = true;

 private:
  // A reset line without detached lines or items.
  InferredLine(mvk::transient_heap& heap, int);
  // backwards: the run joins as one going on leftwards (JoinBackwards).
  void ComputeNextBoxes(const OrientedBox& runBox, const OrientedBox& runInnerBox, bool allowTurn,
                        bool backwards = false);
  // leftwards: the gap is measured from the run's end to the last run's
  // start, the run going on leftwards from it.
  LineClass Gap(bool ruby, std::uint64_t visibleCount, bool leftwards = false);
  // Takes the metrics of the string: baseline points, vectors, matrix.
  void TakeMetrics(const StringSummary& summary);
  // Moves the shown ends out to the string's, whose box along the line is
  // [alongMin, alongMax].
  void ExtendShownEnds(const StringSummary& summary, double alongMin, double alongMax);
  // Whether the shown ends read as a right-to-left paragraph (1), a
  // left-to-right one (-1), or tell neither (0).
  int ShownParagraphDirection() const;

  mvk::transient_heap* heap_;
};

}  // namespace morvane::pdf::textextract
