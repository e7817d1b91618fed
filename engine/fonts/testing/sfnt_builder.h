// Test support only (used by the *_test.cpp files of engine/fonts and
// above): small TrueType files assembled table by table, for the edge cases
// no real font shows, and collections of whole font files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace morvane::fonts::testing {

// Big-endian bytes.
struct Bytes {
  std::string data;
  Bytes& u8(std::uint32_t v) {
    data.push_back(static_cast<char>(v & 0xff));
    return *this;
  }
  Bytes& u16(std::uint32_t v) { return u8(v >> 8).u8(v); }
  Bytes& i16(std::int32_t v) { return u16(static_cast<std::uint16_t>(v)); }
  Bytes& u32(std::uint32_t v) { return u16(v >> 16).u16(v); }
  Bytes& raw(const std::string& s) {
    data += s;
    return *this;
  }
};

// A point of a simple glyph: font units and whether it is on the curve.
struct GlyphPoint {
  std::int32_t x, y;
  bool on = true;
};
using GlyphContour = std::vector<GlyphPoint>;

// A simple glyph in the `glyf` format (every coordinate as a word delta).
inline std::string SimpleGlyph(const std::vector<GlyphContour>& contours,
                               const std::string& instructions = "") {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool first = true;
  for (const auto& c : contours)
    for (const auto& p : c) {
      if (first) x0 = x1 = p.x, y0 = y1 = p.y, first = false;
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
  Bytes b;
  b.i16(static_cast<std::int32_t>(contours.size())).i16(x0).i16(y0).i16(x1).i16(y1);
  std::int32_t end = -1;
  for (const auto& c : contours) b.u16(static_cast<std::uint32_t>(end += static_cast<std::int32_t>(c.size())));
  b.u16(static_cast<std::uint32_t>(instructions.size())).raw(instructions);
  for (const auto& c : contours)
    for (const auto& p : c) b.u8(p.on ? 1 : 0);
  std::int32_t x = 0, y = 0;
  for (const auto& c : contours)
    for (const auto& p : c) b.i16(p.x - x), x = p.x;
  for (const auto& c : contours)
    for (const auto& p : c) b.i16(p.y - y), y = p.y;
  return b.data;
}

// One component record of a composite glyph: offsets as words, with an
// optional scale (2.14) and flags added (0x0004 round, 0x0200 use my
// metrics, ...).
struct Component {
  std::uint16_t glyph;
  std::int32_t dx = 0, dy = 0;
  double scale = 1.0;
  std::uint16_t extra_flags = 0;
};

inline std::string CompositeGlyph(const std::vector<Component>& components,
                                  std::int32_t x0 = 0, std::int32_t y0 = 0,
                                  std::int32_t x1 = 100, std::int32_t y1 = 100) {
  Bytes b;
  b.i16(-1).i16(x0).i16(y0).i16(x1).i16(y1);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const Component& c = components[i];
    std::uint16_t flags = 0x0001 | 0x0002 | c.extra_flags;
    if (i + 1 < components.size()) flags |= 0x0020;
    if (c.scale != 1.0) flags |= 0x0008;
    b.u16(flags).u16(c.glyph).i16(c.dx).i16(c.dy);
    if (c.scale != 1.0) b.i16(static_cast<std::int32_t>(c.scale * 16384));
  }
  return b.data;
}

// What the font holds beside its glyphs.
struct SfntOptions {
  std::uint32_t version = 0x00010000;
  std::uint16_t units_per_em = 1000;
  std::uint16_t head_flags = 0;
  std::uint32_t magic = 0x5F0F3CF5;
  std::uint16_t max_points = 64, max_contours = 8;
  std::uint16_t max_component_depth = 4;
  std::int32_t number_of_glyphs = -1;  // -1: the glyphs given
  bool with_glyf = true;
  std::map<std::string, std::string> extra_tables;  // cmap, post, ...
  // Left side bearings of `hmtx` by glyph; a glyph not listed has its xMin,
  // as fonts normally do.
  std::map<std::uint32_t, std::int16_t> left_side_bearings;
  // Long `hmtx` entries (-1: one a glyph); the glyphs after them get a
  // bearing each unless the table ends after its long entries.
  std::int32_t number_of_h_metrics = -1;
  bool bearings_after_long_metrics = true;
};

// An sfnt with head, maxp, hhea, hmtx (advance 500 each), loca (long) and
// glyf from the glyphs, and the extra tables.
inline std::string BuildSfnt(const std::vector<std::string>& glyphs, const SfntOptions& o = {}) {
  std::map<std::string, std::string> tables = o.extra_tables;
  const auto count = static_cast<std::uint32_t>(o.number_of_glyphs >= 0 ? o.number_of_glyphs
                                                                         : static_cast<std::int32_t>(glyphs.size()));
  Bytes head;
  head.u32(0x00010000).u32(0).u32(0).u32(o.magic).u16(o.head_flags).u16(o.units_per_em);
  head.raw(std::string(16, '\0')).i16(0).i16(-200).i16(1000).i16(800);
  head.u16(0).u16(8).i16(2).i16(1).i16(0);
  tables["head"] = head.data;
  Bytes maxp;
  maxp.u32(0x00010000).u16(count).u16(o.max_points).u16(o.max_contours).u16(o.max_points)
      .u16(o.max_contours).u16(2).u16(4).u16(8).u16(8).u16(0).u16(64).u16(0).u16(8)
      .u16(o.max_component_depth);
  tables["maxp"] = maxp.data;
  Bytes hhea;
  const auto long_metrics = static_cast<std::uint32_t>(
      o.number_of_h_metrics >= 0 ? o.number_of_h_metrics : static_cast<std::int32_t>(count));
  hhea.u32(0x00010000).i16(800).i16(-200).i16(0).raw(std::string(24, '\0')).u16(long_metrics);
  tables["hhea"] = hhea.data;
  Bytes hmtx;
  for (std::uint32_t g = 0; g < count; ++g) {
    std::int32_t bearing = 0;
    if (auto it = o.left_side_bearings.find(g); it != o.left_side_bearings.end()) {
      bearing = it->second;
    } else if (g < glyphs.size() && glyphs[g].size() >= 10) {
      const std::string& glyph = glyphs[g];  // xMin is the header's second word
      bearing = static_cast<std::int16_t>(static_cast<std::uint8_t>(glyph[2]) << 8 |
                                          static_cast<std::uint8_t>(glyph[3]));
    }
    if (g < long_metrics)
      hmtx.u16(500).i16(bearing);
    else if (o.bearings_after_long_metrics)
      hmtx.i16(bearing);
  }
  tables["hmtx"] = hmtx.data;
  if (o.with_glyf) {
    Bytes loca;
    std::string glyf;
    for (const std::string& g : glyphs) {
      loca.u32(static_cast<std::uint32_t>(glyf.size()));
      glyf += g;
      while (glyf.size() % 4) glyf.push_back('\0');
    }
    loca.u32(static_cast<std::uint32_t>(glyf.size()));
    tables["loca"] = loca.data;
    tables["glyf"] = glyf;
  }
  Bytes out;
  out.u32(o.version).u16(static_cast<std::uint32_t>(tables.size())).u16(0).u16(0).u16(0);
  std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
  std::string body;
  for (const auto& [tag, bytes] : tables) {
    std::string name = tag;
    name.resize(4, ' ');
    out.raw(name).u32(0).u32(offset + static_cast<std::uint32_t>(body.size()))
        .u32(static_cast<std::uint32_t>(bytes.size()));
    body += bytes;
    while (body.size() % 4) body.push_back('\0');
  }
  return out.data + body;
}

// A cmap table of the given subtables: {platform, encoding, subtable}.
inline std::string Cmap(const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::string>>& subtables) {
  Bytes b;
  b.u16(0).u16(static_cast<std::uint32_t>(subtables.size()));
  std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subtables.size());
  std::string body;
  for (const auto& [platform, encoding, table] : subtables) {
    b.u16(platform).u16(encoding).u32(offset + static_cast<std::uint32_t>(body.size()));
    body += table;
  }
  return b.data + body;
}

// Format 0: 256 glyph ids.
inline std::string CmapFormat0(const std::vector<std::uint8_t>& glyphs) {
  Bytes b;
  b.u16(0).u16(262).u16(0);
  for (int c = 0; c < 256; ++c) b.u8(c < static_cast<int>(glyphs.size()) ? glyphs[c] : 0);
  return b.data;
}

// A format 4 segment: codes start to end; glyphs empty for idDelta only,
// else the glyph-id array (idRangeOffset non-zero) with idDelta added.
struct Segment4 {
  std::uint16_t start, end;
  std::int32_t delta;  // taken modulo 65536
  std::vector<std::uint16_t> glyphs;
};

inline std::string CmapFormat4(std::vector<Segment4> segments) {
  segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const auto n = static_cast<std::uint32_t>(segments.size());
  Bytes b;
  b.u16(4).u16(0).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
  for (const auto& s : segments) b.u16(s.end);
  b.u16(0);
  for (const auto& s : segments) b.u16(s.start);
  for (const auto& s : segments) b.i16(s.delta);
  // Glyph-id arrays follow the idRangeOffset array.
  std::uint32_t array_words = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto& s = segments[i];
    if (s.glyphs.empty()) {
      b.u16(0);
    } else {
      b.u16(2 * (n - i) + 2 * array_words);
      array_words += static_cast<std::uint32_t>(s.glyphs.size());
    }
  }
  for (const auto& s : segments)
    for (std::uint16_t g : s.glyphs) b.u16(g);
  return b.data;
}

// A collection ('ttcf', version 1) of sfnt files: each file whole, at a
// four-byte boundary, its table offsets moved by where it lies.
inline std::string Collection(const std::vector<std::string>& faces) {
  Bytes header;
  header.raw("ttcf").u32(0x00010000).u32(static_cast<std::uint32_t>(faces.size()));
  std::size_t at = 12 + 4 * faces.size();
  std::string body;
  for (const std::string& face : faces) {
    const std::size_t base = at + body.size();
    header.u32(static_cast<std::uint32_t>(base));
    std::string moved = face;
    const std::size_t tables = static_cast<std::uint8_t>(face.at(4)) << 8 | static_cast<std::uint8_t>(face.at(5));
    for (std::size_t i = 0; i < tables; ++i) {
      const std::size_t field = 12 + 16 * i + 8;
      std::uint32_t offset = 0;
      for (std::size_t k = 0; k < 4; ++k) offset = offset << 8 | static_cast<std::uint8_t>(face.at(field + k));
      offset += static_cast<std::uint32_t>(base);
      for (std::size_t k = 0; k < 4; ++k) moved[field + k] = static_cast<char>(offset >> (24 - 8 * k));
    }
    body += moved;
    body.resize((body.size() + 3) / 4 * 4, '\0');
  }
  return header.data + body;
}

}  // namespace morvane::fonts::testing
