// The one built-in PDF font: what a content stream draws with when its font
// resource is missing, and what the viewer and form layers ask for when
// they need a font without a font dictionary. Helvetica from the built-in
// programs, its Standard Encoding, the standard Helvetica widths, and
// ascent 718, descent -207 whatever the document says.
#pragma once

#include <memory>

#include "engine/fonts/pdf_font.h"
#include "engine/fonts/to_unicode_map.h"

namespace morvane::pdf::text {

class HelveticaPDFFont final : public PDFFont {
 public:
  // Not usable when the system lacks the Helvetica face.
  explicit HelveticaPDFFont(MorvaneContext& context);

  bool IsType3() const override { return false; }
  bool AlwaysPlaysGlyphProcedures() const override { return false; }
  void PlayGlyphProcedure(std::uint32_t, GlyphProcedureConsumer&) const override {}
  // Helvetica's box -166 -225 1000 931 as {x, y, width, height}.
  Rectangle GetFontBBox() const override { return {-166, -225, 1166, 1156}; }
  Rectangle GetProgramBBox() const override;
  const std::shared_ptr<fonts::Font>& GetFontProgram() const override { return program_; }
  std::uint64_t GetMemorySize() const override;
  // No dictionary: {-1, 0}.
  store::IdentityRecord GetCacheKey() const override { return {~std::uint64_t{0}, 0}; }
  std::shared_ptr<const CharCodeMap> GetToUnicodeMap(ToUnicodeMapCache&,
                                                     PDFFontCache&) const override {
    return to_unicode_;
  }

 private:
  std::shared_ptr<fonts::Font> program_;
  std::shared_ptr<const CharCodeMap> to_unicode_;
};

}  // namespace morvane::pdf::text
