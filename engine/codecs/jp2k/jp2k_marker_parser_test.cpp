/*
 * Feeds hand-built codestreams to ParseCodestreamMarkers and checks its return code, the cursor it
 * leaves behind and the fields it fills in. A parse starts in Open, which drops the previous
 * manager and binds a new stream to the given bytes, so one test can parse several inputs in turn.
 * header_ therefore holds the result of the latest parse alone. A table of named cases covers the
 * edges of the main header; the tests around it look into single segments, tile-part headers and
 * damaged input.
 */
#include "engine/codecs/jp2k/jp2k_marker_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_header_info.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

namespace {

using namespace jp2k_testing;

// Headers come from JP2KHeaderInfoCreate, so the unique_ptr has to release them through the
// matching destroy function instead of delete.
struct HeaderDeleter {
  void operator()(JP2KHeaderInfo* h) const { JP2KHeaderInfoDestroy(h); }
};
using HeaderPtr = std::unique_ptr<JP2KHeaderInfo, HeaderDeleter>;

// The stream is opened on the addresses of source_ and table_, and the manager on that of stream_.
// They are members, not locals of Open, because the parse still reads through them after Open has
// returned.
class JP2KMarkerParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creating a header or manager may allocate, and that needs a registered client table.
    RegisterClient();
    table_ = MemoryStreamCallbacks();
  }
  // Runs before the members are destroyed, so the manager is released while the stream it was
  // given still exists.
  void TearDown() override { mgr_.Destroy(); }

  // Parses a main header from the bytes.
  int ParseMain(const std::string& bytes) {
    Open(bytes);
    header_.reset(JP2KHeaderInfoCreate(true, 0));
    return ParseCodestreamMarkers(header_.get(), &mgr_, nullptr);
  }
  // Parses a tile-part header of a one-component image from the bytes.
  int ParseTilePart(const std::string& bytes, std::int64_t* psot = nullptr) {
    Open(bytes);
    header_.reset(JP2KHeaderInfoCreate(false, 1));
    // SIZ is refused in a tile-part header, so the component count it would have supplied is set
    // by hand.
    header_->componentCount = 1;
    return ParseCodestreamMarkers(header_.get(), &mgr_, psot);
  }
  void Open(const std::string& bytes) {
    // The old manager is destroyed before it is overwritten; assigning first would lose track of
    // what it held.
    mgr_.Destroy();
    mgr_ = JP2KDecDataMgr{};
    source_ = MemoryStream{};
    source_.data = bytes;
    // ASSERT_EQ returns from the enclosing function without a value, which is why Open is void.
    ASSERT_EQ(stream_.Open(&source_, &table_, 0), 0);
    mgr_.Init(102400, 204800, &stream_);
  }

  MemoryStream source_;
  JP2KStreamCallbacks table_{};
  JP2KStream stream_;
  JP2KDecDataMgr mgr_;
  HeaderPtr header_;
};

// The shortest complete tile-part: 12 bytes of SOT marker and segment plus 2 of SOD give the Psot
// of 14.
const std::string kTile = Sot(0, 14) + kSOD;

TEST_F(JP2KMarkerParserTest, AMinimalMainHeaderEndsOnTheFirstSot) {
  ASSERT_EQ(ParseMain(kSOC + Siz(64, 48) + Cod() + Qcd() + kTile), 0);
  // The parser stops on the SOT without consuming it, so everything but kTile has been read.
  EXPECT_EQ(mgr_.Position(), static_cast<std::int64_t>(source_.data.size() - kTile.size()));
  EXPECT_EQ(header_->size.Xsiz, 64u);
  EXPECT_EQ(header_->size.Ysiz, 48u);
  EXPECT_EQ(header_->componentCount, 1);
  EXPECT_EQ(header_->componentDepth[0], 8);
  EXPECT_EQ(header_->decompositionLevels, 5);
  // COD stores this exponent less 2: a stored 4 gives 6, a code-block 64 samples wide.
  EXPECT_EQ(header_->codingStyle.codeBlockWidthExp, 6);
  EXPECT_EQ(header_->quantization.guardBits, 2);
  // Five levels make 3 * 5 + 1 = 16 subbands, so index 15 is the last one.
  EXPECT_EQ(header_->quantization.exponents[15], 8);
}

struct HeaderCase {
  const char* name;
  std::string bytes;
  int code;
  // Makes gtest print the case name in its messages rather than a dump of the struct's bytes.
  friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class JP2KMainHeaderCases : public JP2KMarkerParserTest,
                            public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(JP2KMainHeaderCases, EndsWithItsCode) {
  EXPECT_EQ(ParseMain(GetParam().bytes), GetParam().code) << GetParam().name;
}

// Shared start for cases whose fault lies after SIZ; cases about SIZ itself or about segment order
// spell out their own.
const std::string kBegin = kSOC + Siz(64, 48);

// Some limits are tested from both sides. Xsiz 32766 passes and 32767 gives 14. Cod(5, 4, 4) means
// 64 x 64 = 4096 samples and passes, while one exponent more doubles that to 8192 and is refused.
// The RGN "of length 7" has 5 payload bytes, as the length field counts its own 2. FF30 carries no
// length, so the parser must go straight on to the next marker, whereas the unknown FF57 is
// skipped by its length.
INSTANTIATE_TEST_SUITE_P(
    Edges, JP2KMainHeaderCases,
    ::testing::Values(
        HeaderCase{"no QCD before SOT", kBegin + Cod() + kTile, 10},
        HeaderCase{"no QCD before EOC", kBegin + Cod() + kEOC, 10},
        HeaderCase{"COD before SIZ", kSOC + Cod() + Siz(64, 48) + Qcd() + kTile, 10},
        HeaderCase{"QCD before SIZ", kSOC + Qcd() + Siz(64, 48) + Cod() + kTile, 10},
        HeaderCase{"Xsiz 32767", kSOC + Siz(32767, 48) + Cod() + Qcd() + kTile, 14},
        HeaderCase{"Xsiz 32766", kSOC + Siz(32766, 48) + Cod() + Qcd() + kTile, 0},
        HeaderCase{"Xsiz 0", kSOC + Siz(0, 48) + Cod() + Qcd() + kTile, 10},
        HeaderCase{"64 x 64 code-blocks", kBegin + Cod(5, 4, 4) + Qcd() + kTile, 0},
        HeaderCase{"code-blocks too large", kBegin + Cod(5, 5, 4) + Qcd() + kTile, 10},
        HeaderCase{"33 levels", kBegin + Cod(33) + Qcd() + kTile, 10},
        HeaderCase{"zero layers", kBegin + Cod(5, 4, 4, 0, 0) + Qcd() + kTile, 10},
        HeaderCase{"PPM", kBegin + Cod() + Qcd() + Segment(0xFF60, std::string(3, '\0')) + kTile,
                   29},
        HeaderCase{"bytes that are no marker", kBegin + Cod() + Qcd() + "\x12\x34" + kTile, 10},
        HeaderCase{"FF30 has no segment", kBegin + Cod() + Qcd() + U16(0xFF30) + kTile, 0},
        HeaderCase{"unknown segment skipped",
                   kBegin + Cod() + Segment(0xFF57, "abc") + Qcd() + kTile, 0},
        HeaderCase{"segment length past the data", kBegin + Cod() + U16(0xFF5C) + U16(900), 10},
        HeaderCase{"QCD too long", kBegin + Cod() + Segment(0xFF5C, std::string(196, 'x')) + kTile,
                   10},
        HeaderCase{"SOD in the main header", kBegin + Cod() + Qcd() + kSOD, 10},
        HeaderCase{"precinct flag without precincts", kBegin + Cod(5, 4, 4, 1) + Qcd() + kTile, 18},
        HeaderCase{"RGN of length 7", kBegin + Cod() + Qcd() + Segment(0xFF5E, "abcde") + kTile,
                   18},
        HeaderCase{"RGN of a missing component",
                   kBegin + Cod() + Qcd() + Segment(0xFF5E, U8(1) + U8(0) + U8(3)) + kTile, 10},
        HeaderCase{"implicit ROI",
                   kBegin + Cod() + Qcd() + Segment(0xFF5E, U8(0) + U8(1) + U8(3)) + kTile, 18},
        HeaderCase{"empty", "", 10}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in these names, so "Xsiz 0" becomes
      // "Xsiz_0". Names in the table must still differ after this replacement, because duplicates
      // are rejected.
      std::string n;
      for (char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

TEST_F(JP2KMarkerParserTest, ASignedComponentIsReadWithItsDepth) {
  // In 0x87 the top bit marks the component as signed and the low seven bits hold the depth less
  // one: 7 + 1 = 8.
  ASSERT_EQ(ParseMain(kSOC + Siz(8, 8, 1, 0, 0, 0x87) + Cod() + Qcd() + kTile), 0);
  EXPECT_EQ(header_->componentSigned[0], 1);
  EXPECT_EQ(header_->componentDepth[0], 8);
}

TEST_F(JP2KMarkerParserTest, ASecondCodIsSkippedAndASecondQcdReplacesTheFirst) {
  // 0x20 has 1 in its top three bits, the guard bits, and style 0 below. Each of the 16 bands then
  // has one byte with its exponent in the upper five bits, here 5. The default Qcd() gives 2 and
  // 8, so the values checked below can only come from this segment.
  std::string qcd2 = Segment(0xFF5C, U8(0x20) + std::string(16, static_cast<char>(5 << 3)));
  ASSERT_EQ(ParseMain(kBegin + Cod(5) + Cod(2) + Qcd() + qcd2 + kTile), 0);
  EXPECT_EQ(header_->decompositionLevels, 5);
  EXPECT_EQ(header_->quantization.guardBits, 1);
  EXPECT_EQ(header_->quantization.exponents[0], 5);
}

// 0x41 packs 2 guard bits above style 1, derived. The one 16-bit step that follows has the
// exponent in its top five bits and the mantissa in the other eleven.
TEST_F(JP2KMarkerParserTest, DerivedQuantisationLowersTheExponentPerLevel) {
  // e0 = 10, mantissa 7: the coarsest level's bands share e0, each finer level one less.
  ASSERT_EQ(ParseMain(kBegin + Cod() + Segment(0xFF5C, U8(0x41) + U16(10 << 11 | 7)) + kTile), 0);
  const auto& q = header_->quantization;
  EXPECT_TRUE(q.derived);
  // Index 0 is the lowest band and each three after it form a level, so from index 1 on the
  // exponent is 10 - (i - 1) / 3 in whole numbers: index 6 gives 9 and index 7 gives 8.
  const int expected[] = {10, 10, 10, 10, 9, 9, 9, 8};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(q.exponents[i], expected[i]) << i;
    EXPECT_EQ(q.mantissas[i], 7);
  }
}

TEST_F(JP2KMarkerParserTest, PrecinctSizesAreReadPerResolution) {
  // The first byte, 1, announces precinct sizes, and 2 levels mean 3 resolutions, hence the three
  // bytes at the end, lowest resolution first. The low half of each is the width exponent and the
  // high half the height exponent. 0x00 is allowed here because it belongs to the lowest
  // resolution.
  std::string cod = Segment(0xFF52, U8(1) + U8(2) + U16(3) + U8(1) + U8(2) + U8(4) + U8(4) +
                                        U8(0x24) + U8(0) + U8(0x00) + U8(0x77) + U8(0x88));
  ASSERT_EQ(ParseMain(kBegin + cod + Qcd(2) + kTile), 0);
  const auto& s = header_->codingStyle;
  EXPECT_EQ(s.progressionOrder, 2);
  EXPECT_EQ(s.layerCount, 3);
  EXPECT_EQ(s.multipleComponentTransform, 1);
  // The transform byte is 0, which selects the irreversible wavelet.
  EXPECT_TRUE(s.irreversible);
  EXPECT_EQ(s.StyleByte(), 0x24);
  EXPECT_EQ(s.precinctWidthExps[0], 0);
  EXPECT_EQ(s.precinctWidthExps[1], 7);
  EXPECT_EQ(s.precinctHeightExps[2], 8);
}

TEST_F(JP2KMarkerParserTest, OneSamplePrecinctsAboveTheLowestResolutionAreRefused) {
  // 0x70 at resolution 1 has height exponent 7 but width exponent 0; one zero half is enough for a
  // refusal.
  std::string cod = Segment(0xFF52, U8(1) + U8(0) + U16(1) + U8(0) + U8(1) + U8(4) + U8(4) + U8(0) +
                                        U8(1) + U8(0x77) + U8(0x70));
  EXPECT_EQ(ParseMain(kBegin + cod + Qcd(1) + kTile), 10);
}

TEST_F(JP2KMarkerParserTest, ComponentStylesAndQuantisationsAreKeptPerComponent) {
  // Component 0 gets 3 levels, code-block exponents stored as 3 (so 3 + 2 = 5) and style 0x08, the
  // vertically causal flag.
  std::string coc = Segment(0xFF53, U8(0) + U8(0) + U8(3) + U8(3) + U8(3) + U8(0x08) + U8(0));
  // 0x22 is 1 guard bit with a separate step for each band. The exponent is the top five bits of a
  // step: 0x4000 >> 11 = 8 and 0x3000 >> 11 = 6.
  std::string qcc =
      Segment(0xFF5D, U8(0) + U8(0x22) + U16(0x4000) + U16(0x3800) + U16(0x3800) + U16(0x3000));
  ASSERT_EQ(ParseMain(kBegin + Cod() + coc + Qcd() + qcc + kTile), 0);
  const JP2KCodingStyle& s = header_->StyleFor(0);
  EXPECT_EQ(s.decompositionLevels, 3);
  EXPECT_EQ(s.codeBlockWidthExp, 5);
  EXPECT_TRUE(s.verticallyCausal);
  EXPECT_TRUE(s.irreversible);
  EXPECT_EQ(s.layerCount, 1);  // carried over from COD
  const JP2KQuantization& q = header_->QuantizationFor(0);
  EXPECT_EQ(q.guardBits, 1);
  EXPECT_EQ(q.exponents[0], 8);
  EXPECT_EQ(q.exponents[3], 6);
  // Nothing was stored for component 1, so the lookup falls back to the COD style itself;
  // comparing addresses proves it is no copy.
  EXPECT_EQ(&header_->StyleFor(1), &header_->codingStyle);
}

TEST_F(JP2KMarkerParserTest, ProgressionChangesAreValidated) {
  // An entry takes 7 bytes: first resolution, first component, a 16-bit layer end, resolution end,
  // component end and progression order.
  std::string good = Segment(0xFF5F, U8(0) + U8(0) + U16(1) + U8(3) + U8(0) + U8(1) + U8(1) +
                                         U8(0) + U16(2) + U8(6) + U8(1) + U8(4));
  ASSERT_EQ(ParseMain(kBegin + Cod() + Qcd() + good + good + kTile), 0);
  // The segment occurs twice with two entries each, yet the count is 2: the entries of two
  // main-header segments do not add up.
  ASSERT_EQ(header_->progressionChanges.Count(), 2);
  EXPECT_EQ(header_->progressionChanges.entries[0].CEpoc, 256);  // 0 means all
  EXPECT_EQ(header_->progressionChanges.entries[1].Ppoc, 4);
  // Start and end resolution are both 3. The end is exclusive, so the range would be empty.
  std::string bad = Segment(0xFF5F, U8(3) + U8(0) + U16(1) + U8(3) + U8(1) + U8(1));
  EXPECT_EQ(ParseMain(kBegin + Cod() + Qcd() + bad + kTile), 10);  // REpoc <= RSpoc
}

TEST_F(JP2KMarkerParserTest, ATilePartHeaderRunsThroughSod) {
  std::int64_t psot = 0;
  std::string tp = Sot(3, 1234, 1, 2) + Segment(0xFF64, U16(1) + "hi") + kSOD + "data";
  ASSERT_EQ(ParseTilePart(tp, &psot), 0);
  // Psot is handed back as written, though far fewer than 1234 bytes follow.
  EXPECT_EQ(psot, 1234);
  EXPECT_EQ(header_->tileIndex, 3);
  EXPECT_EQ(header_->tilePartNumber, 1);
  EXPECT_EQ(header_->tilePartCount, 2);
  // Only the text "hi" counts; the 2-byte registration value before it does not.
  EXPECT_EQ(header_->commentLength, 2);
  // The 4 bytes of "data" after SOD stay unread.
  EXPECT_EQ(mgr_.Position(), static_cast<std::int64_t>(tp.size() - 4));
  EXPECT_EQ(ParseTilePart(kSOD), 10);  // SOD without SOT
  EXPECT_EQ(ParseTilePart(Sot(0, 0) + Sot(0, 0) + kSOD), 10);
  EXPECT_EQ(ParseTilePart(Sot(0, 0) + Siz(8, 8) + kSOD), 10);  // SIZ outside the main header
  // Packed packet headers in a tile-part end in 29, just as PPM does in the main header.
  EXPECT_EQ(ParseTilePart(Sot(0, 0) + Segment(0xFF61, "xx") + kSOD), 29);
}

// Every prefix of a real header, and every segment length made to lie, ends
// in a code: never a crash or a read outside the data.
TEST_F(JP2KMarkerParserTest, TruncatedAndLyingHeadersEndInACode) {
  // Built from segments with optional or repeated parts: 3 levels with 4 precinct bytes, a
  // progression change and a comment, so that cuts and false lengths strike inside each of them.
  const std::string header = kBegin +
                             Segment(0xFF52, U8(7) + U8(1) + U16(2) + U8(0) + U8(3) + U8(4) +
                                                 U8(4) + U8(0x3F) + U8(1) + "\x77\x88\x88\x88") +
                             Qcd(3) +
                             Segment(0xFF5F, U8(0) + U8(0) + U16(1) + U8(1) + U8(1) + U8(0)) +
                             Segment(0xFF64, U16(1) + "comment");
  const std::string full = header + kTile + "payload";
  // The intact stream must parse first, or the failures below would prove nothing. In the loop,
  // success begins at header.size() + 2: the two bytes of the SOT marker suffice, since its
  // segment is not read.
  ASSERT_EQ(ParseMain(full), 0);
  // The main header is complete once the SOT that ends it is there.
  for (std::size_t n = 0; n < full.size(); ++n)
    EXPECT_EQ(ParseMain(full.substr(0, n)) == 0, n >= header.size() + 2) << n;
  // i is the high byte of a length field whose marker sits at i - 2. SOC fills bytes 0 and 1 and
  // the first segment's marker bytes 2 and 3, so the first length is at 4.
  for (std::size_t i = 4; i + 1 < full.size(); ++i) {
    if (static_cast<unsigned char>(full[i - 2]) != 0xFF) continue;
    // 0 and 1 are shorter than the length field itself, 2 leaves no payload, 3 leaves one byte,
    // and the two large values run past the data.
    for (unsigned length : {0u, 1u, 2u, 3u, 0x7FFFu, 0xFFFFu}) {
      // A fresh copy each time keeps it to one false length per parse.
      std::string lying = full;
      lying[i] = static_cast<char>(length >> 8);
      lying[i + 1] = static_cast<char>(length);
      ParseMain(lying);  // any code will do
    }
  }
}

}  // namespace
