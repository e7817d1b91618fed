#include "engine/content/content_point.h"

#include "engine/document/page_map.h"

namespace morvane::pdf::textextract {

bool ContentPoint::operator==(const ContentPoint& other) const {
  if (page != other.page || entry != other.entry || string != other.string || glyph != other.glyph)
    return false;
  if (count != 0 && other.count != 0) return character == other.character && after == other.after;
  if (count == 0 && other.count == 0) return (after != 0) == (other.after != 0);
  // One glyph-level, one character-level: before the glyph is before its
  // first character, after it is after its last one.
  const ContentPoint& glyph_level = count == 0 ? *this : other;
  const ContentPoint& character_level = count == 0 ? other : *this;
  if (glyph_level.after == 0) return character_level.after == 0 && character_level.character == 0;
  return character_level.after != 0 && character_level.character == character_level.count - 1;
}

std::int32_t ContentPoint::PageIndex() const {
  return page.m_map ? page.m_map->GetPageIndex(page) : document::kNoPageIndex;
}

}  // namespace morvane::pdf::textextract

namespace morvane::pdf::content {

bool ContentPointLessThan_DocumentOrder::operator()(const ContentPoint& a,
                                                    const ContentPoint& b) const {
  if (a.page != b.page) return a.PageIndex() < b.PageIndex();
  if (a.entry != b.entry) return a.entry < b.entry;
  if (a.string != b.string) return a.string < b.string;
  if (a.glyph != b.glyph) return a.glyph < b.glyph;
  if (a.count != 0 && b.count != 0)
    return a.character < b.character || (a.character == b.character && !a.after && b.after);
  if (a.count != 0) {
    // b glyph-level: nothing of the glyph is before its start; everything
    // but the end of its last character is before its end.
    if (!b.after) return false;
    return !(a.after && a.character == a.count - 1);
  }
  // a glyph-level: its end is before nothing of the glyph; its start is
  // before everything but the start of character 0 and itself.
  if (a.after) return false;
  if (b.count != 0) return !(b.character == 0 && !b.after);
  return b.after != 0;
}

bool ContentPointInRange(const ContentPoint& point, const ContentRange& range) {
  const ContentPointLessThan_DocumentOrder less;
  return !less(point, range.start) && !less(range.end, point);
}

}  // namespace morvane::pdf::content
