/*
 * Holds the behaviour PDF fonts share, in three layers. The base class computes vertical extents
 * and memory size from its glyph info, asking the virtual GetProgramBBox for a box. The next layer
 * takes the cache key and ToUnicode map from the font dictionary, and the last forwards to a font
 * program that may be null.
 */
#include "engine/fonts/pdf_font.h"

#include "engine/fonts/to_unicode_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::text {
namespace {

// The image of a vector under the linear part of a matrix, scaled.
Point ScaledImage(const Matrix& m, double x, double y, double scale) {
  // The translation is left out because callers want a vector, not a position. For x = 0, y = 1
  // the result is (c, d) times scale; for x = 1, y = 0 it is (a, b) times scale.
  return {(m.a * x + m.c * y) * scale, (m.b * x + m.d * y) * scale};
}

}  // namespace

const char* ProgramSourceName(ProgramSource source) {
  switch (source) {
    case ProgramSource::kEmbedded: return "embedded";
    case ProgramSource::kBuiltIn: return "built-in";
    case ProgramSource::kComposite: return "composite";
    case ProgramSource::kSystem: return "system";
    case ProgramSource::kSubstitute: return "substitute";
    case ProgramSource::kCjk: return "cjk";
    case ProgramSource::kType3: return "type3";
    case ProgramSource::kType3Played: return "type3-played";
    // A value outside the enumeration also ends at "none".
    case ProgramSource::kNone: break;
  }
  return "none";
}

GlyphInfo::~GlyphInfo() = default;

PDFFont::~PDFFont() = default;

void PDFFont::GetAscentDescent(double& ascent, double& descent) const {
  ascent = ascent_;
  descent = descent_;
}

void PDFFont::GetDefaultExtent(const Matrix& matrix, Point& top, Point& bottom) const {
  // A font without glyph info counts as horizontal. With an identity matrix that gives top (0,
  // 0.85) and bottom (0, -0.3).
  if (glyph_info_ && glyph_info_->GetWritingMode() == 1) {
    top = ScaledImage(matrix, 1, 0, 0.5);
    bottom = ScaledImage(matrix, 1, 0, -0.5);
  } else {
    top = ScaledImage(matrix, 0, 1, 0.85);
    bottom = ScaledImage(matrix, 0, 1, -0.3);
  }
}

void PDFFont::GetGlyphExtent(const Matrix& matrix, Point& top, Point& bottom) const {
  if (glyph_info_ && glyph_info_->GetWritingMode() == 1) {
    top = ScaledImage(matrix, 1, 0, 0.7);
    bottom = ScaledImage(matrix, 1, 0, -0.7);
    return;
  }
  const Rectangle box = GetProgramBBox();
  // The box's y is its lower edge, so a box with y = -0.2 and height 1.1 reaches from -0.2 up to
  // 0.9.
  top = ScaledImage(matrix, 0, 1, box.y + box.height);
  bottom = ScaledImage(matrix, 0, 1, box.y);
}

std::uint64_t PDFFont::GetMemorySize() const {
  return sizeof(PDFFont) + (glyph_info_ ? glyph_info_->GetMemoryCost() : 0);
}

// Writes to neither output, so a caller must set both before the call.
void PDFFont::GetAlphanumericWidths(double (&)[128], std::int32_t&, const CharCodeMap*) const {}

PDFFontWithDictionary::PDFFontWithDictionary(store::Dictionary dictionary)
    : dictionary_(std::move(dictionary)) {}

store::IdentityRecord PDFFontWithDictionary::GetCacheKey() const {
  return store::ObjectImpl::CurrentVersionSlot(dictionary_.payload());
}

std::shared_ptr<const CharCodeMap> PDFFontWithDictionary::GetToUnicodeMap(
    ToUnicodeMapCache& cache, PDFFontCache&) const {
  // The qualifier reaches the free function; the bare name would find this member instead.
  return text::GetToUnicodeMap(dictionary_, cache, *this);
}

NormalPDFFont::NormalPDFFont(store::Dictionary dictionary, std::shared_ptr<fonts::Font> program)
    : PDFFontWithDictionary(std::move(dictionary)), program_(std::move(program)) {}

bool NormalPDFFont::IsType3() const { return false; }

bool NormalPDFFont::AlwaysPlaysGlyphProcedures() const { return false; }

void NormalPDFFont::PlayGlyphProcedure(std::uint32_t, GlyphProcedureConsumer&) const {}

Rectangle NormalPDFFont::GetFontBBox() const {
  const std::optional<store::Dictionary> descriptor =
      dictionary().GetOptionalDictionary("FontDescriptor");
  // Unlike GetProgramBBox, which returns a default rectangle when it has no program, this throws,
  // so callers must expect an exception.
  if (!descriptor) throw mvk::corrupt_data();
  return store::RectangleFromArray(descriptor->GetArray("FontBBox"));
}

Rectangle NormalPDFFont::GetProgramBBox() const {
  return program_ ? program_->GetFontBBox() : Rectangle{};
}

const std::shared_ptr<fonts::Font>& NormalPDFFont::GetFontProgram() const { return program_; }

std::uint64_t NormalPDFFont::GetMemorySize() const {
  // Leaving a shared program out avoids counting it once for each font that uses it. sizeof names
  // this class, so members added by a derived class are not included unless it overrides the
  // method.
  return sizeof(NormalPDFFont) + (program_ && !program_shared_ ? program_->GetMemorySize() : 0) +
         (glyph_info() ? glyph_info()->GetMemoryCost() : 0);
}

}  // namespace morvane::pdf::text
