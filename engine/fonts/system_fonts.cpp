/*
 * Draws simple fonts that have no embedded program from platform faces, and chooses which
 * installed face a font name leads to. FindSystemFontForSimpleFont turns a font dictionary into a
 * name, opens the platform font and wraps it, giving null as soon as a step fails. A wrapped font
 * can stand alone, with widths from SystemFontWidths, or become the secondary of a composite that
 * switches between two programs per character code. The composite answers font-wide questions from
 * its primary, so secondary outlines have to be brought into the primary's glyph space.
 */
#include "engine/fonts/system_fonts.h"

#include <initializer_list>

#include "engine/fonts/standard_fonts.h"
#include "engine/fonts/to_unicode_map.h"
#include "engine/foundation/base/geometry.h"

namespace morvane::pdf::text {

// ---- SystemFont

SystemFont::SystemFont(MorvaneContext& context, std::unique_ptr<PlatformUnicodeFont> platform)
    : Font(context, nullptr), platform_(std::move(platform)), metrics_(platform_->metrics()) {
  // The face's own box: a glyph bitmap's default rectangle and the choice
  // between shared and one-off bitmap caches both follow it.
  const mvk::sfnt::metrics_record& m = platform_->face().metrics();
  // A Rectangle here is origin and size, so the far corner is stored as a difference: x from -0.2
  // to 1.0 gives a width of 1.2. A face without horizontal metrics gets a generous box, from -0.5
  // to 1.5 on both axes, in place of its own.
  box_ = m.number_of_h_metrics ? Rectangle{m.x_min, m.y_min, m.x_max - m.x_min, m.y_max - m.y_min}
                               : Rectangle{-0.5, -0.5, 2, 2};
}

// The glyph id goes to the platform font unchanged because it already is a Unicode value; design
// weights and horizontal shift are ignored.
Matrix SystemFont::GetGlyphOutline(fonts::GlyphOutline& points, std::uint64_t glyph,
                                   const Matrix& matrix, const double*, const double*) const {
  return platform_->GetGlyphOutline(points, glyph, matrix);
}

std::optional<double> SystemFont::GetGlyphAdvance(std::uint64_t glyph) const {
  return GetUnicodeAdvance(glyph);
}

std::optional<double> SystemFont::GetUnicodeAdvance(std::uint64_t unicode) const {
  const PlatformGlyphMetrics metrics = platform_->GetGlyphMetrics(unicode);
  // A missing glyph is reported as no value rather than as zero, so callers can tell it from a
  // glyph whose advance really is zero.
  if (!metrics.found) return std::nullopt;
  return metrics.advance;
}

mvk::engine_unique_ptr<fonts::BitmapCache> SystemFont::CreateBitmapCache(const Matrix& matrix,
                                                                         bool cached) const {
  return mvk::make_engine_unique<fonts::CFFBitmapCache>(*this, matrix, cached);
}

// ---- CompositeStandardFont

CompositeStandardFont::CompositeStandardFont(MorvaneContext& context,
                                             std::shared_ptr<fonts::Font> primary,
                                             const CodeGlyphs& glyphs,
                                             std::shared_ptr<SystemFont> secondary,
                                             const CodeGlyphs& unicode)
    : Font(context, nullptr),
      primary_(std::move(primary)),
      secondary_(std::move(secondary)),
      glyphs_(glyphs),
      unicode_(unicode) {}

// The range test comes first because it guards both table look-ups. A code with neither a primary
// glyph nor a Unicode value counts as primary and so asks for glyph 0 there.
bool CompositeStandardFont::FromSecondary(std::uint64_t code) const {
  return code < 256 && glyphs_[code] == 0 && unicode_[code] != 0;
}

Matrix CompositeStandardFont::GetGlyphOutline(fonts::GlyphOutline& points, std::uint64_t glyph,
                                              const Matrix& matrix, const double* design_weights,
                                              const double* horizontal_shift) const {
  // FromSecondary also answers false for codes past the tables, so without this test such a code
  // would index glyphs_ out of range.
  if (glyph >= 256) return {};
  if (!FromSecondary(glyph))
    return primary_->GetGlyphOutline(points, glyphs_[glyph], matrix, design_weights,
                                     horizontal_shift);
  // The matrix maps the primary font's glyph space; the platform font's
  // outlines are in em units, which the primary's font matrix maps to.
  const Matrix& f = primary_->GetFontMatrix();
  const double det = f.a * f.d - f.b * f.c;
  // A singular font matrix has no inverse; the glyph gets no outline instead of a division by
  // zero.
  if (det == 0) return {};
  // Only the linear part is inverted; the translation is left at zero. With a font matrix of 0.001
  // on the diagonal, det is 0.000001 and the inverse scales by 1000, so an em-unit outline reaches
  // the primary's 1000-unit space before the caller's matrix applies.
  const Matrix inverse{f.d / det, -f.b / det, -f.c / det, f.a / det, 0, 0};
  return secondary_->GetGlyphOutline(points, unicode_[glyph], ConcatMatrices(inverse, matrix),
                                     nullptr, nullptr);
}

std::optional<double> CompositeStandardFont::GetGlyphAdvance(std::uint64_t glyph) const {
  if (glyph >= 256) return std::nullopt;
  // Must make the same choice as GetGlyphOutline, or a glyph from one font would be spaced by the
  // other's advance.
  if (FromSecondary(glyph)) return secondary_->GetUnicodeAdvance(unicode_[glyph]);
  return primary_->GetGlyphAdvance(glyphs_[glyph]);
}

fonts::SubpixelPositions CompositeStandardFont::GetSubpixelPositions(const Matrix& matrix) const {
  return primary_->GetSubpixelPositions(matrix);
}
Rectangle CompositeStandardFont::GetFontBBox() const { return primary_->GetFontBBox(); }
Matrix CompositeStandardFont::GetFontMatrix() const { return primary_->GetFontMatrix(); }
fonts::GlyphAccess CompositeStandardFont::GetGlyphAccess() const {
  return primary_->GetGlyphAccess();
}
const char* const* CompositeStandardFont::GetGlyphNames() const {
  return primary_->GetGlyphNames();
}
const char* const* CompositeStandardFont::GetBuiltInEncoding() const {
  return primary_->GetBuiltInEncoding();
}
bool CompositeStandardFont::AllowsParallelRendering() const { return false; }

mvk::engine_unique_ptr<fonts::BitmapCache> CompositeStandardFont::CreateBitmapCache(
    const Matrix& matrix, bool cached) const {
  // The cache is built over the composite itself, not the primary, so its glyph ids are character
  // codes and both sources can be drawn through it.
  return mvk::make_engine_unique<fonts::CFFBitmapCache>(*this, matrix, cached);
}

std::shared_ptr<fonts::Font> MakeCompositeStandardFont(std::shared_ptr<fonts::Font> primary,
                                                       const CodeGlyphs& glyphs,
                                                       std::shared_ptr<SystemFont> secondary,
                                                       const CodeGlyphs& unicode) {
  // Taken before the call below, whose arguments move primary away.
  MorvaneContext& context = primary->context();
  return mvk::make_engine_shared<CompositeStandardFont>(context, std::move(primary), glyphs,
                                                        std::move(secondary), unicode);
}

// ---- Finding a system font

namespace {

constexpr const char* kStandardPlatformNames[12] = {
    "Courier",          "Courier-Bold",           "Courier-Oblique",
    "Courier-BoldOblique", "Helvetica",           "Helvetica-Bold",
    "Helvetica-Oblique", "Helvetica-BoldOblique", "TimesNewRomanPSMT",
    "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldItalicMT"};

// Plain case-sensitive substring search, which is why callers list several spellings of a word.
bool Contains(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words)
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

// The installed narrow sans of a name that says its face is narrow or
// condensed ("ArialNarrow", "Arial Narrow,Bold", "Helvetica-Condensed",
// "UniversCond"), in the weight and slant it names: the regular sans drawn
// at a narrow face's advances would crowd every line. Liberation Sans
// Narrow matches Arial Narrow's metrics; Nimbus Sans Narrow, which comes
// with the built-in faces, stands in when it is missing. Empty when the
// name says nothing of width or neither face is installed.
std::string_view InstalledNarrowFace(std::string_view base_font) {
  // "Cond" also covers "Condensed", while lower case needs the whole word "condensed".
  if (!Contains(base_font, {"Narrow", "narrow", "Cond", "condensed", "Compressed", "compressed"}))
    return {};
  const bool bold = Contains(base_font, {"Bold", "bold", "Black", "Heavy"});
  const bool italic = Contains(base_font, {"Italic", "italic", "Oblique", "oblique"});
  // Bold adds 1 and italic 2, matching the order of both tables below: "ArialNarrow,BoldItalic"
  // gives 3, the last entry.
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  constexpr std::string_view kLiberation[4] = {"LiberationSansNarrow", "LiberationSansNarrow-Bold",
                                               "LiberationSansNarrow-Italic",
                                               "LiberationSansNarrow-BoldItalic"};
  constexpr std::string_view kNimbus[4] = {"NimbusSansNarrow-Regular", "NimbusSansNarrow-Bold",
                                           "NimbusSansNarrow-Oblique",
                                           "NimbusSansNarrow-BoldOblique"};
  // Both candidates have the same style; a face installed only in another weight or slant is not
  // used.
  for (std::string_view face : {kLiberation[style], kNimbus[style]})
    if (IsInstalledFontName(face)) return face;
  return {};
}

}  // namespace

std::optional<std::string> SystemFontName(const store::Dictionary& font, int standard_index) {
  if (standard_index >= 0 && standard_index < 12) return kStandardPlatformNames[standard_index];
  if (standard_index < 12 || standard_index > 14) return std::nullopt;
  const store::Object base_font = font.Get("BaseFont");
  // A missing BaseFont fails this test too and yields no name.
  if (base_font.GetKind() != store::ObjectKind::kName &&
      base_font.GetKind() != store::ObjectKind::kString)
    return std::nullopt;
  return std::string(base_font.GetBytes());
}

std::string_view PlatformNameOfBaseFont(std::string_view base_font) {
  // An exact installed match wins over any substitution. The result may be a view of the argument,
  // so the caller's bytes must outlive it.
  if (base_font.empty() || IsInstalledFontName(base_font)) return base_font;
  // Tried before the standard aliases, so that an installed narrow face is preferred to a
  // regular-width one.
  if (const std::string_view narrow = InstalledNarrowFace(base_font); !narrow.empty())
    return narrow;
  const int index = MatchStandardFontName(base_font);
  return index >= 0 && index < 12 ? kStandardPlatformNames[index] : base_font;
}

std::shared_ptr<SystemFont> FindSystemFontForSimpleFont(MorvaneContext& context,
                                                        const store::Dictionary& font,
                                                        int standard_index, bool allow_helvetica) {
  if (!IsEncodingExpressibleInUnicode(font)) return nullptr;
  const std::optional<std::string> name = SystemFontName(font, standard_index);
  if (!name) return nullptr;
  std::unique_ptr<PlatformUnicodeFont> platform =
      CreatePlatformUnicodeFont(context, *name, allow_helvetica);
  if (!platform) return nullptr;
  auto system = mvk::make_engine_shared<SystemFont>(context, std::move(platform));
  // Usability is asked of the finished font, so an unusable one is built and then dropped.
  return system->IsUsable() ? system : nullptr;
}

void SystemFontWidths(MorvaneContext& context, const store::Dictionary& font,
                      const SystemFont& system, CodeWidths& widths) {
  // Filled before the map is built, so the early return below still leaves every width set.
  widths.fill(0.001);
  const std::shared_ptr<const CharCodeMap> map = BuildToUnicodeMap(context, font, nullptr);
  if (!map) return;
  for (int code = 0; code < 256; ++code) {
    const std::uint8_t byte = static_cast<std::uint8_t>(code);
    // Map advances the pointer it is given, so it gets a fresh one-byte range for each code.
    const std::uint8_t* cursor = &byte;
    const CharCodeMapResult result = map->Map(cursor, &byte + 1, nullptr);
    if (result.is_list()) continue;
    // A value the face lacks keeps 0.001. If code 65 maps to U+0041 and the face's advance is
    // 0.667, widths[65] becomes 0.667.
    if (const std::optional<double> advance = system.GetUnicodeAdvance(result.value))
      widths[code] = *advance;
  }
}

}  // namespace morvane::pdf::text
