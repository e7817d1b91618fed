/*
 * Gathers strings and figures into one line of text by comparing each newcomer's oriented box with
 * the boxes of the line so far. Classify or ClassifyFigure clears the next-boxes, lets
 * ComputeNextBoxes fill them with what the line would become, and has Gap turn heights and
 * distance into a LineClass. AddRun or AddFigure then commits those next-boxes, so on a line that
 * already holds something it must directly follow the classification of the same string or figure.
 * Queries on the finished line (reading ends, quoted sentence, baseline metrics) work from the
 * state those commits leave behind.
 */
#include "engine/textextract/inferred_line.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/foundation/base/exceptions.h"
#include "engine/render/text_context.h"
#include "engine/textextract/bbox_consumers.h"
#include "engine/textextract/character_tables.h"
#include "engine/textextract/string_summary.h"

namespace morvane::pdf::textextract {

namespace inferred_line_detail {

constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

// Binary search, so the tables passed in must stay in ascending order; an entry added out of place
// could make lookups miss characters that are present.
bool IsSortedIn(const std::uint32_t* first, const std::uint32_t* last, std::uint32_t c) {
  return std::binary_search(first, last, c);
}


// Translation is ignored, since strings of one line may stand at different places. The comparison
// is exact, without tolerance.
bool IsIdentityLinear(const Matrix& m) { return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1; }

bool SameLinear(const Matrix& m, const Matrix& n) {
  return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d;
}

// The tag goes through 32 bits before it is widened, so a negative one does not fill the upper
// half of a 64-bit word with ones.
std::array<std::uintptr_t, 2> FontIdentity(const render::TextContext& layout) {
  return {static_cast<std::uintptr_t>(layout.fontKey.position),
          static_cast<std::uintptr_t>(static_cast<std::uint32_t>(layout.fontKey.tag))};
}

Rectangle BoundingUnion(const Rectangle& a, const Rectangle& b) { return UnionRect(a, b); }

}  // namespace inferred_line_detail

namespace ild = inferred_line_detail;

bool IsSentenceEnding(std::uint32_t c) {
  return ild::IsSortedIn(std::begin(kSentenceEndingCharacters), std::end(kSentenceEndingCharacters),
                         c);
}

bool IsOpeningQuote(std::uint32_t c) {
  return ild::IsSortedIn(std::begin(kOpeningQuotes), std::end(kOpeningQuotes), c);
}

// Reset assigns from a line built with the private constructor. Building it with this one instead
// would call Reset again without end.
InferredLine::InferredLine(mvk::transient_heap& heap) : heap_(&heap) { Reset(); }

// Every field returns to its default except the heap pointer, which the temporary carries over.
// Pointers to detached lines are dropped here, not freed.
void InferredLine::Reset() {
  mvk::transient_heap* heap = heap_;
  *this = InferredLine(*heap, 0);
}

InferredLine::InferredLine(mvk::transient_heap& heap, int) : heap_(&heap) {}

// Tests that need no geometry come first and may return with all next-boxes empty. After them the
// run is joined on trial and measured, and a line or run with right-to-left letters gets a second
// try leftwards if the first one breaks.
LineClass InferredLine::Classify(const StringSummary& s, const ContentPoint& position,
                                 bool rubyAllowed) {
  nextGlyphBox = nextLineBox = nextInnerLineBox = nextExtentBox = {};
  if (empty) return LineClass::kStartLine;
  // Equal flags mean a mismatch: text with Unicode against a line begun without it, or the
  // reverse. A line begun by a figure leaves firstRunNonUnicode false, so text with Unicode may
  // follow the figure while text without it breaks.
  if (s.hasUnicode == firstRunNonUnicode) return LineClass::kBreak;
  if (s.visibleChars > 0 && noVisibleChars) return LineClass::kBreak;
  const bool sameElement = !items.empty() && items.back().end.entry == position.entry;
  // With an empty box there is nothing to measure. A text line takes the string in as it is, but a
  // line that is non-text at this point is closed instead.
  if (s.box.empty() || (!s.hasUnicode && sameElement))
    return nonText ? LineClass::kBreak : LineClass::kAttach;
  // A line whose CTM has an identity linear part skips this test and leaves the decision to the
  // boxes. Otherwise a string without a layout cannot show that it matches, and breaks.
  if (!textMatrix.any && !ild::IsIdentityLinear(textMatrix.ctm) &&
      !(s.layout && ild::SameLinear(textMatrix.ctm, s.layout->ctm)))
    return LineClass::kBreak;
  const bool ruby = s.hasUnicode && rubyAllowed &&
                    ((s.flags & (kHasHiragana | kHasKatakana)) != 0 || s.firstChar == 0xD7);
  const auto boxes = [this] {
    return !nextLineBox.empty() && !nextGlyphBox.empty() && !nextInnerLineBox.empty() &&
           !nextExtentBox.empty();
  };
  ComputeNextBoxes(s.box, s.innerBox, (classFlags & kHasCJK) != 0);
  LineClass c = LineClass::kBreak;
  if (boxes()) c = Gap(ruby, s.visibleChars);
  // Right-to-left text may go on leftwards. A run of it drawn in logical
  // order after the left-to-right run left of it starts at its right end:
  // the gap it leaves is filled by its own later glyphs, not a space.
  const bool rightToLeft = (s.flags & kHasRightToLeft) != 0;
  if (c == LineClass::kFar && rightToLeft && !lastRunRightToLeft) c = LineClass::kAdjacent;
  // The second try overwrites the next-boxes with those of the leftward join, and these are what
  // AddRun commits if Gap accepts it.
  if (c == LineClass::kBreak && ((classFlags & kHasRightToLeft) || rightToLeft)) {
    ComputeNextBoxes(s.box, s.innerBox, false, true);
    if (boxes()) c = Gap(ruby, s.visibleChars, true);
  }
  farOnBaseline = false;
  candidateBounds = s.bounds;
  if (c == LineClass::kFar && s.layout) {
    // Across the line's direction, from its first string's baseline to
    // this one's: within a tenth of the line's height is the same line.
    const double ux = nextLineBox.directionX, uy = nextLineBox.directionY;
    const double shift = (s.startPoint.y - metricsStart.y) * ux - (s.startPoint.x - metricsStart.x) * uy;
    farOnBaseline = std::fabs(shift) <= 0.1 * lineBox.acrossLength();
  }
  // The space comes after what the line holds so far.
  if (c == LineClass::kSpaced && !items.empty()) {
    // The space is recorded during classification, not in AddRun, so classifying the same string
    // twice would record it twice. It is also kept when the string turns out to have no visible
    // characters and its class becomes kAttach below.
    ContentPoint after = items.back().end;
    after.after = 1;
    inferredSpaces.push_back(after);
  }
  // A string without visible characters must not change the line's geometry: where it would fit,
  // it is attached without its box, and where it would break the line, it is set apart as a
  // detached line.
  if (s.visibleChars == 0) c = c == LineClass::kBreak ? LineClass::kDetached : LineClass::kAttach;
  return c;
}

// The visible count of 1 matters when the line has no glyphs yet, because the figure's own length
// then serves as the glyph width. A figure from 62 to 82 after one ending at 60 leaves a gap of 2,
// below 0.4 * 20, and is adjacent.
LineClass InferredLine::ClassifyFigure(const OrientedBox& box) {
  nextGlyphBox = nextLineBox = nextInnerLineBox = nextExtentBox = {};
  if (empty) return LineClass::kStartLine;
  if (firstRunNonUnicode || noVisibleChars) return LineClass::kBreak;
  ComputeNextBoxes(box, box, false);
  return Gap(false, 1);
}

// Changes just the candidate and next-boxes, so a rejected run leaves the line's own boxes as they
// were. The joins receive the candidate copies by non-const reference, so their order matters: the
// line box is joined first and later joins start from the candidate as it was left.
void InferredLine::ComputeNextBoxes(const OrientedBox& runBox, const OrientedBox& runInnerBox,
                                    bool allowTurn, bool backwards) {
  candidateRunBox = runBox;
  candidateRunInnerBox = runInnerBox;
  const auto join = [&](const OrientedBox& a, OrientedBox& b) {
    return backwards ? JoinBackwards(a, b) : JoinAllowingTurn(a, b, allowTurn);
  };
  nextLineBox = join(lineBox, candidateRunBox);
  nextGlyphBox = glyphBox.empty()  ? candidateRunBox
                 : backwards      ? JoinBackwards(glyphBox, candidateRunBox)
                                  : Join(glyphBox, candidateRunBox);
  // A run whose inner box has no length leaves the inner line box unchanged.
  nextInnerLineBox = candidateRunInnerBox.alongLength() == 0
                         ? innerLineBox
                         : join(innerLineBox, candidateRunInnerBox);
  nextExtentBox = join(extentBox, candidateRunBox);
}

// Compares heights first, then the distance along the line, with both boxes expressed in the frame
// of the joined box so that their numbers are comparable. Any box that is empty in that frame
// breaks the line.
LineClass InferredLine::Gap(bool ruby, std::uint64_t visibleCount, bool leftwards) {
  if (nextLineBox.empty()) return LineClass::kBreak;
  double w = std::fabs(AverageGlyphWidth());
  const OrientedBox l = ExpressInFrameOf(lineBox, nextLineBox);
  runInLineFrame = ExpressInFrameOf(candidateRunBox, nextLineBox);
  const OrientedBox& r = runInLineFrame;
  if (l.empty() || r.empty()) return LineClass::kBreak;
  const double hL = l.acrossLength(), hR = r.acrossLength(), hN = nextLineBox.acrossLength();
  if (ruby && hL > hR * 8 / 5 && hN < hL + 2 * hR) return LineClass::kRuby;
  if (hR > 2 * hL) return LineClass::kBreak;
  // A line without a figure may go on with much smaller text, which is what lets text follow a
  // drop capital.
  if (hL > 2 * hR && hasFigure) return LineClass::kBreak;
  // The two hardly overlap across. Written so that NaN breaks the line.
  if (!(hN / (hL + hR) <= static_cast<double>(0.9f)) || hN - (hL + hR) > hN * ild::kEpsilon)
    return LineClass::kBreak;
  // Leftwards, the gap runs from the run's end to the start of the last
  // run, which the run goes on from.
  const OrientedBox last = leftwards ? ExpressInFrameOf(lastRunBox, nextLineBox) : OrientedBox();
  if (leftwards && last.empty()) return LineClass::kBreak;
  // Without an average from the line, the run's own glyph width is used. If that is zero as well,
  // order alone decides: a run that begins at or past the line's end is adjacent, and one that
  // overlaps it breaks.
  if (w == 0) {
    if (visibleCount > 0) w = r.alongLength() / static_cast<double>(visibleCount);
    if (w == 0)
      return (leftwards ? r.alongMax <= last.alongMin : r.alongMin >= l.alongMax) ? LineClass::kAdjacent
                                                                                 : LineClass::kBreak;
  }
  const double g = leftwards ? last.alongMin - r.alongMax : r.alongMin - l.alongMax;
  if (!std::isfinite(g) || !std::isfinite(w)) return LineClass::kBreak;
  // With glyphs 5.56 wide, a gap under 2.224 is adjacent, up to 16.68 it is a space, and beyond
  // that the run is far. An overlap of up to 7.645 still counts as adjacent. After a bullet 3.5
  // wide the limit for a space rises to 35.
  if (g >= 0 && g > w * (lastIsBullet ? 10 : 3)) return LineClass::kFar;
  if (g < 0 && -g > 1.375 * w) return LineClass::kBreak;
  return g < 0.4 * w ? LineClass::kAdjacent : LineClass::kSpaced;
}

// Sets the reference that BaselineMetrics and the baseline test in Classify use. AddRun calls it
// for the first string with Unicode and again for the text after a drop capital. Without a layout
// the two points change and the vectors and matrix stay.
void InferredLine::TakeMetrics(const StringSummary& s) {
  metricsStart = s.startPoint;
  metricsEnd = s.endPoint;
  if (!s.layout) return;
  ascentVector = s.layout->deviceLineTop;
  descentVector = s.layout->deviceLineBottom;
  lineMatrix = ConcatMatrices(s.layout->glyphMatrix, s.layout->ctm);
  vertical = s.layout->isVertical != 0;
}

// An empty line is filled from the string itself. A joined string takes over the boxes left by
// Classify, while kAttach merely moves the end of the current item, leaving boxes, characters and
// counts alone.
void InferredLine::AddRun(const StringSummary& s, const ContentPoint& position, LineClass c,
                          bool startsLine) {
  if (c == LineClass::kDetached) {
    // The detached line holds this string as its first and lives on the shared heap. The next
    // string of this line must open a new item, or the item's range would run across the detached
    // content.
    InferredLine* detached = heap_->create<InferredLine>(*heap_);
    detached->AddRun(s, position, LineClass::kStartLine, true);
    detachedLines.push_back(detached);
    startNewItem = true;
    return;
  }
  if (startsLine) lineStarts.push_back(position);
  // Spaces count as glyphs here, so the average glyph width is taken over them too.
  const std::uint64_t glyphs = s.leadingSpaces + s.bodyClusters + s.trailingSpaces;
  const double size = s.layout ? s.layout->deviceScale : 0;
  const std::array<std::uintptr_t, 2> font =
      s.layout ? ild::FontIdentity(*s.layout) : std::array<std::uintptr_t, 2>{};
  if (empty) {
    empty = false;
    nonText = firstRunNonUnicode = !s.hasUnicode;
    noVisibleChars = s.visibleChars == 0;
    glyphCount = glyphs;
    visibleChars = s.visibleChars;
    periods = s.periods;
    AddFontSize(fontSizes, font, glyphs, size);
    classFlags = s.flags;
    firstChar = s.firstChar;
    previousLastChar = s.previousLastChar;
    lastChar = s.lastChar;
    firstIsBullet = s.firstIsBullet;
    lastIsBullet = s.lastIsBullet;
    startsWithOpeningQuote = IsOpeningQuote(firstChar);
    bounds = s.bounds;
    firstStart = s.startPoint;
    if (!s.hasUnicode) {
      textMatrix = {{}, {}, true};
      const Rectangle& b = bounds;
      glyphBox = OrientedBox::FromRectangle(b.x, b.y, b.width, b.height);
      // An infinity or NaN in one of the four values carries into the sum, so a single test covers
      // them all.
      if (!std::isfinite(b.x + b.y + b.width + b.height)) glyphBox = {};
      lineBox = innerLineBox = extentBox = glyphBox;
      // The lower edge of the bounds serves as the baseline, giving the full height as ascent and
      // no descent.
      metricsStart = {b.x, b.y};
      metricsEnd = {b.x + b.width, b.y};
      ascentVector = {-0.0 * b.height, b.height};
      descentVector = {};
    } else {
      if (s.layout) textMatrix = {s.layout->ctm, s.layout->glyphMatrix, false};
      glyphBox = s.box;
      if (glyphBox.empty()) {
        // A fixed finite box replaces the one the string could not give. Marking the line as
        // having no visible characters makes Classify break before any visible string, so nothing
        // is measured against this box as if it were real text.
        glyphBox = {0, 1, 0, 0, 1, 0, 1};
        visibleChars = 0;
        noVisibleChars = true;
      } else if (firstChar == 0x2026 && glyphs == 1 && glyphBox.freeOrientation()) {
        // An ellipsis alone sets out a horizontal line.
        OrientedBox horizontal;
        horizontal.flags = 0;
        glyphBox = ExpressInFrameOf(glyphBox, horizontal);
        glyphBox.flags = 0;
      }
      lineBox = extentBox = glyphBox;
      innerLineBox = s.innerBox;
      TakeMetrics(s);
      if (visibleChars > 0) ExtendShownEnds(s, glyphBox.alongMin, glyphBox.alongMax);
    }
    lastRunBox = glyphBox;
    lastRunRightToLeft = (s.flags & kHasRightToLeft) != 0;
  } else if (c == LineClass::kAdjacent || c == LineClass::kSpaced || c == LineClass::kFar ||
             c == LineClass::kRuby) {
    nonText = !s.hasUnicode;
    // Whether the first character is punctuation is a property of the line's first string, so
    // later strings must not set that flag.
    classFlags |= s.flags & ~kFirstIsPunctuation;
    if (c != LineClass::kRuby && dropCapSize == 0 && fontSizes.sizes.count > 0 &&
        IsDropCapCandidate(fontSizes, size)) {
      // A large initial stays part of the line along, but the line takes
      // its height and baseline from the text after it.
      dropCapSize = fontSizes.sizes.mean;
      // The statistic restarts so that the initial's size does not mix with the text's: a "W" at
      // 40 followed by "nnnn" at 10 gives a dropCapSize of 40 and a count of 4.
      fontSizes = {};
      const OrientedBox across = ExpressInFrameOf(candidateRunBox, nextExtentBox);
      for (OrientedBox* b : {&nextGlyphBox, &nextLineBox, &nextInnerLineBox, &nextExtentBox}) {
        b->acrossMin = across.acrossMin;
        b->acrossMax = across.acrossMax;
      }
      extentBox.acrossMin = across.acrossMin;
      extentBox.acrossMax = across.acrossMax;
      TakeMetrics(s);
    }
    // This merge lasts for ruby alone; for the other classes the joined next-box replaces it
    // below.
    innerLineBox = Merge(innerLineBox, s.innerBox);
    bounds = ild::BoundingUnion(bounds, s.bounds);
    // Ruby widens the extent but not the line box or last run, so the next string is still
    // measured from the base text.
    if (c == LineClass::kRuby) {
      extentBox = Merge(extentBox, candidateRunBox);
    } else {
      if (!nonText) glyphBox = nextGlyphBox;
      lineBox = nextLineBox;
      innerLineBox = nextInnerLineBox;
      extentBox = nextExtentBox;
      lastRunBox = candidateRunBox;
      lastRunRightToLeft = (s.flags & kHasRightToLeft) != 0;
      // Must come after lineBox is replaced, because ExtendShownEnds reads its direction and
      // runInLineFrame is expressed in that same frame.
      if (s.hasUnicode && s.visibleChars > 0 && !runInLineFrame.empty())
        ExtendShownEnds(s, runInLineFrame.alongMin, runInLineFrame.alongMax);
    }
    glyphCount += glyphs;
    visibleChars += s.visibleChars;
    periods += s.periods;
    if (c != LineClass::kRuby) {
      AddFontSize(fontSizes, font, glyphs, size);
      // The line has no first character yet, for instance because it began with a figure.
      if (firstChar == 0) {
        firstChar = s.firstChar;
        firstIsBullet = s.firstIsBullet;
      }
      // When the string has no character before its last, the line's old last character takes that
      // place, so it must be read before lastChar is overwritten. IsQuotedSentence depends on this
      // when a closing quote arrives as a string of its own.
      previousLastChar = s.previousLastChar != 0 ? s.previousLastChar : lastChar;
      if (s.lastChar != 0) {
        lastChar = s.lastChar;
        lastIsBullet = s.lastIsBullet;
      }
    }
  }
  ContentPoint end = position;
  // Index of the last glyph, counted from zero: 4 glyphs give 3. The test keeps an empty string
  // from wrapping the unsigned value.
  end.glyph = glyphs > 0 ? glyphs - 1 : 0;
  end.after = 1;
  if (startNewItem || items.empty()) {
    items.push_back({position, end, false, {}});
  } else {
    items.back().end = end;
  }
  startNewItem = false;
}

// A figure gets an item of its own, and the next string is made to open another, since extending
// this one would put text under isFigure. On an empty line the boxes come from the figure's
// bounds; otherwise those left by ClassifyFigure are committed.
void InferredLine::AddFigure(const FigureRecord& figure) {
  const Rectangle& b = figure.bounds;
  items.push_back({figure.start, figure.end, true, b});
  startNewItem = true;
  if (empty) {
    const OrientedBox box = OrientedBox::FromRectangle(b.x, b.y, b.width, b.height);
    textMatrix = {{}, {}, true};
    glyphBox = lineBox = innerLineBox = extentBox = box;
    bounds = b;
    firstStart = metricsStart = {box.alongMin, box.acrossMin};
    metricsEnd = {box.alongMax, box.acrossMin};
    const double h = box.acrossLength();
    // The across direction is the line's direction turned by a quarter, (-y, x), scaled here to
    // the figure's height.
    ascentVector = {-box.directionY * h, box.directionX * h};
    descentVector = {};
    nonText = true;
    rectilinear = figure.rectilinear;
    strokeLength = figure.strokeLength;
    hasFigure = true;
    empty = false;
    lastRunBox = box;
    lastRunRightToLeft = false;
    lineStarts.push_back(figure.start);
    return;
  }
  nonText = rectilinear = false;
  lastRunBox = candidateRunBox;
  lastRunRightToLeft = false;
  glyphBox = nextGlyphBox;
  lineBox = nextLineBox;
  innerLineBox = nextInnerLineBox;
  extentBox = nextExtentBox;
  bounds = ild::BoundingUnion(bounds, b);
}

void InferredLine::ExtendShownEnds(const StringSummary& s, double alongMin, double alongMax) {
  // Written so that NaN ends are turned away along with reversed ones.
  if (!(alongMin <= alongMax)) return;
  // A string drawn leftwards shows its last character at its left.
  const double dx = lineBox.directionX, dy = lineBox.directionY;
  // Compares the projections of both end points on the line's direction, so it holds for rotated
  // lines too.
  const bool leftwards =
      s.endPoint.x * dx + s.endPoint.y * dy < s.startPoint.x * dx + s.startPoint.y * dy;
  const std::uint32_t left = leftwards ? s.lastChar : s.firstChar;
  const std::uint32_t right = leftwards ? s.firstChar : s.lastChar;
  // A zero character means no end is known yet. After that, a string drawn between the known ends
  // changes neither.
  if (shownLeftChar == 0 || alongMin < shownLeft) {
    shownLeft = alongMin;
    shownLeftChar = left;
  }
  if (shownRightChar == 0 || alongMax > shownRight) {
    shownRight = alongMax;
    shownRightChar = right;
  }
}

// The two tests must disagree to give an answer. A full stop at the left and a Hebrew letter at
// the right give 1; a Latin letter at the left with a Hebrew one at the right satisfies both and
// gives 0, so the line reads as drawn.
int InferredLine::ShownParagraphDirection() const {
  if (!(classFlags & kHasRightToLeft) || shownLeftChar == 0 || shownRightChar == 0) return 0;
  const bool asRightToLeft = IsRightToLeftLetter(shownRightChar);
  const bool asLeftToRight = GetBidiClass(shownLeftChar) == BidiClass::kL;
  if (asRightToLeft == asLeftToRight) return 0;
  return asRightToLeft ? 1 : -1;
}

std::uint32_t InferredLine::ReadingFirstChar() const {
  const int direction = ShownParagraphDirection();
  return direction == 0 ? firstChar : direction > 0 ? shownRightChar : shownLeftChar;
}

std::uint32_t InferredLine::ReadingLastChar() const {
  const int direction = ShownParagraphDirection();
  return direction == 0 ? lastChar : direction > 0 ? shownLeftChar : shownRightChar;
}

bool InferredLine::IsSingleFigure() const {
  return hasFigure && nonText && items.size() == 1 && items[0].start == items[0].end;
}

bool InferredLine::IsQuotedSentence() const {
  if (!startsWithOpeningQuote || !IsSentenceEnding(previousLastChar)) return false;
  for (const auto& [open, close] : kQuotePairs)
    if (firstChar == open && lastChar == close) return true;
  return false;
}

// The box includes gaps between strings, so inferred spaces raise the average: two strings of four
// glyphs 5.56 wide, one width apart, give 9 * 5.56 / 8 = 6.255. Zero means no width is known, and
// Gap then falls back to the run.
double InferredLine::AverageGlyphWidth() const {
  if (empty || glyphCount == 0 || glyphBox.empty()) return 0;
  return glyphBox.alongLength() / static_cast<double>(glyphCount);
}

// Turns the baseline points until the line's direction lies on the x axis, corrects them for text
// running square to it, turns them back, and measures from there to both edges of the extent box.
std::pair<double, double> InferredLine::BaselineMetrics() const {
  // R takes the text's rotation out.
  Matrix rotation;
  if (!vertical) {
    const double m = lineMatrix.a, o = lineMatrix.b, r = std::hypot(m, o);
    // The rotation stays the identity when the text already lies along an axis. Requiring a
    // nonzero m also keeps r from being zero in the divisions.
    if (m != 0 && (std::fabs(m) != 1 || o != 0) && std::fabs(m) / r != 1)
      rotation = {m / r, -o / r, o / r, m / r, 0, 0};
  } else {
    const double m = lineMatrix.c, o = lineMatrix.d, r = std::hypot(m, o);
    if (o != 0 && (std::fabs(o) != 1 || m != 0) && std::fabs(o) / r != 1)
      rotation = {o / r, m / r, -m / r, o / r, 0, 0};
  }
  const Point d = TransformPoint(rotation, {extentBox.directionX, extentBox.directionY});
  const Matrix turn{d.x, -d.y, d.y, d.x, 0, 0};
  const Matrix m = ConcatMatrices(rotation, turn);
  const bool identity = m == Matrix{};
  Point s = identity ? metricsStart : TransformPoint(m, metricsStart);
  const Point e = identity ? metricsEnd : TransformPoint(m, metricsEnd);
  // Both points share one x, so the baseline is moved sideways before measuring: by the descent
  // when the text runs down or has no length, by the ascent when it runs up.
  if (s.x == e.x) {
    if (e.y <= s.y) {
      s.x -= std::fabs(ascentVector.y) <= std::fabs(ascentVector.x) ? std::fabs(descentVector.x)
                                                                    : std::fabs(descentVector.y);
      s.y = e.y;
    } else {
      s.x -= std::max(std::fabs(ascentVector.x), std::fabs(ascentVector.y));
    }
  }
  // Both factors of m are pure rotations, so its transpose is its inverse and brings the point
  // back to page space.
  const Matrix transpose{m.a, m.c, m.b, m.d, m.e, m.f};
  if (!(transpose == Matrix{})) s = {m.e + m.a * s.x - m.c * s.y, m.f - m.b * s.x + m.d * s.y};
  // The baseline's position across the line, on the same scale as acrossMin and acrossMax. For a
  // horizontal line it is simply y: a baseline at 50 in an extent from 48 to 57 gives an ascent of
  // 7 and a descent of 2.
  const double baseline = s.y * extentBox.directionX - s.x * extentBox.directionY;
  double ascent = std::fabs(extentBox.acrossMax - baseline);
  double descent = std::fabs(baseline - extentBox.acrossMin);
  // An ascent vector against the across direction (text drawn upside down
  // in its box) exchanges the two.
  const double length = std::hypot(ascentVector.x, ascentVector.y);
  if (length > 0) {
    const double cosine =
        (ascentVector.x * -extentBox.directionY + ascentVector.y * extentBox.directionX) / length;
    if (std::fabs(cosine + 1) <= 16 * ild::kEpsilon * std::fabs(cosine)) std::swap(ascent, descent);
  }
  return {ascent, descent};
}

}  // namespace morvane::pdf::textextract
