// The JPXDecode filter over the library: bands, reductions, colour spaces,
// alpha, and how failures reach the engine.
#include "engine/codecs/jp2k/jpg2k_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"
#include "engine/codecs/jp2k/jpg2k_data_block_owner.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/filter_chain.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "tests/support/testing.h"

namespace {

using namespace jp2k_testing;
using folivo::testing::FixturePath;
using folivo::testing::ReadFile;
using morvane::pdf::render::ImageColorSpace;
using morvane::pdf::render::JPG2KStream;

// Hands out its bytes in small blocks; with failAt it throws there instead.
class ChunkedStream : public mvk::data_block_stream {
 public:
  ChunkedStream(std::string bytes, int failAt) : bytes_(std::move(bytes)), failAt_(failAt) {}
  mvk::data_block next_block() override {
    if (blocks_++ == failAt_) throw mvk::unimplemented();
    if (position_ >= bytes_.size()) return {};
    const std::size_t n = std::min<std::size_t>(100, bytes_.size() - position_);
    mvk::data_block block = mvk::make_data_block_copy(bytes_.data() + position_, n);
    position_ += n;
    return block;
  }
  void rewind() override { position_ = 0; }
  bool at_end() override { return position_ >= bytes_.size(); }

 private:
  std::string bytes_;
  int failAt_;
  int blocks_ = 0;
  std::size_t position_ = 0;
};

std::unique_ptr<JPG2KStream> Open(const std::string& bytes, int failAt = -1) {
  return std::make_unique<JPG2KStream>(mvk::make_engine_unique<ChunkedStream>(bytes, failAt));
}

// Every band until the empty one.
std::vector<std::string> Bands(JPG2KStream& stream) {
  std::vector<std::string> bands;
  for (int guard = 0; guard < 100; ++guard) {
    const mvk::data_block block = stream.next_block();
    if (block.empty()) break;
    bands.emplace_back(reinterpret_cast<const char*>(block.data), block.length);
  }
  return bands;
}

// The samples of a binary PNM file, past its four header fields and any
// comment lines among them.
std::string Samples(const std::string& pnm) {
  std::size_t p = 0;
  for (int fields = 0; fields < 4; ++fields) {
    for (;;) {
      while (p < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[p]))) ++p;
      if (p >= pnm.size() || pnm[p] != '#') break;
      while (p < pnm.size() && pnm[p] != '\n') ++p;
    }
    while (p < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[p]))) ++p;
  }
  return pnm.substr(p + 1);
}

std::string Icc(unsigned precedence) {
  return Box("colr", U8(2) + U8(precedence) + U8(0) + std::string(128, '\0'));
}

class JPG2KStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterClient(); }
};

TEST_F(JPG2KStreamTest, DeliversOneBandPerRowOfTilesThenEnds) {
  auto stream = Open(ReadFile(FixturePath("jp2k/rgb.j2k")));
  std::int32_t w = 0, h = 0;
  EXPECT_EQ(stream->StartDecode(1, &w, &h), 1);
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 20);
  const auto bands = Bands(*stream);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0], Samples(ReadFile(FixturePath("jp2k/c.ppm"))));
  EXPECT_TRUE(stream->at_end());
  EXPECT_TRUE(stream->next_block().empty());
  EXPECT_FALSE(stream->HasAlpha());
  EXPECT_EQ(stream->BitsPerComponent(), 8);
  EXPECT_EQ(stream->ComponentBits(2), 8);
  EXPECT_THROW(stream->ComponentBits(3), mvk::corrupt_data);
  const auto space = stream->GetColorSpace();
  ASSERT_TRUE(space);
  EXPECT_EQ(space->family, ImageColorSpace::Family::kDeviceRGB);
  EXPECT_EQ(space->components, 3);
}

TEST_F(JPG2KStreamTest, TwoByThreeTilesMakeThreeBands) {
  auto stream = Open(ReadFile(FixturePath("jp2k/tiles.j2k")));
  const auto bands = Bands(*stream);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0].size(), 64u * 24);
  EXPECT_EQ(bands[2].size(), 64u * 16);
  EXPECT_TRUE(stream->at_end());
  // The rows of tiles make the whole (lossless) image.
  EXPECT_EQ(bands[0] + bands[1] + bands[2], Samples(ReadFile(FixturePath("jp2k/g64.pgm"))));
}

TEST_F(JPG2KStreamTest, ScalesRoundUpToAPowerOfTwoWithinTheLevels) {
  auto stream = Open(ReadFile(FixturePath("jp2k/tiles.j2k")));  // 64 x 64, 4 levels
  std::int32_t w = 0, h = 0;
  EXPECT_EQ(stream->StartDecode(3, &w, &h), 4);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(stream->StartDecode(64, &w, &h), 16);
  EXPECT_EQ(w, 4);
  const auto bands = Bands(*stream);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0].size() + bands[1].size() + bands[2].size(), 16u);
}

// A reduced level keeps the samples on every 2^r-th position of the
// codestream's grid (its low-pass filters are centred there). The fixture
// (opj_compress -d 3,5 -n 4) is a smooth 64 x 64 gray spot, darkness
// centred at (27.30, 35.80) samples from the image's corner, on a grid
// that starts at (3, 5): the first reduced sample is full-size sample
// 4 * ceil(3 / 4) - 3 = 1 across and 4 * ceil(5 / 4) - 5 = 3 down at 4x.
// Placed there, every level's samples keep the spot where it is; taken
// as the means of 2^r blocks they would move it by up to 1.5 samples.
TEST_F(JPG2KStreamTest, ReducedSamplesSitOnTheGridOfTheFullSize) {
  const std::string codestream = ReadFile(FixturePath("jp2k/blob-offset.j2k"));
  const struct {
    int scale;
    double x;
    double y;
  } cases[] = {{1, 0.5, 0.5}, {2, 1.5, 1.5}, {4, 1.5, 3.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    auto stream = Open(codestream);
    std::int32_t w = 0, h = 0;
    ASSERT_EQ(stream->StartDecode(c.scale, &w, &h), c.scale);
    double x = 0, y = 0;
    stream->GetReducedSampleCentre(c.scale, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    std::string samples;
    for (const std::string& band : Bands(*stream)) samples += band;
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(w) * h);
    double mass = 0, mx = 0, my = 0;
    for (std::int32_t row = 0; row < h; ++row)
      for (std::int32_t col = 0; col < w; ++col) {
        const double dark = 255 - static_cast<unsigned char>(samples[row * w + col]);
        mass += dark;
        mx += dark * (x + c.scale * col);
        my += dark * (y + c.scale * row);
      }
    EXPECT_NEAR(mx / mass, 27.30, 0.05);
    EXPECT_NEAR(my / mass, 35.80, 0.05);
  }
}

TEST_F(JPG2KStreamTest, ColourSpecificationsAreChosenByPrecedence) {
  {
    auto stream = Open(Jp2(Ihdr(1) + Icc(0) + Colr(17, 3), kGrey));
    const auto space = stream->GetColorSpace();
    ASSERT_TRUE(space);
    EXPECT_EQ(space->family, ImageColorSpace::Family::kDeviceGray);
  }
  {
    auto stream = Open(Jp2(Ihdr(1) + Icc(2) + Colr(17, 3), kGrey));
    EXPECT_THROW(stream->GetColorSpace(), mvk::unimplemented);
  }
  {
    auto stream = Open(Jp2(Ihdr(1) + Colr(14), kGrey));
    EXPECT_THROW(stream->GetColorSpace(), mvk::unimplemented);
  }
}

TEST_F(JPG2KStreamTest, AnUnsupportedColourSpaceWarnsAndFallsBackOnTheChannels) {
  const std::string rgb = ReadFile(FixturePath("jp2k/rgb.j2k"));
  auto stream = Open(Jp2(Ihdr(3) + Colr(22), rgb));  // YPbPr
  int a = -1, b = -1, c = -1;
  const auto space = stream->GetColorSpace();
  ASSERT_TRUE(space);
  EXPECT_EQ(space->family, ImageColorSpace::Family::kDeviceRGB);
  EXPECT_TRUE(stream->GetDecodeWarning(a, b, c));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 4);
}

// sYCC and e-sYCC colours are delivered as RGB: R = Y + 1.402 Cr',
// G = Y - 0.34413 Cb' - 0.71414 Cr', B = Y + 1.772 Cb', with Cb' and Cr' the
// chroma less 128, rounded and clamped.
TEST_F(JPG2KStreamTest, YCbCrColoursAreDeliveredAsRgb) {
  const std::string ycc = Samples(ReadFile(FixturePath("jp2k/c.ppm")));
  std::string rgb;
  for (std::size_t i = 0; i + 2 < ycc.size(); i += 3) {
    const double y = static_cast<unsigned char>(ycc[i]);
    const double cb = static_cast<unsigned char>(ycc[i + 1]) - 128.0;
    const double cr = static_cast<unsigned char>(ycc[i + 2]) - 128.0;
    // Through an integer: a double of 255 converted to char straight is
    // undefined (the optimiser may make it 127).
    for (double v : {y + 1.402 * cr, y - 0.34413 * cb - 0.71414 * cr, y + 1.772 * cb})
      rgb += static_cast<char>(
          static_cast<unsigned char>(std::clamp(static_cast<int>(std::floor(v + 0.5)), 0, 255)));
  }
  for (unsigned space : {18u, 24u}) {
    SCOPED_TRACE(space);
    auto stream = Open(Jp2(Ihdr(3) + Colr(space), ReadFile(FixturePath("jp2k/rgb.j2k"))));
    const auto cs = stream->GetColorSpace();
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->family, ImageColorSpace::Family::kDeviceRGB);
    int a, b, c;
    EXPECT_FALSE(stream->GetDecodeWarning(a, b, c));
    const auto bands = Bands(*stream);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0], rgb);
  }
}

// Sub-sampled YCC files of odd sizes, and a 4:4:4 one, each with a colour
// box naming sYCC: the RGB opj_decompress gives, within 1 where the coding
// is reversible; the chroma of each sample repeats over its block. The
// irreversible file's planes differ from opj_decompress's by rounding only
// (within 1), which the conversion can widen to 3.
TEST_F(JPG2KStreamTest, SubsampledYccDecodesToTheRgbOfOtherDecoders) {
  const struct {
    const char* name;
    int tolerance;
  } cases[] = {{"ycc420", 1}, {"ycc422", 1}, {"ycc444", 1}, {"ycc420-97", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("jp2k/") + c.name;
    auto stream = Open(ReadFile(FixturePath(name + ".jp2")));
    std::int32_t width = 0, height = 0;
    stream->StartDecode(1, &width, &height);
    EXPECT_EQ(width, 23);
    EXPECT_EQ(height, 17);
    const auto space = stream->GetColorSpace();
    ASSERT_TRUE(space);
    EXPECT_EQ(space->family, ImageColorSpace::Family::kDeviceRGB);
    std::string ours;
    for (const std::string& band : Bands(*stream)) ours += band;
    const std::string theirs = Samples(ReadFile(FixturePath(name + ".ppm")));
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
      worst = std::max(worst, std::abs(static_cast<unsigned char>(ours[i]) -
                                       static_cast<unsigned char>(theirs[i])));
    EXPECT_LE(worst, c.tolerance);
  }
}

// An ICC profile with no colour space in the PDF: the device family of the
// component count its colour-space signature names, and the profile itself
// for the colour layer.
TEST_F(JPG2KStreamTest, AnIccProfileGivesTheFamilyOfItsSignature) {
  struct Case {
    const char* signature;
    int components;
    std::string codestream;
    ImageColorSpace::Family family;
  };
  const Case cases[] = {
      {"GRAY", 1, kGrey, ImageColorSpace::Family::kDeviceGray},
      {"RGB ", 3, ReadFile(FixturePath("jp2k/rgb.j2k")), ImageColorSpace::Family::kDeviceRGB},
      {"CMYK", 4, ReadFile(FixturePath("jp2k/rgba.j2k")), ImageColorSpace::Family::kDeviceCMYK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    std::string profile(128, '\0');
    profile.replace(16, 4, c.signature);
    auto stream = Open(Jp2(Ihdr(c.components) + Box("colr", U8(2) + U8(0) + U8(0) + profile),
                           c.codestream));
    const auto space = stream->GetColorSpace();
    ASSERT_TRUE(space);
    EXPECT_EQ(space->family, c.family);
    EXPECT_EQ(space->icc_profile, std::vector<std::uint8_t>(profile.begin(), profile.end()));
  }
}

TEST_F(JPG2KStreamTest, APaletteBecomesAnIndexedSpace) {
  // Two entries of three columns, the last of 16 bits.
  const std::string pclr = Box("pclr", U16(2) + U8(3) + U8(7) + U8(7) + U8(15) + U8(10) + U8(20) +
                                           U16(0xFFFF) + U8(40) + U8(50) + U16(0x8000));
  const std::string cmap =
      Box("cmap", U16(0) + U8(1) + U8(0) + U16(0) + U8(1) + U8(1) + U16(0) + U8(1) + U8(2));
  auto stream = Open(Jp2(Ihdr(1) + pclr + cmap + Colr(16), kGrey));
  const auto space = stream->GetColorSpace();
  ASSERT_TRUE(space);
  EXPECT_EQ(space->family, ImageColorSpace::Family::kDeviceRGB);
  EXPECT_EQ(space->entries, 2);
  EXPECT_EQ(space->lookup, (std::vector<std::uint8_t>{10, 20, 255, 40, 50, 128}));
  // One index per pixel.
  const auto bands = Bands(*stream);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].size(), 32u);
}

// Indices narrower than a byte are delivered as they are: a 4-bit index
// 15 stays 15 for the palette (or the PDF's Indexed space) to look up,
// where a 4-bit grey sample is stretched to 255.
TEST_F(JPG2KStreamTest, NarrowPaletteIndicesAreNotStretched) {
  // 8 x 4 samples of 4 bits, 0 to 15 along each row (opj_compress -F
  // 8,4,1,4,u of those bytes).
  const std::string fourBits = ReadFile(FixturePath("jp2k/index4.j2k"));
  std::string entries;
  for (int e = 0; e < 16; ++e) entries += U8(e * 16) + U8(255 - e * 16) + U8(e);
  const std::string pclr = Box("pclr", U16(16) + U8(3) + U8(7) + U8(7) + U8(7) + entries);
  const std::string cmap =
      Box("cmap", U16(0) + U8(1) + U8(0) + U16(0) + U8(1) + U8(1) + U16(0) + U8(1) + U8(2));
  auto grey = Open(fourBits);
  auto indexed = Open(Jp2(Ihdr(1, 3) + pclr + cmap + Colr(16), fourBits));
  const auto space = indexed->GetColorSpace();
  ASSERT_TRUE(space);
  EXPECT_EQ(space->entries, 16);
  std::string stretched, indices, expected;
  for (const std::string& band : Bands(*grey)) stretched += band;
  for (const std::string& band : Bands(*indexed)) indices += band;
  for (int i = 0; i < 32; ++i) expected += static_cast<char>(i % 16);
  EXPECT_EQ(indices, expected);
  ASSERT_EQ(stretched.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(static_cast<unsigned char>(stretched[i]), 17 * expected[i]) << "sample " << i;
}

// An alpha channel the file has is delivered as the opacity band.
TEST_F(JPG2KStreamTest, AnOpacityChannelIsDeliveredWhenAlphaIsSelected) {
  const std::string cdef =
      Box("cdef", U16(4) + U16(0) + U16(0) + U16(1) + U16(1) + U16(0) + U16(2) + U16(2) + U16(0) +
                      U16(3) + U16(3) + U16(1) + U16(0));
  const std::string file = Jp2(Ihdr(4) + Colr(16) + cdef, ReadFile(FixturePath("jp2k/rgba.j2k")));
  const std::string planes = ReadFile(FixturePath("jp2k/rgba.raw"));
  const std::size_t n = 24 * 20;
  auto colour = Open(file);
  EXPECT_TRUE(colour->HasAlpha());
  auto bands = Bands(*colour);
  ASSERT_EQ(bands.size(), 1u);
  ASSERT_EQ(bands[0].size(), 3 * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(bands[0][3 * i + c], planes[c * n + i]) << i;
  auto alpha = Open(file);
  alpha->SelectColorChannels(false);
  EXPECT_FALSE(alpha->ColorChannelsSelected());
  EXPECT_EQ(alpha->GetColorSpace()->family, ImageColorSpace::Family::kDeviceGray);
  bands = Bands(*alpha);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0], planes.substr(3 * n, n));
}

// An image with opacity but no opacity channel (a chroma key) gets an opaque
// band, never an uninitialised one.
TEST_F(JPG2KStreamTest, AlphaWithoutAnOpacityChannelIsOpaque) {
  const std::string jplh = Box("jplh", Box("opct", U8(2) + U8(1) + U8(0)));
  auto stream = Open(Jp2(Ihdr(1) + Colr(17), kGrey, jplh));
  EXPECT_TRUE(stream->HasAlpha());
  stream->SelectColorChannels(false);
  const auto bands = Bands(*stream);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0], std::string(32, '\xFF'));
}

TEST_F(JPG2KStreamTest, MoreThanOneOpacityChannelIsCorrupt) {
  const std::string cdef =
      Box("cdef", U16(2) + U16(0) + U16(1) + U16(0) + U16(1) + U16(1) + U16(0));
  const std::string two = kSOC + Siz(8, 4, 2) + Cod(1) + Qcd(1) + kEOC;
  auto stream = Open(
      Jp2(Box("ihdr", U32(4) + U32(8) + U16(2) + U8(7) + U8(7) + U8(0) + U8(0)) + Colr(17) + cdef,
          two));
  stream->SelectColorChannels(false);
  EXPECT_THROW(stream->next_block(), mvk::corrupt_data);
}

TEST_F(JPG2KStreamTest, CodecFailuresBecomeEngineExceptions) {
  EXPECT_THROW(Open("not a JPEG 2000 file at all"), mvk::corrupt_data);  // 17
  EXPECT_THROW(Open(kSOC + Siz(8, 4, 1, 0, 0, 0x87) + Cod(1) + Qcd(1) + kEOC),
               mvk::unimplemented);  // 29: signed
  using morvane::pdf::render::ThrowForJP2KError;
  struct Row {
    int code;
    int kind;  // 0 corrupt, 1 memory, 2 unimplemented, 3 unknown
  };
  for (const Row row : {Row{1, 0}, Row{7, 0}, Row{8, 1}, Row{9, 1}, Row{10, 0}, Row{27, 0},
                        Row{28, 3}, Row{29, 2}, Row{31, 2}, Row{32, 3}, Row{0, 3}}) {
    try {
      ThrowForJP2KError(row.code);
    } catch (const mvk::corrupt_data&) {
      EXPECT_EQ(row.kind, 0) << row.code;
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(row.kind, 1) << row.code;
    } catch (const mvk::unimplemented&) {
      EXPECT_EQ(row.kind, 2) << row.code;
    } catch (const mvk::unknown&) {
      EXPECT_EQ(row.kind, 3) << row.code;
    }
  }
}

// An exception from below the store (a failing filter) is the one the
// engine sees, not the codec's code for the read that failed.
TEST_F(JPG2KStreamTest, AFailingSourcePassesItsExceptionThrough) {
  EXPECT_THROW(Open(ReadFile(FixturePath("jp2k/rgb.j2k")), 3), mvk::unimplemented);
}

TEST_F(JPG2KStreamTest, BandSizesAreCheckedBeforeAllocating) {
  using morvane::pdf::render::JPG2KBandSize;
  EXPECT_EQ(JPG2KBandSize(24, 20, 3), 1440u);
  EXPECT_THROW(JPG2KBandSize(std::uint64_t{1} << 33, std::uint64_t{1} << 33, 4), std::bad_alloc);
  EXPECT_THROW(JPG2KBandSize(32766, 32766, 4), std::bad_alloc);
}

TEST_F(JPG2KStreamTest, TheFactoryHandsOutTheImageInterface) {
  morvane::pdf::render::ImageStream* image = nullptr;
  auto source = mvk::make_engine_unique<ChunkedStream>(ReadFile(FixturePath("jp2k/rgb.j2k")), -1);
  auto stream =
      morvane::pdf::render::MakeJpxDecodeStream(std::move(source), nullptr, false, &image);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->StartDecode(2, nullptr, nullptr), 2);
  EXPECT_FALSE(stream->next_block().empty());
}

}  // namespace

namespace {

TEST(JPG2KFilter, JpxDecodeReadsThroughTheFilterChainOnceRegistered) {
  jp2k_testing::RegisterClient();
  morvane::pdf::render::RegisterJpxDecodeFilter();
  const std::string bytes = folivo::testing::ReadFile(folivo::testing::FixturePath("jp2k/rgb.j2k"));
  auto store = mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
  const std::string_view filters[] = {"JPXDecode"};
  morvane::pdf::render::ImageStream* image = nullptr;
  auto stream = morvane::data_io::ApplyFilters(mvk::make_data_store_stream(store), filters, {},
                                               false, &image);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->DefinesBitsPerComponent());
  const mvk::data_block band = stream->next_block();
  EXPECT_EQ(band.length, 24u * 20 * 3);
}

}  // namespace
