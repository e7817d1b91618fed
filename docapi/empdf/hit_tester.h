// HitTester: the glyph under a page point, or the one nearest to it, and
// the word around it, from a page's text runs (its text information).
// Distances across the line count a twelfth of those along it, so that
// text on the same line wins over text above or below. LineTester: the
// line of text around that glyph.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/foundation/base/geometry.h"
#include "engine/textextract/highlight.h"

namespace morvane::pdf::textextract {
class PageStructure;
class TextInfo;
}  // namespace morvane::pdf::textextract

namespace empdf {

// Separators split words on the text-run path: punctuation (the apostrophe
// too), controls, spaces.
bool IsWordSeparator(std::uint32_t c);

class HitTester final : public morvane::pdf::textextract::TextInfoHandler {
 public:
  // A hit test: snap tracks the nearest glyph; a glyph within tolerance of
  // the point (in the weighted distance) is hit.
  HitTester(double x, double y, bool snap, float tolerance);
  // A word-boundary query: tolerance 0; wordMode keeps the word around the
  // hit.
  static HitTester ForWords(double x, double y, bool snap, bool wordMode);

  bool VisitTextRun(const morvane::pdf::textextract::TextInfoRun& run,
                    const morvane::pdf::content::ContentRange& mark) override;
  bool VisitImage(const morvane::pdf::textextract::TextInfoImage&,
                  const morvane::pdf::content::ContentRange&) override {
    return true;
  }

  // Hit: the box spanned by the glyph's start S and end E with the offsets
  // V0, V1 holds the point, or lies within the tolerance; else distance
  // (weighted, squared) tells how far it is.
  bool GlyphNearPoint(morvane::Point s, morvane::Point e, morvane::Point v0, morvane::Point v1,
                      float& distance) const;

  bool found = false;
  morvane::pdf::textextract::ContentPoint hitPosition, hitEndPosition, nearest, wordStart, wordEnd;
  morvane::Point nearestCorner, wordStartPoint, wordEndPoint;
  float bestDistance = 3.4028235e38f;
  bool hasCandidate = false;

 private:
  double x_, y_;
  bool snap_;
  float tolerance_;
  bool wordMode_ = true;
  // The runs walked so far, and whether the hit word runs on into the
  // runs after its own (text drawn a glyph or a few at a time).
  std::vector<const morvane::pdf::textextract::TextInfoRun*> walked_;
  bool extending_ = false;
};

// Word-start snapping of a selection start: the start of the word that
// holds start (a glyph position) when start lies among the word's first
// four glyphs and the word up to it has no CJK character; start itself
// otherwise, or when the walk of the page's text in reading order never
// reaches it.
morvane::pdf::textextract::ContentPoint SnapToWordStart(
    const morvane::pdf::textextract::TextInfo& info,
    const morvane::pdf::textextract::PageStructure* structure,
    const morvane::pdf::textextract::ContentPoint& start);

// The line of text under a point (or nearest to it, with snap): the run
// the point hits, and the runs before and after it in content order while
// they lie on its line (across the line's direction their extents overlap
// by half the thinner's height at least, in the same direction), from the
// first glyph of the first to the end of the last. A line drawn out of
// content order ends where the order leaves it.
class LineTester final : public morvane::pdf::textextract::TextInfoHandler {
 public:
  LineTester(double x, double y, bool snap) : probe_(x, y, false, 0), snap_(snap) {}

  bool VisitTextRun(const morvane::pdf::textextract::TextInfoRun& run,
                    const morvane::pdf::content::ContentRange& mark) override;
  bool VisitImage(const morvane::pdf::textextract::TextInfoImage&,
                  const morvane::pdf::content::ContentRange&) override {
    return true;
  }
  // After the walk: found, lineStart and lineEnd.
  void Finish();

  bool found = false;
  morvane::pdf::textextract::ContentPoint lineStart, lineEnd;

 private:
  // What the walk keeps of a run (its glyphs are the text information's).
  struct Run {
    morvane::Point corners[4];
    morvane::Point along, up;  // unit vectors: its direction, and across it
    float distance = 0;        // from the point, as the hit tester weighs it
    morvane::pdf::textextract::ContentPoint start, end;
  };
  bool OnLineOf(const Run& line, const Run& other) const;

  HitTester probe_;
  bool snap_;
  std::vector<Run> runs_;
};

}  // namespace empdf
