/*
 * Turns the codes of shown strings into glyph records in user space, then answers where those
 * glyphs stand. The constructor takes matrices, the font and its line vectors from the graphics
 * state; each string added then lays its glyphs along a pen and moves the consumer's text matrix
 * on, so the next string starts where the last one ended. Strings must therefore be added in
 * content order. Bounds, points and box paths are derived from the stored records, and a
 * displacement overlay rewrites those records in place, so it has to run after the glyphs are
 * added and before their positions are read.
 */
#include "engine/render/text_context.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/content/gstate.h"
#include "engine/content/gstate_consumer.h"
#include "engine/fonts/pdf_font.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/raster/matrix_operations.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/parser_operand.h"

namespace morvane::pdf::render {

namespace text_context_detail {

constexpr std::size_t kBlock = 10;

// Leaves out the translation: for offsets and extents, which must not move with the matrix's
// origin.
Point LinearImage(const Matrix& m, Point p) { return {m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y}; }

Point Plus(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }
Point Minus(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
Point Times(Point p, double k) { return {p.x * k, p.y * k}; }

// Element i of a stack read through a const context; mvk::corrupt_data past
// the top, as the stack's own indexing.
template <class T>
const T& ElementAt(const Stack<T, TransientAllocator>& stack, std::uint64_t i) {
  return const_cast<Stack<T, TransientAllocator>&>(stack)[i];
}

// With the translation gone, vectors mapped through the matrix can be added to any pen position.
Matrix Linear(Matrix m) {
  m.e = m.f = 0;
  return m;
}

// top and bottom are offsets from the baseline points s and e, not positions. The box may come out
// slanted or rotated.
void AddBox(TransientPathStack& path, Point s, Point e, Point top, Point bottom) {
  const Point corners[4] = {Plus(s, top), Plus(e, top), Plus(e, bottom), Plus(s, bottom)};
  for (int i = 0; i < 4; ++i)
    path.Push(PathPoint{corners[i].x, corners[i].y, i == 0 ? PathPoint::kMove : PathPoint::kLine});
  path.Push(PathPoint{0, 0, PathPoint::kClose});
}

}  // namespace text_context_detail

namespace tcd = text_context_detail;

Rectangle EmptyTextBounds() {
  return {DBL_MAX, DBL_MAX, -std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()};
}

// Scaling and rise apply before tm, so the rise is turned and scaled with the text. Size 10 and
// scaling 0.5 under an identity tm give a = 5 and d = 10: only the x row is narrowed.
Matrix TextContext::TextSpaceMatrix(const GState& state, const Matrix& tm) {
  const Matrix text_space{state.font_size() * state.horizontal_scaling, 0, 0, state.font_size(),
                          0, state.text_rise};
  return ConcatMatrices(text_space, tm);
}

TextContext::TextContext(mvk::transient_heap& heap, const GState& state, const Matrix& ctm_in,
                         const Matrix& tm)
    : glyphs(TransientAllocator{&heap}, tcd::kBlock, tcd::kBlock),
      stringStarts(TransientAllocator{&heap}, tcd::kBlock, tcd::kBlock),
      adjustments(TransientAllocator{&heap}, tcd::kBlock, tcd::kBlock),
      deviceCtm(state.device_matrix()),
      baseMatrix(state.base_matrix()),
      ctm(ctm_in),
      userMatrix(state.ctm()),
      lineBounds(EmptyTextBounds()) {
  font_ = state.GetFont();
  fontKey = font_->GetCacheKey();
  // A font whose glyphs cannot be drawn still places its codes by their
  // widths (text extraction reads them); painting never lays it out.
  const text::GlyphInfo* info = font_->glyph_info();
  // Without glyph info the writing mode stays horizontal and deviceScale stays 0.
  if (!info) return;
  isVertical = info->GetWritingMode() == 1;
  glyphMatrix = tcd::Linear(TextSpaceMatrix(state, tm));
  font_->GetDefaultExtent(glyphMatrix, lineTop, lineBottom);
  font_->GetGlyphExtent(glyphMatrix, bboxTop, bboxBottom);
  deviceLineTop = tcd::LinearImage(ctm, lineTop);
  deviceLineBottom = tcd::LinearImage(ctm, lineBottom);
  const Matrix m = ConcatMatrices(glyphMatrix, tcd::Linear(ctm));
  if (m.b == 0 && m.c == 0 && std::fabs(m.a) == std::fabs(m.d)) {
    deviceScale = std::fabs(m.a);
  } else {
    // The square root of the area scale stands for uneven or rotated matrices: a = 5 and d = 10
    // give about 7.07.
    deviceScale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
  }
}

void TextContext::AddGlyphs(GStateConsumer& consumer, const std::uint8_t* bytes,
                            std::uint64_t count) {
  // Pushed before the early return, so an empty string also gets an entry and string numbers stay
  // in step with the content. It shares its start index with the string after it.
  stringStarts.Push(glyphs.size());
  const text::GlyphInfo* info = font_->glyph_info();
  if (!info || count == 0) return;
  const GState& state = consumer.state();
  const Matrix& tm = consumer.text_matrix();
  const Matrix m = TextSpaceMatrix(state, tm);
  const Point p0{m.e, m.f};
  Point pen = p0;
  // Spacing runs along tm's own row, not m's, so the font size does not multiply it: spacing 1 at
  // scaling 0.5 adds 0.5 text units at any size. The horizontal scaling applies in vertical
  // writing too.
  const Point direction = isVertical ? Point{tm.c, tm.d} : Point{tm.a, tm.b};
  const Point char_spacing = tcd::Times(direction, state.char_spacing * state.horizontal_scaling);
  const Point word_spacing = tcd::Times(direction, state.word_spacing * state.horizontal_scaling);
  const std::uint8_t* cursor = bytes;
  const std::uint8_t* const end = bytes + count;
  while (cursor < end) {
    const text::GlyphInfo::Glyph g = info->NextGlyph(cursor, end);
    GlyphGeometryInfo record;
    record.glyph = g.glyph;
    record.penBefore = pen;
    if (isVertical) {
      // The pen follows the column while the glyph is drawn off it by its position vector. With m
      // = [5 0 0 10] and a vector of (0.3, 0.88), the origin lies 1.5 left of the pen and 8.8
      // below it.
      record.origin = tcd::Minus(pen, tcd::LinearImage(m, {g.vx, g.vy}));
      record.advanceEnd = tcd::Plus(pen, tcd::Times({m.c, m.d}, g.w1y));
    } else {
      record.origin = pen;
      record.advanceEnd = tcd::Plus(pen, tcd::Times({m.a, m.b}, g.width));
    }
    record.penAfter = tcd::Plus(record.advanceEnd, char_spacing);
    if (g.is_space) {
      record.penAfter = tcd::Plus(record.penAfter, word_spacing);
    } else {
      hasNonSpaceGlyph = 1;
    }
    glyphs.Push(record);
    pen = record.penAfter;
  }
  // Only the pen's travel is passed on. p0 already holds the text rise, and the difference cancels
  // it, so the rise does not build up in the text matrix from string to string.
  consumer.TranslateTextMatrix(pen.x - p0.x, pen.y - p0.y);
  lineBoundsValid = 0;
}

void TextContext::AddTextArray(GStateConsumer& consumer, const content::ParserOperand* elements,
                               std::uint64_t count, content::TextExtentCache& entry) {
  // Taken once for the whole array: moving the text matrix changes only its translation, and the
  // steps below use only the linear rows.
  const Matrix m = TextSpaceMatrix(consumer.state(), consumer.text_matrix());
  // Entry 0 takes numbers that come before the first string. Each string opens one more entry, so
  // there is one more entry than strings.
  adjustments.Push(0.0);
  std::uint64_t i = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const content::ParserOperand& element = elements[k];
    if (element.IsNumber()) {
      const double adjustment = element.GetNumber() / 1000;
      const Point step = isVertical ? Point{m.c, m.d} : Point{m.a, m.b};
      // A positive number moves the pen back: 120 at size 10 and scaling 1 shifts the next string
      // 1.2 to the left.
      consumer.TranslateTextMatrix(-adjustment * step.x, -adjustment * step.y);
      // Numbers in a row add up in one entry.
      adjustments[i] += adjustment;
    } else if (element.kind == store::ObjectKind::kString) {
      const store::ByteStringData& string = element.GetString();
      AddGlyphs(consumer, string.bytes(), string.length);
      adjustments.Push(0.0);
      ++i;
    } else {
      throw mvk::corrupt_data();
    }
  }
  // Reached only when the whole array was read; the end point includes a trailing number's shift.
  entry.end_x = consumer.text_matrix().e;
  entry.end_y = consumer.text_matrix().f;
}

void TextContext::GetGlyphBounds(const GStateConsumer& consumer, Rectangle& out) const {
  out = EmptyTextBounds();
  if (glyphs.empty()) return;
  // Built from the consumer's state at the time of the call, whereas the line vectors stay as the
  // constructor took them.
  const Matrix g = tcd::Linear(TextSpaceMatrix(consumer.state(), consumer.text_matrix()));
  // A font's box may claim less than its glyphs draw (icon fonts do): with
  // the em square too, a clip that meets a glyph beyond the claimed box
  // (a tile's edge) does not skip it.
  const Rectangle box = TransformRectBounds(UnionRect(font_->GetProgramBBox(), {0, 0, 1, 1}), g);
  for (const GlyphGeometryInfo& glyph : glyphs) {
    out = UnionRect(out, {box.x + glyph.origin.x, box.y + glyph.origin.y, box.width, box.height});
  }
}

// The result is cached until AddGlyphs or ApplyDisplacementOverlay clears lineBoundsValid. Other
// code that moves or adds glyphs has to clear it as well.
const Rectangle& TextContext::GetLineBounds() {
  if (lineBoundsValid) return lineBounds;
  lineBounds = EmptyTextBounds();
  if (!glyphs.empty()) {
    double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
    for (const GlyphGeometryInfo& glyph : glyphs) {
      const Point corners[4] = {tcd::Plus(glyph.penBefore, lineTop),
                                tcd::Plus(glyph.penAfter, lineTop),
                                tcd::Plus(glyph.penAfter, lineBottom),
                                tcd::Plus(glyph.penBefore, lineBottom)};
      // All four corners count, since in rotated or vertical text any of them can be the extreme.
      // Pens from 10 to 21 at y = 10, with line vectors of 8.5 and -3 in y, give y = 7 and height
      // 11.5.
      for (const Point& c : corners) {
        x0 = std::fmin(x0, c.x);
        y0 = std::fmin(y0, c.y);
        x1 = std::fmax(x1, c.x);
        y1 = std::fmax(y1, c.y);
      }
    }
    lineBounds = {x0, y0, x1 - x0, y1 - y0};
  }
  lineBoundsValid = 1;
  return lineBounds;
}

Rectangle TextContext::GetDeviceBounds() {
  const Rectangle& line = GetLineBounds();
  // The empty marker is returned untransformed, so its values stay recognizable.
  if (glyphs.empty()) return line;
  return TransformRectBounds(line, userMatrix);
}

Point TextContext::GetGlyphPoint(std::uint64_t i, std::uint64_t part, std::uint64_t parts,
                                 bool withSpacing) const {
  // Read before part is looked at, so an index past the end throws even for part 0.
  const GlyphGeometryInfo& glyph = tcd::ElementAt(glyphs, i);
  const Point p0 = glyph.penBefore;
  if (part == 0) return p0;
  const Point e = withSpacing ? glyph.penAfter : glyph.advanceEnd;
  // Both ends are returned as stored, without rounding, so neighbouring glyphs meet exactly.
  if (part == parts) return e;
  const double fraction = static_cast<double>(part) / static_cast<double>(parts);
  return tcd::Plus(p0, tcd::Times(tcd::Minus(e, p0), fraction));
}

Point TextContext::GetGlyphOrigin(std::uint64_t s, std::uint64_t offset, std::uint64_t part,
                                  std::uint64_t parts) const {
  const std::uint64_t first = tcd::ElementAt(stringStarts, s);
  // The offset simply counts on from the string's first glyph: one equal to the string's length
  // names the next string's first glyph, if there is one.
  return TransformPoint(ctm, GetGlyphPoint(first + offset, part, parts, true));
}

Point TextContext::GetGlyphPointDevice(std::uint64_t i, std::uint64_t part,
                                       std::uint64_t parts) const {
  return TransformPoint(ctm, GetGlyphPoint(i, part, parts, true));
}

Point TextContext::GetEndPoint() const {
  if (glyphs.empty()) throw mvk::corrupt_data();
  // Includes the last glyph's spacing, but not a TJ number after it, which moves only the text
  // matrix.
  return TransformPoint(ctm, tcd::ElementAt(glyphs, glyphs.size() - 1).penAfter);
}

void TextContext::AddBoxPath(TransientPathStack& path, Point start, Point end,
                             double scale) const {
  if (start == end) return;
  tcd::AddBox(path, start, end, tcd::Times(deviceLineTop, scale),
              tcd::Times(deviceLineBottom, scale));
}

// Keeps a run open from start to reached and closes it at each break. Breaks at glyphs 0, 1 and 3
// of four give three boxes, because the break at glyph 0 closes a run of no length, which adds
// nothing.
void TextContext::AddRunBoxesPath(TransientPathStack& path, double scale) const {
  if (glyphs.empty()) return;
  Point start = GetGlyphOrigin(0, 0, 0, 1);
  Point reached = start;
  std::uint64_t i = 0;
  for (const GlyphGeometryInfo& glyph : glyphs) {
    const Point next = GetGlyphPointDevice(i, 1, 1);
    if (glyph.runBreak) {
      AddBoxPath(path, start, reached, scale);
      start = GetGlyphPointDevice(i, 0, 1);
    }
    reached = next;
    ++i;
  }
  AddBoxPath(path, start, reached, scale);
}

void TextContext::ApplyDisplacementOverlay(const DisplacementOverlayNode* position,
                                           const DisplacementOverlayNode* end,
                                           const content::ContentPoint& point) {
  if (position == end || !content::ContentPointInRange(point, position->range)) return;
  // g walks on through the runs of every node with the same key; it is not reset between nodes.
  std::uint64_t g = stringStarts[point.string] + point.glyph;
  const DisplacementOverlayNode* innermost = position;
  for (std::uint64_t depth = 0; innermost->child; ++depth) {
    // Bounds the walk, so a chain of children that loops back on itself ends in an exception.
    if (depth > 1000) throw mvk::corrupt_data();
    innermost = innermost->child;
  }
  const Matrix& placement = innermost->placementMatrix;
  const std::uint64_t total = glyphs.size();
  for (const DisplacementOverlayNode* node = position; node != end && node->key == position->key;
       ++node) {
    for (std::uint64_t r = 0; r < node->runCount; ++r) {
      const DisplacementRun& run = node->runs[r];
      hasDisplacedRuns = 1;
      if (g < total) glyphs[g].runBreak = 1;
      Point d{run.dx, run.dy};
      // A run under the placement matrix already has its offset in user space. Another is taken
      // through the user, run and base matrices and back through the inverse of ctm, which must
      // exist.
      if (!(run.runMatrix == placement)) {
        Matrix inverse;
        if (!imaging_model::InvertMatrix(inverse, ctm)) throw mvk::corrupt_data();
        const Matrix through = ConcatMatrices(
            ConcatMatrices(ConcatMatrices(userMatrix, run.runMatrix), baseMatrix), inverse);
        d = TransformPoint(through, d);
      }
      if (d.x == 0 && d.y == 0) {
        // A run that moves nothing still uses up its glyphs, or the runs after it would move the
        // wrong ones.
        g += run.glyphCount;
        continue;
      }
      for (std::uint64_t k = 0; k < run.glyphCount && g < total; ++k, ++g) {
        GlyphGeometryInfo& glyph = glyphs[g];
        // All four points move together, so the glyph keeps its advance and spacing.
        glyph.origin = tcd::Plus(glyph.origin, d);
        glyph.advanceEnd = tcd::Plus(glyph.advanceEnd, d);
        glyph.penBefore = tcd::Plus(glyph.penBefore, d);
        glyph.penAfter = tcd::Plus(glyph.penAfter, d);
      }
    }
    // Ends the last run here, so that undisplaced glyphs after it get a box of their own. For runs
    // of 1 and 2 glyphs from glyph 0, this marks glyph 3.
    if (g < total) glyphs[g].runBreak = 1;
  }
  lineBounds = EmptyTextBounds();
  lineBoundsValid = 0;
}

}  // namespace morvane::pdf::render
