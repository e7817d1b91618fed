#include "engine/foundation/base/sfnt_metrics.h"

#include "engine/foundation/base/big_endian_bytes.h"

namespace mvk::sfnt {
namespace {

// The fixed sizes of the tables, as far as the fields read here.
constexpr std::size_t kHeadSize = 54;
constexpr std::size_t kHheaSize = 36;
constexpr std::uint32_t kHeadVersion = 0x00010000;
constexpr std::uint32_t kHeadMagic = 0x5F0F3CF5;
// One long horizontal metric: advance width and left side bearing.
constexpr std::uint64_t kLongMetricSize = 4;

}  // namespace

void read_metrics(metrics_record& record, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> hhea, std::span<const std::uint8_t> hmtx) {
  record = {};
  if (head.size() < kHeadSize || hhea.size() < kHheaSize || hmtx.empty()) return;
  if (big_endian_u32(head, 0) != kHeadVersion || big_endian_u32(head, 12) != kHeadMagic) return;
  // No em to divide by, or a metrics table shorter than the count it claims:
  // the font is unusable rather than read past its tables.
  const std::uint16_t units_per_em = big_endian_u16(head, 18);
  const std::uint16_t h_metrics = big_endian_u16(hhea, 34);
  if (units_per_em == 0 || hmtx.size() < kLongMetricSize * h_metrics) return;

  const float em = units_per_em;
  record.units_per_em = em;
  record.x_min = big_endian_i16(head, 36) / em;
  record.y_min = big_endian_i16(head, 38) / em;
  record.x_max = big_endian_i16(head, 40) / em;
  record.y_max = big_endian_i16(head, 42) / em;
  record.number_of_h_metrics = h_metrics;
  record.hmtx = hmtx;
}

void font_box(const metrics_record& record, float& x_min, float& y_min, float& x_max,
              float& y_max) {
  x_min = record.x_min;
  y_min = record.y_min;
  x_max = record.x_max;
  y_max = record.y_max;
}

}  // namespace mvk::sfnt
