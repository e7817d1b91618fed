/*
 * Builds a PDF font from a built-in program, without a font dictionary. The constructor does the
 * work: it creates the program, matches each of the 256 codes to a glyph by name and stores the
 * widths, and the other methods only read the result.
 */
#include "engine/fonts/helvetica_pdf_font.h"

#include <cstring>

#include "engine/fonts/builtin_fonts.h"
#include "engine/fonts/simple_glyph_info.h"
#include "engine/foundation/base/standard_font_widths.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::text {

namespace {
// The same index picks the program and the width table, so both must number the face alike.
constexpr int kHelveticaIndex = 4;
}

HelveticaPDFFont::HelveticaPDFFont(MorvaneContext& context)
    : program_(fonts::substitution::CreateBuiltInFont(context, kHelveticaIndex)) {
  set_ascent_descent(718, -207);
  auto info = mvk::make_engine_unique<SimpleGlyphInfo>();
  if (!program_) {
    set_usable(false);
    to_unicode_ = mvk::make_engine_shared<SimpleToUnicodeCharCodeMap>(context, std::uint8_t{0});
    set_glyph_info(std::move(info));
    return;
  }
  mvk::transient_heap_scope scope;
  const char* const* encoding = program_->GetBuiltInEncoding();
  const char* const* names = program_->GetGlyphNames();
  const std::uint64_t count = program_->GetGlyphCount();
  to_unicode_ = mvk::make_engine_shared<SimpleToUnicodeCharCodeMap>(context, encoding, false);
  for (int code = 0; code < 256; ++code) {
    for (std::uint64_t glyph = 0; glyph < count; ++glyph) {
      // The first glyph with the encoded name wins; a code without a match keeps its initial glyph
      // value, and its width is looked up from that.
      if (names[glyph] && std::strcmp(names[glyph], encoding[code]) == 0) {
        info->glyphs[code] = glyph;
        break;
      }
    }
    info->widths[code] =
        mvk::standard_font_width(kHelveticaIndex, static_cast<int>(info->glyphs[code])) / 1000.0;
  }
  set_glyph_info(std::move(info));
}

Rectangle HelveticaPDFFont::GetProgramBBox() const {
  return program_ ? program_->GetFontBBox() : Rectangle{};
}

std::uint64_t HelveticaPDFFont::GetMemorySize() const {
  return sizeof(*this) + (program_ ? program_->GetMemorySize() : 0) +
         (glyph_info() ? glyph_info()->GetMemoryCost() : 0);
}

}  // namespace morvane::pdf::text
