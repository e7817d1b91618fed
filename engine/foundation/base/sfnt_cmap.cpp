#include "engine/foundation/base/sfnt_cmap.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/foundation/base/big_endian_bytes.h"
#include "engine/foundation/base/exceptions.h"

namespace mvk::sfnt {
namespace {

struct encoding {
  std::uint16_t platform;
  std::uint16_t encoding;
};

// The Unicode encodings, most preferred first: full repertoire before the
// Basic Multilingual Plane, Windows before Unicode-platform records.
constexpr std::array<encoding, 7> kPreferred = {
    {{3, 10}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 0}, {0, 1}}};

// Format 4: format, length, language, segCountX2, searchRange,
// entrySelector, rangeShift, then four arrays of segCount 16-bit entries
// (endCode, a pad word, startCode, idDelta, idRangeOffset) and the glyph
// index array.
constexpr std::uint64_t kFormat4Header = 14;

std::uint64_t segment_count(std::span<const std::uint8_t> sub) {
  return big_endian_u16(sub, 6) / 2;
}

// The subtable cut to its own length, when it is a usable format 4 one.
std::optional<std::span<const std::uint8_t>> usable_format4(std::span<const std::uint8_t> sub) {
  if (!fits_in(sub, 0, kFormat4Header) || big_endian_u16(sub, 4) != 0) return std::nullopt;
  // Some fonts state a length that runs past the table; the table's end
  // bounds it then.
  const std::uint64_t length = std::min<std::uint64_t>(big_endian_u16(sub, 2), sub.size());
  if (kFormat4Header + 2 + 8 * segment_count(sub) > length) return std::nullopt;
  return sub.first(length);
}

// Format 12: format, reserved, length, language, numGroups, then 12-byte
// groups {startCharCode, endCharCode, startGlyphID}.
constexpr std::uint64_t kFormat12Header = 16;

std::optional<std::span<const std::uint8_t>> usable_format12(std::span<const std::uint8_t> sub) {
  if (!fits_in(sub, 0, kFormat12Header) || big_endian_u32(sub, 8) != 0) return std::nullopt;
  const std::uint64_t length = std::min<std::uint64_t>(big_endian_u32(sub, 4), sub.size());
  const std::uint64_t groups = big_endian_u32(sub, 12);
  if (kFormat12Header + 12 * groups > length) return std::nullopt;
  return sub.first(kFormat12Header + 12 * groups);
}

std::uint16_t format4_glyph(std::span<const std::uint8_t> sub, std::uint32_t code_point) {
  if (code_point > 0xFFFF) return 0;
  const std::uint64_t n = segment_count(sub);
  const std::uint64_t end_codes = kFormat4Header;
  const std::uint64_t start_codes = end_codes + 2 * n + 2;
  const std::uint64_t id_deltas = start_codes + 2 * n;
  const std::uint64_t id_range_offsets = id_deltas + 2 * n;

  // The first segment whose end is not below the code point. The file's own
  // search hints (searchRange and its kin) are not trusted; a plain
  // bisection finds the same segment in any well-formed table.
  std::uint64_t lo = 0, hi = n;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (big_endian_u16(sub, end_codes + 2 * mid) < code_point) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == n) return 0;
  const std::uint16_t start = big_endian_u16(sub, start_codes + 2 * lo);
  if (code_point < start) return 0;
  const std::uint16_t delta = big_endian_u16(sub, id_deltas + 2 * lo);
  const std::uint64_t range_offset_at = id_range_offsets + 2 * lo;
  const std::uint16_t range_offset = big_endian_u16(sub, range_offset_at);
  if (range_offset == 0) return static_cast<std::uint16_t>(code_point + delta);
  // The glyph index array is addressed relative to the segment's own
  // idRangeOffset entry.
  const std::uint64_t at = range_offset_at + range_offset + 2 * (code_point - start);
  if (!fits_in(sub, at, 2)) return 0;
  const std::uint16_t glyph = big_endian_u16(sub, at);
  return glyph == 0 ? 0 : static_cast<std::uint16_t>(glyph + delta);
}

std::uint16_t format12_glyph(std::span<const std::uint8_t> sub, std::uint32_t code_point) {
  const std::uint64_t groups = big_endian_u32(sub, 12);
  auto group = [&](std::uint64_t i) { return kFormat12Header + 12 * i; };
  if (groups == 0 || code_point < big_endian_u32(sub, group(0))) return 0;
  // The last group that starts at or before the code point.
  std::uint64_t lo = 0, hi = groups;
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (big_endian_u32(sub, group(mid)) <= code_point) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const std::uint32_t start = big_endian_u32(sub, group(lo));
  const std::uint32_t end = big_endian_u32(sub, group(lo) + 4);
  if (end < code_point) return 0;
  return static_cast<std::uint16_t>(code_point - start + big_endian_u32(sub, group(lo) + 8));
}

}  // namespace

void choose_cmap_subtable(cmap_record& record, std::span<const std::uint8_t> cmap) {
  record = {};
  if (!fits_in(cmap, 0, 4) || big_endian_u16(cmap, 0) != 0) return;
  const std::uint64_t tables = big_endian_u16(cmap, 2);

  // The last record of each preferred encoding; records that run past the
  // table are not read.
  std::array<std::optional<std::uint32_t>, kPreferred.size()> offsets;
  for (std::uint64_t i = 0; i < tables && fits_in(cmap, 4 + 8 * i, 8); ++i) {
    const std::uint64_t at = 4 + 8 * i;
    const std::uint16_t platform = big_endian_u16(cmap, at);
    const std::uint16_t encoding_id = big_endian_u16(cmap, at + 2);
    for (std::size_t k = 0; k < kPreferred.size(); ++k) {
      if (kPreferred[k].platform == platform && kPreferred[k].encoding == encoding_id)
        offsets[k] = big_endian_u32(cmap, at + 4);
    }
  }

  for (const std::optional<std::uint32_t>& offset : offsets) {
    if (!offset || !fits_in(cmap, *offset, 2)) continue;
    const std::span<const std::uint8_t> sub = cmap.subspan(*offset);
    const std::uint16_t format = big_endian_u16(sub, 0);
    if (format == 12) {
      if (const auto usable = usable_format12(sub)) {
        record.format12 = *usable;
        return;
      }
    } else if (format == 4) {
      if (const auto usable = usable_format4(sub)) {
        record.format4 = *usable;
        return;
      }
    }
  }
}

bool has_cmap(const cmap_record& record) {
  return !record.format4.empty() || !record.format12.empty();
}

std::uint16_t glyph_for_code_point(const cmap_record& record, std::uint32_t code_point) {
  if (!record.format12.empty()) {
    if (big_endian_u16(record.format12, 0) != 12) throw corrupt_data();
    return format12_glyph(record.format12, code_point);
  }
  if (!record.format4.empty()) {
    if (big_endian_u16(record.format4, 0) != 4) throw corrupt_data();
    return format4_glyph(record.format4, code_point);
  }
  return 0;
}

}  // namespace mvk::sfnt
