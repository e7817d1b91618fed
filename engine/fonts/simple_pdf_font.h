// The single-byte PDF fonts of the subtypes Type1, MMType1, TrueType and
// core, built with their chain of glyph sources: the embedded program, the
// built-in standard font (with platform glyphs for codes it lacks), a
// platform font of the BaseFont name, a substitute fitted to the
// FontDescriptor; a font none of them serves is kept but not usable, and
// its text is not drawn.
#pragma once

#include <memory>

#include "engine/fonts/pdf_font.h"
#include "engine/fonts/simple_glyph_info.h"
#include "engine/foundation/base/morvane_context.h"

namespace morvane::pdf::text {

class TrueTypeOrType1PDFFont final : public NormalPDFFont {
 public:
  // mvk::corrupt_data for a missing BaseFont or a FontDescriptor without
  // Flags (a standard font's descriptor without Flags or a program is taken
  // as none); a font whose glyphs cannot be had is built but not usable.
  TrueTypeOrType1PDFFont(MorvaneContext& context, store::Dictionary dictionary);

  // The descriptor's, clamped; without a descriptor the standard font's
  // (mvk::corrupt_data for a font that is not standard).
  void GetAscentDescent(double& ascent, double& descent) const override;
  // The descriptor's FontBBox, else the standard font's box.
  Rectangle GetFontBBox() const override;
  void GetAlphanumericWidths(double (&widths)[128], std::int32_t& flags,
                             const CharCodeMap* to_unicode) const override;

  int standard_index() const { return standard_index_; }

 private:
  SimpleGlyphInfo& NewGlyphInfo();
  // Maps the codes to the program's glyphs through the Encoding; false when
  // an Encoding dictionary names glyphs the program lacks.
  bool ApplyEncoding(SimpleGlyphInfo& info, const fonts::Font& program);
  // Widths from the dictionary; false when it has none.
  bool ReadDictionaryWidths(SimpleGlyphInfo& info) const;
  void UseEmbeddedWidths(SimpleGlyphInfo& info, const fonts::Font& program) const;
  bool TryStandardWithSystemGlyphs(MorvaneContext& context);
  bool TrySystemFont(MorvaneContext& context);
  bool MayBeImitated() const;
  bool TrySubstitute(MorvaneContext& context);

  std::optional<store::Dictionary> descriptor_;
  int standard_index_ = 14;
  SimpleGlyphInfo* info_ = nullptr;  // owned by the base class
};

}  // namespace morvane::pdf::text
