// The character map of a system font's `cmap` table: which subtable maps
// Unicode to glyphs, and the glyph of a code point, read straight from the
// table's bytes so that the font layer need not ask the platform for every
// glyph. Fonts on disk are outside input: every offset is checked against
// the table's length, and a subtable that does not fit is never chosen.
#pragma once

#include <cstdint>
#include <span>

namespace mvk::sfnt {

// The chosen subtable of a `cmap` table, a view into the table's bytes
// (which must outlive the record). At most one of the two is set.
struct cmap_record {
  std::span<const std::uint8_t> format4;   // segment mapping to delta values
  std::span<const std::uint8_t> format12;  // segmented coverage
};

// Chooses the Unicode subtable of a `cmap` table, preferring full Unicode
// (3,10), then (0,4), (3,1), (0,3), (0,2), (0,0), (0,1). Only format 12 and
// format 4 subtables with language 0 whose data lies inside the table are
// taken. A malformed or unsupported table leaves the record empty.
void choose_cmap_subtable(cmap_record& record, std::span<const std::uint8_t> cmap);

bool has_cmap(const cmap_record& record);

// The glyph of a code point, 0 when it is not mapped (or the record is
// empty). Throws mvk::corrupt_data when the record holds a subtable of
// another format than its slot says.
std::uint16_t glyph_for_code_point(const cmap_record& record, std::uint32_t code_point);

}  // namespace mvk::sfnt
