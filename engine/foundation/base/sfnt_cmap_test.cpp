/*
 * Builds `cmap` tables byte by byte, lets choose_cmap_subtable pick a subtable and checks the
 * glyphs looked up through it. Segments or groups become subtable bytes, cmap() puts encoding
 * records in front of them, and chosen() returns the record to query. Malformed cases patch single
 * fields of such a table at fixed offsets. The last tests use real fonts, compared with FreeType
 * or damaged on purpose. A record only views the bytes, so each table must stay alive while its
 * record is queried.
 */
#include "engine/foundation/base/sfnt_cmap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/sfnt_test_support.h"

namespace mvk::sfnt {
namespace {

using testing::freetype_face;
using testing::kDejaVuFonts;
using testing::table_writer;

// A segment of a format 4 subtable: with glyphs, mapped through the glyph
// index array (then shifted by delta), without them by delta alone.
struct segment {
  std::uint16_t start, end;
  std::uint16_t delta = 0;
  std::vector<std::uint16_t> glyphs = {};
};

// Segments must come sorted by end code, since the reader bisects the end codes. A search_range of
// 0 asks for the computed value; another value is written as given.
std::vector<std::uint8_t> format4(const std::vector<segment>& segments, std::uint16_t language = 0,
                                  std::uint16_t search_range = 0) {
  const std::size_t n = segments.size();
  table_writer w;
  w.u16(4).u16(0).u16(language).u16(2 * n);
  if (search_range == 0) {
    // Twice the largest power of two not above n: three segments give 4, and a range shift of 6 -
    // 4 = 2.
    search_range = 2;
    while (search_range * 2 <= 2 * n) search_range *= 2;
  }
  w.u16(search_range).u16(0).u16(2 * n - search_range);
  for (const segment& s : segments) w.u16(s.end);
  w.u16(0);
  for (const segment& s : segments) w.u16(s.start);
  for (const segment& s : segments) w.u16(s.delta);
  // idRangeOffset: from the entry itself to the segment's first glyph.
  std::size_t glyph_index = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (segments[i].glyphs.empty()) {
      w.u16(0);
    } else {
      // The n - i entries from this one to the end of the array come first, then the glyphs of
      // earlier segments. With three segments, entry 1 being the first with glyphs, that is 2 * 2
      // + 0 = 4 bytes.
      w.u16(2 * (n - i) + 2 * glyph_index);
      glyph_index += segments[i].glyphs.size();
    }
  }
  for (const segment& s : segments)
    for (std::uint16_t g : s.glyphs) w.u16(g);
  // The length field at byte 2 was written as 0, because the size is known only now.
  w.put_u16(2, w.bytes.size());
  return w.bytes;
}

struct group {
  std::uint32_t start, end, glyph;
};

// Groups must be sorted by start, which the reader bisects. The stated length is exact: one group
// gives 16 + 12 = 28 bytes.
std::vector<std::uint8_t> format12(const std::vector<group>& groups, std::uint32_t language = 0) {
  table_writer w;
  w.u16(12).u16(0).u32(16 + 12 * groups.size()).u32(language).u32(groups.size());
  for (const group& g : groups) w.u32(g.start).u32(g.end).u32(g.glyph);
  return w.bytes;
}

struct subtable {
  std::uint16_t platform, encoding;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> cmap(const std::vector<subtable>& subtables) {
  table_writer w;
  w.u16(0).u16(subtables.size());
  // Offsets count from the start of the table, and the first subtable follows the records. With a
  // single record it starts at byte 12, which the tests that patch subtable fields rely on.
  std::uint32_t offset = 4 + 8 * subtables.size();
  for (const subtable& s : subtables) {
    w.u16(s.platform).u16(s.encoding).u32(offset);
    offset += s.bytes.size();
  }
  for (const subtable& s : subtables) w.bytes.insert(w.bytes.end(), s.bytes.begin(), s.bytes.end());
  return w.bytes;
}

// The record points into the caller's vector, so pass one that outlives the record.
cmap_record chosen(const std::vector<std::uint8_t>& table) {
  cmap_record record;
  choose_cmap_subtable(record, table);
  return record;
}

// Covers both ways of mapping: by delta alone and through the glyph array. The first delta wraps
// to 0xFFE3, and 0x20 + 0xFFE3 is 3 modulo 65,536.
const std::vector<segment> kLatinSegments = {
    {0x20, 0x7E, static_cast<std::uint16_t>(3 - 0x20)},  // delta: U+0020 is glyph 3
    {0xE9, 0xEA, 0, {200, 201}},
    {0xFFFF, 0xFFFF, 1},
};

TEST(SfntCmap, FullUnicodeIsPreferredOverTheBasicPlane) {
  const auto table = cmap({{3, 1, format4(kLatinSegments)},
                           {3, 10, format12({{0x41, 0x41, 77}, {0x1F600, 0x1F600, 9}})}});
  const cmap_record record = chosen(table);
  ASSERT_TRUE(has_cmap(record));
  EXPECT_FALSE(record.format12.empty());
  // The format 4 subtable would give 36 here, so 77 shows which one answered, although its record
  // comes second.
  EXPECT_EQ(glyph_for_code_point(record, 0x41), 77);
  EXPECT_EQ(glyph_for_code_point(record, 0x1F600), 9);
}

TEST(SfntCmap, ASubtableWithALanguageIsPassedOver) {
  const auto table =
      cmap({{3, 10, format12({{0x41, 0x41, 77}}, 1)}, {3, 1, format4(kLatinSegments)}});
  const cmap_record record = chosen(table);
  ASSERT_FALSE(record.format4.empty());
  // Language 1 rules out the (3,10) subtable, and the choice goes on to (3,1) instead of giving
  // up.
  EXPECT_EQ(glyph_for_code_point(record, 0x41), 3 + 0x41 - 0x20);
}

TEST(SfntCmap, TheLastRecordOfAnEncodingCounts) {
  const auto table =
      cmap({{3, 10, format12({{0x41, 0x41, 1}})}, {3, 10, format12({{0x41, 0x41, 2}})}});
  // Both subtables are usable; the later record overwrites the offset kept for (3,10).
  EXPECT_EQ(glyph_for_code_point(chosen(table), 0x41), 2);
}

TEST(SfntCmap, Format4Mapping) {
  const auto table = cmap({{0, 3, format4(kLatinSegments)}});
  const cmap_record record = chosen(table);
  ASSERT_FALSE(record.format4.empty());
  struct row {
    std::uint32_t code_point;
    std::uint16_t glyph;
  };
  // 0x7F finds the segment that ends at 0xEA but lies before its start, 0xE9. The low 16 bits of
  // 0x10041 are 0x41, which would wrongly give 36.
  const row rows[] = {
      {0x1F, 0},    {0x20, 3},    {0x7E, 3 + 0x5E}, {0x7F, 0}, {0xE9, 200},
      {0xEA, 201},  {0xEB, 0},    {0xFFFF, 0},  // glyph index 0xFFFF + 1 wraps to 0
      {0x10000, 0}, {0x10041, 0},               // beyond the plane: no search, not the low 16 bits
  };
  for (const row& r : rows)
    EXPECT_EQ(glyph_for_code_point(record, r.code_point), r.glyph) << std::hex << r.code_point;
}

TEST(SfntCmap, Format4IgnoresAFalseSearchRange) {
  std::vector<segment> segments;
  for (std::uint16_t i = 0; i < 20; ++i)
    segments.push_back({static_cast<std::uint16_t>(0x100 * i),
                        static_cast<std::uint16_t>(0x100 * i + 0x10),
                        static_cast<std::uint16_t>(i + 1)});
  segments.push_back({0xFFFF, 0xFFFF, 1});
  // One hint is far too small and one far too large for 21 segments; neither may change the
  // result. For i = 2, 0x205 is 517, and the delta of 3 makes it glyph 520.
  for (std::uint16_t search_range : {2, 0xFFFE}) {
    const auto table = cmap({{3, 1, format4(segments, 0, search_range)}});
    const cmap_record record = chosen(table);
    for (std::uint16_t i = 0; i < 20; ++i)
      EXPECT_EQ(glyph_for_code_point(record, 0x100 * i + 5), 0x100 * i + 5 + i + 1) << i;
  }
}

TEST(SfntCmap, Format12Mapping) {
  const auto table = cmap({{3, 10, format12({{0x4E00, 0x4E05, 100}, {0x20000, 0x2FFFF, 0xFFF0}})}});
  const cmap_record record = chosen(table);
  // The points just before and just after the first group must both miss, which checks its two
  // bounds.
  EXPECT_EQ(glyph_for_code_point(record, 0x4DFF), 0);
  EXPECT_EQ(glyph_for_code_point(record, 0x4E03), 103);
  EXPECT_EQ(glyph_for_code_point(record, 0x4E06), 0);
  EXPECT_EQ(glyph_for_code_point(record, 0x20010), 0);  // 0xFFF0 + 0x10 modulo 65,536
  EXPECT_EQ(glyph_for_code_point(record, 0x20011), 1);
  EXPECT_EQ(glyph_for_code_point(record, 0x30000), 0);
}

// numGroups is a 32-bit count: groups past the 65,535th are found too.
TEST(SfntCmap, Format12SearchesAllGroups) {
  std::vector<group> groups;
  // One even code point per group leaves every odd one unmapped. The glyph numbers restart after
  // 60,000 so that they fit in 16 bits.
  for (std::uint32_t i = 0; i < 70000; ++i) groups.push_back({2 * i, 2 * i, i % 60000 + 1});
  const auto table = cmap({{3, 10, format12(groups)}});
  const cmap_record record = chosen(table);
  ASSERT_TRUE(has_cmap(record));
  EXPECT_EQ(glyph_for_code_point(record, 2 * 69999), 69999 % 60000 + 1);
  // Group 65,536 holds glyph 5,537; an index cut to 16 bits would end up at group 0.
  EXPECT_EQ(glyph_for_code_point(record, 2 * 65536), 65536 % 60000 + 1);
  EXPECT_EQ(glyph_for_code_point(record, 2 * 65536 + 1), 0);
}

TEST(SfntCmap, MalformedTablesChooseNothing) {
  auto versioned = cmap({{3, 1, format4(kLatinSegments)}});
  // The low byte of the table version, which must be 0.
  versioned[1] = 1;
  EXPECT_FALSE(has_cmap(chosen(versioned)));

  auto unsupported = cmap({{3, 1, format4(kLatinSegments)}});
  // The subtable starts at 4 + 8, and its format word ends one byte later.
  unsupported[4 + 8 + 1] = 6;  // now format 6
  EXPECT_FALSE(has_cmap(chosen(unsupported)));

  // The only record points past the end of the table.
  auto outside = cmap({{3, 1, format4(kLatinSegments)}});
  table_writer w{outside};
  // Byte 8 is the offset field of the only record. At the table's size not even the format word
  // fits.
  w.put_u32(8, outside.size());
  EXPECT_FALSE(has_cmap(chosen(w.bytes)));

  // More groups than the table holds.
  auto groups = cmap({{3, 10, format12({{0x41, 0x41, 5}})}});
  table_writer g{groups};
  // numGroups is at byte 12 of the subtable. Two groups need 40 bytes, and the subtable has 28.
  g.put_u32(12 + 12, 2);
  EXPECT_FALSE(has_cmap(chosen(g.bytes)));

  // More segments than the table holds.
  auto segments = cmap({{3, 1, format4(kLatinSegments)}});
  table_writer s{segments};
  // segCountX2 is at byte 6 of the subtable. 1,000 segments would need 14 + 2 + 8,000 bytes.
  s.put_u16(12 + 6, 2 * 1000);
  EXPECT_FALSE(has_cmap(chosen(s.bytes)));

  // A table cut inside its encoding records or before any data.
  for (std::size_t cut : {0, 1, 3, 4, 11}) {
    const std::vector<std::uint8_t> prefix(versioned.begin(), versioned.begin() + cut);
    EXPECT_FALSE(has_cmap(chosen(prefix))) << cut;
  }
}

TEST(SfntCmap, AGlyphArrayEntryPastTheTableMapsToNothing) {
  // The segment covers 26 code points, its glyph array (at the end of the
  // table) only two.
  auto table = cmap({{3, 1, format4({{0x41, 0x5A, 0, {1, 2}}, {0xFFFF, 0xFFFF, 1}})}});
  const cmap_record record = chosen(table);
  ASSERT_TRUE(has_cmap(record));
  EXPECT_EQ(glyph_for_code_point(record, 0x41), 1);
  EXPECT_EQ(glyph_for_code_point(record, 0x42), 2);
  // The entry for 0x43 would start exactly at the end of the table, so the bounds check answers 0
  // from there on.
  for (std::uint32_t c = 0x43; c <= 0x5A; ++c) EXPECT_EQ(glyph_for_code_point(record, c), 0) << c;
}

TEST(SfntCmap, AStatedLengthPastTheTableIsCutToTheTable) {
  auto table = cmap({{3, 1, format4(kLatinSegments)}});
  table_writer w{table};
  w.put_u16(12 + 2, 0xFFFF);
  const cmap_record record = chosen(w.bytes);
  ASSERT_TRUE(has_cmap(record));
  // 0xEA reads the very last two bytes of the table, so cutting the length lost nothing.
  EXPECT_EQ(glyph_for_code_point(record, 0xEA), 201);
}

TEST(SfntCmap, ARecordOfTheWrongFormatIsCorrupt) {
  const auto bytes = format12({{0x41, 0x41, 5}});
  cmap_record record;
  // Fills the slot by hand, as choose_cmap_subtable checks the format before it sets one. The
  // look-up reads the format word again and finds 12 where 4 belongs.
  record.format4 = bytes;
  EXPECT_THROW(glyph_for_code_point(record, 0x41), mvk::corrupt_data);
  EXPECT_EQ(glyph_for_code_point(cmap_record{}, 0x41), 0);
}

// The glyphs of every code point agree with FreeType's for the same font,
// through the format 12 subtable and, with it hidden, through format 4.
TEST(SfntCmap, AgreesWithFreeTypeOnDebianFonts) {
  for (const char* path : {kDejaVuFonts[0], kDejaVuFonts[2]}) {
    SCOPED_TRACE(path);
    freetype_face face(path);
    ASSERT_NE(face.get(), nullptr) << "fonts-dejavu-core is installed by scripts/install-deps.sh";
    const std::vector<std::uint8_t> table = face.table("cmap");
    ASSERT_FALSE(table.empty());

    cmap_record record;
    choose_cmap_subtable(record, table);
    ASSERT_FALSE(record.format12.empty());
    ASSERT_EQ(FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE), 0);
    // Both sides must go through format 12, or the comparison would mix two subtables.
    ASSERT_EQ(FT_Get_CMap_Format(face.get()->charmap), 12);
    int mapped = 0;
    for (std::uint32_t c = 0; c < 0x30000; ++c) {
      const std::uint16_t glyph = glyph_for_code_point(record, c);
      ASSERT_EQ(glyph, FT_Get_Char_Index(face.get(), c)) << std::hex << c;
      mapped += glyph != 0;
    }
    // Without a lower bound, two readers that map nothing would agree as well.
    EXPECT_GT(mapped, 2000);

    // Hide the full-Unicode records so that the (3,1) format 4 is chosen.
    std::vector<std::uint8_t> bmp_only = table;
    table_writer w{bmp_only};
    const std::size_t records = table[2] << 8 | table[3];
    for (std::size_t i = 0; i < records; ++i) {
      const std::size_t at = 4 + 8 * i;
      const int platform = table[at] << 8 | table[at + 1];
      const int encoding = table[at + 2] << 8 | table[at + 3];
      // Platform 9 is not among the preferred encodings. The Unicode-platform records go too,
      // because (0,4) ranks before (3,1).
      if (platform == 0 || (platform == 3 && encoding == 10)) w.put_u16(at, 9);
    }
    choose_cmap_subtable(record, w.bytes);
    ASSERT_FALSE(record.format4.empty());
    FT_CharMap windows_bmp = nullptr;
    for (int i = 0; i < face.get()->num_charmaps; ++i) {
      FT_CharMap m = face.get()->charmaps[i];
      if (m->platform_id == 3 && m->encoding_id == 1) windows_bmp = m;
    }
    ASSERT_NE(windows_bmp, nullptr);
    // FreeType still has the full-Unicode map selected and must be switched to the same subtable.
    ASSERT_EQ(FT_Set_Charmap(face.get(), windows_bmp), 0);
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c)
      ASSERT_EQ(glyph_for_code_point(record, c), FT_Get_Char_Index(face.get(), c)) << std::hex << c;
  }
}

// Cut and scrambled copies of a real table: whatever is chosen, look-ups
// stay inside the bytes (the sanitizer watches) and end in a glyph or
// nothing.
TEST(SfntCmap, CutAndScrambledRealTablesStayInBounds) {
  freetype_face face(kDejaVuFonts[0]);
  ASSERT_NE(face.get(), nullptr);
  const std::vector<std::uint8_t> table = face.table("cmap");
  ASSERT_FALSE(table.empty());
  const std::uint32_t probes[] = {0x20,   0x41,   0xE9,    0x3B1,   0x2022,
                                  0xFFFD, 0xFFFF, 0x1D400, 0x10FFFF};
  // The glyphs are ignored; what counts is that no look-up throws or reads outside the bytes.
  auto probe = [&](const std::vector<std::uint8_t>& bytes) {
    cmap_record record;
    choose_cmap_subtable(record, bytes);
    if (!has_cmap(record)) return;
    for (std::uint32_t c : probes) glyph_for_code_point(record, c);
  };
  // Tries every length up to 600, where the cuts hit the headers, then each 97th to save time.
  for (std::size_t cut = 0; cut < table.size(); cut += cut < 600 ? 1 : 97)
    probe(std::vector<std::uint8_t>(table.begin(), table.begin() + cut));

  // The fixed seed repeats the same damage in each run, so a failure can be reproduced.
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::uint8_t> bytes = table;
    // Scramble the headers, where the counts and offsets live.
    for (int k = 0; k < 4; ++k)
      bytes[random() % std::min<std::size_t>(bytes.size(), 512)] = random();
    probe(bytes);
  }
}

}  // namespace
}  // namespace mvk::sfnt
