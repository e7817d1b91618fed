#include "engine/fonts/vertical_alternates.h"

#include <algorithm>

#include "engine/foundation/base/exceptions.h"

namespace morvane::fonts::parsers {

namespace {

constexpr std::uint32_t kVertTag = 0x76657274;  // 'vert'
constexpr std::uint32_t kDfltTag = 0x44464C54;  // 'DFLT'
constexpr std::uint32_t kGlyphs = 0x10000;
// Coverage entries walked in all, however the ranges overlap: bounds the
// work a table that claims far more than its glyphs can make.
constexpr std::uint32_t kMaxCoverageSteps = 1u << 22;

// Bounds-checked big-endian reads of the table: past its end they throw.
class TableReader {
 public:
  explicit TableReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint16_t U16(std::uint64_t at) const {
    if (at + 2 > bytes_.size()) throw mvk::corrupt_data();
    return static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }
  std::uint32_t U32(std::uint64_t at) const { return std::uint32_t{U16(at)} << 16 | U16(at + 2); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// One lookup's substitutes by glyph (kGlyphs: none).
using LookupMap = std::vector<std::uint32_t>;

// Calls visit(glyph, coverage index) for each glyph of a Coverage table.
template <class F>
void ForEachCovered(const TableReader& table, std::uint64_t coverage, std::uint32_t& steps,
                    F visit) {
  const std::uint16_t format = table.U16(coverage);
  const std::uint16_t count = table.U16(coverage + 2);
  if (format == 1) {
    for (std::uint32_t i = 0; i < count; ++i) visit(table.U16(coverage + 4 + 2 * std::uint64_t{i}), i);
    return;
  }
  if (format != 2) throw mvk::corrupt_data();
  for (std::uint32_t r = 0; r < count; ++r) {
    const std::uint64_t record = coverage + 4 + 6 * std::uint64_t{r};
    const std::uint16_t first = table.U16(record), last = table.U16(record + 2);
    const std::uint16_t index = table.U16(record + 4);
    for (std::uint32_t glyph = first; glyph <= last; ++glyph) {
      if (++steps > kMaxCoverageSteps) throw mvk::corrupt_data();
      visit(static_cast<std::uint16_t>(glyph), index + (glyph - first));
    }
  }
}

// A single substitution subtable into the lookup's map; a glyph an earlier
// subtable covers keeps that subtable's substitute.
void ReadSingleSubstitution(const TableReader& table, std::uint64_t subtable, LookupMap& map,
                            std::uint32_t& steps) {
  const std::uint16_t format = table.U16(subtable);
  const std::uint64_t coverage = subtable + table.U16(subtable + 2);
  if (format == 1) {
    const std::uint16_t delta = table.U16(subtable + 4);
    ForEachCovered(table, coverage, steps, [&](std::uint16_t glyph, std::uint32_t) {
      if (map[glyph] == kGlyphs) map[glyph] = static_cast<std::uint16_t>(glyph + delta);
    });
  } else if (format == 2) {
    const std::uint16_t count = table.U16(subtable + 4);
    ForEachCovered(table, coverage, steps, [&](std::uint16_t glyph, std::uint32_t index) {
      if (index >= count) throw mvk::corrupt_data();
      if (map[glyph] == kGlyphs) map[glyph] = table.U16(subtable + 6 + 2 * std::uint64_t{index});
    });
  } else {
    throw mvk::corrupt_data();
  }
}

void ReadLookup(const TableReader& table, std::uint64_t lookup, LookupMap& map,
                std::uint32_t& steps) {
  const std::uint16_t type = table.U16(lookup);
  const std::uint16_t subtables = table.U16(lookup + 4);
  for (std::uint32_t i = 0; i < subtables; ++i) {
    std::uint64_t subtable = lookup + table.U16(lookup + 6 + 2 * std::uint64_t{i});
    std::uint16_t subtable_type = type;
    if (type == 7) {
      subtable_type = table.U16(subtable + 2);
      subtable += table.U32(subtable + 4);
    }
    if (subtable_type == 1) ReadSingleSubstitution(table, subtable, map, steps);
  }
}

// The feature indexes a script's default language system names; none when
// it has no default.
std::vector<std::uint16_t> DefaultFeatures(const TableReader& table, std::uint64_t script) {
  const std::uint16_t default_offset = table.U16(script);
  if (default_offset == 0) return {};
  const std::uint64_t lang_sys = script + default_offset;
  const std::uint16_t count = table.U16(lang_sys + 4);
  std::vector<std::uint16_t> features;
  for (std::uint32_t i = 0; i < count; ++i)
    features.push_back(table.U16(lang_sys + 6 + 2 * std::uint64_t{i}));
  return features;
}

// The lookup indexes of the `vert` features to apply, sorted, each once.
std::vector<std::uint16_t> VertLookups(const TableReader& table, std::uint64_t scripts,
                                       std::uint64_t features) {
  std::vector<std::uint16_t> chosen;
  const std::uint16_t script_count = table.U16(scripts);
  for (std::uint32_t i = 0; i < script_count && chosen.empty(); ++i) {
    const std::uint64_t record = scripts + 2 + 6 * std::uint64_t{i};
    if (table.U32(record) == kDfltTag) chosen = DefaultFeatures(table, scripts + table.U16(record + 4));
  }
  if (chosen.empty() && script_count > 0)
    chosen = DefaultFeatures(table, scripts + table.U16(scripts + 2 + 4));
  const std::uint16_t feature_count = table.U16(features);
  auto is_chosen = [&](std::uint16_t index) {
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), index) != chosen.end();
  };
  std::vector<std::uint16_t> lookups;
  bool found = false;
  for (int pass = 0; pass < 2 && !found; ++pass) {
    // A second pass takes every `vert` feature when the chosen language
    // system names none.
    if (pass == 1) chosen.clear();
    for (std::uint32_t i = 0; i < feature_count; ++i) {
      const std::uint64_t record = features + 2 + 6 * std::uint64_t{i};
      if (table.U32(record) != kVertTag || !is_chosen(static_cast<std::uint16_t>(i))) continue;
      found = true;
      const std::uint64_t feature = features + table.U16(record + 4);
      const std::uint16_t count = table.U16(feature + 2);
      for (std::uint32_t k = 0; k < count; ++k) lookups.push_back(table.U16(feature + 4 + 2 * std::uint64_t{k}));
    }
  }
  std::sort(lookups.begin(), lookups.end());
  lookups.erase(std::unique(lookups.begin(), lookups.end()), lookups.end());
  return lookups;
}

}  // namespace

std::vector<std::pair<std::uint16_t, std::uint16_t>> ReadVerticalAlternates(
    std::span<const std::uint8_t> gsub) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> alternates;
  if (gsub.empty()) return alternates;
  try {
    const TableReader table(gsub);
    if (table.U16(0) != 1) return alternates;
    const std::uint64_t scripts = table.U16(4), features = table.U16(6), lookups = table.U16(8);
    const std::vector<std::uint16_t> vert = VertLookups(table, scripts, features);
    if (vert.empty()) return alternates;
    const std::uint16_t lookup_count = table.U16(lookups);
    // Each glyph's current substitute, as the lookups apply one after the
    // other.
    std::vector<std::uint16_t> current(kGlyphs);
    for (std::uint32_t g = 0; g < kGlyphs; ++g) current[g] = static_cast<std::uint16_t>(g);
    LookupMap map(kGlyphs);
    std::uint32_t steps = 0;
    for (const std::uint16_t index : vert) {
      if (index >= lookup_count) continue;
      std::fill(map.begin(), map.end(), kGlyphs);
      ReadLookup(table, lookups + table.U16(lookups + 2 + 2 * std::uint64_t{index}), map, steps);
      for (std::uint32_t g = 0; g < kGlyphs; ++g)
        if (map[current[g]] != kGlyphs) current[g] = static_cast<std::uint16_t>(map[current[g]]);
    }
    for (std::uint32_t g = 0; g < kGlyphs; ++g)
      if (current[g] != g) alternates.emplace_back(static_cast<std::uint16_t>(g), current[g]);
  } catch (const mvk::corrupt_data&) {
    alternates.clear();
  }
  return alternates;
}

std::uint16_t FindVerticalAlternate(
    const std::vector<std::pair<std::uint16_t, std::uint16_t>>& alternates, std::uint16_t glyph) {
  const auto it = std::lower_bound(
      alternates.begin(), alternates.end(), glyph,
      [](const std::pair<std::uint16_t, std::uint16_t>& entry, std::uint16_t g) { return entry.first < g; });
  return it != alternates.end() && it->first == glyph ? it->second : 0;
}

}  // namespace morvane::fonts::parsers
