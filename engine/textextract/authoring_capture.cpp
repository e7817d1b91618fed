/*
 * Turns strings shown on a page into TextRuns in the context's current layer. The two capture
 * functions decode character codes through DecodeWord, gather the text into pieces and hand them
 * to Record, which measures the glyphs along the baseline, reads colour and text state from the
 * consumer and appends the run. The text must already be laid out in the TextContext, and the
 * consumer must still hold the state the string was shown with. A run without a usable font, fill
 * colour or finite geometry is dropped without an error; a kept run also leaves a record of its
 * font, one per font key.
 */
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
#include "engine/foundation/base/utf16_units.h"
#include "engine/render/text_context.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/parser_operand.h"
#include "engine/textextract/character_tables.h"

namespace morvane::pdf::authoring {

namespace authoring_capture_detail {

// A width and height of minus infinity make this box empty to UniteBoxes and not finite to
// IsFinite.
Rectangle EmptyBox() {
  return {DBL_MAX, DBL_MAX, -std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()};
}

bool IsFinite(const Rectangle& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

bool IsFinite(const Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

// The scale of text space in user space: a uniform scale exactly, else the
// square root of the area factor.
double EffectiveFontSize(const Matrix& m) {
  // {12, 0, 0, -12} gives exactly 12 here, with no rounding; {10, 0, 0, 12} goes on to √120, about
  // 10.95.
  if (m.b == 0 && m.c == 0 && std::fabs(m.a) == std::fabs(m.d)) return std::fabs(m.a);
  return std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
}

bool IsWhiteSpace(std::uint32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0D) ||
         textextract::IsInTable(textextract::kSpaceCharacters, c);
}

// Leaves out e and f because Measure passes offsets from the pen, not positions, and adds the
// result to a point that is already translated.
Point Linear(const Matrix& m, Point p) { return {m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y}; }

// Grows the box by a point.
void Include(double& x0, double& y0, double& x1, double& y1, Point p) {
  x0 = std::fmin(x0, p.x);
  y0 = std::fmin(y0, p.y);
  x1 = std::fmax(x1, p.x);
  y1 = std::fmax(y1, p.y);
}

struct Geometry {
  Rectangle bounds = EmptyBox();
  Rectangle fontBoxBounds = EmptyBox();
  double startX = DBL_MAX;
  double endX = -std::numeric_limits<double>::infinity();
};

// The run's glyph boxes and baseline extent in the frame where its text
// runs along x (the rotation by angle undone).
Geometry Measure(const render::TextContext& text, double angle) {
  Geometry g;
  // The default geometry is not finite, so IsFiniteRun later turns away a run without glyphs.
  if (text.glyphs.empty()) return g;
  const double c = std::cos(angle), s = std::sin(angle);
  // A rotation by minus angle: at 90 degrees (c = 0, s = 1) the point (0, 5) becomes (5, 0).
  const Matrix unrotate{c, -s, s, c, 0, 0};
  const Matrix toFrame = ConcatMatrices(text.ctm, unrotate);
  const Point descent = Linear(toFrame, text.lineBottom), ascent = Linear(toFrame, text.lineTop);
  const Point low = Linear(toFrame, text.bboxBottom), high = Linear(toFrame, text.bboxTop);
  double bx0 = DBL_MAX, by0 = DBL_MAX, bx1 = -DBL_MAX, by1 = -DBL_MAX;
  double ex0 = DBL_MAX, ey0 = DBL_MAX, ex1 = -DBL_MAX, ey1 = -DBL_MAX;
  for (const render::GlyphGeometryInfo& glyph : text.glyphs) {
    // Both pen positions count, so the boxes span the advance. In an unrotated frame, a glyph from
    // x = 10 to 16 on y = 0 with descent -3 and ascent 9 gives bounds {10, -3, 6, 12}. Minimum and
    // maximum keep startX at or below endX even when the pen moves backwards.
    for (const Point user : {glyph.penBefore, glyph.penAfter}) {
      const Point p = TransformPoint(toFrame, user);
      g.startX = std::fmin(g.startX, p.x);
      g.endX = std::fmax(g.endX, p.x);
      Include(bx0, by0, bx1, by1, {p.x + descent.x, p.y + descent.y});
      Include(bx0, by0, bx1, by1, {p.x + ascent.x, p.y + ascent.y});
      Include(ex0, ey0, ex1, ey1, {p.x + low.x, p.y + low.y});
      Include(ex0, ey0, ex1, ey1, {p.x + high.x, p.y + high.y});
    }
  }
  g.bounds = {bx0, by0, bx1 - bx0, by1 - by0};
  g.fontBoxBounds = {ex0, ey0, ex1 - ex0, ey1 - ey0};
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
    // The value is brought into 0..1 before the cast, as converting a double outside the byte's
    // range is undefined. The cast truncates: 0.5 gives 127, 1 gives 255.
    const double v = std::isnan(out[i]) ? 0 : std::fmin(std::fmax(out[i], 0.0), 1.0);
    rgb[i] = static_cast<std::uint8_t>(v * 255);
  }
  return true;
}

void RecordFont(AuthoringContext& context, const text::PDFFontWithDictionary& font,
                const render::TextContext& text, const text::CharCodeMap& map) {
  const store::IdentityRecord key = text.fontKey;
  // The first run kept in a font fixes its record, so ascent and descent stay those of that run's
  // text context.
  if (context.fontRecords.contains(key)) return;
  PDFAuthoringFontRecord info;
  info.key = key;
  const store::Dictionary& dictionary = font.dictionary();
  // A Type 3 font keeps an empty name and zero widths. For the others a subset tag is cut only
  // when a name follows it: "ABCDEF+Arial" becomes "Arial", while a bare "ABCDEF+" stays whole.
  if (!font.IsType3()) {
    const store::Object base = dictionary.Get("BaseFont");
    if (base.GetKind() == store::ObjectKind::kName || base.GetKind() == store::ObjectKind::kString)
      info.name = std::string(base.GetBytes());
    // A subset's six-letter tag and its plus sign.
    if (info.name.size() > 7 && info.name[6] == '+') info.name.erase(0, 7);
    std::int32_t flags = 0;
    font.GetAlphanumericWidths(info.widths, flags, &map);
  }
  info.descent = text.lineBottom.y;
  info.ascent = text.lineTop.y;
  std::optional<store::Dictionary> descriptor;
  const std::optional<store::Object> subtype = dictionary.GetOptionalName("Subtype");
  // A composite font keeps its descriptor in its descendant and has no FirstChar or LastChar, so
  // those stay 0. A font without a Subtype is read as a simple one.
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
    info.weight = static_cast<std::int32_t>(std::floor(descriptor->GetNumber("FontWeight", 400)));
    // Rounding down keeps a slight negative slant non-zero: -0.5 becomes -1, where truncation
    // would give 0.
    info.italicAngle = static_cast<std::int32_t>(std::floor(descriptor->GetNumber("ItalicAngle", 0)));
  }
  context.fontRecords.emplace(key, std::move(info));
}

// Records a run of pieces whose flags are known.
void Record(AuthoringContext& context, std::vector<TextPiece> pieces, bool rightToLeft,
            bool hasVisibleText, const render::TextContext& text, const text::CharCodeMap& map,
            render::GStateConsumer& consumer) {
  const render::GState& state = consumer.state();
  const auto* font = dynamic_cast<const text::PDFFontWithDictionary*>(state.GetFont().get());
  if (!font) return;
  const Matrix tm = consumer.text_matrix();
  const Matrix rendering = render::TextContext::TextSpaceMatrix(state, tm);
  const Matrix t = ConcatMatrices(rendering, text.ctm);
  // The text's x axis maps to the direction (t.a, t.b), which is the baseline's: {0, 12, -12, 0}
  // gives atan2(12, 0), or 90 degrees.
  const double angle = std::atan2(t.b, t.a);
  const Geometry geometry = Measure(text, angle);
  std::uint8_t rgb[3];
  if (!FillColour(state, rgb)) return;
  TextRun run;
  run.entryNumber = consumer.GetEntryIndex();
  run.members = {run.entryNumber};
  run.bounds = geometry.bounds;
  run.fontBoxBounds = geometry.fontBoxBounds;
  run.angle = angle;
  run.startX = geometry.startX;
  run.endX = geometry.endX;
  // This must run before pieces is moved from on the next line.
  for (const TextPiece& piece : pieces) run.textLength += piece.text.size();
  run.pieces = std::move(pieces);
  run.fontKey = text.fontKey;
  run.charSpacing = state.char_spacing;
  run.wordSpacing = state.word_spacing;
  run.horizontalScaling = state.horizontal_scaling;
  run.leading = -state.negated_leading;
  run.effectiveFontSize = EffectiveFontSize(rendering);
  run.textMatrix = tm;
  run.textStateMatrix = rendering;
  run.transformMatrix = text.ctm;
  run.rightToLeft = rightToLeft ? 1 : 0;
  run.fillColor[0] = rgb[0];
  run.fillColor[1] = rgb[1];
  run.fillColor[2] = rgb[2];
  run.hasVisibleText = hasVisibleText ? 1 : 0;
  // Overflowing matrices give NaN angles and boxes, which no comparison of
  // the line order or the page index could place.
  if (!IsFiniteRun(run)) return;
  std::vector<TextRun>& runs = context.currentRuns();
  // The size before push_back is the index the run is about to get. An index stays valid when the
  // vector reallocates, where a pointer would not, but it has meaning only together with the
  // layer. The font is recorded after this point, so a dropped run leaves no font record.
  context.entryToRun[run.entryNumber] = runs.size();
  runs.push_back(std::move(run));
  RecordFont(context, *font, text, map);
}

}  // namespace authoring_capture_detail

namespace acd = authoring_capture_detail;

bool IsFiniteRun(const TextRun& run) {
  return std::isfinite(run.angle) && acd::IsFinite(run.bounds) &&
         acd::IsFinite(run.fontBoxBounds) && std::isfinite(run.startX) &&
         std::isfinite(run.endX) && std::isfinite(run.effectiveFontSize) &&
         acd::IsFinite(run.textMatrix) && acd::IsFinite(run.textStateMatrix) &&
         acd::IsFinite(run.transformMatrix);
}

Rectangle UniteBoxes(const Rectangle& a, const Rectangle& b) {
  // Written as a negated "above 0" so that a NaN size also counts as empty. Otherwise the corners
  // decide: {0, 0, 10, 5} and {8, 2, 6, 8} unite to {0, 0, 14, 10}.
  if (!(a.width > 0 && a.height > 0)) return b;
  if (!(b.width > 0 && b.height > 0)) return a;
  const double x0 = std::fmin(a.x, b.x), y0 = std::fmin(a.y, b.y);
  const double x1 = std::fmax(a.x + a.width, b.x + b.width);
  const double y1 = std::fmax(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

void basic_layout_entity::Add(std::uint64_t index, const Rectangle& memberBounds,
                              const Rectangle& memberFontBoxBounds) {
  bounds = UniteBoxes(bounds, memberBounds);
  fontBoxBounds = UniteBoxes(fontBoxBounds, memberFontBoxBounds);
  members.push_back(index);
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
    // Without this test a cursor that stays put would loop for ever. The text decoded so far is
    // kept and the result of this call is dropped.
    if (cursor <= before) break;  // a map that does not move on
    if (!result.is_list()) {
      append(result.value);
      continue;
    }
    // A list is UTF-16 units: a high surrogate and a low one make one
    // character (a flag, an ideograph beyond the first plane).
    const auto next = [&](const std::uint32_t*& u) {
      // The units D83C DDEB become the one character U+1F1EB. The end is tested before the second
      // unit is read, so a high surrogate that closes the list is passed on alone.
      std::uint32_t c = *u++;
      if (u < result.end && mvk::is_surrogate_pair(c, *u)) c = mvk::combine_surrogates(c, *u++);
      return c;
    };
    for (const std::uint32_t* u = result.begin; u < result.end;) {
      // Must be taken before next moves u on, or it would always be false.
      const bool first = u == result.begin;
      const std::uint32_t c = next(u);
      append(c);
      if (first && textextract::IsInTable(textextract::kIdeographicRanges, c)) break;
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
  // The text is right-to-left when either its first or its last character of known script is. With
  // R for such a letter and L for one of another known script, "RL" and "LR" give true and "LRL"
  // gives false. Text with no known script, or none at all, gives false.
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
  // Text made up only of spaces passes this test and is recorded, with hasVisibleText 0.
  if (word.text.empty()) return;
  std::vector<TextPiece> pieces{{std::move(word.text), 0}};
  acd::Record(context, std::move(pieces), word.rightToLeft, word.hasVisibleText, text, map,
              consumer);
}

void CaptureShowTextArray(AuthoringContext& context, const content::ParserOperand* elements,
                          std::uint64_t count, const render::TextContext& text,
                          const text::CharCodeMap& map, render::GStateConsumer& consumer) {
  std::vector<TextPiece> pieces;
  bool rightToLeft = false, visible = false, any = false;
  double pending = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const content::ParserOperand& element = elements[k];
    if (element.IsNumber()) {
      // Numbers add up until the next string takes them: in [(A) -120 30 (B)] the piece for B gets
      // -0.09. Numbers after the last string are not stored.
      pending += element.GetNumber() / 1000;
    } else if (element.kind == store::ObjectKind::kString) {
      const store::ByteStringData& string = element.GetString();
      DecodedWord word = DecodeWord(string.bytes(), string.bytes() + string.length, map);
      rightToLeft = rightToLeft || word.rightToLeft;
      visible = visible || word.hasVisibleText;
      any = any || !word.text.empty();
      // A string that decodes to nothing still gets a piece, so the adjustment before it is not
      // lost.
      pieces.push_back({std::move(word.text), static_cast<float>(pending)});
      pending = 0;
    } else {
      // Nothing has been written to the context yet, so a bad element leaves it as it was.
      throw mvk::corrupt_data();
    }
  }
  if (!any) return;
  acd::Record(context, std::move(pieces), rightToLeft, visible, text, map, consumer);
}

}  // namespace morvane::pdf::authoring
