/*
 * Builds small JP2 files in memory, box by box, and runs them through JP2KFileFormatReadBoxes to
 * check the returned code and what was recorded. A read goes through a fixed chain: bytes in a
 * memory stream, a JP2KStream over it, a data manager over that, and the format record at the end.
 * Codec exceptions are turned into their codes, so success and failure are compared alike. A table
 * of cases covers single box faults, separate tests cover the recorded fields, and the last test
 * cuts and corrupts a complete file.
 */
#include "engine/codecs/jp2k/jp2k_file_format.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

namespace {

using namespace jp2k_testing;

// The payload holds no zero byte, so a plain literal keeps its full length; zero bytes elsewhere
// come from U8, U16 and U32 or a sized std::string.
const std::string kSignature = Box("jP  ", "\x0D\x0A\x87\x0A");
const std::string kFileType = Box("ftyp", "jp2 " + U32(0) + "jp2 ");

std::string Header(const std::string& boxes) { return Box("jp2h", boxes); }
// The payload is four bytes, the SOC marker and one more marker code, which makes a box of twelve
// with its header.
const std::string kCodestream = Box("jp2c", kSOC + U16(0xFF51));

class JP2KFileFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClient();
    table_ = MemoryStreamCallbacks();
  }
  void TearDown() override { Reset(); }
  // Runs before every read as well as at tear-down, so one test can read many files. Unlike mgr_,
  // ff_ is not replaced by a fresh value: a second read depends on release and JP2KFileFormatSetUp
  // leaving nothing of the earlier result in it.
  void Reset() {
    JP2KFileFormatRelease(&ff_);
    mgr_.Destroy();
    mgr_ = JP2KDecDataMgr{};
  }

  // Returns the reader's code whether it was returned or thrown. The source is filled before the
  // stream opens on it, and the manager is given the open stream. All of them are fixture members
  // because they are linked by pointer and the tests still peek through mgr_ after this returns.
  int Read(const std::string& bytes, bool seekable = true) {
    Reset();
    source_ = MemoryStream{};
    source_.data = bytes;
    source_.seekable = seekable;
    EXPECT_EQ(stream_.Open(&source_, &table_, 0), 0);
    mgr_.Init(102400, 204800, &stream_);
    JP2KFileFormatSetUp(&ff_);
    try {
      return JP2KFileFormatReadBoxes(&ff_, &mgr_);
    } catch (const IJP2KException& e) {
      return e.code;
    }
  }
  int ReadHeader(const std::string& boxes) {
    return Read(kSignature + kFileType + Header(boxes) + kCodestream);
  }

  MemoryStream source_;
  JP2KStreamCallbacks table_{};
  JP2KStream stream_;
  JP2KDecDataMgr mgr_;
  JP2KFileFormat ff_;
};

TEST_F(JP2KFileFormatTest, AMinimalFileStopsAtItsCodestream) {
  ASSERT_EQ(ReadHeader(Ihdr() + Colr(16)), kJP2KCodestreamFound);
  EXPECT_EQ(mgr_.PeekByte(0), 0xFF);
  EXPECT_EQ(mgr_.PeekByte(1), 0x4F);
  // Counts the payload alone: the box is 12 bytes long and its header takes 8.
  EXPECT_EQ(ff_.codestreamLength, 4);
  EXPECT_EQ(ff_.imageHeader->width, 24u);
  EXPECT_EQ(ff_.imageHeader->NC, 3);
  // Depth minus one is stored, so 7 means 8 bits; index 2 is the last of the three components.
  EXPECT_EQ(ff_.imageHeader->depthCodes[2], 7);
  ASSERT_EQ(ff_.colorSpecCount, 1);
  EXPECT_EQ(ff_.colorSpecs->METH, 1);
  EXPECT_EQ(ff_.colorSpecs->EnumCS, 16);
}

struct BoxCase {
  const char* name;
  std::string bytes;
  int code;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of a raw
  // dump of the struct.
  friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
};

class JP2KBoxCases : public JP2KFileFormatTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(JP2KBoxCases, EndWithTheirCode) {
  EXPECT_EQ(Read(GetParam().bytes), GetParam().code) << GetParam().name;
}

// Must stay below the two strings it joins: objects at namespace scope in one file are initialised
// in order of definition.
const std::string kStart = kSignature + kFileType;

// The codes fall into groups. 25 answers a box length that cannot hold, such as LBox 5, which is
// less than the 8-byte header. 26 answers a payload whose size disagrees with its fields or the
// image header: a cdef with N = 2 needs 2 + 2 * 6 = 14 bytes and has 8. 33 is a jp2h that does not
// start with ihdr, 23 is success, and 21 covers the other refusals, among them bad values and a
// file without a codestream.
INSTANTIATE_TEST_SUITE_P(
    Edges, JP2KBoxCases,
    ::testing::Values(
        BoxCase{"wrong signature", Box("jP  ", "\x0D\x0A\x87\x0B") + kCodestream, 21},
        BoxCase{"empty", "", 21}, BoxCase{"no codestream", kStart + Header(Ihdr() + Colr(16)), 21},
        BoxCase{"foreign brand accepted",
                kSignature + Box("ftyp", "jpx " + U32(0) + "jpxb") + Header(Ihdr() + Colr(16)) +
                    kCodestream,
                23},
        BoxCase{"ihdr of 23 bytes",
                kStart + Header(Box("ihdr", std::string(15, '\0'))) + kCodestream, 21},
        BoxCase{"header without ihdr first", kStart + Header(Colr(16) + Ihdr()) + kCodestream, 33},
        BoxCase{"LBox 5", kStart + U32(5) + "xml " + kCodestream, 25},
        BoxCase{"extended length below 16", kStart + U32(1) + "xml " + U64(12) + kCodestream, 25},
        BoxCase{"box past the data", kStart + U32(1000) + "xml " + "abc", 25},
        BoxCase{"sub-box past its parent",
                kStart + Header(Ihdr() + U32(100) + "colr" + U8(1) + U8(0) + U8(0) + U32(16)) +
                    kCodestream,
                25},
        BoxCase{
            "palette of 1025 entries",
            kStart +
                Header(Ihdr() + Box("pclr", U16(1025) + U8(1) + U8(7) + std::string(1025, 'x'))) +
                kCodestream,
            21},
        BoxCase{"two channels on one palette column",
                kStart +
                    Header(Ihdr() + Box("pclr", U16(2) + U8(1) + U8(7) + "ab") +
                           Box("cmap", U16(0) + U8(1) + U8(0) + U16(1) + U8(1) + U8(0))) +
                    kCodestream,
                21},
        BoxCase{"mapping to a missing component",
                kStart + Header(Ihdr(1) + Box("cmap", U16(1) + U8(0) + U8(0))) + kCodestream, 21},
        BoxCase{
            "channel definitions shorter than N",
            kStart + Header(Ihdr(1) + Box("cdef", U16(2) + U16(0) + U16(0) + U16(1))) + kCodestream,
            26},
        BoxCase{
            "too few channel definitions",
            kStart + Header(Ihdr(3) + Box("cdef", U16(1) + U16(0) + U16(0) + U16(1))) + kCodestream,
            21},
        BoxCase{"bpcc longer than NC",
                kStart + Header(Ihdr(1, 255) + Box("bpcc", "\x07\x07")) + kCodestream, 26},
        BoxCase{
            "resc of the wrong size",
            kStart + Header(Ihdr() + Box("res ", Box("resc", std::string(12, '\1')))) + kCodestream,
            21},
        BoxCase{"resolution with a zero denominator",
                kStart +
                    Header(Ihdr() + Box("res ", Box("resd", U16(1) + U16(0) + U16(1) + U16(1) +
                                                                U8(0) + U8(0)))) +
                    kCodestream,
                21},
        BoxCase{"reader requirements with ML 9", kStart + Box("rreq", U8(9)) + kCodestream, 21},
        BoxCase{"reader requirements overrunning",
                kStart + Box("rreq", U8(1) + "ab" + U16(50)) + kCodestream, 26},
        BoxCase{"fragment list overrunning",
                kStart + Box("ftbl", Box("flst", U16(2) + std::string(14, '\0'))) + kCodestream,
                26},
        BoxCase{"uuid shorter than its identifier", kStart + Box("uuid", "abc") + kCodestream, 26}),
    [](const auto& info) {
      std::string n;
      // Test names may hold only letters, digits and underscores, so "LBox 5" becomes LBox_5. Two
      // case names that differ only in punctuation would collide. The cast is needed because
      // isalnum is undefined for negative char values.
      for (char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

TEST_F(JP2KFileFormatTest, ExtendedLengthsAreReadAsSixtyFourBits) {
  // A 64-bit length whose low word alone would be a plausible 20.
  std::string xl = U32(1) + "xml " + U64((std::uint64_t{1} << 32) + 20) + "abcd";
  // Cut to 32 bits the length would be 20, exactly the 16-byte extended header plus "abcd", and
  // the box would pass as valid.
  EXPECT_EQ(Read(kStart + xl + kCodestream), kJP2KBoxHeaderInvalid);
  std::string ok = U32(1) + "xml " + U64(20) + "abcd";
  // Now 20 is the true length, and the file carries a jp2h so that the read can reach its
  // codestream.
  ASSERT_EQ(Read(kStart + Header(Ihdr() + Colr(16)) + ok + kCodestream), kJP2KCodestreamFound);
  ASSERT_EQ(ff_.xmlCount, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ff_.xmlBoxes[0].data), 4), "abcd");
}

TEST_F(JP2KFileFormatTest, ALyingPayloadLengthOnAStreamThatCannotSeekAllocatesOnlyWhatArrives) {
  // LBox 0 at the top level would run to the end; a huge extended length must
  // not be allocated up front on a stream whose length is unknown.
  std::string xml = U32(1) + "xml " + U64(std::uint64_t{1} << 40) + "abcd";
  // The total size is unknown here, so the length cannot be refused at the box header as it is on
  // a seekable stream; the shortage shows when the payload runs out, hence the different code.
  EXPECT_EQ(Read(kStart + xml, false), kJP2KBoxPayloadShort);
}

TEST_F(JP2KFileFormatTest, OneByteForBothDepthAndSignOfEveryComponent) {
  // 0x87 has the top bit set for signed and 7 in the low bits for a depth of 8. With no bpcc box
  // the byte applies to both components, so the second one is checked.
  ASSERT_EQ(ReadHeader(Ihdr(2, 0x87) + Colr(16)), kJP2KCodestreamFound);
  EXPECT_EQ(ff_.imageHeader->depthCodes[1], 7);
  EXPECT_EQ(ff_.imageHeader->signedFlags[1], 1);
}

TEST_F(JP2KFileFormatTest, APaletteOfOneBitColumnsStoresAByteAnEntry) {
  // The pclr holds 2 entries of 2 columns with depth codes 0 and 8, that is 1 and 9 bits. Entries
  // are stored row by row: (1, 300), then (0, 2). The cmap sends channel 0 to column 1 and channel
  // 1 to column 0.
  ASSERT_EQ(
      ReadHeader(Ihdr(1) +
                 Box("pclr", U16(2) + U8(2) + U8(0) + U8(8) + U8(1) + U16(300) + U8(0) + U16(2)) +
                 Box("cmap", U16(0) + U8(1) + U8(1) + U16(0) + U8(1) + U8(0)) + Colr(16)),
      kJP2KCodestreamFound);
  const JP2KPalette* p = ff_.palette;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->NE, 2);
  ASSERT_EQ(p->NPC, 2);
  // Columns now stand in mapping order: channel 0 takes column 1 (9 bits).
  EXPECT_EQ(p->bitDepths[0], 8);
  // 300 is 0x012C; nine bits need two bytes, high byte first.
  EXPECT_EQ(p->columns[0][0], 0x01);
  EXPECT_EQ(p->columns[0][1], 0x2C);
  EXPECT_EQ(p->bitDepths[1], 0);
  // A one-bit entry takes a whole byte, so the values 1 and 0 are not packed together.
  EXPECT_EQ(p->columns[1][0], 0x01);
  EXPECT_EQ(p->columns[1][1], 0x00);
}

TEST_F(JP2KFileFormatTest, ResolutionBeforeColourStillRecordsTheColour) {
  // The vertical numerator and denominator come first, then the horizontal pair, then the two
  // exponents as signed bytes. 0xFE is -2, so vertical is 300 / 1 * 10^-2 = 3 and horizontal is 72
  // / 1 * 10^0 = 72.
  std::string resc = Box("resc", U16(300) + U16(1) + U16(72) + U16(1) + U8(0xFE) + U8(0));
  ASSERT_EQ(ReadHeader(Ihdr() + Box("res ", resc) + Colr(17)), kJP2KCodestreamFound);
  EXPECT_EQ(ff_.colorSpecCount, 1);
  EXPECT_TRUE(ff_.resolutionPresent);
  EXPECT_DOUBLE_EQ(ff_.verticalResolution, 3.0);
  EXPECT_DOUBLE_EQ(ff_.horizontalResolution, 72.0);
}

TEST_F(JP2KFileFormatTest, BoxesAfterTheCodestreamAreNotRead) {
  ASSERT_EQ(Read(kStart + Header(Ihdr() + Colr(16)) + kCodestream + Box("xml ", "late")),
            kJP2KCodestreamFound);
  // The xml box is well formed and directly follows the codestream box, so a count of 0 shows that
  // reading stopped there.
  EXPECT_EQ(ff_.xmlCount, 0);
}

TEST_F(JP2KFileFormatTest, CieLabWithoutParametersTakesTheDefaults) {
  ASSERT_EQ(ReadHeader(Ihdr() + Colr(14)), kJP2KCodestreamFound);
  // The ranges are fixed defaults, but the offsets follow the component depth: for 8 bits, OA is
  // 2^7 = 128 and OB is 2^6 + 2^5 = 96.
  const JP2KLabJabParams& p = ff_.colorSpecs->labJab;
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(p.RL, 100);
  EXPECT_EQ(p.RA, 170);
  EXPECT_EQ(p.OA, 128);
  EXPECT_EQ(p.RB, 200);
  EXPECT_EQ(p.OB, 96);
  EXPECT_EQ(p.illuminantCode, 0x00443530u);
}

TEST_F(JP2KFileFormatTest, CieLabWithAColourTemperature) {
  // After the three method bytes and the colour space number come range and offset pairs for L, a
  // and b, then the illuminant: "CT" in its upper two bytes marks a colour temperature held in the
  // lower two.
  std::string colr = Box("colr", U8(1) + U8(0) + U8(0) + U32(14) + U32(100) + U32(0) + U32(255) +
                                     U32(128) + U32(255) + U32(128) + "CT" + U16(5000));
  ASSERT_EQ(ReadHeader(Ihdr() + colr), kJP2KCodestreamFound);
  EXPECT_EQ(ff_.colorSpecs->labJab.illuminantKind, 2);
  EXPECT_EQ(ff_.colorSpecs->labJab.temperature, 5000);
}

TEST_F(JP2KFileFormatTest, ChannelDefinitionsBuildTheColourLookup) {
  // Channel 0 is opacity; channels 1 and 2 are colours 2 and 1.
  std::string cdef = Box("cdef", U16(3) + U16(0) + U16(1) + U16(0) + U16(1) + U16(0) + U16(2) +
                                     U16(2) + U16(0) + U16(1));
  ASSERT_EQ(ReadHeader(Ihdr() + cdef + Colr(16)), kJP2KCodestreamFound);
  const JP2KChannelDefinitions* d = ff_.channelDefinitions;
  ASSERT_EQ(d->N, 3);
  // The index is the colour number minus one: colour 1 is in channel 2 and colour 2 in channel 1.
  // The opacity channel, 0, comes after the colours.
  EXPECT_EQ(d->lookup[0], 2);
  EXPECT_EQ(d->lookup[1], 1);
  EXPECT_EQ(d->lookup[2], 0);
}

TEST_F(JP2KFileFormatTest, LayerHeadersGiveOpacityColourGroupsAndXmlTheirUuids) {
  std::string jplh =
      Box("jplh", Box("cgrp", Colr(17) + Colr(16)) + Box("opct", U8(2) + U8(1) + U8(0x80)));
  std::string uuid = Box("uuid", std::string(16, '\x11') + "payload");
  ASSERT_EQ(Read(kStart + Header(Ihdr(1) + Colr(17)) + jplh + uuid + kCodestream),
            kJP2KCodestreamFound);
  // One specification from the jp2h and two from the colour group add up in the same list.
  EXPECT_EQ(ff_.colorSpecCount, 3);
  EXPECT_EQ(ff_.opacityType, 2);
  ASSERT_EQ(ff_.uuidCount, 1);
  // The 16 identifier bytes are kept apart in id, leaving the 7 bytes of "payload".
  EXPECT_EQ(ff_.uuidBoxes[0].length, 7);
  EXPECT_EQ(ff_.uuidBoxes[0].id[0], 0x11);
}

TEST_F(JP2KFileFormatTest, GmlDataIsChainedFromItsRootInstance) {
  // Wraps one XML document with its label in an association box; the outer association, labelled
  // gml.data, holds a series of these.
  auto labelled = [](const std::string& label, const std::string& xml) {
    return Box("asoc", Box("lbl ", label) + Box("xml ", xml));
  };
  std::string asoc =
      Box("asoc", Box("lbl ", "gml.data") + labelled("gml.root-instance", "<root/>") +
                      labelled("gml.feature", "<f/>"));
  ASSERT_EQ(Read(kStart + Header(Ihdr() + Colr(16)) + asoc + kCodestream), kJP2KCodestreamFound);
  ASSERT_NE(ff_.gml, nullptr);
  ASSERT_NE(ff_.gml->root, nullptr);
  EXPECT_EQ(std::string(ff_.gml->root->label), "gml.root-instance");
  // The XML is compared by explicit length, while the label is read as a zero-terminated string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ff_.gml->root->xml), 7), "<root/>");
  ASSERT_NE(ff_.gml->root->next, nullptr);
  EXPECT_EQ(std::string(ff_.gml->root->next->label), "gml.feature");
}

// Every prefix of a file, and every box length made to lie, ends in a code.
TEST_F(JP2KFileFormatTest, TruncatedAndLyingFilesEndInACode) {
  const std::string file = kStart +
                           Header(Ihdr() + Box("pclr", U16(2) + U8(1) + U8(7) + "ab") +
                                  Box("cmap", U16(0) + U8(1) + U8(0)) + Colr(16) +
                                  Box("cdef", U16(3) + U16(0) + U16(0) + U16(1) + U16(1) + U16(0) +
                                                  U16(2) + U16(2) + U16(0) + U16(3))) +
                           Box("xml ", "<x/>") + kCodestream;
  // The longest prefix lacks just the last byte, so its codestream box still claims one byte more
  // than the data holds. Even that must not count as found.
  for (std::size_t n = 0; n < file.size(); ++n) {
    const int code = Read(file.substr(0, n));
    EXPECT_NE(code, kJP2KCodestreamFound) << n;
  }
  // The uncut file has to succeed, or the failures above would prove nothing about truncation.
  EXPECT_EQ(Read(file), kJP2KCodestreamFound);
  // Moves one byte at a time, so the false value also lands on box types, counts and payloads.
  for (std::size_t i = 0; i + 4 <= file.size(); ++i) {
    // 0 means up to the end, 1 announces an extended length, 7 is shorter than a header, 8 is an
    // empty box, 9 has one payload byte, and the last runs past the data.
    for (std::uint32_t length : {0u, 1u, 7u, 8u, 9u, 0xFFFFFFFFu}) {
      std::string lying = file;
      const std::string l = U32(length);
      lying.replace(i, 4, l);
      // The code is not compared, because some overwrites, such as those inside the XML text, can
      // leave a readable file. The read must simply come back without a crash or a foreign
      // exception.
      Read(lying);
    }
  }
}

}  // namespace
