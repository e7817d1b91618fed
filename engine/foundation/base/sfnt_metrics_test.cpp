/*
 * Checks read_metrics and font_box, first on real fonts against FreeType's own figures, then on
 * small tables made by hand. The `tables` fixture starts out valid, so a test can spoil one field
 * and see the record become unusable. A number_of_h_metrics of 0 is the sign of that throughout.
 */
#include "engine/foundation/base/sfnt_metrics.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/base/sfnt_test_support.h"

namespace mvk::sfnt {
namespace {

using testing::freetype_face;
using testing::kDejaVuFonts;
using testing::table_writer;

// Units per em, font box and the number of long horizontal metrics agree
// with what FreeType reports for each font of the package.
TEST(SfntMetrics, AgreesWithFreeTypeOnDebianFonts) {
  for (const char* path : kDejaVuFonts) {
    SCOPED_TRACE(path);
    freetype_face face(path);
    ASSERT_NE(face.get(), nullptr) << "fonts-dejavu-core is installed by scripts/install-deps.sh";
    const std::vector<std::uint8_t> head = face.table("head");
    const std::vector<std::uint8_t> hhea = face.table("hhea");
    const std::vector<std::uint8_t> hmtx = face.table("hmtx");
    metrics_record record;
    read_metrics(record, head, hhea, hmtx);
    ASSERT_NE(record.number_of_h_metrics, 0);

    const auto* ft_hhea =
        static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_HHEA));
    ASSERT_NE(ft_hhea, nullptr);
    EXPECT_EQ(record.number_of_h_metrics, ft_hhea->number_Of_HMetrics);
    EXPECT_EQ(record.units_per_em, face.get()->units_per_EM);
    // The same address and size show that the record views the caller's table.
    EXPECT_EQ(record.hmtx.data(), hmtx.data());
    EXPECT_EQ(record.hmtx.size(), hmtx.size());
    float x_min, y_min, x_max, y_max;
    font_box(record, x_min, y_min, x_max, y_max);
    const float em = face.get()->units_per_EM;
    // The box is stored divided by the em, so scaling it back must give the font's whole units, up
    // to float rounding.
    EXPECT_FLOAT_EQ(x_min * em, face.get()->bbox.xMin);
    EXPECT_FLOAT_EQ(y_min * em, face.get()->bbox.yMin);
    EXPECT_FLOAT_EQ(x_max * em, face.get()->bbox.xMax);
    EXPECT_FLOAT_EQ(y_max * em, face.get()->bbox.yMax);
  }
}

// A head, hhea and hmtx of the shapes the reader checks.
struct tables {
  std::vector<std::uint8_t> head, hhea, hmtx;

  tables() {
    table_writer h;
    // Puts the magic number at byte 12 and the units per em at byte 18, where the reader looks for
    // them.
    h.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0).u16(1000);
    while (h.bytes.size() < 36) h.u16(0);
    // The box starts at byte 36 as signed 16-bit values, hence the casts of the negative ones.
    h.u16(static_cast<std::uint16_t>(-100))
        .u16(static_cast<std::uint16_t>(-250))
        .u16(900)
        .u16(1100);
    while (h.bytes.size() < 54) h.u16(0);
    head = h.bytes;
    table_writer v;
    while (v.bytes.size() < 34) v.u16(0);
    v.u16(3);
    hhea = v.bytes;
    // Three metrics of 4 bytes each, the least that the count of 3 allows.
    hmtx.assign(12, 0);
  }
  // The returned record's hmtx points into this object and is valid only while it lives; the
  // numbers are copies.
  metrics_record read() const {
    metrics_record record;
    read_metrics(record, head, hhea, hmtx);
    return record;
  }
};

TEST(SfntMetrics, ReadsTheBoxInEmUnits) {
  const metrics_record record = tables().read();
  EXPECT_EQ(record.number_of_h_metrics, 3);
  EXPECT_EQ(record.units_per_em, 1000);
  EXPECT_FLOAT_EQ(record.x_min, -0.1f);
  EXPECT_FLOAT_EQ(record.y_min, -0.25f);
  EXPECT_FLOAT_EQ(record.x_max, 0.9f);
  EXPECT_FLOAT_EQ(record.y_max, 1.1f);
}

TEST(SfntMetrics, TablesThatFailTheChecksGiveAnUnusableRecord) {
  struct row {
    const char* what;
    void (*spoil)(tables&);
  };
  // Each row breaks one condition, and the sizes miss by a single byte: 53 of 54, 35 of 36, 11 of
  // 12. The last row passes every check of the reader, but its count of 0 is itself the mark of an
  // unusable record.
  const row rows[] = {
      {"head magic number", [](tables& t) { t.head[15] ^= 1; }},
      {"head version", [](tables& t) { t.head[1] = 2; }},
      {"head shorter than its fields", [](tables& t) { t.head.resize(53); }},
      {"hhea shorter than its fields", [](tables& t) { t.hhea.resize(35); }},
      {"no hmtx", [](tables& t) { t.hmtx.clear(); }},
      {"hmtx shorter than its metrics", [](tables& t) { t.hmtx.resize(11); }},
      {"zero units per em", [](tables& t) { t.head[18] = t.head[19] = 0; }},
      {"no horizontal metrics", [](tables& t) { t.hhea[35] = 0; }},
  };
  for (const row& r : rows) {
    // Fresh tables for each row keep one fault from hiding another.
    tables t;
    r.spoil(t);
    EXPECT_EQ(t.read().number_of_h_metrics, 0) << r.what;
  }
}

}  // namespace
}  // namespace mvk::sfnt
