#include "platform/ui/font.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>

#include "engine/fonts/builtin_fonts.h"
#include "engine/fonts/encoding_tables.h"
#include "engine/fonts/standard_fonts.h"
#include "engine/foundation/base/standard_font_widths.h"
#include "engine/textextract/character_tables.h"

namespace platform::ui {
namespace {

namespace tx = morvane::pdf::textextract;

// By code of the Latin encoding text is drawn in: the Unicode value and
// the glyph of the standard Latin set (-1: none).
struct LatinCode {
  std::uint32_t unicode = 0;
  int glyph = -1;
};

const std::array<LatinCode, 256>& LatinCodes() {
  static const std::array<LatinCode, 256> codes = [] {
    std::array<LatinCode, 256> result{};
    const auto& names = morvane::fonts::substitution::StandardLatinGlyphNames();
    std::map<std::string, int> glyphs;
    for (int i = 0; i < static_cast<int>(names.size()); ++i) glyphs.emplace(names[i], i);
    const auto& encoding = morvane::pdf::text::WinAnsiEncoding();
    const std::uint16_t* unicode = morvane::pdf::text::GetEncodingUnicodeTable("WinAnsiEncoding");
    for (int code = 32; code < 256; ++code) {
      if (!encoding[code] || !unicode || unicode[code] == 0) continue;
      auto it = glyphs.find(encoding[code]);
      if (it == glyphs.end()) continue;
      result[code] = {unicode[code], it->second};
    }
    return result;
  }();
  return codes;
}

// Code points of UTF-8 text; a malformed byte is U+FFFD.
std::vector<std::uint32_t> DecodeUtf8(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    std::uint32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    bool ok = length > 0 && i + length <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The Latin character that stands in for one the faces lack and that
// differs from it only in width or in a line-breaking rule: the spaces of
// typesetting and the no-break spaces (lines are broken on the text
// itself, so these keep their rule), the hyphens and the minus sign. The
// others stay themselves.
std::uint32_t LatinStandIn(std::uint32_t c) {
  if (c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000) return ' ';
  if (c == 0x2010 || c == 0x2011 || c == 0x2212) return '-';
  if (c == 0x2012) return 0x2013;  // the figure dash, as wide as an en dash
  return c;
}

std::uint8_t EncodeCodePoint(std::uint32_t c) {
  if (c == '\t') c = ' ';
  c = LatinStandIn(c);
  if (c >= 32 && c < 127) return static_cast<std::uint8_t>(c);
  const auto& codes = LatinCodes();
  for (int code = 127; code < 256; ++code)
    if (codes[code].unicode == c && codes[code].glyph >= 0) return static_cast<std::uint8_t>(code);
  return '?';
}

bool IsSpace(std::uint32_t c) { return c == ' ' || c == '\t' || tx::IsInTable(tx::kSpaceCharacters, c); }
bool IsIdeographic(std::uint32_t c) { return tx::IsInTable(tx::kIdeographicRanges, c); }
// Dashes break before and after them in Latin text: the em dash, which
// the bracket tables list for CJK setting, is one.
bool IsDash(std::uint32_t c) { return c == '-' || c == 0x2014 || tx::IsInTable(tx::kDashCharacters, c); }
bool NoLineStart(std::uint32_t c) { return !IsDash(c) && tx::IsInTable(tx::kNoLineStartRanges, c); }
bool NoLineEnd(std::uint32_t c) { return !IsDash(c) && tx::IsInTable(tx::kNoLineEndRanges, c); }

// Whether a line may break between a and b (b starting the next line).
bool MayBreakBetween(std::uint32_t a, std::uint32_t b) {
  if (NoLineStart(b) || NoLineEnd(a)) return false;
  if (IsSpace(b)) return false;  // spaces stay at the end of the line before
  if (IsSpace(a)) return a != 0x00A0 && a != 0x202F && a != 0x2007;  // no-break spaces
  if (IsDash(a)) return !(b >= '0' && b <= '9');
  return IsIdeographic(a) || IsIdeographic(b);
}

// Whether a line may break before text[i]: an opening bracket keeps what
// follows it, spaces between them or not.
bool MayBreakBefore(const std::vector<std::uint32_t>& text, std::size_t start, std::size_t i) {
  if (!MayBreakBetween(text[i - 1], text[i])) return false;
  std::size_t k = i;
  while (k > start && IsSpace(text[k - 1])) --k;
  return k == i || k == start || !NoLineEnd(text[k - 1]);
}

}  // namespace

int Font::StandardIndex() const {
  const int base = family_ == Family::kMono ? 0 : family_ == Family::kSans ? 4 : 8;
  return base + (weight_ == Weight::kBold ? 1 : 0) + (italic_ ? 2 : 0);
}

std::string Font::FaceName() const {
  static constexpr const char* kFamilies[] = {"NimbusMonoPS", "NimbusSans", "NimbusRoman"};
  static constexpr const char* kStyles[] = {"Regular", "Bold", "Italic", "BoldItalic"};
  const int index = StandardIndex();
  return std::string(kFamilies[index / 4]) + "-" + kStyles[index % 4];
}

double Font::ascender() const {
  return morvane::pdf::text::GetStandardFontMetrics(StandardIndex()).ascent * size_ / 1000;
}

double Font::descender() const {
  return morvane::pdf::text::GetStandardFontMetrics(StandardIndex()).descent * size_ / 1000;
}

std::string Font::Encode(std::string_view utf8) {
  std::string out;
  for (std::uint32_t c : DecodeUtf8(utf8)) out += static_cast<char>(EncodeCodePoint(c));
  return out;
}

double Font::Width(std::string_view utf8) const {
  const auto& codes = LatinCodes();
  const int index = StandardIndex();
  double units = 0;
  for (char ch : Encode(utf8)) {
    const int glyph = codes[static_cast<std::uint8_t>(ch)].glyph;
    if (glyph >= 0) units += mvk::standard_font_width(index, glyph);
  }
  return units * size_ / 1000;
}

std::vector<std::string> Font::BreakLines(std::string_view utf8, double width) const {
  std::vector<std::string> lines;
  const std::vector<std::uint32_t> text = DecodeUtf8(utf8);
  const auto piece = [&](std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i) AppendUtf8(s, text[i]);
    return s;
  };
  // The text's width without the spaces that end it.
  const auto visible_width = [&](std::size_t from, std::size_t to) {
    while (to > from && IsSpace(text[to - 1])) --to;
    return Width(piece(from, to));
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n') ++end;
    std::size_t line_start = start;
    if (line_start == end) lines.emplace_back();  // an empty paragraph
    while (line_start < end) {
      std::size_t fit = std::string::npos;  // the furthest break that fits
      for (std::size_t i = line_start + 1; i <= end; ++i) {
        if (i < end && !MayBreakBefore(text, line_start, i)) continue;
        if (visible_width(line_start, i) > width) break;
        fit = i;
      }
      if (fit == std::string::npos) {
        // A word wider than the line: cut between characters (one at least).
        fit = line_start + 1;
        while (fit < end && Width(piece(line_start, fit + 1)) <= width) ++fit;
      }
      std::size_t trimmed = fit;
      while (trimmed > line_start && IsSpace(text[trimmed - 1])) --trimmed;
      lines.push_back(piece(line_start, trimmed));
      line_start = fit;
      while (line_start < end && IsSpace(text[line_start])) ++line_start;
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace platform::ui
