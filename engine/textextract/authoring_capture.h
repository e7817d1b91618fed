// What the paragraph editor learns of a page: every shown string run as a
// TextRun (its words, geometry along its own baseline, fill colour and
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

class basic_layout_entity {
 public:
  virtual ~basic_layout_entity() = default;
  // Grows the two boxes by the rectangles and adds the entry.
  virtual void Absorb(const Rectangle& more, const Rectangle& moreExtended, std::uint64_t id);

  std::vector<std::uint64_t> ids;
  Rectangle box;
  Rectangle extendedBox;
  double angle = 0;
};

struct TextWord {
  std::u32string text;
  // The kerning numbers before it, summed, over 1000.
  float offset = 0;
};

class TextRun : public basic_layout_entity {
 public:
  double baselineStart = 0, baselineEnd = 0;
  std::vector<TextWord> words;
  store::IdentityRecord fontKey;
  double charSpacing = 0, wordSpacing = 0, horizontalScaling = 1, leading = 0;
  double fontScale = 0;
  Matrix textMatrix;
  Matrix textRenderingMatrix;
  Matrix ctm;
  std::int32_t rightToLeft = 0;
  std::uint64_t entry = 0;
  std::uint8_t color[3] = {0, 0, 0};
  std::uint64_t characterCount = 0;
  std::int32_t hasVisibleText = 0;
};

struct AuthoringFontInfo {
  store::IdentityRecord key;
  // BaseFont without a subset prefix.
  std::string name;
  std::int32_t firstChar = 0, lastChar = 0;
  double descent = 0, ascent = 0;
  std::int32_t fontWeight = 400;
  std::int32_t italicAngle = 0;
  // The font's widths of the ASCII letters and digits it shows.
  double asciiGlyphs[128] = {};
  std::int32_t flags = 32;
};

struct FontKeyLess {
  bool operator()(const store::IdentityRecord& a, const store::IdentityRecord& b) const {
    return a.position != b.position ? a.position < b.position : a.tag < b.tag;
  }
};

// Owned by the editing layer's authoring cache; capture appends to it.
struct AuthoringContext {
  std::vector<TextRun> runs;
  // Display-list entry -> index in runs.
  std::map<std::uint64_t, std::size_t> entryRuns;
  std::map<store::IdentityRecord, AuthoringFontInfo, FontKeyLess> fonts;
};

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

// A Tj or TJ of the consumer's current state, laid out as text. A TJ
// element that is neither a number nor a string is mvk::corrupt_data.
void CaptureShowText(AuthoringContext& context, const std::uint8_t* bytes, std::uint64_t length,
                     const render::TextContext& text, const text::CharCodeMap& map,
                     render::GStateConsumer& consumer);
void CaptureShowTextArray(AuthoringContext& context, const content::ParserOperand* elements,
                          std::uint64_t count, const render::TextContext& text,
                          const text::CharCodeMap& map, render::GStateConsumer& consumer);

}  // namespace morvane::pdf::authoring
