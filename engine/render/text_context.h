// TextContext: the record of one text-showing operation (one string of a
// Tj, or every string and number of a TJ) while a display list plays. It
// decodes the string's codes into glyphs through the current font, lays
// each glyph out in user space with the text-state rules (size, horizontal
// scaling, rise, character and word spacing, vertical writing, TJ
// adjustments), advances the consumer's text matrix past the text, and
// answers geometric questions about the result.
//
// The text painter, text extraction, text editing and hit testing all build
// this record the same way, so its arithmetic is the engine's one
// definition of where a glyph stands: change it for all of them or not at
// all. A context is a local object of its caller; its stacks take their
// chunks from the transient heap given, whose mark the caller holds.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/content/content_point.h"
#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/stack.h"
#include "engine/raster/path_point.h"
#include "engine/store/container_impl.h"

namespace morvane::pdf::text {
class PDFFont;
}

namespace morvane::pdf::content {
struct ParserOperand;
}

namespace morvane::pdf::render {

class GState;
class GStateConsumer;

// One glyph laid out: all points in user space (the translation part of the
// text rendering matrix without the CTM).
struct GlyphGeometryInfo {
  // As the font's glyph info gives it for the code: the handle of its
  // bitmap cache and outline provider.
  std::uint64_t glyph = 0;
  // Where the glyph is drawn.
  Point origin;
  // The pen after the glyph's own advance, before character and word
  // spacing.
  Point advanceEnd;
  Point penBefore;
  // The pen after the glyph, spacing included.
  Point penAfter;
  // A displaced run starts at this glyph.
  std::uint8_t runBreak = 0;
};

// The paragraph-editing layer's displacement of glyph runs: while a
// paragraph is edited, its glyphs are drawn where the edited layout puts
// them, not where the content stream does.
struct DisplacementRun {
  Matrix runMatrix;
  double dx = 0;
  double dy = 0;
  std::uint64_t glyphCount = 0;
};

struct DisplacementOverlayNode {
  content::ContentRange range;
  // Nodes that follow one another with the same key belong to one
  // paragraph.
  std::uint64_t key = 0;
  const DisplacementOverlayNode* child = nullptr;
  Matrix placementMatrix;
  const DisplacementRun* runs = nullptr;
  std::uint64_t runCount = 0;
};

class TextContext {
 public:
  using GlyphStack = Stack<GlyphGeometryInfo, TransientAllocator>;
  using IndexStack = Stack<std::uint64_t, TransientAllocator>;
  using AdjustmentStack = Stack<double, TransientAllocator>;

  // Reads the state's matrices and the font's metrics; mvk::corrupt_data
  // when the state has no font. ctm: the consumer's current CTM (it
  // differs from the state's only under a displacement overlay); tm: the
  // consumer's text matrix.
  TextContext(mvk::transient_heap& heap, const GState& state, const Matrix& ctm,
              const Matrix& tm);
  TextContext(const TextContext&) = delete;
  TextContext& operator=(const TextContext&) = delete;

  // Appends the string's glyphs and advances the consumer's text matrix.
  void AddGlyphs(GStateConsumer& consumer, const std::uint8_t* bytes, std::uint64_t count);
  // Every string and number of a TJ; the final text position goes into
  // the entry's end point. An element of another kind is
  // mvk::corrupt_data, the glyphs before it kept.
  void AddTextArray(GStateConsumer& consumer, const content::ParserOperand* elements,
                    std::uint64_t count, content::TextExtentCache& entry);

  // The union of the glyphs' font-box boxes in user space.
  void GetGlyphBounds(const GStateConsumer& consumer, Rectangle& out) const;
  // The line box of all glyphs in user space, computed once.
  const Rectangle& GetLineBounds();
  // The line box through the user matrix.
  Rectangle GetDeviceBounds();
  // A user-space point part/parts of the way through glyph i (parts > 0),
  // to the pen after its spacing or after its own advance.
  Point GetGlyphPoint(std::uint64_t i, std::uint64_t part, std::uint64_t parts,
                      bool withSpacing) const;
  // Device points: a glyph of string s by its offset in the string, a
  // glyph by its index, and the pen after the last glyph (which must exist).
  Point GetGlyphOrigin(std::uint64_t s, std::uint64_t offset, std::uint64_t part,
                       std::uint64_t parts) const;
  Point GetGlyphPointDevice(std::uint64_t i, std::uint64_t part, std::uint64_t parts) const;
  Point GetEndPoint() const;
  // A closed box from start to end between the device line vectors times
  // scale; nothing when start equals end.
  void AddBoxPath(TransientPathStack& path, Point start, Point end, double scale) const;
  // One box per run of glyphs (runs start at glyphs with runBreak).
  void AddRunBoxesPath(TransientPathStack& path, double scale) const;
  // Moves the glyphs of the runs of [position, end) that the content point
  // falls in (see the nodes' ranges).
  void ApplyDisplacementOverlay(const DisplacementOverlayNode* position,
                                const DisplacementOverlayNode* end,
                                const content::ContentPoint& point);

  // The glyph matrix [Tfs·Th, 0, 0, Tfs, 0, Trise] × Tm of the state and
  // text matrix given.
  static Matrix TextSpaceMatrix(const GState& state, const Matrix& tm);

  GlyphStack glyphs;
  // For each string added, the index of its first glyph.
  IndexStack stringStarts;
  // TJ only: entry k sums the numbers (/1000) between strings k-1 and k.
  AdjustmentStack adjustments;
  Matrix deviceCtm;
  Matrix baseMatrix;
  Matrix ctm;
  Matrix userMatrix;
  // The glyph matrix at creation, translation 0.
  Matrix glyphMatrix;
  std::uint8_t isVertical = 0;
  // The scale of glyphMatrix × the linear part of ctm.
  double deviceScale = 0;
  // The font's identity pair, for cache keys.
  store::IdentityRecord fontKey;
  std::uint8_t hasNonSpaceGlyph = 0;
  std::uint8_t hasDisplacedRuns = 0;
  Point lineTop;
  Point lineBottom;
  Point bboxTop;
  Point bboxBottom;
  Point deviceLineTop;
  Point deviceLineBottom;
  Rectangle lineBounds;
  std::uint8_t lineBoundsValid = 0;

 private:
  std::shared_ptr<const text::PDFFont> font_;
};

// What a text context starts its bounds from: {DBL_MAX, DBL_MAX, -inf,
// -inf}, which counts as empty.
Rectangle EmptyTextBounds();

}  // namespace morvane::pdf::render
