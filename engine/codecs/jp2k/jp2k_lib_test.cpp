// The library interface end to end: opening, queries, decoding tiles into
// buffers, and the failures the interface reports.
#include "engine/codecs/jp2k/jp2k_lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jp2k_image.h"
#include "engine/codecs/jp2k/jp2k_image_data.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"
#include "engine/foundation/data_io/testing/mq_encoder.h"
#include "tests/support/testing.h"

namespace {

using namespace jp2k_testing;
using folivo::testing::FixturePath;
using folivo::testing::ReadFile;

// An image opened over bytes in memory, destroyed with everything it holds.
class OpenImage {
 public:
  explicit OpenImage(std::string bytes, bool seekable = true) {
    RegisterClient();
    source_.data = std::move(bytes);
    source_.seekable = seekable;
    table_ = MemoryStreamCallbacks();
    params_ = JP2KImageParamsCreate();
    decode_ = JP2KDecodeParamsCreate();
    decode_->imageParams = params_;
    image_ = JP2KImageCreate();
    code_ = JP2KImageInit(image_, &source_, &table_, decode_);
  }
  ~OpenImage() {
    JP2KImageParamsFreeProperties(params_);
    JP2KImageDestroy(image_);
    JP2KDecodeParamsDestroy(decode_);
    JP2KImageParamsDestroy(params_);
  }
  int code() const { return code_; }
  JP2KImage* image() { return image_; }
  JP2KImageParams* params() { return params_; }
  std::int32_t levels() { return JP2KImageGetNumDecompLevels(image_); }

  // Tile t at `level` as interleaved 8-bit samples; the code in *rc.
  std::vector<std::uint8_t> DecodeToBuffer(std::int32_t t, std::int32_t level, int* rc,
                                           std::int32_t* width = nullptr,
                                           std::int32_t* height = nullptr) {
    JP2KImageData* out = JP2KImageDataCreate();
    *rc = JP2KImageDecodeTile(image_, t, level, 8, 255, 0, out);
    std::vector<std::uint8_t> samples;
    if (*rc == 0 && JP2KImageDataGetBuffer(out)) {
      const auto* p = static_cast<const std::uint8_t*>(JP2KLockHandle(JP2KImageDataGetBuffer(out)));
      const std::size_t n = static_cast<std::size_t>(out->width) * out->height *
                            out->bytesPerSample * std::max(1, JP2KImageGetNumColorChannels(image_));
      samples.assign(p, p + n);
      JP2KUnlockHandle(JP2KImageDataGetBuffer(out));
      if (width) *width = out->width;
      if (height) *height = out->height;
    }
    JP2KImageDataDestroy(out);
    return samples;
  }

 private:
  MemoryStream source_;
  JP2KStreamCallbacks table_{};
  JP2KImageParams* params_;
  JP2KDecodeParams* decode_;
  JP2KImage* image_;
  int code_;
};

// The samples of a binary PGM or PPM (8 bits), past its header and comments.
std::string PnmSamples(const std::string& pnm) {
  std::size_t p = 0;
  for (int fields = 0; fields < 4; ++fields) {
    while (p < pnm.size() && (std::isspace(static_cast<unsigned char>(pnm[p])) || pnm[p] == '#')) {
      if (pnm[p] == '#')
        p = pnm.find('\n', p);
      else
        ++p;
    }
    while (p < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[p]))) ++p;
  }
  return pnm.substr(p + 1);
}

std::string Cdef(const std::vector<std::array<int, 3>>& defs) {
  std::string body = U16(static_cast<unsigned>(defs.size()));
  for (const auto& d : defs) body += U16(d[0]) + U16(d[1]) + U16(d[2]);
  return Box("cdef", body);
}

TEST(JP2KLib, InitWithoutAStreamTableLeavesTheLastErrorAlone) {
  RegisterClient();
  JP2KImage* image = JP2KImageCreate();
  JP2KDecodeParams* decode = JP2KDecodeParamsCreate();
  MemoryStream source;
  EXPECT_EQ(JP2KImageInit(image, &source, nullptr, decode), kJP2KInvalidArgument);
  EXPECT_EQ(JP2KImageGetLastError(image)->code, 0);
  EXPECT_EQ(JP2KImageGetLastError(image)->line, -1);
  JP2KImageDestroy(image);
  JP2KDecodeParamsDestroy(decode);
}

TEST(JP2KLib, AStreamWithNeitherSignatureIsRefused) {
  OpenImage image("GIF89a and some more bytes");
  EXPECT_EQ(image.code(), kJP2KNoSignature);
  EXPECT_EQ(JP2KImageGetLastError(image.image())->severity, kJP2KSeverityError);
}

TEST(JP2KLib, AnRgbCodestreamDecodesLosslesslyIntoInterleavedSamples) {
  OpenImage image(ReadFile(FixturePath("jp2k/rgb.j2k")));
  ASSERT_EQ(image.code(), 0);
  EXPECT_EQ(JP2KImageGetNumComponents(image.image()), 3);
  EXPECT_EQ(JP2KImageGetNumColorChannels(image.image()), 3);
  EXPECT_EQ(JP2KImageGetOpacityType(image.image()), 4);
  int rc;
  std::int32_t w, h;
  const auto samples = image.DecodeToBuffer(0, image.levels(), &rc, &w, &h);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(std::string(samples.begin(), samples.end()),
            PnmSamples(ReadFile(FixturePath("jp2k/c.ppm"))));
}

// The component transform belongs to the codestream's first three
// components; a channel definition only says in which order they are shown.
TEST(JP2KLib, ChannelDefinitionsReorderChannelsAfterTheComponentTransform) {
  const std::string codestream = ReadFile(FixturePath("jp2k/rgb.j2k"));
  OpenImage image(Jp2(Ihdr(3) + Colr(16) + Cdef({{0, 0, 3}, {1, 0, 2}, {2, 0, 1}}), codestream));
  ASSERT_EQ(image.code(), 0);
  EXPECT_EQ(JP2KImageGetComponentOfColorChannel(image.image(), 1), 2);
  int rc;
  const auto samples = image.DecodeToBuffer(0, image.levels(), &rc);
  ASSERT_EQ(rc, 0);
  const std::string rgb = PnmSamples(ReadFile(FixturePath("jp2k/c.ppm")));
  ASSERT_EQ(samples.size(), rgb.size());
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    ASSERT_EQ(samples[i], static_cast<std::uint8_t>(rgb[i + 2])) << i;
    ASSERT_EQ(samples[i + 1], static_cast<std::uint8_t>(rgb[i + 1])) << i;
    ASSERT_EQ(samples[i + 2], static_cast<std::uint8_t>(rgb[i])) << i;
  }
}

TEST(JP2KLib, RegionOfInterestShiftsBeyond32BitsDoNotWrap) {
  OpenImage image(ReadFile(FixturePath("jp2k/roi40.j2k")));
  ASSERT_EQ(image.code(), 0);
  int rc;
  const auto samples = image.DecodeToBuffer(0, image.levels(), &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(std::string(samples.begin(), samples.end()),
            PnmSamples(ReadFile(FixturePath("jp2k/g.pgm"))));
}

// Passes received before the codestream ends are decoded, whichever layer
// brought them: a stream cut after its first layer shows that layer.
TEST(JP2KLib, AStreamCutAfterItsFirstLayerDecodesThatLayer) {
  FOLIVO_PROGRAM_OR_SKIP("opj_decompress");
  const std::string full = ReadFile(FixturePath("jp2k/layers97.j2k"));
  // One component, three resolutions: the fourth SOP starts the second layer.
  std::size_t cut = 0;
  for (int sop = 0; sop < 4; ++sop) cut = full.find("\xFF\x91", cut + 1);
  ASSERT_NE(cut, std::string::npos);
  OpenImage image(full.substr(0, cut));
  ASSERT_EQ(image.code(), 0);
  int rc;
  const auto ours = image.DecodeToBuffer(0, image.levels(), &rc);
  ASSERT_EQ(rc, 0);
  const folivo::testing::TemporaryDirectory folder;
  const std::string out = (folder.path() / "layer1.pgm").string();
  folivo::testing::RunCommand("opj_decompress -quiet -l 1 -i " +
                              FixturePath("jp2k/layers97.j2k").string() + " -o " + out +
                              " >/dev/null 2>&1");
  const std::string theirs = PnmSamples(ReadFile(out));
  ASSERT_EQ(ours.size(), theirs.size());
  int worst = 0, grey = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    worst = std::max(worst, std::abs(int{ours[i]} - static_cast<unsigned char>(theirs[i])));
    grey += ours[i] == 128;
  }
  EXPECT_LE(worst, 1);
  EXPECT_LT(grey, static_cast<int>(ours.size()) / 4);
}

TEST(JP2KLib, ReducedLevelsHalveTheSize) {
  OpenImage image(ReadFile(FixturePath("jp2k/layers97.j2k")));
  ASSERT_EQ(image.code(), 0);
  ASSERT_EQ(image.levels(), 2);
  std::int32_t x0, x1, y0, y1;
  JP2KGeometryGetImageRect(JP2KImageGetGeometry(image.image()), 1, 2, &x0, &x1, &y0, &y1);
  EXPECT_EQ(x1 - x0, 32);
  int rc;
  std::int32_t w, h;
  image.DecodeToBuffer(0, 1, &rc, &w, &h);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  JP2KImageData* out = JP2KImageDataCreate();
  EXPECT_EQ(JP2KImageDecodeTile(image.image(), 0, 3, 8, 255, 0, out), kJP2KInvalidArgument);
  EXPECT_EQ(JP2KImageDecodeTile(image.image(), 1, 2, 8, 255, 0, out), kJP2KInvalidArgument);
  JP2KImageDataDestroy(out);
  EXPECT_EQ(JP2KImageGetTileComponent(image.image(), 1, 0), nullptr);
}

// A buffer decode upsamples the subsampled colour channels as it interleaves
// them; the components it does not interleave are still handed out full
// size, with the samples a decode into components gives them. The codestream
// (opj_compress from random raw samples) has two components, subsampled 2 x 1
// and 2 x 2; a grey JP2 header makes the first the only colour channel.
TEST(JP2KLib, ComponentsBesideTheBufferAreUpsampledWhole) {
  const std::string bytes =
      Jp2(Ihdr(2) + Colr(17), ReadFile(FixturePath("jp2k/subsampled-two-components.j2k")));
  OpenImage buffered(bytes), components(bytes);
  ASSERT_EQ(buffered.code(), 0);
  ASSERT_EQ(components.code(), 0);
  int rc;
  std::int32_t width, height;
  buffered.DecodeToBuffer(0, 0, &rc, &width, &height);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(JP2KImageDecodeTile(components.image(), 0, 0, 8, 255, 0, nullptr), 0);
  const std::int32_t count = JP2KImageGetNumComponents(buffered.image());
  const std::int32_t interleaved = JP2KImageGetNumColorChannels(buffered.image());
  ASSERT_LT(interleaved, count);
  for (std::int32_t c = interleaved; c < count; ++c) {
    SCOPED_TRACE(c);
    const JP2KImageData* mine =
        JP2KTileComponentGetImageData(JP2KImageGetTileComponent(buffered.image(), 0, c));
    const JP2KImageData* theirs =
        JP2KTileComponentGetImageData(JP2KImageGetTileComponent(components.image(), 0, c));
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(mine->width, width);
    EXPECT_EQ(mine->height, height);
    ASSERT_EQ(theirs->width, width);
    ASSERT_EQ(theirs->height, height);
    const auto* a = static_cast<const std::uint8_t*>(JP2KLockHandle(mine->handle));
    const auto* b = static_cast<const std::uint8_t*>(JP2KLockHandle(theirs->handle));
    const std::size_t n = static_cast<std::size_t>(width) * height;
    EXPECT_TRUE(std::equal(a, a + n, b));
    JP2KUnlockHandle(mine->handle);
    JP2KUnlockHandle(theirs->handle);
  }
}

// A hostile codestream whose progression walk asks every one of 16,384
// components at every position of its tile, once per tile-part, though it
// has few packets: the walk stops once it has spent the tile's budget, and
// the tile decodes from what was read. The steps the walk took are held to
// a bound (its budget is 2^24 and 64 a packet, and the tile has few
// packets): ending before a test's timeout would prove nothing.
TEST(JP2KLib, AProgressionWalkOverManyComponentsEndsWithinItsBudget) {
  OpenImage image(ReadFile(FixturePath("jp2k/pcrl-16384-components.j2k")));
  ASSERT_EQ(image.code(), 0);
  EXPECT_EQ(JP2KImageDecodeTile(image.image(), 0, 0, 8, 255, 0, nullptr), 0);
  const std::int64_t steps = image.image()->tiles[0].walkSteps;
  EXPECT_LE(steps, std::int64_t{1} << 25);
  // The walk did run into its budget: the fixture asks for far more.
  EXPECT_GE(steps, std::int64_t{1} << 24);
}

// Packet header bits, with a 0 bit stuffed after every 0xFF byte.
class HeaderBits {
 public:
  HeaderBits& Put(int bit, int count = 1) {
    for (int i = 0; i < count; ++i) {
      if (used_ == 8) {
        bytes_ += static_cast<char>(byte_);
        used_ = byte_ == 0xFF ? 1 : 0;
        byte_ = 0;
      }
      byte_ |= (bit & 1) << (7 - used_++);
    }
    return *this;
  }
  HeaderBits& Value(unsigned v, int bits) {
    for (int i = bits - 1; i >= 0; --i) Put(v >> i & 1);
    return *this;
  }
  // The header, with the byte a final 0xFF calls for.
  std::string Bytes() const {
    std::string out = bytes_ + static_cast<char>(byte_);
    if (byte_ == 0xFF) out += '\0';
    return out;
  }

 private:
  std::string bytes_;
  unsigned byte_ = 0;
  int used_ = 0;
};

// The cleanup pass of a 4 x 4 code-block of one bit-plane in which only the
// top-left coefficient is significant (+1).
std::string OneCoefficientCodeBlock() {
  morvane::data_io::testing::MQEncoder e;
  std::uint8_t cx[19] = {};
  cx[0] = 2 * 4;
  cx[17] = 2 * 3;
  cx[18] = 2 * 46;
  e.Encode(cx[17], 1);  // column 0: run interrupted
  e.Encode(cx[18], 0);  // at row 0
  e.Encode(cx[18], 0);
  e.Encode(cx[9], 0);  // positive
  e.Encode(cx[3], 0);  // row 1: its neighbour above is significant
  e.Encode(cx[0], 0);
  e.Encode(cx[0], 0);
  e.Encode(cx[5], 0);  // column 1, row 0: its left neighbour is significant
  e.Encode(cx[1], 0);  // row 1: a diagonal neighbour
  e.Encode(cx[0], 0);
  e.Encode(cx[0], 0);
  e.Encode(cx[17], 0);  // columns 2 and 3: runs of nothing
  e.Encode(cx[17], 0);
  std::vector<std::uint8_t> bytes = e.Flush();
  if (!bytes.empty() && bytes.back() == 0xFF) bytes.pop_back();
  return std::string(bytes.begin(), bytes.end());
}

// An 8 x 8 image of one decomposition level whose only data is a code-block
// of the LH band. The HL band before it in the packet either is not included
// or announces a segment length of 30 bits (27 Lblock increments): no
// segment is that long, so that band's header ends there, and the LH and HH
// bands that follow are still read.
std::string OneLevelImage(bool overlongBand) {
  const std::string body = OneCoefficientCodeBlock();
  int bits = 3;
  while ((1u << bits) <= body.size()) ++bits;
  HeaderBits h;
  h.Put(1);  // not empty
  if (overlongBand) {
    h.Put(1).Put(0, 8).Put(1);   // HL: included, 8 zero bit-planes
    h.Put(0).Put(1, 27).Put(0);  // one pass; Lblock 30
  } else {
    h.Put(0);  // HL: not included
  }
  h.Put(1).Put(0, 8).Put(1).Put(0);  // LH: included, 8 zero bit-planes, one pass
  h.Put(1, bits - 3).Put(0).Value(static_cast<unsigned>(body.size()), bits);
  h.Put(0);                                              // HH: not included
  const std::string packets = U8(0) + h.Bytes() + body;  // the LL packet is empty
  return kSOC + Siz(8, 8) + Cod(1) + Qcd(1) +
         Sot(0, static_cast<std::uint32_t>(12 + 2 + packets.size())) + kSOD + packets + kEOC;
}

TEST(JP2KLib, AnOverlongSegmentLengthEndsOnlyItsBandsHeader) {
  int rc;
  OpenImage plain(OneLevelImage(false));
  ASSERT_EQ(plain.code(), 0);
  const auto expected = plain.DecodeToBuffer(0, 1, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_NE(expected, std::vector<std::uint8_t>(64, 128));  // the LH coefficient shows
  OpenImage overlong(OneLevelImage(true));
  ASSERT_EQ(overlong.code(), 0);
  EXPECT_EQ(overlong.DecodeToBuffer(0, 1, &rc), expected);
  EXPECT_EQ(rc, 0);
}

// A fuzzed codestream whose packet headers announce code-block lengths of
// hundreds of megabytes over a few hundred bytes of data: the decode driver
// takes only the bytes that are there, and the tile decodes from them.
TEST(JP2KLib, CodeBlockLengthsPastTheDataAllocateOnlyTheData) {
  OpenImage image(ReadFile(FixturePath("jp2k/lengths-past-the-data.j2k")));
  ASSERT_EQ(image.code(), 0);
  int rc;
  image.DecodeToBuffer(0, image.levels(), &rc);
  EXPECT_EQ(rc, 0);
}

TEST(JP2KLib, ATileWithoutDataDecodesToMidGrey) {
  OpenImage image(kSOC + Siz(8, 4) + Cod(1) + Qcd(1) + kEOC);
  ASSERT_EQ(image.code(), 0);
  int rc;
  const auto samples = image.DecodeToBuffer(0, 1, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(samples, std::vector<std::uint8_t>(32, 128));
}

TEST(JP2KLib, ARawCodestreamThatCannotSeekOpensAndDecodes) {
  OpenImage image(ReadFile(FixturePath("jp2k/rgb.j2k")), false);
  ASSERT_EQ(image.code(), 0);
  int rc;
  const auto samples = image.DecodeToBuffer(0, image.levels(), &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(std::string(samples.begin(), samples.end()),
            PnmSamples(ReadFile(FixturePath("jp2k/c.ppm"))));
}

struct OpenCase {
  const char* name;
  std::string bytes;
  int code;
  friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
};

class JP2KOpenCases : public ::testing::TestWithParam<OpenCase> {};

TEST_P(JP2KOpenCases, EndWithTheirCode) {
  OpenImage image(GetParam().bytes);
  EXPECT_EQ(image.code(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, JP2KOpenCases,
    ::testing::Values(
        OpenCase{"a JP2 file without colour specification", Jp2(Ihdr(1), kGrey), 15},
        OpenCase{"a JP2 header of another component count", Jp2(Ihdr(3) + Colr(17), kGrey), 21},
        OpenCase{"a JP2 header of another depth", Jp2(Ihdr(1, 11) + Colr(17), kGrey), 21},
        OpenCase{"a signed component", kSOC + Siz(8, 4, 1, 0, 0, 0x87) + Cod(1) + Qcd(1) + kEOC,
                 29},
        OpenCase{"packed packet headers",
                 kSOC + Siz(8, 4) + Cod(1) + Qcd(1) + Segment(0xFF60, std::string(3, '\0')) + kEOC,
                 29},
        OpenCase{"an image offset past its first tile",
                 kSOC +
                     Segment(0xFF51, U16(0) + U32(8) + U32(4) + U32(6) + U32(0) + U32(4) + U32(4) +
                                         U32(0) + U32(0) + U16(1) + U8(7) + U8(1) + U8(1)) +
                     Cod(1) + Qcd(1) + kEOC,
                 15}),
    [](const auto& info) {
      std::string n;
      for (char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

TEST(JP2KLib, ChannelQueriesFollowTheBoxes) {
  {
    // A single unspecified channel of a greyscale image is its colour.
    OpenImage image(Jp2(Ihdr(1) + Colr(17) + Cdef({{0, 65535, 0}}), kGrey));
    ASSERT_EQ(image.code(), 0);
    EXPECT_EQ(JP2KImageGetNumColorChannels(image.image()), 1);
    EXPECT_EQ(JP2KImageGetChannelType(image.image(), 0), 0);
  }
  {
    // An opacity box wins over the channel definitions.
    const std::string jplh = Box("jplh", Box("opct", U8(2) + U8(1) + U8(0)));
    std::string file = Box("jP  ", "\x0D\x0A\x87\x0A") + Box("ftyp", "jp2 " + U32(0) + "jp2 ") +
                       Box("jp2h", Ihdr(1) + Colr(17) + Cdef({{0, 1, 0}})) + jplh +
                       Box("jp2c", kGrey);
    OpenImage image(file);
    ASSERT_EQ(image.code(), 0);
    EXPECT_EQ(JP2KImageGetOpacityType(image.image()), 2);
  }
  {
    OpenImage image(Jp2(Ihdr(1) + Colr(17) + Cdef({{0, 1, 0}}), kGrey));
    ASSERT_EQ(image.code(), 0);
    EXPECT_EQ(JP2KImageGetOpacityType(image.image()), 0);
    EXPECT_EQ(JP2KImageGetNumColorChannels(image.image()), 0);
    EXPECT_EQ(JP2KImageGetChannelType(image.image(), 0), 1);
  }
  {
    // An enumerated space of unknown channel count without definitions.
    OpenImage image(Jp2(Ihdr(1) + Colr(2), kGrey));
    ASSERT_EQ(image.code(), 0);
    EXPECT_EQ(JP2KImageGetNumColorChannels(image.image()), -1);
    int rc;
    image.DecodeToBuffer(0, 1, &rc);
    EXPECT_EQ(rc, kJP2KInvalidArgument);
  }
}

TEST(JP2KLib, GeometryQueriesTolerateNull) {
  EXPECT_EQ(JP2KGeometryGetNumTilesX(nullptr), -1);
  EXPECT_EQ(JP2KGeometryGetTileRow(nullptr, 3), -1);
  std::int32_t x0 = 7, x1 = 7, y0 = 7, y1 = 7;
  JP2KGeometryGetImageRect(nullptr, 0, 0, &x0, &x1, &y0, &y1);
  EXPECT_EQ(x0 + x1 + y0 + y1, 0);
  EXPECT_EQ(JP2KGeometryCopy(nullptr, nullptr), nullptr);
}

}  // namespace
