/*
 * Finds the glyph, word or line of page text at or near a point, working on text runs handed over
 * one by one in walk order. HitTester settles the glyph and its word during the walk and returns
 * false once no later run can change the answer. LineTester gathers what it needs from the visible
 * runs first, so Finish has to follow the walk before its result is read. SnapToWordStart makes a
 * walk of its own to move a position back to the start of its word. HitTester and WordStartWalker
 * keep pointers to earlier runs, which must therefore stay alive and in place until the walk ends.
 */
#include "docapi/empdf/hit_tester.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/textextract/character_tables.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/text_info.h"
#include "engine/textextract/text_search.h"

namespace empdf {

namespace hit_tester_detail {

using morvane::Point;
using morvane::pdf::textextract::ContentPoint;
using morvane::pdf::textextract::TextInfoRun;

Point Plus(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

double SquaredDistance(Point a, double x, double y) {
  return (a.x - x) * (a.x - x) + (a.y - y) * (a.y - y);
}

// The glyph-level position before (or after) glyph i of the run.
ContentPoint GlyphPosition(const TextInfoRun& run, std::uint64_t i, bool after) {
  // Starts from the run's own position, so the fields not set here carry over from it.
  ContentPoint p = run.position;
  p.character = 0;
  p.count = 0;
  p.after = after ? 1 : 0;
  const auto& starts = run.stringGlyphs;
  // Finds the last string that starts at or before glyph i. With starts {0, 4, 9} and i = 5,
  // upper_bound stops at the 9, so string is 1 and glyph is 5 - 4 = 1. With no starts, the
  // position is string 0, glyph i.
  const auto s = std::upper_bound(starts.begin(), starts.end(), i);
  const std::uint64_t string = s == starts.begin() ? 0 : static_cast<std::uint64_t>(s - starts.begin()) - 1;
  p.string = string;
  p.glyph = i - (starts.empty() ? 0 : starts[string]);
  return p;
}

// Which glyphs of the run belong to words (hold a non-separator).
std::vector<std::uint8_t> WordGlyphs(const TextInfoRun& run);

// Text spaced by positioning rather than by space characters: a gap
// wider than this share of the line's height separates words.
constexpr double kWordGap = 0.15;

// For a height of 10, points less than 1.5 apart are close. The test is strict, so in a run of
// zero height nothing is close, not even equal points.
bool Close(Point end, Point start, const TextInfoRun& run) {
  const double height = std::hypot(run.ascent.x - run.descent.x, run.ascent.y - run.descent.y);
  return std::hypot(start.x - end.x, start.y - end.y) < kWordGap * height;
}

// The glyph [start, end) goes on from the one before [previousStart,
// previousEnd) with no gap: where it ends, or, as right-to-left text drawn
// in logical order places it, ending where it starts.
bool GoesOn(Point previousStart, Point previousEnd, Point start, Point end, const TextInfoRun& run) {
  return Close(previousEnd, start, run) || Close(end, previousStart, run);
}

// b goes on from a, on its line, with no gap.
bool Adjacent(const TextInfoRun& a, const TextInfoRun& b) {
  // The empty check must come before glyphCount() - 1, which would wrap at zero. glyphPoints holds
  // two points per glyph, start at 2i and end at 2i + 1. The gap is measured against the height of
  // b.
  if (!a.visible || !b.visible || a.glyphCount() == 0 || b.glyphCount() == 0) return false;
  const std::uint64_t last = a.glyphCount() - 1;
  return GoesOn(a.glyphPoints[2 * last], a.end, b.start, b.glyphPoints[1], b);
}

// Glyph i continues the word of glyph i - 1.
bool Joined(const TextInfoRun& run, const std::vector<std::uint8_t>& word, std::uint64_t i) {
  // Needs i of at least 1, as it looks back one glyph.
  return word[i - 1] && word[i] &&
         GoesOn(run.glyphPoints[2 * (i - 1)], run.glyphPoints[2 * (i - 1) + 1], run.glyphPoints[2 * i],
                run.glyphPoints[2 * i + 1], run);
}

}  // namespace hit_tester_detail

namespace htd = hit_tester_detail;

namespace hit_tester_detail {
// Several codes can map to one glyph, and a single non-separator among them makes it a word glyph.
// A glyph with no code stays 0.
std::vector<std::uint8_t> WordGlyphs(const TextInfoRun& run) {
  const std::uint64_t n = run.glyphCount();
  std::vector<std::uint8_t> word(n, 0);
  for (std::size_t c = 0; c < run.charCodes.size(); ++c) {
    // A code past the end of charGlyphs counts for glyph 0; a negative or too large glyph index is
    // dropped below.
    const std::int64_t g = c < run.charGlyphs.size() ? run.charGlyphs[c] : 0;
    if (g >= 0 && static_cast<std::uint64_t>(g) < n && !IsWordSeparator(run.charCodes[c]))
      word[static_cast<std::size_t>(g)] = 1;
  }
  return word;
}
}  // namespace hit_tester_detail

bool IsWordSeparator(std::uint32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0x9F) ||
         morvane::pdf::textextract::IsPunctuation(c) ||
         morvane::pdf::textextract::IsSearchSpace(c);
}

HitTester::HitTester(double x, double y, bool snap, float tolerance)
    : x_(x), y_(y), snap_(snap), tolerance_(tolerance) {}

// With zero tolerance a glyph is hit just when the point lies in its box; snapping works through
// bestDistance instead.
HitTester HitTester::ForWords(double x, double y, bool snap, bool wordMode) {
  HitTester tester(x, y, snap, 0);
  tester.wordMode_ = wordMode;
  return tester;
}

// Tests the upright box around the four corners, so for slanted text the area is larger than the
// glyph itself. distance is set on both outcomes, and callers rely on it after a false return.
bool HitTester::GlyphNearPoint(morvane::Point s, morvane::Point e, morvane::Point v0,
                               morvane::Point v1, float& distance) const {
  const morvane::Point corners[4] = {htd::Plus(s, v0), htd::Plus(e, v0), htd::Plus(e, v1),
                                     htd::Plus(s, v1)};
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const morvane::Point& c : corners) {
    x0 = std::fmin(x0, c.x);
    x1 = std::fmax(x1, c.x);
    y0 = std::fmin(y0, c.y);
    y1 = std::fmax(y1, c.y);
  }
  if (x0 <= x_ && x_ <= x1 && y0 <= y_ && y_ <= y1) {
    distance = 0;
    return true;
  }
  const float dx = static_cast<float>(x_ < x0 ? x0 - x_ : x_ > x1 ? x_ - x1 : 0);
  const float dy = static_cast<float>(y_ < y0 ? y0 - y_ : y_ > y1 ? y_ - y1 : 0);
  // Horizontal distance counts a twelfth, so text on the point's own line is preferred to text
  // above or below: 24 units sideways weigh as much as 2 up or down. The result is squared, hence
  // the squared tolerance.
  const float wx = dx * 0.083333336f;
  distance = wx * wx + dy * dy;
  return distance <= tolerance_ * tolerance_;
}

bool HitTester::VisitTextRun(const morvane::pdf::textextract::TextInfoRun& run,
                             const morvane::pdf::content::ContentRange&) {
  const std::uint64_t n = run.glyphCount();
  // Reached when the word found so far ran to the end of the last run. With runs "Hel", "lo" and "
  // all", a hit in the first extends through the second and stops at the space, leaving wordEnd
  // after the "o".
  if (extending_) {
    // The word ends at the first separator or gap.
    extending_ = false;
    // A true result also proves that this run has glyphs, which makes word[0] valid below.
    if (!htd::Adjacent(*walked_.back(), run)) return false;
    const std::vector<std::uint8_t> word = htd::WordGlyphs(run);
    std::uint64_t last = 0;
    if (!word[0]) return false;
    while (last + 1 < n && htd::Joined(run, word, last + 1)) ++last;
    wordEnd = htd::GlyphPosition(run, last, true);
    wordEndPoint = run.glyphPoints[2 * last + 1];
    walked_.push_back(&run);
    extending_ = last + 1 == n;
    return extending_;
  }
  if (n == 0 || !run.visible) return true;
  float distance = 0;
  const bool runHit = GlyphNearPoint(run.start, run.end, run.descent, run.ascent, distance);
  // Too far as a whole, so its glyphs are not tested. It is still remembered, because a word hit
  // in a later run may have begun here.
  if (!runHit && (!snap_ || distance > bestDistance)) {
    walked_.push_back(&run);
    return true;
  }
  const std::vector<std::uint8_t> wordGlyph = htd::WordGlyphs(run);
  std::int64_t candidate = -1;
  for (std::uint64_t i = 0; i < n; ++i) {
    const morvane::Point s = run.glyphPoints[2 * i], e = run.glyphPoints[2 * i + 1];
    const bool inside = GlyphNearPoint(s, e, run.descent, run.ascent, distance);
    // The first glyph hit wins at once; otherwise a strictly smaller distance is needed, so the
    // earlier of two equal glyphs stays. A candidate can thus exist while found is still false,
    // such as for a point in the run's box but between its glyphs.
    if (!inside && !(distance < bestDistance)) continue;
    candidate = static_cast<std::int64_t>(i);
    nearest = htd::GlyphPosition(run, i, false);
    nearestCorner =
        htd::SquaredDistance(s, x_, y_) < htd::SquaredDistance(e, x_, y_) ? s : e;
    if (inside) {
      found = true;
      bestDistance = 0;
      hitPosition = nearest;
      hitEndPosition = htd::GlyphPosition(run, i, true);
      break;
    }
    bestDistance = distance;
  }
  if (candidate < 0) {
    walked_.push_back(&run);
    return true;
  }
  hasCandidate = true;
  std::uint64_t first = static_cast<std::uint64_t>(candidate), last = first;
  // Outside word mode, or on a separator, the word range below is just the one glyph.
  const bool inWord = wordMode_ && wordGlyph[first];
  if (inWord) {
    while (first > 0 && htd::Joined(run, wordGlyph, first)) --first;
    while (last + 1 < n && htd::Joined(run, wordGlyph, last + 1)) ++last;
  }
  wordStart = htd::GlyphPosition(run, first, false);
  wordStartPoint = run.glyphPoints[2 * first];
  wordEnd = htd::GlyphPosition(run, last, true);
  wordEndPoint = run.glyphPoints[2 * last + 1];
  if (found && inWord) {
    // A word drawn over several runs: back through the runs before.
    const morvane::pdf::textextract::TextInfoRun* next = &run;
    // Going back makes sense just while the word fills its run from the first glyph. The current
    // run is not yet in walked_, so rbegin() is the run before it.
    bool reachedStart = first == 0;
    for (auto before = walked_.rbegin(); reachedStart && before != walked_.rend(); ++before) {
      const auto& previous = **before;
      if (!htd::Adjacent(previous, *next)) break;
      const std::vector<std::uint8_t> word = htd::WordGlyphs(previous);
      std::uint64_t k = previous.glyphCount();
      if (!word[k - 1]) break;
      --k;
      while (k > 0 && htd::Joined(previous, word, k)) --k;
      wordStart = htd::GlyphPosition(previous, k, false);
      wordStartPoint = previous.glyphPoints[2 * k];
      reachedStart = k == 0;
      next = &previous;
    }
    // The word touches the end of the run, so the next run has to decide where it ends.
    extending_ = last + 1 == n;
  }
  walked_.push_back(&run);
  // The first run with a hit ends the walk, unless its word goes on.
  return !found || extending_;
}

namespace hit_tester_detail {

// Walks the page's glyphs in reading order up to the target, keeping where
// the current word began.
class WordStartWalker final : public morvane::pdf::textextract::TextInfoHandler {
 public:
  // result begins as the target, so a target that is never met or does not qualify comes back
  // unchanged.
  explicit WordStartWalker(const ContentPoint& target) : target_(target), result(target) {}

  bool VisitTextRun(const TextInfoRun& run, const morvane::pdf::content::ContentRange& mark) override {
    const std::uint64_t n = run.glyphCount();
    if (n == 0 || !run.visible) return true;
    const std::vector<std::uint8_t> word = WordGlyphs(run);
    const morvane::pdf::content::ContentPointLessThan_DocumentOrder before;
    for (std::uint64_t i = 0; i < n; ++i) {
      const ContentPoint p = GlyphPosition(run, i, false);
      if (before(p, mark.start) || before(mark.end, p)) continue;
      // A glyph of another run not drawn on from the last starts a word.
      const bool joined = i == 0 ? previous_ && Adjacent(*previous_, run) && previousWord_ && word[0]
                                 : Joined(run, word, i);
      // A separator is never joined, nor is the glyph after it, so count_ is 0 at a word's first
      // glyph.
      if (!joined) {
        start_ = p;
        count_ = 0;
        cjk_ = false;
      }
      std::uint32_t code = 0;
      for (std::size_t c = 0; c < run.charCodes.size(); ++c)
        if (c < run.charGlyphs.size() && run.charGlyphs[c] == static_cast<std::int64_t>(i))
          code = run.charCodes[c];
      cjk_ = cjk_ || morvane::pdf::textextract::IsSearchCJK(code);
      if (p == target_) {
        // Snaps over at most three glyphs and never across CJK text. In "reading" a target before
        // the "d" moves to the "r", while one before the "i", with four glyphs ahead of it, stays.
        if (word[i] && count_ <= 3 && !cjk_) result = start_;
        return false;
      }
      ++count_;
    }
    previous_ = &run;
    previousWord_ = word[n - 1];
    return true;
  }
  // Leaves the word state alone, so an image between two runs does not split a word.
  bool VisitImage(const morvane::pdf::textextract::TextInfoImage&,
                  const morvane::pdf::content::ContentRange&) override {
    return true;
  }

 private:
  ContentPoint target_;
  ContentPoint start_;
  std::uint32_t count_ = 0;
  bool cjk_ = false;
  const TextInfoRun* previous_ = nullptr;
  bool previousWord_ = false;

 public:
  ContentPoint result;
};

}  // namespace hit_tester_detail

morvane::pdf::textextract::ContentPoint SnapToWordStart(
    const morvane::pdf::textextract::TextInfo& info,
    const morvane::pdf::textextract::PageStructure* structure,
    const morvane::pdf::textextract::ContentPoint& start) {
  htd::WordStartWalker walker(start);
  morvane::pdf::textextract::WalkTextInfo(info, nullptr, structure, walker, true);
  return walker.result;
}

// ---- LineTester

bool LineTester::VisitTextRun(const morvane::pdf::textextract::TextInfoRun& run,
                              const morvane::pdf::content::ContentRange&) {
  const std::uint64_t n = run.glyphCount();
  if (n == 0 || !run.visible) return true;
  Run kept;
  kept.corners[0] = htd::Plus(run.start, run.descent);
  kept.corners[1] = htd::Plus(run.end, run.descent);
  kept.corners[2] = htd::Plus(run.end, run.ascent);
  kept.corners[3] = htd::Plus(run.start, run.ascent);
  const auto unit = [](morvane::Point v) {
    const double length = std::hypot(v.x, v.y);
    // A zero-length vector has no direction; the fallback avoids dividing by zero.
    return length > 0 ? morvane::Point{v.x / length, v.y / length} : morvane::Point{1, 0};
  };
  kept.along = unit({run.end.x - run.start.x, run.end.y - run.start.y});
  kept.up = unit({run.ascent.x - run.descent.x, run.ascent.y - run.descent.y});
  // The return value is not needed: Finish compares the distances, where 0 means the point is in
  // the box.
  probe_.GlyphNearPoint(run.start, run.end, run.descent, run.ascent, kept.distance);
  kept.start = htd::GlyphPosition(run, 0, false);
  kept.end = htd::GlyphPosition(run, n - 1, true);
  runs_.push_back(kept);
  return true;
}

bool LineTester::OnLineOf(const Run& line, const Run& other) const {
  // Both directions are unit vectors, so this rejects runs turned by more than about 26 degrees,
  // opposite ones included.
  if (line.along.x * other.along.x + line.along.y * other.along.y < 0.9) return false;
  const auto extent = [&](const Run& run) {
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (const morvane::Point& c : run.corners) {
      const double across = c.x * line.up.x + c.y * line.up.y;
      low = std::min(low, across);
      high = std::max(high, across);
    }
    return std::pair{low, high};
  };
  const auto [a0, a1] = extent(line);
  const auto [b0, b1] = extent(other);
  // The overlap across the line must reach half of the smaller extent. A line over 0 to 12 takes
  // in a superscript over 8 to 14 (overlap 4, needed 3) but not a line over 14 to 26, whose
  // overlap is negative.
  return std::min(a1, b1) - std::max(a0, b0) >= 0.5 * std::min(a1 - a0, b1 - b0);
}

void LineTester::Finish() {
  // The first run under the point, else (with snap) the nearest.
  std::size_t hit = runs_.size();
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const bool nearer = hit == runs_.size() || runs_[i].distance < runs_[hit].distance;
    if (nearer && (snap_ || runs_[i].distance == 0)) hit = i;
    if (hit < runs_.size() && runs_[hit].distance == 0) break;
  }
  // Without a hit, found and the line's ends keep their values.
  if (hit == runs_.size()) return;
  // Neighbours in walk order are compared with the hit run, not with the last one added, so small
  // shifts cannot add up and carry the line into another. The first run that fails ends that side.
  std::size_t first = hit, last = hit;
  while (first > 0 && OnLineOf(runs_[hit], runs_[first - 1])) --first;
  while (last + 1 < runs_.size() && OnLineOf(runs_[hit], runs_[last + 1])) ++last;
  found = true;
  lineStart = runs_[first].start;
  lineEnd = runs_[last].end;
}

}  // namespace empdf
