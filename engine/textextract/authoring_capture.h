// What the paragraph editor learns of a page: every shown string run as a
// TextRun (its pieces, geometry along its own baseline, fill colour and
// text state), and one record per font met, so that an edited paragraph
// can be written back in the same fonts, sizes and colours. The editing
// layer's authoring consumer captures each Tj and TJ into its context; a
// text consumer does too when it has a context (none by default).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/base/matrix.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/store/container_impl.h"

namespace morvane::pdf::text {
class CharCodeMap;
}

namespace morvane::pdf::content {
struct ParserOperand;
}

namespace morvane::pdf::render {
class GStateConsumer;
class TextContext;
}  // namespace morvane::pdf::render

namespace morvane::pdf::authoring {

// A rectangle {x, y, width, height} is empty when its width or height is
// not above 0; the union of an empty one and another is the other.
Rectangle UniteBoxes(const Rectangle& a, const Rectangle& b);

// What runs, lines and paragraphs share. Rectangles lie in the entity's own
// frame: the page turned by minus angle, so that its baseline runs along x.
class basic_layout_entity {
 public:
  virtual ~basic_layout_entity() = default;
  // Grows both rectangles by the member's and appends its index.
  virtual void Add(std::uint64_t index, const Rectangle& memberBounds,
                   const Rectangle& memberFontBoxBounds);

  // A run: its display-list entry; a line: its runs; a paragraph: its lines.
  std::vector<std::uint64_t> members;
  // Glyph cells from the font's descent to its ascent.
  Rectangle bounds;
  // The same cells over the vertical extent of the font's bounding box.
  Rectangle fontBoxBounds;
  // The baseline's direction in radians.
  double angle = 0;
};

// One string of a run: a Tj's only string, or one string of a TJ with the
// numbers before it summed and divided by 1000.
struct TextPiece {
  std::u32string text;
  float adjustment = 0;
};

// One shown string (Tj or TJ) as the paragraph editor needs it to write it
// again: its text, geometry along its own baseline, text state and colour.
class TextRun : public basic_layout_entity {
 public:
  // The smallest and largest glyph-origin x along the baseline.
  double startX = 0, endX = 0;
  std::vector<TextPiece> pieces;
  store::IdentityRecord fontKey;
  // Tc, Tw, Th (1 is 100 %) and TL when the string was shown.
  double charSpacing = 0, wordSpacing = 0, horizontalScaling = 1, leading = 0;
  // The scale of text space in user space.
  double effectiveFontSize = 0;
  Matrix textMatrix;
  // [Tfs*Th 0 0 Tfs 0 Trise] x Tm.
  Matrix textStateMatrix;
  Matrix transformMatrix;
  std::int32_t rightToLeft = 0;
  // The show-text entry's number in the page's play: the run's identity.
  std::uint64_t entryNumber = 0;
  std::uint8_t fillColor[3] = {0, 0, 0};
  // Characters in all pieces.
  std::uint64_t textLength = 0;
  std::int32_t hasVisibleText = 0;
};

struct PDFAuthoringFontRecord {
  // BaseFont without a subset prefix.
  std::string name;
  std::int32_t firstChar = 0, lastChar = 0;
  double ascent = 0, descent = 0;
  std::int32_t weight = 400;
  // Only whether it is 0 matters to its readers.
  std::int32_t italicAngle = 0;
  // The font's widths of the ASCII codes it shows.
  double widths[128] = {};
  std::int32_t flags = 32;
  store::IdentityRecord key;
};

struct FontKeyLess {
  bool operator()(const store::IdentityRecord& a, const store::IdentityRecord& b) const {
    return a.position != b.position ? a.position < b.position : a.tag < b.tag;
  }
};

// What capture fills: the text part of a page's authoring record (the
// authoring layer's page record derives from it), one run vector per
// content layer, the last being the layer being played.
struct AuthoringContext {
  AuthoringContext() : runsByLayer(1) {}

  std::vector<TextRun>& currentRuns() { return runsByLayer.back(); }

  // entryNumber -> index of its run in its layer's vector.
  std::map<std::uint64_t, std::uint64_t> entryToRun;
  std::map<store::IdentityRecord, PDFAuthoringFontRecord, FontKeyLess> fontRecords;
  std::vector<std::vector<TextRun>> runsByLayer;
};

// Whether the run's angle, matrices, boxes and extent are all finite: only
// such runs are captured.
bool IsFiniteRun(const TextRun& run);

struct DecodedWord {
  std::u32string text;
  bool rightToLeft = false;
  bool hasVisibleText = false;
};

// The codes' characters by the map: a code of several units keeps only the
// first when that is ideographic.
DecodedWord DecodeWord(const std::uint8_t* begin, const std::uint8_t* end,
                       const text::CharCodeMap& map);
// The first character of a known script decides (Arabic or Hebrew: true);
// failing that, the last.
bool IsRightToLeftText(const std::u32string& text);

// A Tj or TJ of the consumer's current state, laid out as text, appended
// to the context's current layer. A TJ element that is neither a number
// nor a string is mvk::corrupt_data. A run whose matrices or boxes are not
// finite is not made: it would poison the line order and the page index.
void CaptureShowText(AuthoringContext& context, const std::uint8_t* bytes, std::uint64_t length,
                     const render::TextContext& text, const text::CharCodeMap& map,
                     render::GStateConsumer& consumer);
void CaptureShowTextArray(AuthoringContext& context, const content::ParserOperand* elements,
                          std::uint64_t count, const render::TextContext& text,
                          const text::CharCodeMap& map, render::GStateConsumer& consumer);

}  // namespace morvane::pdf::authoring
