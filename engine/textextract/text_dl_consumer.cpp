/*
 * Plays a page's text-showing entries as nested callbacks: run, string, glyph, character. ShowText
 * and ShowTextArray both go through ShowRun, which lays out the whole run before any callback,
 * then hands each string to DeliverString and each glyph to DeliverGlyph. DecodeGlyph turns one
 * code into code points, and NormalizeCharacter folds them as the flags ask. The shared state is
 * position_, advanced at each level as delivery proceeds and reset by BeginEntry, and run_, which
 * is set only while a run is being delivered.
 */
#include "engine/textextract/text_dl_consumer.h"

#include <array>
#include <cmath>
#include <new>
#include <stdexcept>

#include "engine/colour/color_space_construction.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/fonts/char_code_map.h"
#include "engine/fonts/pdf_font.h"
#include "engine/fonts/pdf_font_cache.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/text_context.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/parser_operand.h"
#include "engine/textextract/authoring_capture.h"
#include "engine/textextract/character_tables.h"
#include "engine/foundation/base/utf16_units.h"

namespace morvane::pdf::textextract {

namespace text_dl_consumer_detail {

// Half-width katakana U+FF66-U+FF6F and U+FF71-U+FF9D, in order, as their
// full-width forms.
constexpr std::uint16_t kWideKatakanaFF66[] = {0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7,
                                               0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3};
// Indexed by the distance from U+FF71: U+FF76 is entry 5, 0x30AB. U+FF70 lies between the two
// tables and belongs to neither, so it passes through unwidened.
constexpr std::uint16_t kWideKatakanaFF71[] = {
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7,
    0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD,
    0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3};
static_assert(std::size(kWideKatakanaFF71) == 0xFF9D - 0xFF71 + 1);

// The letters a ligature stands for, or null.
const char* LigatureLetters(std::uint32_t c) {
  switch (c) {
    case 0x0132: return "IJ";
    case 0x0133: return "ij";
    case 0xFB00: return "ff";
    case 0xFB01: return "fi";
    case 0xFB02: return "fl";
    case 0xFB03: return "ffi";
    case 0xFB04: return "ffl";
    case 0xFB05:
    case 0xFB06: return "st";
    default: return nullptr;
  }
}

// Clears the current run however a run ends.
struct RunScope {
  // A reference to the consumer's own pointer, so the destructor clears the member itself and not
  // a copy.
  render::TextContext*& run;
  ~RunScope() { run = nullptr; }
};

}  // namespace text_dl_consumer_detail

namespace tdc = text_dl_consumer_detail;

TextConsumerSetup::TextConsumerSetup(document::DocumentCaches* document, std::uint32_t f)
    : caches(document),
      flags(f),
      context(document ? pdfcolor::GetColorSpaceCache(*document) : nullptr) {}

TextConsumerSetup* CreateTextConsumerSetup(document::DocumentCaches* caches) {
  return render::CurrentStateHeap().create<TextConsumerSetup>(caches);
}

namespace text_dl_consumer_detail {

// One character of a compatibility form, or one that has none.
int NormalizeFormCharacter(std::uint32_t c, std::uint32_t flags, std::uint32_t* out) {
  // The order of the steps matters: case, then Latin, then quotes or ligatures, then katakana,
  // then the soft hyphen. Each later step sees the single character the earlier ones left in c,
  // while a step that yields several characters writes them and returns at once.
  int n = 0;
  if (flags & kFoldCase) {
    // A nonzero second element means the fold has more than one character. Zeros are padding and
    // are not written. A fold to one character goes on through the steps below.
    const std::array<std::uint32_t, 3> folded = mvk::fold_case(c);
    if (folded[1] != 0) {
      for (std::uint32_t v : folded)
        if (v) out[n++] = v;
      return n;
    }
    c = folded[0];
  }
  if (flags & kFoldLatin) {
    const auto [first, second] = FoldLatinCharacter(c);
    if (second != 0) {
      out[n++] = first;
      out[n++] = second;
      return n;
    }
    c = first;
  }
  // Leaves U+2018, U+2019, U+201C and U+201D: the first two become 0x27, the last two 0x22. The
  // low and reversed marks U+201A and U+201B are kept as they are.
  const bool quote = (flags & kNormalizeQuotes) && c >= 0x2018 && c <= 0x201D &&
                     c != 0x201A && c != 0x201B;
  if (quote) {
    c = c >= 0x201C ? 0x22 : 0x27;
  } else if (const char* letters = tdc::LigatureLetters(c)) {
    for (; *letters; ++letters) out[n++] = static_cast<std::uint8_t>(*letters);
    return n;
  }
  if (flags & kWidenKatakana) {
    if (c >= 0xFF66 && c <= 0xFF6F) {
      out[n++] = tdc::kWideKatakanaFF66[c - 0xFF66];
      return n;
    }
    if (c >= 0xFF71 && c <= 0xFF9D) {
      out[n++] = tdc::kWideKatakanaFF71[c - 0xFF71];
      return n;
    }
  }
  // Nothing has been written when this is reached, so a soft hyphen answers 0 whatever the flags.
  if (c == 0x00AD) return n;
  out[n++] = c;
  return n;
}

}  // namespace text_dl_consumer_detail

int NormalizeCharacter(std::uint32_t c, std::uint32_t flags, std::uint32_t* out) {
  if (flags & kFoldCompatibility) {
    std::uint32_t form[kMaxCompatibilityLength];
    const int count = GetCompatibilityForm(c, form);
    // A character that is its own form takes the plain path below. Otherwise each character of the
    // form is folded separately and appended after the last, which is why the bound is three times
    // the longest form.
    if (count != 1 || form[0] != c) {
      int n = 0;
      for (int i = 0; i < count; ++i) n += tdc::NormalizeFormCharacter(form[i], flags, out + n);
      return n;
    }
  }
  return tdc::NormalizeFormCharacter(c, flags, out);
}

TextDLConsumer::TextDLConsumer(TextConsumerSetup& setup, const content::ContentRecord* record,
                               document::PageID page,
                               const render::DisplacementOverlayNode* pending_begin,
                               const render::DisplacementOverlayNode* pending_end)
    : GStateConsumer(setup.caches, setup.context, record),
      setup_(setup),
      pending_begin_(pending_begin),
      pending_end_(pending_end) {
  // Until a character has been delivered, previous_position() names the start of the page.
  position_.page = page;
  previous_ = position_;
  // Stays in force when there are no caches or the page is empty, so the visibility test has a box
  // in either case.
  crop_box_ = document::kDefaultMediaBox;
  if (setup.caches && !page.empty()) {
    crop_box_ = document::GetPageCropBox(
        document::GetPageDictionary(setup.caches->store(), page));
  }
}

Point TextDLConsumer::WritingDirection(const render::TextContext& run) {
  const Matrix& g = run.glyphMatrix;
  const Point along = run.isVertical ? Point{-g.c, -g.d} : Point{g.a, g.b};
  const Matrix& m = run.ctm;
  // Only the linear part of the CTM is applied, since a direction must not be translated. With an
  // identity glyph matrix and a CTM of a=0, b=1, c=-1, d=0, horizontal text gives {0, 1}.
  const Point d{m.a * along.x + m.c * along.y, m.b * along.x + m.d * along.y};
  const double length = std::hypot(d.x, d.y);
  // A NaN length fails the first comparison and an infinite one the second, so neither reaches the
  // division.
  return length > 0 && std::isfinite(length) ? Point{d.x / length, d.y / length} : Point{1, 0};
}

void TextDLConsumer::BeginEntry() {
  GStateConsumer::BeginEntry();
  // The string index goes back to 0 here, so a restarted enumeration has to set it ahead after
  // this call, not before.
  position_.entry = GetEntryIndex();
  position_.string = 0;
  position_.glyph = 0;
  position_.character = 0;
  position_.after = 0;
  position_.count = 0;
}

void TextDLConsumer::ShowText(const std::uint8_t* bytes, std::uint64_t length,
                              content::TextExtentCache& entry) {
  ShowRun(
      [&](render::TextContext& text) {
        // The end point is read after the glyphs are added, so that it is where the text position
        // stands once the string is shown.
        text.AddGlyphs(*this, bytes, length);
        entry.end_x = text_matrix().e;
        entry.end_y = text_matrix().f;
      },
      bytes, length, nullptr, 0);
}

void TextDLConsumer::ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                                   content::TextExtentCache& entry) {
  ShowRun([&](render::TextContext& text) { text.AddTextArray(*this, elements, count, entry); },
          nullptr, 0, elements, count);
}

template <class AddGlyphs>
void TextDLConsumer::ShowRun(AddGlyphs&& add, const std::uint8_t* bytes, std::uint64_t length,
                             const content::ParserOperand* elements, std::uint64_t count) {
  try {
    // The exceptions thrown in this block for damaged content end in the handler below, so the
    // entry is lost and the play goes on.
    const std::shared_ptr<const text::PDFFont>& font = state().GetFont();
    if (!font) throw mvk::corrupt_data();
    // A font without glyph info shows nothing and moves nothing. One whose
    // glyphs cannot be drawn still gives its text: its codes, widths and
    // ToUnicode map are the dictionary's.
    if (!font->glyph_info()) return;
    std::shared_ptr<const text::CharCodeMap> map;
    if (setup_.caches) {
      text::PDFFontCache& fonts = text::GetPDFFontCache(*setup_.caches);
      map = font->GetToUnicodeMap(fonts.to_unicode_maps(), fonts);
    }
    if (!map) throw mvk::corrupt_data();
    mvk::transient_heap& heap = render::CurrentStateHeap();
    // Declared before the run's context, so the context is destroyed first and the mark after it.
    const mvk::transient_heap::mark mark(heap);
    render::TextContext text(heap, state(), state().ctm(), text_matrix());
    // Comes before every test that can drop the run, because the text position must move even when
    // no text is given.
    add(text);
    // Hidden optional content moves the text position but gives no text,
    // as it paints nothing.
    if (text.glyphs.empty() || !IsMarkedContentVisible()) return;
    const bool unicode = map->GetMapFlag() != 0;
    if (pending_begin_ != pending_end_ && unicode)
      text.ApplyDisplacementOverlay(pending_begin_, pending_end_, position_);
    run_ = &text;
    // Declared before end_run and so destroyed after it: EndTextRun still sees current_run(),
    // which becomes null before the context itself goes away.
    const tdc::RunScope clear{run_};
    // The run's box meets the crop box. A run of marks that do not advance
    // (Thai tone marks, accents drawn apart) has a box of no width: it is
    // visible all the same.
    const Rectangle b = text.GetDeviceBounds();
    const Rectangle& c = crop_box_;
    // The comparisons are inclusive, so a box that only touches the crop box counts. With a crop
    // box from x 0 to 612, a run starting at 612 can be visible and one at 613 is not. A box with
    // neither width nor height is never visible.
    const bool visible = b.x <= c.x + c.width && b.x + b.width >= c.x &&
                         b.y <= c.y + c.height && b.y + b.height >= c.y &&
                         (b.width > 0 || b.height > 0);
    // The run ends however its delivery does.
    struct EndRun {
      TextDLConsumer& consumer;
      // Runs also when BeginTextRun answers false or throws, so a derived class gets EndTextRun
      // for each run begun.
      ~EndRun() { consumer.EndTextRun(); }
    } end_run{*this};
    if (BeginTextRun(unicode, visible)) {
      // Capture takes the whole run before its strings are delivered, and only if BeginTextRun
      // accepted it.
      if (authoring::AuthoringContext* authoring = GetAuthoringContext(); authoring && visible) {
        if (elements)
          authoring::CaptureShowTextArray(*authoring, elements, count, text, *map, *this);
        else
          authoring::CaptureShowText(*authoring, bytes, length, text, *map, *this);
      }
      const std::uint64_t total = text.glyphs.size();
      if (!elements) {
        DeliverString(bytes, bytes + length, total, true, !visible, *map);
      } else {
        // The strings of the array, counted; those before the position's
        // string index were delivered by an earlier play.
        std::uint64_t strings = 0;
        // Counted beforehand so that the last string can be recognised even when numbers follow
        // it. In an array of string, number, string the count is 2 and the string with j of 1 is
        // the last.
        for (std::uint64_t k = 0; k < count; ++k)
          strings += elements[k].kind == store::ObjectKind::kString;
        std::uint64_t j = 0;
        for (std::uint64_t k = 0; k < count; ++k) {
          const content::ParserOperand& element = elements[k];
          if (element.IsNumber()) continue;
          if (element.kind != store::ObjectKind::kString) throw mvk::corrupt_data();
          // DeliverString advances position_.string and the loop advances j, so the two stay in
          // step once they meet. With a starting index of 2, strings 0 and 1 are counted but not
          // delivered.
          if (j == position_.string && j < text.stringStarts.size()) {
            const std::uint64_t first = text.stringStarts[j];
            // A string's glyphs run to the start of the next string, or to the end of the run for
            // the last. With starts 0 and 3 and 5 glyphs in all, the strings get 3 and 2.
            const std::uint64_t next =
                j + 1 < text.stringStarts.size() ? text.stringStarts[j + 1] : total;
            const store::ByteStringData& string = element.GetString();
            DeliverString(string.bytes(), string.bytes() + string.length, next - first,
                          j + 1 == strings, !visible, *map);
          }
          ++j;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // This handler must stand before the next one, since std::bad_alloc derives from
    // std::exception and would otherwise be kept as a content failure.
    // StopEnumerateContentException gets past both only as long as it does not derive from
    // std::exception.
    throw;
  } catch (const std::exception&) {
    KeepFailure(std::current_exception());
  }
}

void TextDLConsumer::DeliverString(const std::uint8_t* begin, const std::uint8_t* end,
                                   std::uint64_t glyphs, bool last, bool invisible,
                                   const text::CharCodeMap& map) {
  // Valid only inside ShowRun, which sets run_ before calling.
  render::TextContext& run = *run_;
  if (BeginString(begin, end, run, map, last, invisible)) {
    const std::uint8_t* cursor = begin;
    try {
      for (std::uint64_t i = 1; i <= glyphs && cursor < end; ++i)
        DeliverGlyph(cursor, end, last && i == glyphs, map);
    } catch (const StopEnumerateContentException&) {
      // The position is left as it stands, so after a stop it still names the place where the
      // callback threw.
      EndString(true);
      throw;
    }
  }
  EndString(false);
  // Advances even when BeginString refused the string, so that the index keeps matching the
  // string's place in the entry.
  ++position_.string;
  position_.glyph = 0;
  position_.character = 0;
  position_.after = 0;
  position_.count = 0;
}

std::uint64_t DecodeGlyph(const text::GlyphInfo* info, const text::CharCodeMap& map,
                          const std::uint8_t*& cursor, const std::uint8_t* end, std::uint32_t flags,
                          std::uint32_t* characters) {
  // The glyph's code as the font reads it: a map whose codes are longer or
  // shorter (a one-byte map over two-byte codes, a two-byte code space
  // over one-byte entries: damaged ToUnicode maps) would otherwise fall out
  // of step with the glyphs and lose text.
  const std::uint8_t* glyph_end = end;
  // Without glyph info the map alone decides how long the code is, bounded by the end of the
  // string.
  if (info) {
    glyph_end = cursor;
    info->NextGlyph(glyph_end, end);
  }
  text::CharCodeMapResult results[8];
  int count = 0;
  const std::uint8_t* const glyph_begin = cursor;
  results[count++] = map.Map(cursor, glyph_end, nullptr);
  if (cursor < glyph_end && map.GetMapFlag() == 0 && glyph_end - glyph_begin <= 4) {
    // The identity stand-in of a font without a usable map: the identity
    // of the font's own codes.
    results[0] = {};
    // The bytes are joined high byte first: 0x01 0x41 gives 0x0141. The limit of four bytes keeps
    // the code within 32 bits.
    for (const std::uint8_t* b = glyph_begin; b < glyph_end; ++b)
      results[0].value = results[0].value << 8 | *b;
    cursor = glyph_end;
  }
  // Reads on when the map took fewer bytes than the font's code has. For the code 0x00 0x41 under
  // a one-byte map that gives 0 for the first byte and 0x41 for the second, the 0 is replaced and
  // one character results. Later zero values are dropped.
  while (cursor < glyph_end && count < 8) {
    const text::CharCodeMapResult more = map.Map(cursor, glyph_end, nullptr);
    if (more.is_list() || more.value != 0) {
      // A value found in the rest of the code replaces a first one of 0.
      if (count == 1 && !results[0].is_list() && results[0].value == 0) count = 0;
      results[count++] = more;
    }
  }
  std::uint64_t n = 0;
  for (int r = 0; r < count; ++r) {
    // The glyph's code points: UTF-16 units paired where a high surrogate
    // meets a low one, every other unit as it is.
    const text::CharCodeMapResult& unicode = results[r];
    // A single value is read as a list of one unit, so one loop serves both kinds.
    const std::uint32_t* units = unicode.is_list() ? unicode.begin : &unicode.value;
    const std::uint32_t* units_end = unicode.is_list() ? unicode.end : &unicode.value + 1;
    for (const std::uint32_t* u = units; u < units_end; ++u) {
      std::uint32_t c = *u;
      // The units 0xD835 0xDC00 become U+1D400, and the extra increment steps over the low one. A
      // single value is never paired.
      if (unicode.is_list() && u + 1 < units_end && mvk::is_surrogate_pair(c, u[1])) {
        c = mvk::combine_surrogates(c, u[1]);
        ++u;
      }
      n += NormalizeCharacter(c, flags, characters + n);
      // Tested after each code point, so the next one still has room for its longest normal form.
      // A glyph that passes has at most 255 characters.
      if (n > kMaxGlyphCharacters - kMaxNormalizedCharacters)
        throw std::overflow_error("a glyph stands for too many characters");
    }
  }
  return n;
}

void TextDLConsumer::DeliverGlyph(const std::uint8_t*& cursor, const std::uint8_t* end, bool last,
                                  const text::CharCodeMap& map) {
  std::uint32_t characters[kMaxGlyphCharacters];
  // Decoding comes before BeginGlyph so that the cursor moves past the code even when the glyph is
  // refused.
  const std::uint64_t n =
      DecodeGlyph(state().GetFont()->glyph_info(), map, cursor, end, setup_.flags, characters);
  if (BeginGlyph(last)) {
    // The narrowing loses nothing, as DecodeGlyph answers at most 255. A glyph with no characters
    // still gets BeginGlyph and EndGlyph, but no AddCharacter.
    position_.count = static_cast<std::uint8_t>(n);
    for (std::uint64_t k = 0; k < n; ++k) {
      AddCharacter(characters[k], last && k + 1 == n);
      // Set after the callback, so during AddCharacter previous_position() is still the character
      // delivered before this one.
      previous_ = position_;
      ++position_.character;
      position_.after = 0;
    }
  }
  EndGlyph();
  // Counts refused and empty glyphs too, so the index stays the glyph's place in its string.
  ++position_.glyph;
  position_.character = 0;
  position_.after = 0;
  position_.count = 0;
}

}  // namespace morvane::pdf::textextract
