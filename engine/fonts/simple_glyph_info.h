// Single-byte PDF fonts (Type 1, TrueType, Type 3 and their substitutes):
// the per-font code-to-glyph and width table, SimpleGlyphInfo, and the
// encoding machinery that fills it from the font dictionary: predefined
// encodings, Encoding dictionaries with BaseEncoding and Differences,
// glyph-name look-up in a font program, the Widths reader, and the check
// whether an encoding can be expressed in Unicode (before a platform font
// may stand in). The font loader decides when each step runs; every
// malformed case throws mvk::corrupt_data, which the loader catches to fall
// back.
#pragma once

#include <array>
#include <cstdint>

#include "engine/fonts/font.h"
#include "engine/fonts/pdf_font.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::text {

// Walks a Differences array: an integer sets the code and restarts the
// run, each name goes to code + run (those past 255 are skipped); any
// other element is corrupt.
template <class F>
void ForEachDifference(const store::Array& differences, F on_name) {
  std::int64_t code = 0, run = 0;
  for (std::size_t i = 0; i < differences.size(); ++i) {
    const store::Object element = differences.Get(i);
    switch (element.GetKind()) {
      case store::ObjectKind::kInteger:
        code = element.GetInteger();
        run = 0;
        break;
      case store::ObjectKind::kName: {
        const std::int64_t position = code + run++;
        if (position >= 0 && position <= 255) on_name(static_cast<int>(position), element.GetBytes());
        break;
      }
      default:
        throw mvk::corrupt_data();
    }
  }
}

using CodeGlyphs = std::array<std::uint64_t, 256>;
using CodeWidths = std::array<double, 256>;

class SimpleGlyphInfo final : public GlyphInfo {
 public:
  // Glyph ids by code: glyph indexes of the program, or Unicode values for
  // a platform font addressed by Unicode, or the codes themselves for a
  // composite substitute.
  CodeGlyphs glyphs{};
  // Widths by code in text-space units (em fractions).
  CodeWidths widths{};

  Glyph NextGlyph(const std::uint8_t*& cursor, const std::uint8_t* end) const override;
  std::int32_t GetWritingMode() const override;
  std::uint64_t GetMemoryCost() const override;
  // 0 for a code above 255.
  double GetWidth(std::uint32_t code) const override;
};

// Fills glyphs from the Encoding by glyph name, for programs addressed by
// name (CFF, Type 1, the built-in substitutes, TrueType fonts whose cmap
// gave names): glyph_names has glyph_count entries (null where a glyph has
// none); program, when given, supplies its built-in encoding. The fallback
// for a code without a name, or whose name is not in the font, is the glyph
// named ".notdef" (else 0); when several glyphs carry one name the highest
// index wins. Returns false only for an Encoding dictionary that names a
// glyph the font lacks; true otherwise.
bool BuildGlyphIdsByNames(const store::Dictionary& font, const char* const* glyph_names,
                          std::uint64_t glyph_count, const fonts::Font* program, bool symbolic,
                          CodeGlyphs& glyphs);

// Overwrites the glyphs of the codes Differences names, when the name is
// among the glyph names (the first such glyph).
void ApplyDifferencesByNames(const store::Dictionary& font, std::uint64_t glyph_count,
                             CodeGlyphs& glyphs, const char* const* glyph_names);

// Unicode values by code from the Encoding, for platform fonts addressed by
// Unicode: a MacRoman, WinAnsi or MacExpert name or BaseEncoding copies its
// table, Differences names that convert set their codes; an absent
// Encoding leaves the values unchanged.
void BuildUnicodeFromEncoding(const store::Dictionary& font, CodeGlyphs& unicode);

// Whether every code of the Encoding converts to Unicode: a MacRoman,
// WinAnsi or MacExpert name; a dictionary whose BaseEncoding (if any) is one
// of those and whose Differences names all convert. Absent: false.
bool IsEncodingExpressibleInUnicode(const store::Dictionary& font);

// Widths by code from Widths, FirstChar and LastChar (all required): codes
// outside the array get default_width. With scale 0.001 each width is
// floored to an integer before scaling; with any other scale it is only
// multiplied.
void ReadWidths(CodeWidths& widths, const store::Dictionary& font, double default_width,
                double scale);

}  // namespace morvane::pdf::text
