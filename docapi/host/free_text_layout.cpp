/*
 * Breaks text into lines and measures each character, for callers that place the glyphs
 * themselves. Two sources are combined: the platform splitter decides where lines end, while the
 * advances come from per-font tables built out of the engine's standard widths. splitLines joins
 * the two, and putFreeTextLayout stores its result in a parameter dictionary. The tables are
 * shared by the whole process, but each layout owns its splitter and sets font and text on it
 * again for every call.
 */
#include "docapi/host/free_text_layout.h"

#include <array>
#include <optional>
#include <unordered_map>

#include "docapi/empdf/document_services.h"
#include "docapi/nq/comment.h"
#include "docapi/uft/vector.h"
#include "engine/fonts/builtin_fonts.h"
#include "engine/fonts/glyph_names.h"
#include "engine/fonts/standard_fonts.h"
#include "engine/foundation/base/utf32_to_utf8.h"
#include "platform/text/kn_line_splitter.h"

namespace nqhost {

namespace {

using Widths = std::unordered_map<std::uint32_t, float>;

// Unicode value to advance (em) of each standard font, built on first use.
const Widths& standardWidths(int index) {
  // The initializer runs once, at the first call, and fills the tables of all the fonts together;
  // later calls only index them.
  static const std::array<Widths, morvane::pdf::text::kStandardFontCount> all = [] {
    std::array<Widths, morvane::pdf::text::kStandardFontCount> tables;
    const auto& names = morvane::fonts::substitution::StandardLatinGlyphNames();
    for (int font = 0; font < morvane::pdf::text::kStandardFontCount; ++font) {
      const std::uint16_t* widths = morvane::pdf::text::GetStandardWidths(font);
      for (std::size_t g = 0; g < names.size(); ++g) {
        if (!names[g]) continue;
        const auto unicode = morvane::pdf::text::GlyphNameToUnicode(names[g], false);
        // Widths are in thousandths of an em, so 722 becomes 0.722. When two glyph names give the
        // same Unicode value, emplace keeps the first one's width.
        if (unicode) tables[font].emplace(*unicode, widths[g] / 1000.0f);
      }
    }
    return tables;
  }();
  return all[static_cast<std::size_t>(index)];
}

std::vector<std::uint32_t> codePointsOf(const std::string& text) {
  std::vector<std::uint32_t> out;
  empdf::Utf8Cursor cursor{reinterpret_cast<const std::uint8_t*>(text.data()),
                           reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0};
  const std::uint8_t* end = cursor.start + cursor.size;
  while (cursor.current < end) {
    const std::uint8_t* at = cursor.current;
    const std::int32_t value = empdf::decodeUTF8CodePoint(cursor);
    if (value < 0) {
      // A failed decode steps one byte on from where it began, so the loop advances whatever the
      // decoder did to the cursor, and the bad byte still gets one advance.
      cursor.current = at + 1;
      out.push_back(0xFFFD);
    } else {
      out.push_back(static_cast<std::uint32_t>(value));
    }
  }
  return out;
}

}  // namespace

float standInAdvance(const std::string& fontName, std::uint32_t codePoint) {
  int index = morvane::pdf::text::MatchStandardFontName(fontName);
  // The index must be below the font count before it reaches standardWidths, which does no range
  // check.
  if (fontName.empty() || index >= morvane::pdf::text::kStandardFontCount)
    index = morvane::pdf::text::MatchStandardFontName("Helvetica");
  const Widths& widths = standardWidths(index);
  const auto found = widths.find(codePoint);
  return found != widths.end() ? found->second : 1.0f;
}

FreeTextLayout::FreeTextLayout() : splitter_(folivo::KNLineSplitter::create()) {}
FreeTextLayout::~FreeTextLayout() = default;

std::vector<nqdoc::LaidOutLine> FreeTextLayout::splitLines(const std::string& text,
                                                           const std::string& fontName,
                                                           float size, float width) {
  splitter_->setFont(fontName.empty() ? std::nullopt : std::optional<std::string>(fontName), size);
  splitter_->setText(text);
  std::vector<std::string> texts;
  splitter_->splitTextIntoLines(width, true, texts);
  // An empty text is one empty line to its callers.
  if (texts.empty()) texts.emplace_back();
  std::vector<nqdoc::LaidOutLine> lines;
  lines.reserve(texts.size());
  for (std::string& t : texts) {
    nqdoc::LaidOutLine line;
    // Advances are scaled from em to the font size, one per code point and not per byte: H in
    // Helvetica at 10 gives 0.722 * 10 = 7.22. This has to read the text before the move below
    // empties it.
    for (const std::uint32_t cp : codePointsOf(t)) line.advances.push_back(standInAdvance(fontName, cp) * size);
    line.text = std::move(t);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::unique_ptr<nqdoc::LineSplitter> makeFreeTextLayout() {
  return std::make_unique<FreeTextLayout>();
}

void putFreeTextLayout(uft::Dict& params, nqdoc::LineSplitter& splitter, const std::string& text,
                       const std::string& fontName, float size, float width) {
  // The two vectors run in parallel: entry i of advances belongs to line i. For "a b\nc" they hold
  // two entries each, with 3 and 1 advances.
  uft::Vector lines = uft::Vector::create(), advances = uft::Vector::create();
  for (const nqdoc::LaidOutLine& line : splitter.splitLines(text, fontName, size, width)) {
    lines.append(uft::String(line.text));
    uft::Vector a = uft::Vector::create(0, line.advances.size() + 1);
    for (const float v : line.advances) a.append(uft::Value::fromFloat(v));
    advances.append(a);
  }
  params.set(uft::Value::fromInt(nqdoc::prop::kTextLines), lines);
  params.set(uft::Value::fromInt(nqdoc::prop::kTextAdvances), advances);
  params.set(uft::Value::fromInt(nqdoc::prop::kLineHeight),
             uft::Value::fromFloat(splitter.lineHeight(size)));
}

}  // namespace nqhost
