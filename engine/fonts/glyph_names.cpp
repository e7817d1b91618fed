/*
 * Turns glyph names into Unicode by binary search in three constant tables, with hexadecimal name
 * forms as the fallback. GlyphNameToUnicode yields one 16-bit value for a whole name.
 * GlyphNameToText cuts a name into components, asks GlyphNameToUnicode about each one, and only
 * then tries the longer hexadecimal forms, which can give several characters or one beyond 16
 * bits.
 */
#include "engine/fonts/glyph_names.h"

#include <algorithm>

namespace morvane::fonts {
namespace {

constexpr GlyphNameRecord kStandardGlyphList[] = {
#include "engine/fonts/generated/standard_glyph_list.inc"
};

constexpr GlyphNameRecord kZapfDingbatsGlyphList[] = {
#include "engine/fonts/generated/zapf_dingbats_glyph_list.inc"
};

constexpr GlyphNameRecord kTexGlyphList[] = {
#include "engine/fonts/tex_glyph_list.inc"
};

}  // namespace

const GlyphNameRecord* FindInNameTable(const GlyphNameRecord* table, std::string_view name,
                                       std::size_t count) {
  if (!table) return nullptr;
  const GlyphNameRecord* end = table + count;
  // lower_bound stops at the first record not less than the name, which may be a different name or
  // the end, so both are checked below. string_view compares chars as unsigned bytes, the same
  // order as strcmp.
  const GlyphNameRecord* it =
      std::lower_bound(table, end, name, [](const GlyphNameRecord& record, std::string_view n) {
        return std::string_view(record.name) < n;
      });
  return it != end && it->name == name ? it : nullptr;
}

std::span<const GlyphNameRecord> StandardGlyphList() { return kStandardGlyphList; }
std::span<const GlyphNameRecord> ZapfDingbatsGlyphList() { return kZapfDingbatsGlyphList; }
std::span<const GlyphNameRecord> TexGlyphList() { return kTexGlyphList; }

}  // namespace morvane::fonts

namespace morvane::pdf::text {
namespace {

// The value of one to eight hexadecimal digits of either case.
std::optional<std::uint32_t> HexDigits(std::string_view digits) {
  // Eight digits fill 32 bits exactly; a ninth would shift the first one out.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The value of exactly four hexadecimal digits of either case.
std::optional<std::uint16_t> FourHexDigits(std::string_view digits) {
  if (digits.size() != 4) return std::nullopt;
  if (const auto value = HexDigits(digits)) return static_cast<std::uint16_t>(*value);
  return std::nullopt;
}

bool IsSurrogate(std::uint32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

// One component of a name: its value, or the longer "uni" and "u" forms.
void AppendComponentText(std::string_view component, bool zapf_dingbats, std::u32string& text) {
  if (const auto value = GlyphNameToUnicode(component, zapf_dingbats)) {
    // GlyphNameToUnicode lets "uniD800" through as 0xD800, so surrogates have to be dropped here.
    if (!IsSurrogate(*value)) text += static_cast<char32_t>(*value);
    return;
  }
  // For "uni006600660069" the size is 15, which leaves 12 digits: three groups, giving U+0066,
  // U+0066 and U+0069.
  if (component.starts_with("uni") && component.size() > 3 && (component.size() - 3) % 4 == 0) {
    // Collected apart from text so that one bad group discards the whole component: "uni0041D800"
    // adds nothing, not even the A.
    std::u32string values;
    for (std::size_t at = 3; at < component.size(); at += 4) {
      const auto value = FourHexDigits(component.substr(at, 4));
      if (!value || IsSurrogate(*value)) return;
      values += static_cast<char32_t>(*value);
    }
    text += values;
    return;
  }
  // Five or six digits after the "u". Six can exceed the Unicode range, as "u110000" does, hence
  // the upper bound below.
  if (component.starts_with('u') && (component.size() == 6 || component.size() == 7)) {
    const auto value = HexDigits(component.substr(1));
    if (value && *value <= 0x10FFFF && !IsSurrogate(*value)) text += static_cast<char32_t>(*value);
  }
}

std::optional<std::uint16_t> LookUpGlyphList(std::span<const fonts::GlyphNameRecord> list,
                                             std::string_view name) {
  if (const auto* record = fonts::FindInNameTable(list.data(), name, list.size()))
    return record->value;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> GlyphNameToUnicode(std::string_view name, bool include_zapf_dingbats) {
  if (name.empty()) return std::nullopt;
  // Searched first, so a name in both lists takes its dingbat value.
  if (include_zapf_dingbats) {
    if (auto value = LookUpGlyphList(fonts::ZapfDingbatsGlyphList(), name)) return value;
  }
  if (auto value = LookUpGlyphList(fonts::StandardGlyphList(), name)) return value;
  if (auto value = LookUpGlyphList(fonts::TexGlyphList(), name)) return value;
  if (name.size() == 7 && name.starts_with("uni")) return FourHexDigits(name.substr(3));
  if (name.size() == 5 && name[0] == 'u') {
    auto value = FourHexDigits(name.substr(1));
    if (value && IsSurrogate(*value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::u32string GlyphNameToText(std::string_view name, bool include_zapf_dingbats) {
  // No listed name holds a period or an underscore.
  std::u32string text;
  // Without a period find gives npos and the whole name stays; ".notdef" becomes empty and skips
  // the loop.
  name = name.substr(0, name.find('.'));
  while (!name.empty()) {
    const std::size_t underscore = name.find('_');
    AppendComponentText(name.substr(0, underscore), include_zapf_dingbats, text);
    // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would remove nothing and the
    // last component would repeat forever.
    if (underscore == std::string_view::npos) break;
    name.remove_prefix(underscore + 1);
  }
  return text;
}

}  // namespace morvane::pdf::text
