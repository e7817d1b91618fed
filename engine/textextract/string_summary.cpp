/*
 * Sorts a string's decoded glyph clusters into leading spaces, body and trailing spaces, then uses
 * those counts to pick the two glyphs whose page positions give the boxes. MakeStringSummary must
 * work in that order, because the counts become glyph indexes into the layout once they are cut
 * down to the glyphs the string has. The character tests feed both halves: visibility decides the
 * body, punctuation how far the inner box is trimmed. An early return leaves the remaining
 * geometry at its defaults, so a summary can have counts and an empty box.
 */
#include "engine/textextract/string_summary.h"

#include <cmath>
#include <iterator>

#include "engine/fonts/char_code_map.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/text_context.h"
#include "engine/textextract/character_tables.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {

namespace string_summary_detail {

constexpr CodePointRange kBulletRanges[] = {
    {0x2022, 0x2023}, {0x2219, 0x2219}, {0x2460, 0x24FF}, {0x25A0, 0x25A1},
    {0x25AA, 0x25AB}, {0x25B6, 0x25BB}, {0x25C6, 0x25CF}, {0x25E6, 0x25E6},
    {0x25FB, 0x25FE}, {0x2662, 0x2662}, {0x2666, 0x2666}, {0x26AA, 0x26AC},
};
static_assert(std::size(kBulletRanges) == 12);

// 2^-52: shorter runs have no direction.
constexpr double kShortestRun = 2.220446049250313e-16;

double Length(Point p) { return std::hypot(p.x, p.y); }

// A glyph's origin and the end of its own advance, in page space.
Point GlyphStart(const render::TextContext& layout, std::uint64_t i) {
  return TransformPoint(layout.ctm, layout.GetGlyphPoint(i, 0, 1, false));
}
Point GlyphEnd(const render::TextContext& layout, std::uint64_t i) {
  return TransformPoint(layout.ctm, layout.GetGlyphPoint(i, 1, 1, false));
}

std::uint64_t StringStart(const render::TextContext& layout, std::uint64_t s) {
  return const_cast<render::TextContext&>(layout).stringStarts[s];
}

}  // namespace string_summary_detail

namespace ssd = string_summary_detail;

Rectangle PageGlyphBounds(const render::TextContext& layout,
                          const render::GStateConsumer& consumer) {
  Rectangle bounds;
  layout.GetGlyphBounds(consumer, bounds);
  return TransformRectBounds(bounds, layout.ctm);
}

bool IsVisibleCharacter(std::uint32_t c) {
  // The gap from 0x7F to 0x9F drops DEL and the C1 controls: 0x85 fails here, while 0xA0 passes
  // the range test and is left to the table.
  return c > 0x20 && (c < 0x7F || c >= 0xA0) && !IsInTable(kSpaceCharacters, c);
}

bool IsBulletCharacter(std::uint32_t c) { return IsInTable(ssd::kBulletRanges, c); }

bool IsPunctuationOrDash(std::uint32_t c) {
  return c == 0x2D || (c > 0x589 && IsInTable(kDashCharacters, c)) ||
         IsInTable(kPunctuationRanges, c);
}

std::shared_ptr<StringSummary> MakeStringSummary(const std::uint8_t* begin, const std::uint8_t* end,
                                                 const ContentPoint& position,
                                                 const render::TextContext& layout,
                                                 const render::GStateConsumer& consumer,
                                                 const text::GlyphInfo* glyphs,
                                                 const text::CharCodeMap& decoder, bool invisible,
                                                 const Rectangle* runBounds) {
  auto summary = std::make_shared<StringSummary>();
  StringSummary& s = *summary;
  // A plain pointer, not ownership: the layout must outlive every use of it through the summary.
  s.layout = &layout;
  // The string's glyphs run from its start to the next string's start, or to the last glyph. With
  // starts 0, 5, 9 and 12 glyphs, string 1 has 4 glyphs and string 2 has 3.
  const std::uint64_t first = ssd::StringStart(layout, position.string);
  const std::uint64_t next = position.string + 1 < layout.stringStarts.size()
                                 ? ssd::StringStart(layout, position.string + 1)
                                 : layout.glyphs.size();
  // The counts are unsigned, so starts that run backwards would wrap to a huge glyph count.
  if (next < first) throw mvk::corrupt_data();
  const std::uint64_t g = next - first;

  s.hasUnicode = decoder.GetMapFlag() != 0;
  bool counted = false;
  if (s.hasUnicode) {
    std::uint64_t pending = 0;
    std::uint32_t characters[kMaxGlyphCharacters];
    for (const std::uint8_t* cursor = begin; cursor < end;) {
      const std::uint8_t* const before = cursor;
      const std::uint64_t n = DecodeGlyph(glyphs, decoder, cursor, end, 0, characters);
      // A decoder that consumes nothing would loop here forever.
      if (cursor == before) break;
      counted = true;
      bool visible = false;
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint32_t c = characters[k];
        if (IsVisibleCharacter(c)) {
          ++s.visibleChars;
          visible = true;
        }
        if (c >= 0x3040 && c <= 0x309F) s.flags |= kHasHiragana | kHasCJK;
        if (c >= 0x30A0 && c <= 0x30FF) s.flags |= kHasKatakana | kHasCJK;
        if (!(s.flags & kHasCJK) && IsInTable(kIdeographicRanges, c)) s.flags |= kHasCJK;
        if (c == 0x2E) ++s.periods;
        if (!(s.flags & kHasRightToLeft) && IsRightToLeftLetter(c)) s.flags |= kHasRightToLeft;
      }
      // Clusters without a visible character wait in pending until the next visible one shows
      // whether they lead or lie inside the body; those left at the end are trailing. Space, a, b,
      // space, c, space, space gives 1 leading, 4 body and 2 trailing.
      if (!visible) {
        ++pending;
        continue;
      }
      if (s.bodyClusters > 0) {
        s.bodyClusters += pending + 1;
      } else {
        s.leadingSpaces = pending;
        s.bodyClusters = 1;
      }
      pending = 0;
      // Zero means not set yet. A visible cluster has at least one character, so indexes 0 and n -
      // 1 are valid here.
      if (s.firstChar == 0) {
        s.firstChar = characters[0];
        if (IsPunctuationOrDash(s.firstChar)) s.flags |= kFirstIsPunctuation;
      }
      // This is the last character of the previous visible cluster, not the one before it in the
      // same cluster; it stays 0 when there is a single visible cluster.
      s.previousLastChar = s.lastChar;
      s.lastChar = characters[n - 1];
      // Any visible cluster may prove to be the last, so the bit is cleared as well as set.
      if (IsPunctuationOrDash(s.lastChar))
        s.flags |= kLastIsPunctuation;
      else
        s.flags &= ~kLastIsPunctuation;
    }
    s.trailingSpaces = pending;
    // More clusters than glyphs (a damaged map): the surplus goes from the
    // end.
    if (s.leadingSpaces + s.bodyClusters + s.trailingSpaces > g) {
      // Afterwards the three counts add up to g, which keeps the indexes below within the string.
      // From 2, 5 and 3, g = 8 leaves 2, 5, 1; g = 6 leaves 2, 4, 0; g = 1 leaves 1, 0, 0.
      if (s.leadingSpaces + s.bodyClusters <= g) {
        s.trailingSpaces = g - s.leadingSpaces - s.bodyClusters;
      } else if (s.leadingSpaces <= g) {
        s.trailingSpaces = 0;
        s.bodyClusters = g - s.leadingSpaces;
      } else {
        s.leadingSpaces = g;
        s.bodyClusters = s.trailingSpaces = 0;
      }
    }
    s.firstIsBullet = IsBulletCharacter(s.firstChar);
    s.lastIsBullet = IsBulletCharacter(s.lastChar);
  }
  // Without a mapping, or when nothing was decoded, all the glyphs count as body.
  if (!counted) s.bodyClusters = g;

  s.bounds = runBounds ? *runBounds : PageGlyphBounds(layout, consumer);
  // The bounds are already set for invisible text; the points and boxes stay at their defaults.
  if (invisible) return summary;

  // The glyphs that place the run: the body, else the spaces.
  std::uint64_t lo = first, hi = first;
  if (s.bodyClusters > 0) {
    lo = first + s.leadingSpaces;
    // hi is inclusive: first 5 with 1 leading space and 4 body clusters gives glyphs 6 to 9. A
    // string of spaces alone has them all in trailingSpaces, so the leading branch is reached
    // after a surplus was cut.
    hi = lo + s.bodyClusters - 1;
  } else if (s.leadingSpaces > 0) {
    hi = first + s.leadingSpaces - 1;
  } else if (s.trailingSpaces > 0) {
    hi = first + s.trailingSpaces - 1;
  } else {
    return summary;
  }
  s.startPoint = ssd::GlyphStart(layout, lo);
  s.endPoint = ssd::GlyphEnd(layout, hi);

  if (!s.hasUnicode) {
    const Rectangle& b = s.bounds;
    // Written so that NaN bounds leave the boxes empty.
    if (b.width >= 0 && b.height >= 0 && std::isfinite(b.x + b.y + b.width + b.height))
      s.box = s.innerBox = OrientedBox::FromRectangle(b.x, b.y, b.width, b.height);
    return summary;
  }
  const Point d{s.endPoint.x - s.startPoint.x, s.endPoint.y - s.startPoint.y};
  const double length = ssd::Length(d);
  // Not `length < 2^-52`: a NaN length has no direction either.
  if (!(length >= ssd::kShortestRun) || !std::isfinite(length)) return summary;
  const double ux = d.x / length, uy = d.y / length;
  const double ascent = ssd::Length(layout.deviceLineTop);
  const double descent = ssd::Length(layout.deviceLineBottom);
  // Projections onto the run's direction and onto its normal. For a run from (10, 20) to (10, 50)
  // the direction is (0, 1), so along goes from 20 to 50 and across is -10; with descent 2 and
  // ascent 8 the box spans -12 to -2 across.
  const auto along = [&](Point p) { return p.x * ux + p.y * uy; };
  const auto across = [&](Point p) { return p.y * ux - p.x * uy; };
  OrientedBox& box = s.box;
  box.flags = s.bodyClusters < 2 ? OrientedBox::kFreeOrientation : 0;
  box.directionX = ux;
  box.directionY = uy;
  box.alongMin = along(s.startPoint);
  box.alongMax = along(s.endPoint);
  box.acrossMin = across(s.startPoint) - descent;
  box.acrossMax = across(s.startPoint) + ascent;
  if (!std::isfinite(box.alongMin + box.alongMax + box.acrossMin + box.acrossMax)) {
    box = {};
    return summary;
  }
  s.innerBox = box;
  if (s.flags & (kFirstIsPunctuation | kLastIsPunctuation)) {
    OrientedBox& inner = s.innerBox;
    // Trims one glyph at each punctuated end. If both of two glyphs are punctuation, the new start
    // can lie past the new stop, and the max then leaves a box of zero length instead of a
    // reversed one.
    if (s.bodyClusters > 1) {
      const Point start =
          (s.flags & kFirstIsPunctuation) ? ssd::GlyphStart(layout, lo + 1) : s.startPoint;
      const Point stop =
          (s.flags & kLastIsPunctuation) ? ssd::GlyphEnd(layout, hi - 1) : s.endPoint;
      inner.alongMin = along(start);
      inner.alongMax = std::max(inner.alongMin, along(stop));
      inner.acrossMin = across(start) - descent;
      inner.acrossMax = across(start) + ascent;
    } else {
      inner.alongMax = inner.alongMin;
    }
  }
  return summary;
}

}  // namespace morvane::pdf::textextract
