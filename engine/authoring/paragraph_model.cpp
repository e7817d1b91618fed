#include "engine/authoring/paragraph_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "engine/textextract/text_search.h"

namespace morvane::pdf::authoring {

namespace paragraph_model_detail {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using IntervalPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using Interval = bg::model::box<IntervalPoint>;
using IntervalValue = std::pair<Interval, std::uint64_t>;
using IntervalIndex = bgi::rtree<IntervalValue, bgi::linear<16, 4>>;

double Right(const Rectangle& r) { return r.x + r.width; }
double Top(const Rectangle& r) { return r.y + r.height; }

double AverageCharWidth(const TextRun& run) {
  return run.textLength ? run.bounds.width / static_cast<double>(run.textLength) : 0;
}

bool Within(double v, double low, double high) { return v >= low && v <= high; }

// Whether the run's span of heights meets the line's by enough: either lies
// inside the other, or they overlap by 30 % of the taller.
bool OverlapsVertically(const Rectangle& line, const Rectangle& run) {
  const double y1 = line.y, y2 = Top(line), y3 = run.y, y4 = Top(run);
  if (!Within(y2, y3, y4) && !Within(y1, y3, y4) && !Within(y4, y1, y2) && !Within(y3, y1, y2))
    return false;
  if ((y3 >= y1 && y4 <= y2) || (y1 >= y3 && y2 <= y4)) return true;
  const double overlap = std::min(y2, y4) - std::max(y1, y3);
  return overlap / std::max(line.height, run.height) * 100 >= 30;
}

bool XRangesMeet(const Rectangle& a, const Rectangle& b) {
  return a.x <= Right(b) && b.x <= Right(a);
}

// Whether the run is near enough the line along it: within 5 average
// character widths, and not of a wholly different height.
bool IsCloseOnLine(const Line& line, const TextRun& run, double runCharWidth) {
  const Rectangle& l = line.bounds;
  const Rectangle& r = run.bounds;
  if (l.height >= 5 * r.height || r.height >= 5 * l.height) return false;
  if (XRangesMeet(r, l)) return true;
  const double gap = r.x > Right(l) ? r.x - Right(l) : l.x - Right(r);
  const double t = std::max(line.widestCharWidth, runCharWidth);
  if (t == 0) return gap < 2 * std::max(l.width, r.width);
  return gap < 5 * t;
}

void AppendRunToLines(const std::vector<TextRun>& runs, std::uint64_t index,
                      std::vector<Line>& lines) {
  const TextRun& run = runs[index];
  if (lines.empty()) {
    lines.emplace_back(index, run);
    return;
  }
  Line& last = lines.back();
  if (last.members.size() == 1 && runs[last.members[0]].textLength == 1 &&
      last.bounds.height > 2 * run.bounds.height) {
    last.dropCap = 1;
    lines.emplace_back(index, run);
    return;
  }
  const double a = AverageCharWidth(run);
  if (OverlapsVertically(last.bounds, run.bounds) && IsCloseOnLine(last, run, a) &&
      last.angle == run.angle) {
    last.Add(index, run.bounds, run.fontBoxBounds);
    last.widestCharWidth = std::max(last.widestCharWidth, a);
    last.rightToLeft |= run.rightToLeft != 0;
    last.hasVisibleText |= run.hasVisibleText != 0;
    return;
  }
  lines.emplace_back(index, run);
}

// abs(a - b) below the share of the smaller.
bool Near(double a, double b, double share) {
  return std::fabs(a - b) < share * std::min(a, b);
}

// Some run of each line in the same font at the same size.
bool SharesFontAndSize(const Line& a, const Line& b, const std::vector<TextRun>& runs) {
  for (std::uint64_t i : a.members)
    for (std::uint64_t j : b.members)
      if (runs[i].fontKey == runs[j].fontKey &&
          runs[i].effectiveFontSize == runs[j].effectiveFontSize)
        return true;
  return false;
}

bool IsSpacingConsistent(double spacing, double distance, const Line& previous, const Line& line,
                         const std::vector<TextRun>& runs) {
  if (Near(spacing, distance, 0.1)) return true;
  return SharesFontAndSize(previous, line, runs) && Near(spacing, distance, 0.2);
}

// Line, next and the one after are evenly spaced, more tightly than the
// paragraph so far: they start a block of their own.
bool StartsTighterBlock(const Line& line, const Line& next, const Line& after, double spacing) {
  const double e = std::fabs(next.bounds.y - line.bounds.y);
  const double d = std::fabs(after.bounds.y - next.bounds.y);
  if (!Near(e, d, 0.1)) return false;
  if (Near(d, spacing, 0.1)) return false;
  return e < spacing;
}

// The next line lies clearly closer to the line than the paragraph's
// spacing, and is as like it in height as the paragraph's last line.
bool IsCloserToNextLine(const Line& line, const Line& next, const Line& previous,
                        double spacing) {
  const double m = std::fabs(next.bounds.y - line.bounds.y);
  if (Near(m, spacing, 0.1) || !(spacing > m)) return false;
  return std::fabs(next.bounds.height - line.bounds.height) <=
         std::fabs(previous.bounds.height - line.bounds.height);
}

bool IsIndentedFirstLine(const Paragraph& paragraph, const Line& previous, const Line& line,
                         const Line* next) {
  const double t = line.widestCharWidth;
  if (paragraph.alignment == kAlignRight || paragraph.alignment == kAlignCentre ||
      paragraph.members.size() < 2)
    return false;
  const Rectangle& p = paragraph.bounds;
  const Rectangle& q = previous.bounds;
  const Rectangle& l = line.bounds;
  if (!next) return p.x <= l.x - 4 * t;
  const Rectangle& n = next->bounds;
  if (!(std::fabs(n.x - p.x) < t)) return false;
  if (q.x <= l.x - 2 * t && n.x <= l.x - 2 * t)
    return Right(q) < Right(l) + 2 * t || Right(n) < Right(l) + 2 * t;
  return Right(p) >= Right(q) - 4 * t && q.x <= l.x - t && n.x <= l.x - t;
}

// A line that may follow line in a paragraph: not a drop cap, same angle.
const Line* Follower(const Line* candidate, const Line& line) {
  return candidate && !candidate->dropCap && candidate->angle == line.angle ? candidate : nullptr;
}

// Whether line stays out of the paragraph P.
bool StartsNewParagraph(const Paragraph& p, const Line& line, const Line* next, const Line* after,
                        const std::vector<Line>& lines, const std::vector<TextRun>& runs) {
  const Line& q = lines[p.members.back()];
  if (q.dropCap || line.dropCap || !XRangesMeet(line.bounds, p.bounds) || line.angle != p.angle)
    return true;
  const double dist = std::fabs(line.bounds.y - q.bounds.y);
  const double s = p.lineSpacing;
  if (s != 0 && !IsSpacingConsistent(s, dist, q, line, runs)) return true;
  // May the line stay, in view of the lines after it?
  bool stays = true;
  next = Follower(next, line);
  if (next) {
    after = Follower(after, line);
    if (XRangesMeet(line.bounds, next->bounds)) {
      const double r = s != 0 ? s : dist;
      if (after && XRangesMeet(after->bounds, line.bounds) &&
          StartsTighterBlock(line, *next, *after, r))
        return true;
      stays = !IsCloserToNextLine(line, *next, q, r);
    }
  }
  if (!stays) return true;
  // A line more than twice the taller height away is another paragraph,
  // also when the paragraph has one line so far: a lone line would
  // otherwise take the next line of its column however far below.
  if (dist > 2 * std::max(std::fabs(q.bounds.height), std::fabs(line.bounds.height)))
    return true;
  return IsIndentedFirstLine(p, q, line, next);
}

std::int32_t AlignmentBits(const Rectangle& x, const Rectangle& y, double tolerance) {
  std::int32_t bits = 0;
  if (std::fabs(x.x - y.x) < tolerance) bits |= kAlignLeft;
  if (std::fabs(Right(x) - Right(y)) < tolerance) bits |= kAlignRight;
  if (std::fabs((x.x + x.width / 2) - (y.x + y.width / 2)) < tolerance) bits |= kAlignCentre;
  return bits;
}

}  // namespace paragraph_model_detail

namespace pmd = paragraph_model_detail;

Line::Line(std::uint64_t runIndex, const TextRun& run)
    : widestCharWidth(pmd::AverageCharWidth(run)),
      rightToLeft(run.rightToLeft != 0),
      hasVisibleText(run.hasVisibleText != 0) {
  members = {runIndex};
  bounds = run.bounds;
  fontBoxBounds = run.fontBoxBounds;
  angle = run.angle;
}

Paragraph::Paragraph(std::uint64_t lineIndex, const Line& line)
    : rightToLeft(line.rightToLeft), hasVisibleText(line.hasVisibleText) {
  members = {lineIndex};
  bounds = line.bounds;
  fontBoxBounds = line.fontBoxBounds;
  angle = line.angle;
}

void Paragraph::AddLine(std::uint64_t lineIndex, const Line& line) {
  const Rectangle old = bounds;
  Add(lineIndex, line.bounds, line.fontBoxBounds);
  // Once no edge is shared by three lines, none can be by more.
  const std::size_t n = members.size();
  if (n >= 3 && alignment == kAlignNone) return;
  const double t = line.widestCharWidth;
  const std::int32_t withLine = pmd::AlignmentBits(bounds, line.bounds, t);
  const std::int32_t withOld = pmd::AlignmentBits(bounds, old, t);
  alignment = n == 2 ? withOld : alignment & withOld;
  if (alignment != kAlignNone && alignment != withLine) alignment &= withLine;
}

bool IsWordGapBetween(const TextRun& previous, const TextRun& run) {
  // The gap between their cells, wider than a fifth of the font size.
  return run.angle == 0 && previous.angle == 0 &&
         run.bounds.x - (previous.bounds.x + previous.bounds.width) >
             std::fabs(run.effectiveFontSize) / 5;
}

bool IsWordGapBefore(const TextRun& run, const TextPiece& piece) {
  // In thousandths of the font size: a negative number moves the next
  // glyph on.
  return -piece.adjustment * std::fabs(run.horizontalScaling) > 0.2;
}

std::u32string LineText(const Line& line, const std::vector<TextRun>& runs) {
  std::u32string text;
  const auto gapSpace = [&text] {
    if (!text.empty() && text.back() != U' ') text += U' ';
  };
  const TextRun* previous = nullptr;
  for (const std::uint64_t index : line.members) {
    if (index >= runs.size()) continue;
    const TextRun& run = runs[index];
    if (previous && IsWordGapBetween(*previous, run)) gapSpace();
    for (std::size_t i = 0; i < run.pieces.size(); ++i) {
      const TextPiece& piece = run.pieces[i];
      if (i > 0 && IsWordGapBefore(run, piece)) gapSpace();
      // A control (a NUL a font's map gives its space glyph) is read as a
      // gap.
      for (const char32_t c : piece.text) {
        if (textextract::IsControlCharacter(c))
          gapSpace();
        else
          text += c;
      }
    }
    previous = &run;
  }
  return text;
}

void BuildLines(const std::vector<TextRun>& runs, std::vector<Line>& lines) {
  for (std::uint64_t i = 0; i < runs.size(); ++i) pmd::AppendRunToLines(runs, i, lines);
}

std::optional<std::vector<std::uint64_t>> OrderLines(const std::vector<Line>& lines) {
  std::vector<std::uint64_t> order;
  const std::size_t n = lines.size();
  if (n == 0) return order;
  if (n == 1) return std::vector<std::uint64_t>{0};
  // A line comes after every line above it whose x range meets its own.
  std::vector<std::vector<std::uint64_t>> successors(n);
  std::vector<std::uint64_t> incoming(n, 0);
  pmd::IntervalIndex index;
  std::vector<pmd::IntervalValue> met;
  std::uint64_t edges = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const Line& line = lines[i];
    if (line.dropCap) continue;
    const pmd::Interval range{{line.bounds.x, 0}, {pmd::Right(line.bounds), 0}};
    met.clear();
    index.query(pmd::bgi::intersects(range), std::back_inserter(met));
    edges += met.size();
    if (edges > kMaxLineOrderEdges) return std::nullopt;
    for (const pmd::IntervalValue& value : met) {
      const std::uint64_t d = value.second;
      if (lines[d].angle != line.angle) continue;
      if (lines[d].bounds.y > line.bounds.y) {
        successors[d].push_back(i);
        ++incoming[i];
      } else {
        successors[i].push_back(d);
        ++incoming[d];
      }
    }
    index.insert({range, i});
  }
  // Topological order through a stack: after a line, the highest of the
  // lines it frees.
  std::vector<std::uint64_t> stack;
  for (std::uint64_t i = 0; i < n; ++i)
    if (incoming[i] == 0) stack.push_back(i);
  std::vector<std::uint64_t> freed;
  while (!stack.empty()) {
    const std::uint64_t b = stack.back();
    stack.pop_back();
    order.push_back(b);
    freed = std::move(successors[b]);
    successors[b].clear();
    for (std::uint64_t s : freed) --incoming[s];
    std::stable_sort(freed.begin(), freed.end(), [&](std::uint64_t x, std::uint64_t y) {
      const Rectangle& a = lines[x].bounds;
      const Rectangle& c = lines[y].bounds;
      return a.y < c.y || (!(c.y < a.y) && a.x < c.x);
    });
    for (std::uint64_t s : freed)
      if (incoming[s] == 0) stack.push_back(s);
  }
  return order;
}

void BuildParagraphs(const std::vector<std::uint64_t>& order, const std::vector<Line>& lines,
                     std::vector<Paragraph>& paragraphs, const std::vector<TextRun>& runs) {
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint64_t index = order[k];
    const Line& line = lines[index];
    const Line* next = k + 1 < order.size() ? &lines[order[k + 1]] : nullptr;
    const Line* after = k + 2 < order.size() ? &lines[order[k + 2]] : nullptr;
    if (paragraphs.empty() ||
        pmd::StartsNewParagraph(paragraphs.back(), line, next, after, lines, runs)) {
      paragraphs.emplace_back(index, line);
      continue;
    }
    Paragraph& p = paragraphs.back();
    const double spacing = p.lineSpacing;
    const double dist = std::fabs(line.bounds.y - lines[p.members.back()].bounds.y);
    p.AddLine(index, line);
    p.rightToLeft |= line.rightToLeft;
    p.hasVisibleText |= line.hasVisibleText;
    if (spacing == 0) p.lineSpacing = dist;
  }
}

void RemoveRightToLeftParagraphs(std::vector<Paragraph>& paragraphs) {
  std::erase_if(paragraphs, [](const Paragraph& p) { return p.rightToLeft != 0; });
}

std::array<Point, 4> RotatedCorners(const Rectangle& r, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const auto turn = [&](double x, double y) { return Point{c * x - s * y, s * x + c * y}; };
  return {turn(r.x, r.y), turn(r.x + r.width, r.y), turn(r.x + r.width, r.y + r.height),
          turn(r.x, r.y + r.height)};
}

Rectangle CornersBoundingBox(const std::array<Point, 4>& corners) {
  double x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
  for (const Point& p : corners) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace morvane::pdf::authoring
