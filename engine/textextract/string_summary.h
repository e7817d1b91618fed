// StringSummary: one shown string condensed into what line and paragraph
// inference asks of it: how many of its glyphs are leading spaces, body
// and trailing spaces, how many characters are visible, its first and
// last characters and their classes, and where it lies as a box along its
// baseline. A box from one glyph has a free orientation, so that a line
// may turn it to fit vertical text; text without a Unicode mapping only
// counts glyphs and gets the rectangle box of its bounds.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/content/content_point.h"
#include "engine/foundation/base/geometry.h"
#include "engine/textextract/oriented_box.h"

namespace morvane::pdf::text {
class CharCodeMap;
class GlyphInfo;
}  // namespace morvane::pdf::text

namespace morvane::pdf::render {
class GStateConsumer;
class TextContext;
}  // namespace morvane::pdf::render

namespace morvane::pdf::textextract {

// Bits of StringSummary::flags.
inline constexpr std::uint32_t kHasCJK = 1;
inline constexpr std::uint32_t kHasHiragana = 2;
inline constexpr std::uint32_t kHasKatakana = 4;
inline constexpr std::uint32_t kFirstIsPunctuation = 8;
inline constexpr std::uint32_t kLastIsPunctuation = 16;
// A letter of a script written right to left (R or AL).
inline constexpr std::uint32_t kHasRightToLeft = 32;

// Visible: above U+0020, not a control or a space separator.
bool IsVisibleCharacter(std::uint32_t c);
// Bullets, circled numbers and the geometric shapes lists start with.
bool IsBulletCharacter(std::uint32_t c);
// U+002D, the dashes, or punctuation.
bool IsPunctuationOrDash(std::uint32_t c);

struct StringSummary {
  const render::TextContext* layout = nullptr;
  std::uint64_t leadingSpaces = 0;
  std::uint64_t bodyClusters = 0;
  std::uint64_t trailingSpaces = 0;
  std::uint64_t visibleChars = 0;
  std::uint64_t periods = 0;
  std::uint32_t firstChar = 0;
  std::uint32_t previousLastChar = 0;
  std::uint32_t lastChar = 0;
  bool firstIsBullet = false;
  bool lastIsBullet = false;
  bool hasUnicode = false;
  std::uint32_t flags = 0;
  // Page space: the first body glyph's origin, the last one's end.
  Point startPoint;
  Point endPoint;
  // The glyph bounds of the text in page space.
  Rectangle bounds;
  OrientedBox box;
  // Without a leading or trailing punctuation glyph.
  OrientedBox innerBox;
};

// The summary of the string of bytes [begin, end) that position's string
// index selects in the layout. glyphs: the font's glyph info, which
// delimits each glyph's code (or null); consumer: the one the layout was
// made for. invisible: nothing is painted, so there is no geometry.
// runBounds: the layout's glyph bounds in page space when the caller has
// them already (the strings of one TJ share them), else null. A string
// index or glyph outside the layout is mvk::corrupt_data.
std::shared_ptr<StringSummary> MakeStringSummary(const std::uint8_t* begin, const std::uint8_t* end,
                                                 const ContentPoint& position,
                                                 const render::TextContext& layout,
                                                 const render::GStateConsumer& consumer,
                                                 const text::GlyphInfo* glyphs,
                                                 const text::CharCodeMap& decoder, bool invisible,
                                                 const Rectangle* runBounds = nullptr);

// The layout's glyph bounds in page space.
Rectangle PageGlyphBounds(const render::TextContext& layout,
                          const render::GStateConsumer& consumer);

}  // namespace morvane::pdf::textextract
