#include "engine/fonts/simple_pdf_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/fonts/builtin_fonts.h"
#include "engine/fonts/char_code_map.h"
#include "engine/fonts/embedded_program.h"
#include "engine/fonts/encoding_tables.h"
#include "engine/fonts/glyph_names.h"
#include "engine/fonts/standard_fonts.h"
#include "engine/fonts/system_fonts.h"
#include "engine/fonts/truetype.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/standard_font_widths.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::text {

namespace {

// The base encoding kind TrueType programs choose their cmap by.
std::int32_t TrueTypeBaseEncoding(const store::Dictionary& font) {
  store::Object encoding = font.Get("Encoding");
  if (encoding.GetKind() == store::ObjectKind::kDictionary)
    encoding = encoding.AsDictionary().Get("BaseEncoding");
  if (encoding.GetKind() != store::ObjectKind::kName) return 0;
  const std::string_view name = encoding.GetBytes();
  if (name == "MacRomanEncoding") return 1;
  if (name == "MacExpertEncoding") return 2;
  if (name == "WinAnsiEncoding") return 3;
  return 0;
}

// A nonsymbolic TrueType font's Differences name characters: the
// glyphs of their Unicode values in the font's Unicode `cmap` (names the
// `post` table holds are applied after).
void ApplyDifferencesByUnicode(const store::Dictionary& font, const fonts::Font& program,
                               CodeGlyphs& glyphs) {
  const auto* truetype = dynamic_cast<const fonts::parsers::TrueType*>(&program);
  const store::Object encoding = font.Get("Encoding");
  if (!truetype || encoding.GetKind() != store::ObjectKind::kDictionary) return;
  const auto differences = encoding.AsDictionary().GetOptionalArray("Differences");
  if (!differences) return;
  std::array<std::uint32_t, 256> unicode{};
  ForEachDifference(*differences, [&](int code, std::string_view name) {
    unicode[code] = GlyphNameToUnicode(name, false).value_or(0);
  });
  std::array<std::uint16_t, 256> found{};
  truetype->GlyphsOfUnicode(unicode, found);
  for (int code = 0; code < 256; ++code)
    if (unicode[code] != 0 && found[code] != 0) glyphs[code] = found[code];
}

// The glyph of a code's StandardEncoding name in a built-in Latin font; 0
// when it has none.
int StandardLatinGlyph(const fonts::Font& built_in, int code) {
  const char* name = StandardEncoding()[code];
  const char* const* names = name ? built_in.GetGlyphNames() : nullptr;
  if (!names) return 0;
  for (std::uint64_t glyph = 1; glyph < built_in.GetGlyphCount(); ++glyph)
    if (names[glyph] && std::strcmp(names[glyph], name) == 0) return static_cast<int>(glyph);
  return 0;
}

// Whether a FontDescriptor lacks both Flags and an embedded program.
bool IsEmptyDescriptor(const store::Dictionary& descriptor) {
  return descriptor.Get("Flags").IsNull() && descriptor.Get("FontFile").IsNull() &&
         descriptor.Get("FontFile2").IsNull() && descriptor.Get("FontFile3").IsNull();
}

bool IsAsciiAlphanumeric(std::uint32_t value) {
  return (value >= '0' && value <= '9') || (value >= 'A' && value <= 'Z') ||
         (value >= 'a' && value <= 'z');
}

// The standard family whose widths a substitute without Widths takes.
int SubstituteWidthsIndex(std::uint32_t flags) {
  if (flags & fonts::substitution::kFixedPitchFlag) return 0;  // Courier
  if (flags & fonts::substitution::kSerifFlag) return 8;       // Times-Roman
  return 4;                                                    // Helvetica
}

// The standard symbolic font that a face named as one with a style or a
// maker's suffix added stands for (Symbol,Italic, SymbolMT, a subset's
// ABCDEF+Symbol-Bold); kNotStandardFont for any other name. Its codes are
// that font's, which no Latin substitute has.
int SymbolicStandardFamily(const store::Dictionary& font) {
  const store::Object base_font = font.Get("BaseFont");
  if (base_font.GetKind() != store::ObjectKind::kName &&
      base_font.GetKind() != store::ObjectKind::kString)
    return kNotStandardFont;
  std::string_view name = base_font.GetBytes();
  if (name.size() > 7 && name[6] == '+') name.remove_prefix(7);
  const std::string_view family = name.substr(0, name.find_first_of(",-"));
  if (family == "Symbol" || family == "SymbolMT") return kFirstSymbolicStandardFont;
  if (family == "ZapfDingbats") return kFirstSymbolicStandardFont + 1;
  return kNotStandardFont;
}

}  // namespace

TrueTypeOrType1PDFFont::TrueTypeOrType1PDFFont(MorvaneContext& context,
                                               store::Dictionary dictionary)
    : NormalPDFFont(std::move(dictionary), nullptr) {
  const store::Dictionary& font = this->dictionary();
  descriptor_ = font.GetOptionalDictionary("FontDescriptor");
  standard_index_ = StandardFontIndex(font);
  if (descriptor_ && standard_index_ < kStandardFontCount && IsEmptyDescriptor(*descriptor_)) {
    // A standard font's descriptor without Flags or a program says nothing
    // of the font: its built-in face and metrics draw it.
    descriptor_.reset();
  }
  if (descriptor_) {
    set_symbolic((descriptor_->GetRequiredInteger("Flags") & 32) == 0);
    set_ascent_descent(std::clamp(descriptor_->GetNumber("Ascent", 850), 850.0, 1500.0),
                       std::clamp(descriptor_->GetNumber("Descent", -300), -600.0, -300.0));
  }
  mvk::transient_heap_scope scope;

  if (descriptor_) {
    EmbeddedProgram embedded = LoadEmbeddedProgram(context, *descriptor_, false);
    if (embedded.rejected) mark_program_rejected();
    if (embedded.program) {
      if (embedded.program->GetGlyphAccess() > fonts::GlyphAccess::kByCharMaps) {
        // A CID-keyed program cannot serve single-byte codes; the text
        // still stands where the Widths put it.
        ReadDictionaryWidths(NewGlyphInfo());
        set_program(std::move(embedded.program));
        set_usable(false);
        return;
      }
      SimpleGlyphInfo& info = NewGlyphInfo();
      bool mapped = false;
      try {
        ApplyEncoding(info, *embedded.program);
        mapped = true;
      } catch (const mvk::corrupt_data&) {
        // A program whose character maps cannot be read is rejected like
        // one that does not load.
        mark_program_rejected();
      }
      if (mapped) {
        if (!ReadDictionaryWidths(info)) UseEmbeddedWidths(info, *embedded.program);
        set_program(std::move(embedded.program));
        set_program_source(ProgramSource::kEmbedded);
        return;
      }
    }
  }

  // Without a program of its own, a symbol face named with a style (as
  // both peers take it) is the standard one.
  if (standard_index_ >= kStandardFontCount) standard_index_ = SymbolicStandardFamily(font);
  if (standard_index_ < kStandardFontCount) {
    if (std::shared_ptr<fonts::Font> built_in =
            fonts::substitution::CreateBuiltInFont(context, standard_index_)) {
      SimpleGlyphInfo& info = NewGlyphInfo();
      if (!ApplyEncoding(info, *built_in) && TryStandardWithSystemGlyphs(context)) return;
      if (!ReadDictionaryWidths(info)) {
        for (int code = 0; code < 256; ++code) {
          const std::uint64_t glyph = info.glyphs[code];
          if (standard_index_ < kFirstSymbolicStandardFont) {
            // A code the Encoding sends to .notdef keeps the advance its
            // standard character has (a space mapped to .notdef still
            // separates words).
            const int width_glyph =
                glyph != 0 ? static_cast<int>(glyph) : StandardLatinGlyph(*built_in, code);
            info.widths[code] = mvk::standard_font_width(standard_index_, width_glyph) / 1000.0;
          } else {
            // Symbol and ZapfDingbats glyphs are their own programs' and
            // mostly outside the Latin set the width tables follow.
            const std::optional<double> advance =
                glyph ? built_in->GetGlyphAdvance(glyph) : std::nullopt;
            info.widths[code] = advance && std::isfinite(*advance) ? *advance : 0;
          }
        }
      }
      set_program(std::move(built_in));
      set_program_source(ProgramSource::kBuiltIn);
      return;
    }
  }

  if (TrySystemFont(context)) return;
  // A font whose own program cannot be read is still drawn, symbolic or
  // not: its Encoding and Widths place a substitute's glyphs where the
  // program's would have been, rather than the text being lost.
  if ((MayBeImitated() || embedded_program_rejected()) && TrySubstitute(context)) return;
  ReadDictionaryWidths(NewGlyphInfo());
  set_usable(false);
}

SimpleGlyphInfo& TrueTypeOrType1PDFFont::NewGlyphInfo() {
  auto info = mvk::make_engine_unique<SimpleGlyphInfo>();
  info_ = info.get();
  set_glyph_info(std::move(info));
  return *info_;
}

bool TrueTypeOrType1PDFFont::ApplyEncoding(SimpleGlyphInfo& info, const fonts::Font& program) {
  const store::Dictionary& font = dictionary();
  switch (program.GetGlyphAccess()) {
    case fonts::GlyphAccess::kByName:
      return BuildGlyphIdsByNames(font, program.GetGlyphNames(), program.GetGlyphCount(), &program,
                                  symbolic(), info.glyphs);
    case fonts::GlyphAccess::kByCharMaps: {
      const char* const* names = nullptr;
      const std::uint16_t* table =
          program.GetCodeToGlyphMap(TrueTypeBaseEncoding(font), symbolic(), &names);
      if (table) std::copy(table, table + 256, info.glyphs.begin());
      if (names) BuildGlyphIdsByNames(font, names, program.GetGlyphCount(), &program, symbolic(),
                                      info.glyphs);
      if (!symbolic()) ApplyDifferencesByUnicode(font, program, info.glyphs);
      if (const char* const* glyph_names = program.GetGlyphNames())
        ApplyDifferencesByNames(font, program.GetGlyphCount(), info.glyphs, glyph_names);
      return true;
    }
    case fonts::GlyphAccess::kByCode:
      // Platform fonts take Unicode values as glyph ids.
      BuildUnicodeFromEncoding(font, info.glyphs);
      return true;
    case fonts::GlyphAccess::kByCid:
      break;
  }
  return false;
}

bool TrueTypeOrType1PDFFont::ReadDictionaryWidths(SimpleGlyphInfo& info) const {
  const store::Dictionary& font = dictionary();
  if (font.Get("FirstChar").IsNull() || font.Get("LastChar").IsNull() ||
      font.Get("Widths").IsNull())
    return false;
  const double missing =
      descriptor_ ? std::floor(descriptor_->GetNumber("MissingWidth", 0)) / 1000 : 0;
  try {
    ReadWidths(info.widths, font, missing, 0.001);
  } catch (const mvk::corrupt_data&) {
    // Widths that cannot be read are as good as none: the program's own
    // advances still place the text.
    return false;
  }
  return true;
}

void TrueTypeOrType1PDFFont::UseEmbeddedWidths(SimpleGlyphInfo& info,
                                               const fonts::Font& program) const {
  const double missing =
      descriptor_ ? std::floor(descriptor_->GetNumber("MissingWidth", 0)) / 1000 : 0;
  for (int code = 0; code < 256; ++code) {
    std::optional<double> advance;
    try {
      advance = program.GetGlyphAdvance(info.glyphs[code]);
    } catch (const mvk::corrupt_data&) {
    }
    info.widths[code] = advance && std::isfinite(*advance) ? *advance : missing;
  }
}

bool TrueTypeOrType1PDFFont::TryStandardWithSystemGlyphs(MorvaneContext& context) {
  std::shared_ptr<SystemFont> system =
      FindSystemFontForSimpleFont(context, dictionary(), standard_index_, true);
  if (!system) return false;
  SimpleGlyphInfo& info = *info_;
  CodeGlyphs primary = info.glyphs;
  CodeGlyphs unicode{};
  BuildUnicodeFromEncoding(dictionary(), unicode);
  if (!ReadDictionaryWidths(info)) {
    for (int code = 0; code < 256; ++code) {
      info.widths[code] =
          mvk::standard_font_width(standard_index_, static_cast<int>(primary[code])) / 1000.0;
      if (primary[code] == 0 && unicode[code] != 0) {
        if (const std::optional<double> advance = system->GetUnicodeAdvance(unicode[code]))
          info.widths[code] = *advance;
      }
    }
  }
  std::shared_ptr<fonts::Font> built_in =
      fonts::substitution::CreateBuiltInFont(context, standard_index_);
  set_program(MakeCompositeStandardFont(std::move(built_in), primary, std::move(system), unicode));
  for (int code = 0; code < 256; ++code) info.glyphs[code] = static_cast<std::uint64_t>(code);
  set_program_source(ProgramSource::kComposite);
  return true;
}

bool TrueTypeOrType1PDFFont::TrySystemFont(MorvaneContext& context) {
  std::shared_ptr<SystemFont> system =
      FindSystemFontForSimpleFont(context, dictionary(), standard_index_, false);
  if (!system) return false;
  SimpleGlyphInfo& info = NewGlyphInfo();
  ApplyEncoding(info, *system);
  if (!ReadDictionaryWidths(info)) SystemFontWidths(context, dictionary(), *system, info.widths);
  set_program(std::move(system));
  set_program_source(ProgramSource::kSystem);
  return true;
}

bool TrueTypeOrType1PDFFont::MayBeImitated() const {
  if (!symbolic()) return true;
  // A symbolic font's codes still name Latin letters when its Encoding
  // names them, or when it has none (StandardEncoding then stands in for
  // the missing program's own, as both peers take it): a substitute draws
  // them rather than the text being lost. Differences that name glyphs no
  // Latin face has (dingbats, say) leave nothing to imitate.
  const store::Object encoding = dictionary().Get("Encoding");
  if (encoding.IsNull()) return true;
  if (encoding.GetKind() == store::ObjectKind::kName) {
    const std::string_view name = encoding.GetBytes();
    return name == "MacRomanEncoding" || name == "MacExpertEncoding" ||
           name == "WinAnsiEncoding" || name == "PDFDocEncoding" || name == "StandardEncoding";
  }
  if (encoding.GetKind() != store::ObjectKind::kDictionary) return false;
  const store::Object differences = encoding.AsDictionary().Get("Differences");
  if (differences.IsNull()) return true;
  if (differences.GetKind() != store::ObjectKind::kArray) return false;
  const auto& latin = fonts::substitution::StandardLatinGlyphNames();
  bool named = false, latin_only = true;
  try {
    ForEachDifference(differences.AsArray(), [&](int, std::string_view name) {
      named = true;
      if (std::none_of(latin.begin(), latin.end(),
                       [&](const char* glyph) { return glyph && name == glyph; }))
        latin_only = false;
    });
  } catch (const mvk::corrupt_data&) {
    return false;
  }
  return named && latin_only;
}

bool TrueTypeOrType1PDFFont::TrySubstitute(MorvaneContext& context) {
  namespace substitution = fonts::substitution;
  // Without a descriptor the text is still drawn, not lost: the regular
  // face of a plain nonsymbolic font, at its own metrics (zeros leave the
  // substitute its face's stem, cap and x heights).
  constexpr std::uint32_t kNonsymbolicFlag = 32;
  fonts::substitution::FauxFontDescriptor metrics;
  metrics.flags = kNonsymbolicFlag;
  if (descriptor_) {
    metrics.flags = static_cast<std::uint32_t>(descriptor_->GetRequiredInteger("Flags"));
    auto floored = [&](const char* key, double default_value) {
      const double value = std::floor(descriptor_->GetNumber(key, default_value));
      return static_cast<std::int32_t>(std::clamp(value, -1e6, 1e6));
    };
    metrics.cap_height = floored("CapHeight", 680);
    metrics.stem_v = floored("StemV", 130);
    metrics.x_height = floored("XHeight", 0);
    metrics.italic_angle = std::min(floored("ItalicAngle", 0), 0);
  }

  SimpleGlyphInfo& info = NewGlyphInfo();
  const auto& latin = substitution::StandardLatinGlyphNames();
  // The built-in encoding of a program that is missing or could not be
  // read is unknown: StandardEncoding stands in for it, symbolic font or
  // not.
  BuildGlyphIdsByNames(dictionary(), latin.data(), latin.size(), nullptr, false, info.glyphs);
  if (!ReadDictionaryWidths(info)) {
    const int index = SubstituteWidthsIndex(metrics.flags);
    for (int code = 0; code < 256; ++code)
      info.widths[code] =
          mvk::standard_font_width(index, static_cast<int>(info.glyphs[code])) / 1000.0;
  }
  std::array<std::uint16_t, substitution::kStandardLatinGlyphCount> widths{};
  for (int code = 0; code < 256; ++code) {
    const std::uint64_t glyph = info.glyphs[code];
    if (glyph >= widths.size()) continue;
    const double width = std::clamp(std::floor(info.widths[code] * 1000), 0.0, 65535.0);
    widths[glyph] = std::max(widths[glyph], static_cast<std::uint16_t>(width));
  }
  std::shared_ptr<fonts::Font> faux = substitution::CreateFauxFont(context, metrics, widths.data());
  if (!faux) return false;
  set_program(std::move(faux));
  set_program_source(ProgramSource::kSubstitute);
  return true;
}

void TrueTypeOrType1PDFFont::GetAscentDescent(double& ascent, double& descent) const {
  if (descriptor_) return PDFFont::GetAscentDescent(ascent, descent);
  if (standard_index_ >= kStandardFontCount) throw mvk::corrupt_data();
  const StandardFontMetrics& metrics = GetStandardFontMetrics(standard_index_);
  ascent = metrics.ascent;
  descent = metrics.descent;
}

Rectangle TrueTypeOrType1PDFFont::GetFontBBox() const {
  if (descriptor_) return NormalPDFFont::GetFontBBox();
  if (standard_index_ >= kStandardFontCount) throw mvk::corrupt_data();
  const StandardFontMetrics& m = GetStandardFontMetrics(standard_index_);
  return {m.x0, m.y0, m.x1 - m.x0, m.y1 - m.y0};
}

void TrueTypeOrType1PDFFont::GetAlphanumericWidths(double (&widths)[128], std::int32_t& flags,
                                                   const CharCodeMap* to_unicode) const {
  flags = descriptor_ ? descriptor_->GetRequiredInteger("Flags") : 32;
  const store::Object encoding = dictionary().Get("Encoding");
  if (encoding.GetKind() == store::ObjectKind::kName &&
      (encoding.GetBytes() == "MacRomanEncoding" || encoding.GetBytes() == "WinAnsiEncoding")) {
    for (int code = 0; code < 128; ++code) widths[code] = info_->widths[code];
    return;
  }
  if (!to_unicode) return;
  for (int code = 0; code < 256; ++code) {
    const std::uint8_t byte = static_cast<std::uint8_t>(code);
    const std::uint8_t* cursor = &byte;
    const CharCodeMapResult result = to_unicode->Map(cursor, &byte + 1, nullptr);
    auto set = [&](std::uint32_t value) {
      if (IsAsciiAlphanumeric(value)) widths[value] = info_->widths[code];
    };
    if (result.is_list()) {
      for (const std::uint32_t* v = result.begin; v != result.end; ++v) set(*v);
    } else {
      set(result.value);
    }
  }
}

}  // namespace morvane::pdf::text
