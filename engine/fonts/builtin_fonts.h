// The engine's built-in font programs: the standard 14 fonts and the
// substitutes drawn in place of simple fonts without a usable program. They
// are the OpenType (CFF) faces of Debian's fonts-urw-base35, which are
// metric-compatible with the standard fonts, located at run time by the
// platform's font locator and read through file data stores; nothing of them
// is compiled into the program. A face the system lacks leaves its built-in
// font absent (null), and the caller's fallback chain goes on.
//
// FauxFont presents the 230-glyph standard Latin set (the CFF ISOAdobe
// charset followed by "Euro"; glyph id = index in the set) over a face,
// drawing each glyph from the face's glyph of that name. As a substitute
// built from a FontDescriptor it fits each glyph to the width the PDF asks
// for (a glyph wider than its advance is squeezed, a narrower one centred),
// picks the regular or bold face by StemV, and slants, scales and small-caps
// glyphs as the descriptor says.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <string_view>

#include "engine/fonts/cff.h"
#include "engine/foundation/base/morvane_context.h"

namespace morvane::fonts::substitution {

inline constexpr int kStandardLatinGlyphCount = 230;

// FontDescriptor flags the substitutes read.
inline constexpr std::uint32_t kFixedPitchFlag = 1;
inline constexpr std::uint32_t kSerifFlag = 2;
inline constexpr std::uint32_t kAllCapFlag = 65536;
inline constexpr std::uint32_t kSmallCapFlag = 131072;

struct FauxFontDescriptor {
  std::uint32_t flags = 0;
  std::int32_t stem_v = 0;
  std::int32_t cap_height = 0;
  std::int32_t x_height = 0;
  std::int32_t italic_angle = 0;
};

// The metrics of one face: its cap height, x-height and vertical stem, and
// the standard-width table (foundation) that holds its advance widths.
struct FaceMetrics {
  std::string_view postscript_name;
  double cap_height;
  double x_height;
  double stem_v;
  int widths_index;
};

// How one glyph of a FauxFont is drawn: the face glyph, the transform
// applied before the caller's matrix and the horizontal shift in face
// units; draw false for a glyph of width 0 or one the face lacks.
struct FauxGlyph {
  bool draw = false;
  std::uint32_t face_glyph = 0;
  Matrix transform;
  double shift = 0;
};

class FauxFont final : public parsers::CFF {
 public:
  // fit: a substitute fitted to widths (else a standard font drawn as the
  // face draws it).
  FauxFont(MorvaneContext& context, std::shared_ptr<mvk::data_store> face,
           const FaceMetrics& metrics, const FauxFontDescriptor& descriptor,
           const std::uint16_t* widths, bool fit);

  Matrix GetGlyphOutline(GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                         const double* design_weights,
                         const double* horizontal_shift) const override;
  // The width the font draws the glyph at.
  std::optional<double> GetGlyphAdvance(std::uint64_t glyph) const override {
    if (glyph >= kStandardLatinGlyphCount) return std::nullopt;
    return widths_[glyph] / 1000.0;
  }
  Rectangle GetFontBBox() const override { return box_; }
  std::uint64_t GetGlyphCount() const override { return kStandardLatinGlyphCount; }
  GlyphAccess GetGlyphAccess() const override { return GlyphAccess::kByName; }
  const char* const* GetGlyphNames() const override;
  const char* const* GetBuiltInEncoding() const override;
  const std::uint16_t* GetCodeToGlyphMap(std::int32_t, bool, const char* const**) const override {
    return nullptr;
  }
  std::uint64_t GetMemorySize() const override;

  FauxGlyph Place(std::uint32_t glyph) const;
  const FauxFontDescriptor& descriptor() const { return descriptor_; }
  const FaceMetrics& face_metrics() const { return metrics_; }
  double slant() const { return slant_; }
  double x_height_scale() const { return x_scale_; }
  double cap_height_scale() const { return cap_scale_; }

 private:
  FaceMetrics metrics_;
  FauxFontDescriptor descriptor_;
  std::array<std::uint16_t, kStandardLatinGlyphCount> widths_{};
  std::array<std::int32_t, kStandardLatinGlyphCount> face_glyphs_{};
  bool fit_;
  double slant_ = 0;
  double cap_scale_ = 1;
  double x_scale_ = 1;
  Rectangle box_;
};

// The built-in font of a standard font index (0-11 FauxFonts of the Latin
// faces, 12 Symbol, 13 ZapfDingbats), shared process-wide; null for any
// other index or when the face is missing.
std::shared_ptr<Font> CreateBuiltInFont(MorvaneContext& context, int index);

// A substitute from a FontDescriptor's values and the 230 target widths
// (1/1000 em; 0 draws nothing): Nimbus Mono PS when FixedPitch, Nimbus Roman
// when Serif, else Nimbus Sans, regular or bold by StemV. Null when the face
// is missing.
std::shared_ptr<FauxFont> CreateFauxFont(MorvaneContext& context,
                                         const FauxFontDescriptor& descriptor,
                                         const std::uint16_t* widths);

// The standard-font descriptor records of indexes 0 to 11.
const FauxFontDescriptor& StandardFontDescriptor(int index);

// The names of the Latin set, and each glyph's case counterpart (the
// uppercase form of a lowercase letter, else itself).
const std::array<const char*, kStandardLatinGlyphCount>& StandardLatinGlyphNames();
std::uint8_t CaseCounterpart(std::uint32_t glyph);

}  // namespace morvane::fonts::substitution

namespace morvane::fonts::parsers {

// A built-in face with a built-in encoding of its own (code, glyph name;
// ".notdef" elsewhere): the Symbol font.
class BuiltInEncodedCFF : public CFF {
 public:
  BuiltInEncodedCFF(MorvaneContext& context, std::shared_ptr<mvk::data_store> face,
                    std::span<const std::pair<int, const char*>> encoding);
  const char* const* GetBuiltInEncoding() const override;

 private:
  std::span<const std::pair<int, const char*>> encoding_;
};

// The ZapfDingbats substitute: a face whose glyphs carry the ZapfDingbats
// names, with the ZapfDingbats built-in encoding.
class QuendalPiAsZapf final : public BuiltInEncodedCFF {
 public:
  QuendalPiAsZapf(MorvaneContext& context, std::shared_ptr<mvk::data_store> face);
};

}  // namespace morvane::fonts::parsers
