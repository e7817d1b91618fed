#include "engine/textextract/authoring_capture.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/content/gstate_consumer.h"
#include "engine/fonts/char_code_map.h"
#include "engine/fonts/pdf_font.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/geometry.h"
#include "engine/render/text_context.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/parser_operand.h"
#include "engine/textextract/character_tables.h"

namespace morvane::pdf::authoring {

namespace authoring_capture_detail {

Rectangle EmptyBox() {
  return {DBL_MAX, DBL_MAX, -std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()};
}

bool IsEmptyBox(const Rectangle& r) { return r.x == DBL_MAX; }

Rectangle Union(const Rectangle& a, const Rectangle& b) {
  if (IsEmptyBox(a)) return b;
  if (IsEmptyBox(b)) return a;
  const double x0 = std::fmin(a.x, b.x), y0 = std::fmin(a.y, b.y);
  const double x1 = std::fmax(a.x + a.width, b.x + b.width);
  const double y1 = std::fmax(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool IsWhiteSpace(std::uint32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) ||
         textextract::IsInTable(textextract::kSpaceCharacters, c);
}

Point Linear(const Matrix& m, Point p) { return {m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y}; }

// Grows the box by a point.
void Include(double& x0, double& y0, double& x1, double& y1, Point p) {
  x0 = std::fmin(x0, p.x);
  y0 = std::fmin(y0, p.y);
  x1 = std::fmax(x1, p.x);
  y1 = std::fmax(y1, p.y);
}

struct Geometry {
  Rectangle box = EmptyBox();
  Rectangle extendedBox = EmptyBox();
  double baselineStart = DBL_MAX;
  double baselineEnd = -std::numeric_limits<double>::infinity();
};

// The run's glyph boxes and baseline extent in the frame where its text
// runs along x (the rotation by angle undone).
Geometry Measure(const render::TextContext& text, double angle) {
  Geometry g;
  if (text.glyphs.empty()) return g;
  const double c = std::cos(angle), s = std::sin(angle);
  const Matrix unrotate{c, -s, s, c, 0, 0};
  const Matrix toFrame = ConcatMatrices(text.ctm, unrotate);
  const Point descent = Linear(toFrame, text.lineBottom), ascent = Linear(toFrame, text.lineTop);
  const Point low = Linear(toFrame, text.bboxBottom), high = Linear(toFrame, text.bboxTop);
  double bx0 = DBL_MAX, by0 = DBL_MAX, bx1 = -DBL_MAX, by1 = -DBL_MAX;
  double ex0 = DBL_MAX, ey0 = DBL_MAX, ex1 = -DBL_MAX, ey1 = -DBL_MAX;
  for (const render::GlyphGeometryInfo& glyph : text.glyphs) {
    for (const Point user : {glyph.penBefore, glyph.penAfter}) {
      const Point p = TransformPoint(toFrame, user);
      g.baselineStart = std::fmin(g.baselineStart, p.x);
      g.baselineEnd = std::fmax(g.baselineEnd, p.x);
      Include(bx0, by0, bx1, by1, {p.x + descent.x, p.y + descent.y});
      Include(bx0, by0, bx1, by1, {p.x + ascent.x, p.y + ascent.y});
      Include(ex0, ey0, ex1, ey1, {p.x + low.x, p.y + low.y});
      Include(ex0, ey0, ex1, ey1, {p.x + high.x, p.y + high.y});
    }
  }
  g.box = {bx0, by0, bx1 - bx0, by1 - by0};
  g.extendedBox = {ex0, ey0, ex1 - ex0, ey1 - ey0};
  return g;
}

// The fill colour in RGB bytes; false when it has no components.
bool FillColour(const render::GState& state, std::uint8_t (&rgb)[3]) {
  const render::ColorValue colour = state.GetColor(false);
  if (colour.count == 0 || !colour.components) return false;
  const render::GStateColorSpace& space = state.GetColorSpace(false);
  if (!space.space) return false;
  const auto target =
      color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(GetMorvaneContext()), 1);
  double out[3] = {0, 0, 0};
  space.space
      ->MakeDoubleConverter(*target, state.rendering_intent, color::kConstantColor, false)
      ->Convert(out, sizeof(double), colour.components, sizeof(double));
  for (int i = 0; i < 3; ++i) {
    const double v = std::isnan(out[i]) ? 0 : std::fmin(std::fmax(out[i], 0.0), 1.0);
    rgb[i] = static_cast<std::uint8_t>(v * 255);
  }
  return true;
}

void RecordFont(AuthoringContext& context, const text::PDFFontWithDictionary& font,
                const render::TextContext& text, const text::CharCodeMap& map) {
  const store::IdentityRecord key = text.fontKey;
  if (context.fonts.contains(key)) return;
  AuthoringFontInfo info;
  info.key = key;
  const store::Dictionary& dictionary = font.dictionary();
  if (!font.IsType3()) {
    const store::Object base = dictionary.Get("BaseFont");
    if (base.GetKind() == store::ObjectKind::kName || base.GetKind() == store::ObjectKind::kString)
      info.name = std::string(base.GetBytes());
    // A subset's six-letter tag and its plus sign.
    if (info.name.size() > 7 && info.name[6] == '+') info.name.erase(0, 7);
    std::int32_t flags = 0;
    font.GetAlphanumericWidths(info.asciiGlyphs, flags, &map);
  }
  info.descent = text.lineBottom.y;
  info.ascent = text.lineTop.y;
  std::optional<store::Dictionary> descriptor;
  const std::optional<store::Object> subtype = dictionary.GetOptionalName("Subtype");
  if (!subtype || subtype->GetBytes() != "Type0") {
    info.firstChar = static_cast<std::int32_t>(dictionary.GetNumber("FirstChar", 0));
    info.lastChar = static_cast<std::int32_t>(dictionary.GetNumber("LastChar", 0));
    descriptor = dictionary.GetOptionalDictionary("FontDescriptor");
  } else if (const std::optional<store::Array> descendants =
                 dictionary.GetOptionalArray("DescendantFonts");
             descendants && descendants->size() > 0) {
    descriptor = descendants->GetDictionary(0).GetOptionalDictionary("FontDescriptor");
  }
  if (descriptor) {
    info.flags = static_cast<std::int32_t>(descriptor->GetNumber("Flags", 32));
    info.fontWeight = static_cast<std::int32_t>(std::floor(descriptor->GetNumber("FontWeight", 400)));
    info.italicAngle = static_cast<std::int32_t>(std::floor(descriptor->GetNumber("ItalicAngle", 0)));
  }
  context.fonts.emplace(key, std::move(info));
}

// Records a run of words whose flags are known.
void Record(AuthoringContext& context, std::vector<TextWord> words, bool rightToLeft,
            bool hasVisibleText, const render::TextContext& text, const text::CharCodeMap& map,
            render::GStateConsumer& consumer) {
  const render::GState& state = consumer.state();
  const auto* font = dynamic_cast<const text::PDFFontWithDictionary*>(state.GetFont().get());
  if (!font) return;
  const Matrix tm = consumer.text_matrix();
  const Matrix rendering = render::TextContext::TextSpaceMatrix(state, tm);
  const Matrix t = ConcatMatrices(rendering, text.ctm);
  const double angle = std::atan2(t.b, t.a);
  if (std::isnan(angle)) return;
  std::uint8_t rgb[3];
  if (!FillColour(state, rgb)) return;
  const Geometry geometry = Measure(text, angle);
  TextRun run;
  run.entry = consumer.GetEntryIndex();
  run.ids = {run.entry};
  run.box = geometry.box;
  run.extendedBox = geometry.extendedBox;
  run.angle = angle;
  run.baselineStart = geometry.baselineStart;
  run.baselineEnd = geometry.baselineEnd;
  for (const TextWord& word : words) run.characterCount += word.text.size();
  run.words = std::move(words);
  run.fontKey = text.fontKey;
  run.charSpacing = state.char_spacing;
  run.wordSpacing = state.word_spacing;
  run.horizontalScaling = state.horizontal_scaling;
  run.leading = -state.negated_leading;
  run.fontScale = std::sqrt(std::fabs(text.glyphMatrix.a * text.glyphMatrix.d -
                                      text.glyphMatrix.b * text.glyphMatrix.c));
  run.textMatrix = tm;
  run.textRenderingMatrix = rendering;
  run.ctm = text.ctm;
  run.rightToLeft = rightToLeft ? 1 : 0;
  run.color[0] = rgb[0];
  run.color[1] = rgb[1];
  run.color[2] = rgb[2];
  run.hasVisibleText = hasVisibleText ? 1 : 0;
  context.entryRuns[run.entry] = context.runs.size();
  context.runs.push_back(std::move(run));
  RecordFont(context, *font, text, map);
}

}  // namespace authoring_capture_detail

namespace acd = authoring_capture_detail;

void basic_layout_entity::Absorb(const Rectangle& more, const Rectangle& moreExtended,
                                 std::uint64_t id) {
  box = acd::Union(box, more);
  extendedBox = acd::Union(extendedBox, moreExtended);
  ids.push_back(id);
}

DecodedWord DecodeWord(const std::uint8_t* begin, const std::uint8_t* end,
                       const text::CharCodeMap& map) {
  DecodedWord word;
  auto append = [&](std::uint32_t c) {
    word.text.push_back(c);
    if (c != 0 && !acd::IsWhiteSpace(c) && c != 0x200B && c != 0xA0) word.hasVisibleText = true;
  };
  for (const std::uint8_t* cursor = begin; cursor < end;) {
    const std::uint8_t* before = cursor;
    const text::CharCodeMapResult result = map.Map(cursor, end, nullptr);
    if (cursor <= before) break;  // a map that does not move on
    if (!result.is_list()) {
      append(result.value);
    } else if (result.begin != result.end &&
               textextract::IsInTable(textextract::kIdeographicRanges, *result.begin)) {
      append(*result.begin);
    } else {
      for (const std::uint32_t* u = result.begin; u < result.end; ++u) append(*u);
    }
  }
  word.rightToLeft = IsRightToLeftText(word.text);
  return word;
}

bool IsRightToLeftText(const std::u32string& text) {
  auto decides = [](char32_t c, bool& answer) {
    if (acd::IsWhiteSpace(c)) return false;
    const std::int32_t script = textextract::GetScriptCode(c);
    if (script == -1) return false;
    answer = script == 2 || script == 19;
    return true;
  };
  bool answer = false;
  for (char32_t c : text)
    if (decides(c, answer)) break;
  if (answer) return true;
  for (auto c = text.rbegin(); c != text.rend(); ++c)
    if (decides(*c, answer)) break;
  return answer;
}

void CaptureShowText(AuthoringContext& context, const std::uint8_t* bytes, std::uint64_t length,
                     const render::TextContext& text, const text::CharCodeMap& map,
                     render::GStateConsumer& consumer) {
  DecodedWord word = DecodeWord(bytes, bytes + length, map);
  if (word.text.empty()) return;
  std::vector<TextWord> words{{std::move(word.text), 0}};
  acd::Record(context, std::move(words), word.rightToLeft, word.hasVisibleText, text, map,
              consumer);
}

void CaptureShowTextArray(AuthoringContext& context, const content::ParserOperand* elements,
                          std::uint64_t count, const render::TextContext& text,
                          const text::CharCodeMap& map, render::GStateConsumer& consumer) {
  std::vector<TextWord> words;
  bool rightToLeft = false, visible = false, any = false;
  double pending = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const content::ParserOperand& element = elements[k];
    if (element.IsNumber()) {
      pending += element.GetNumber() / 1000;
    } else if (element.kind == store::ObjectKind::kString) {
      const store::ByteStringData& string = element.GetString();
      DecodedWord word = DecodeWord(string.bytes(), string.bytes() + string.length, map);
      rightToLeft = rightToLeft || word.rightToLeft;
      visible = visible || word.hasVisibleText;
      any = any || !word.text.empty();
      words.push_back({std::move(word.text), static_cast<float>(pending)});
      pending = 0;
    } else {
      throw mvk::corrupt_data();
    }
  }
  if (!any) return;
  acd::Record(context, std::move(words), rightToLeft, visible, text, map, consumer);
}

}  // namespace morvane::pdf::authoring
