/*
 * Checks index look-up through small tables whose colours can be worked out by hand, and compares
 * the fast row loops with single-colour conversion. The fixture supplies base spaces, builds an
 * indexed space from bytes and converts one index to RGB in either signal. Other tests cover
 * refused sizes, identity, Lab units, palettes beyond 256 entries and tables read from a PDF
 * stream.
 */
#include "engine/colour/indexed_color_space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/colour/testing/row_conversions.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/dictionary.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::pdfcolor {
namespace {

using B = std::vector<std::uint8_t>;
using color::kDeviceCMYK;
using color::kDeviceGray;
using color::kDeviceRGB;
using color::kLab;

class Indexed : public ::testing::Test {
 protected:
  color::ColorSpaceRef Device(std::int32_t family) {
    return color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(GetMorvaneContext()),
                                         family);
  }
  // The constructor copies the bytes, so table may be a temporary that ends with the call.
  std::shared_ptr<IndexedColorSpace> FromString(std::int32_t family, std::int32_t hival,
                                                const B& table) {
    return std::make_shared<IndexedColorSpace>(&GetMorvaneContext(), Device(family), hival,
                                               table.data(), table.data() + table.size());
  }
  // The index type picks the signal: std::uint8_t takes the byte path and double the overload
  // below. A plain int would be ambiguous, which is why callers spell the type out.
  B ToRGB(const IndexedColorSpace& space, std::uint8_t index) {
    color::ByteColorConverter* c = space.MakeByteConverter(*Device(kDeviceRGB), 1, 2, false);
    B out(3);
    c->Convert(out.data(), 1, &index, 1);
    return out;
  }
  std::vector<double> ToRGB(const IndexedColorSpace& space, double index) {
    color::DoubleColorConverter* c = space.MakeDoubleConverter(*Device(kDeviceRGB), 1, 2, false);
    std::vector<double> out(3);
    // Steps are in bytes, so doubles are 8 apart where the byte overload passes 1.
    c->Convert(out.data(), 8, &index, 8);
    return out;
  }
  // Keeps a transient heap current for the whole test body. The converters are created on it, and
  // the helpers never delete them.
  mvk::transient_heap_scope scope_;
};

TEST_F(Indexed, RowsMatchTheColourByColourPath) {
  // Bases and targets of one, three and four components; a short table, so
  // most random indices lie above hival.
  struct Case {
    std::int32_t base, target, hival;
  };
  // The targets have one, three and four components, so each packed loop is reached. Hival 3
  // leaves 252 of the 256 byte values above the table, while hival 255 leaves none.
  const Case cases[] = {{kDeviceGray, kDeviceGray, 3},  {kDeviceRGB, kDeviceGray, 200},
                        {kDeviceRGB, kDeviceRGB, 9},    {kDeviceCMYK, kDeviceRGB, 255},
                        {kDeviceCMYK, kDeviceCMYK, 40}, {kLab, kDeviceRGB, 17}};
  // A fixed seed gives the same tables on every run, so a failure can be repeated.
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " -> " << c.target << " hival " << c.hival);
    // Exactly the size required: hival 9 over RGB makes 10 × 3 = 30 bytes.
    B table(static_cast<std::size_t>(c.hival + 1) * Device(c.base)->ComponentCount());
    for (auto& b : table) b = static_cast<std::uint8_t>(random());
    auto space = FromString(c.base, c.hival, table);
    auto target = Device(c.target);
    // Passed as a factory, so the helper can make converters itself. The last argument tells it
    // where the table ends.
    color::colour_testing::ExpectRowLoopsMatchPerPixel(
        [&] { return space->MakeByteConverter(*target, 1, 2, false); }, 1,
        static_cast<std::int64_t>(target->ComponentCount()), static_cast<std::uint32_t>(c.hival));
  }
}

TEST_F(Indexed, LooksEntriesUpAndHoldsIndicesAtHival) {
  auto space = FromString(kDeviceRGB, 1, {0, 0, 0, 255, 255, 255});
  EXPECT_EQ(space->ComponentCount(), 1u);
  EXPECT_TRUE(space->IsIndexed());
  EXPECT_EQ(ToRGB(*space, std::uint8_t{0}), (B{0, 0, 0}));
  EXPECT_EQ(ToRGB(*space, std::uint8_t{1}), (B{255, 255, 255}));
  // Index 7 lies above hival 1 and must hold the last colour, white.
  EXPECT_EQ(ToRGB(*space, std::uint8_t{7}), (B{255, 255, 255}));
  // Double indices: floor, negatives and NaN to 0.
  auto steps = FromString(kDeviceGray, 3, {0, 85, 170, 255});
  // 2.9 floors to entry 2, whose byte is 170. 1e300 is beyond any integer index and takes entry 3,
  // byte 255, which is 1 as a fraction.
  struct Case {
    double index, gray;
  } cases[] = {{2.9, 170 / 255.0}, {-1.0, 0}, {std::nan(""), 0}, {1e300, 1}, {3, 1}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ToRGB(*steps, c.index)[0], c.gray) << c.index;
}

TEST_F(Indexed, TableSizeAndHival) {
  // 256 entries of three bytes need 768: one byte fewer is refused, and of 800 only the first 768
  // are kept.
  const B full(768, 7), short_table(767, 7), long_table(800, 7);
  EXPECT_NO_THROW(FromString(kDeviceRGB, 255, full));
  EXPECT_THROW(FromString(kDeviceRGB, 255, short_table), mvk::corrupt_data);
  EXPECT_EQ(FromString(kDeviceRGB, 255, long_table)->table().size(), 768u);
  EXPECT_THROW(FromString(kDeviceRGB, 256, long_table), mvk::corrupt_data);
  EXPECT_THROW(FromString(kDeviceRGB, -1, long_table), mvk::corrupt_data);
}

TEST_F(Indexed, IdentityAndCMYKBase) {
  const B table{0, 0, 0, 255};
  // Equal contents in two objects, to show that Equals compares identity and not the table.
  auto a = FromString(kDeviceCMYK, 0, table), b = FromString(kDeviceCMYK, 0, table);
  EXPECT_TRUE(a->Equals(*a));
  EXPECT_FALSE(a->Equals(*b));
  EXPECT_TRUE(a->IsCMYK());
  EXPECT_FALSE(FromString(kDeviceGray, 0, {0})->IsCMYK());
  // The only entry is full black ink with no other colourant. The CMYK conversion makes it a dark
  // grey, not (0, 0, 0).
  EXPECT_EQ(ToRGB(*a, std::uint8_t{0}), (B{35, 31, 32}));
  // The 4 is the table itself: one entry of four components.
  EXPECT_GE(a->GetMemorySize(), a->base().GetMemorySize() + 4);
}

TEST_F(Indexed, DoubleLabEntriesReachTheConverterInLabUnits) {
  // Entry (255, 128, 128) is white in the byte encoding of Lab; read as
  // fractions by the double Lab converter it would be nearly black.
  auto space = FromString(kLab, 0, {255, 128, 128});
  const std::vector<double> rgb = ToRGB(*space, 0.0);
  const B bytes = ToRGB(*space, std::uint8_t{0});
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(rgb[i], 0.99) << i;
    // The byte result is a whole number, so the two signals can differ by a rounding step.
    EXPECT_NEAR(rgb[i] * 255, bytes[i], 1.0) << i;
  }
  // A Lab base with ranges stretches a and b through them.
  auto lab = std::static_pointer_cast<color::UnmanagedColorSpace>(Device(kLab));
  // Minimum and maximum for L, then a, then b.
  const double ranges[] = {0, 100, -50, 50, -50, 50};
  lab->SetRanges(ranges, 6);
  const B entry{128, 0, 255};
  IndexedColorSpace ranged(&GetMorvaneContext(), lab, 0, entry.data(), entry.data() + 3);
  color::DoubleColorConverter* direct =
      lab->MakeDoubleConverter(*Device(kDeviceRGB), 1, 2, false);
  // The entry (128, 0, 255) worked out by hand: L is about 50.2, a sits at the bottom of its range
  // and b at the top. Sending these straight to the Lab converter must give the same result as the
  // table.
  const double in[3] = {128 * 100 / 255.0, -50, 50};
  double want[3];
  direct->Convert(want, 8, in, 8);
  const std::vector<double> got = ToRGB(ranged, 0.0);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
}

TEST_F(Indexed, Palettes) {
  std::vector<std::uint8_t> red(1024), green(1024), blue(1024);
  // Red repeats every 256 entries and green rises once every four, so together they tell entry 700
  // from entries a multiple of 256 away.
  for (int e = 0; e < 1024; ++e) {
    red[e] = static_cast<std::uint8_t>(e);
    green[e] = static_cast<std::uint8_t>(e >> 2);
    blue[e] = 9;
  }
  Palette palette{1024, 3, {8, 8, 8}, {red.data(), green.data(), blue.data()}};
  auto space = MakeIndexedColorSpaceFromPalette(&GetMorvaneContext(), Device(kDeviceRGB), palette);
  EXPECT_EQ(space->hival(), 1023);
  // Indices above 255 only in double signal.
  const std::vector<double> entry = ToRGB(*space, 700.0);
  // Entry 700 holds red 188 and green 175. An index cut off at 255 would give 255 and 63 instead.
  EXPECT_DOUBLE_EQ(entry[0], (700 & 255) / 255.0);
  EXPECT_DOUBLE_EQ(entry[1], (700 >> 2) / 255.0);

  // Each palette breaks one rule for a three-component base and is otherwise acceptable. The one
  // with 1025 entries has columns of only 1024 bytes, which is harmless because the count is
  // refused before a column is read.
  struct Refused {
    const char* why;
    Palette palette;
  } refused[] = {
      {"too many entries", {1025, 3, {8, 8, 8}, {red.data(), green.data(), blue.data()}}},
      {"no entries", {0, 3, {8, 8, 8}, {red.data(), green.data(), blue.data()}}},
      {"a channel too deep", {4, 3, {8, 9, 8}, {red.data(), green.data(), blue.data()}}},
      {"fewer channels than components", {4, 2, {8, 8}, {red.data(), green.data()}}},
      {"more channels than components",
       {4, 4, {8, 8, 8, 8}, {red.data(), green.data(), blue.data(), blue.data()}}},
  };
  for (const Refused& r : refused)
    EXPECT_THROW(MakeIndexedColorSpaceFromPalette(&GetMorvaneContext(), Device(kDeviceRGB),
                                                  r.palette),
                 mvk::corrupt_data)
        << r.why;
}

TEST_F(Indexed, FromAStream) {
  using store::testing::TestPdf;
  TestPdf pdf;
  store::testing::WriteDocument(pdf);
  // Two RGB entries need six bytes, so the last two are surplus. The explicit length is needed
  // because the data begins with zero bytes, which would otherwise end the string.
  pdf.Stream(5, "", std::string("\x00\x00\x00\xff\xff\xff\x01\x02", 8));
  // Four bytes, two short of what hival 1 needs over RGB.
  pdf.Stream(6, "", std::string("\x00\x00\x00\xff", 4));
  pdf.FullTable(7, "/Root 1 0 R");
  auto store = store::testing::OpenBytes(pdf.bytes());
  // ASSERT ends the test here on failure, as the objects fetched below depend on an open store.
  ASSERT_TRUE(store->Open());
  const store::Object good = store->GetObject({5, 0});
  IndexedColorSpace space(&GetMorvaneContext(), Device(kDeviceRGB), 1, good);
  EXPECT_EQ(ToRGB(space, std::uint8_t{1}), (B{255, 255, 255}));
  EXPECT_THROW(
      IndexedColorSpace(&GetMorvaneContext(), Device(kDeviceRGB), 1, store->GetObject({6, 0})),
      mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::pdfcolor
