// The design metrics of a system font from its `head`, `hhea` and `hmtx`
// tables: units per em, the font box in em units and the horizontal metrics
// table. Fonts on disk are outside input: a table too short for the fields
// read, or one that contradicts another, leaves the record unusable.
#pragma once

#include <cstdint>
#include <span>

namespace mvk::sfnt {

struct metrics_record {
  // 0 marks a record that could not be filled.
  std::uint16_t number_of_h_metrics = 0;
  // The `hmtx` table, holding at least number_of_h_metrics long metrics; a
  // view into the caller's bytes.
  std::span<const std::uint8_t> hmtx;
  float units_per_em = 0;
  // The font box in em units.
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// Fills the record from the three tables, or marks it unusable.
void read_metrics(metrics_record& record, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> hhea, std::span<const std::uint8_t> hmtx);

void font_box(const metrics_record& record, float& x_min, float& y_min, float& x_max, float& y_max);

}  // namespace mvk::sfnt
