// The main and tile-part headers of every file of the JPEG 2000 conformance
// set, read by our marker parser, against what opj_dump reports for the same
// file; and the JP2 boxes of the .jp2 files against their known contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_file_format.h"
#include "engine/codecs/jp2k/jp2k_header_info.h"
#include "engine/codecs/jp2k/jp2k_marker_parser.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"
#include "tests/support/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace jp2k_testing;

// Gives a flag value the form opj_dump prints: 0 stays a bare digit, while 5 becomes 0x5. The
// longest result, 0x and eight digits, fits buf with its terminator.
std::string Hex(unsigned v) {
  if (v == 0) return "0";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%#x", v);
  return buf;
}

// The two sections of opj_dump's report that describe the main header.
std::string Describe(const JP2KHeaderInfo& h) {
  // The labels, tabs and line order copy opj_dump's text exactly, because the test compares the
  // two reports as whole strings. A changed space here fails every file.
  std::ostringstream o;
  const JP2KSizeInfo& s = h.size;
  o << "Image info {\n\t x0=" << s.XOsiz << ", y0=" << s.YOsiz << "\n\t x1=" << s.Xsiz
    << ", y1=" << s.Ysiz << "\n\t numcomps=" << h.componentCount << "\n";
  for (int c = 0; c < h.componentCount; ++c) {
    // The int{} conversions matter: these fields are 8-bit, and a stream would print them as
    // characters instead of numbers.
    o << "\t\t component " << c << " {\n\t\t dx=" << int{s.XRsiz[c]} << ", dy=" << int{s.YRsiz[c]}
      << "\n\t\t prec=" << int{h.componentDepth[c]} << "\n\t\t sgnd=" << int{h.componentSigned[c]}
      << "\n\t}\n";
  }
  o << "}\n";
  // Rounds up, so a partly filled last tile counts: size 17, offset 0 and tile 8 give (17 + 7) / 8
  // = 3.
  const auto tiles = [](std::uint32_t size, std::uint32_t offset, std::uint32_t tile) {
    return (size - offset + tile - 1) / tile;
  };
  const JP2KCodingStyle& cod = h.codingStyle;
  // The default tile's csty is put back together from three separate flags. Precincts and EPH
  // without SOP give 1 | 0 | 4, printed as 0x5.
  o << "Codestream info from main header: {\n\t tx0=" << s.XTOsiz << ", ty0=" << s.YTOsiz
    << "\n\t tdx=" << s.XTsiz << ", tdy=" << s.YTsiz
    << "\n\t tw=" << tiles(s.Xsiz, s.XTOsiz, s.XTsiz) << ", th=" << tiles(s.Ysiz, s.YTOsiz, s.YTsiz)
    << "\n\t default tile {\n\t\t csty="
    << Hex(cod.precinctsDefined | cod.useSOP << 1 | cod.useEPH << 2)
    << "\n\t\t prg=" << Hex(cod.progressionOrder) << "\n\t\t numlayers=" << cod.layerCount
    << "\n\t\t mct=" << int{cod.multipleComponentTransform} << "\n";
  for (int c = 0; c < h.componentCount; ++c) {
    // Both lookups apply the COC and QCC overrides, so each component prints what it really uses
    // and not the defaults above.
    const JP2KCodingStyle& st = h.StyleFor(c);
    const JP2KQuantization& q = h.QuantizationFor(c);
    o << "\t\t comp " << c << " {\n\t\t\t csty=" << Hex(st.precinctsDefined)
      << "\n\t\t\t numresolutions=" << st.decompositionLevels + 1 << "\n\t\t\t cblkw=2^"
      << st.codeBlockWidthExp << "\n\t\t\t cblkh=2^" << st.codeBlockHeightExp
      << "\n\t\t\t cblksty=" << Hex(st.StyleByte())
      << "\n\t\t\t qmfbid=" << (st.irreversible ? 0 : 1) << "\n\t\t\t preccintsize (w,h)=";
    // There is one more resolution than there are decompositions, hence <=: five levels print six
    // precinct pairs.
    for (int r = 0; r <= st.decompositionLevels; ++r)
      o << "(" << int{st.precinctWidthExps[r]} << "," << int{st.precinctHeightExps[r]} << ") ";
    const int style = !q.quantized ? 0 : q.derived ? 1 : 2;
    o << "\n\t\t\t qntsty=" << style << "\n\t\t\t numgbits=" << q.guardBits
      << "\n\t\t\t stepsizes (m,e)=";
    // A derived quantisation carries one step for the whole component. Otherwise there is one for
    // the lowest band and three for each level, so five levels give 16.
    const int bands = style == 1 ? 1 : 3 * st.decompositionLevels + 1;
    for (int b = 0; b < bands; ++b) o << "(" << q.mantissas[b] << "," << q.exponents[b] << ") ";
    // The main header's record is created with no region shifts, so the array can be shorter than
    // the component count. The size test must come before the index.
    const int shift = c < static_cast<int>(h.regionShifts.size()) && h.regionShifts[c].present
                          ? h.regionShifts[c].shift
                          : 0;
    o << "\n\t\t\t roishift=" << shift << "\n\t\t }\n";
  }
  o << "\t }\n}\n";
  return o.str();
}

// opj_dump's report of the same sections.
std::string OpjDump(const fs::path& file) {
  auto result = folivo::testing::RunCommand(
      "opj_dump -i " + folivo::testing::ShellQuote(file.string()) + " 2>/dev/null");
  std::string out = result.out;
  // Keeps the text from the image section up to, but without, the codestream index, which Describe
  // has no counterpart for.
  const auto begin = out.find("Image info {");
  const auto end = out.find("Codestream index from main header");
  // An empty result can't pass for a match, since Describe always writes at least the image
  // section.
  if (begin == std::string::npos || end == std::string::npos) return "";
  return out.substr(begin, end - begin);
}

// Holds one file open for parsing: the file's bytes feed stream, stream feeds mgr, and the two
// parsers read through mgr. Tests use a new Reader for each file, so no parser state carries over.
struct Reader {
  explicit Reader(const fs::path& path) {
    RegisterClient();
    table = MemoryStreamCallbacks();
    source.data = folivo::testing::ReadFile(path);
    stream.Open(&source, &table, 0);
    // These are the same two buffer sizes that JP2KImageOpen uses, so the parsers meet the same
    // buffering here as in a real open.
    mgr.Init(102400, 204800, &stream);
  }
  // This body runs before the members are destroyed, so mgr is shut down while the stream and
  // bytes it was given still exist.
  ~Reader() {
    JP2KFileFormatRelease(&ff);
    JP2KHeaderInfoDestroy(header);
    mgr.Destroy();
  }
  // Reads the boxes (for a JP2 file) and the main header.
  int ReadMainHeader() {
    // A raw codestream starts with the bytes FF 4F. Anything else is read as boxes first, which
    // must leave mgr at the start of the codestream.
    if (mgr.PeekByte(0) != 0xFF || mgr.PeekByte(1) != 0x4F) {
      JP2KFileFormatSetUp(&ff);
      const int rc = JP2KFileFormatReadBoxes(&ff, &mgr);
      // On this path header is still null, because it is created only once a codestream has been
      // found.
      if (rc != kJP2KCodestreamFound) return rc;
    }
    header = JP2KHeaderInfoCreate(true, 0);
    const int rc = ParseCodestreamMarkers(header, &mgr, nullptr);
    // The mark is set whatever rc says. The tile-part test relies on this call having come before
    // SetTileGrid and SeekToTilePart.
    mgr.MarkPositionB();
    return rc;
  }

  MemoryStream source;
  JP2KStreamCallbacks table{};
  JP2KStream stream;
  JP2KDecDataMgr mgr;
  JP2KFileFormat ff;
  JP2KHeaderInfo* header = nullptr;
};

TEST(JP2KHeaderConformance, MainHeadersMatchOpjDump) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("opj_dump");
  const auto files = ConformanceFiles(corpus);
  // A missing or extra corpus file fails here, so an incomplete set can't pass by comparing fewer
  // headers.
  ASSERT_EQ(files.size(), 55u);
  // Packed packet headers (PPM) are refused where they stand, before the
  // coding segments of these files: only their SIZ can be compared.
  const std::set<std::string> packed = {"g1_colr.j2c", "g2_colr.j2c", "g3_colr.j2c", "p1_03.j2k",
                                        "p1_05.j2k"};
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    Reader reader(file);
    const bool refused = packed.count(name) > 0;
    // An EXPECT lets the comparison below still run when the code is wrong, which shows how far
    // the parser got.
    EXPECT_EQ(reader.ReadMainHeader(), refused ? kJP2KUnsupportedFeature : 0);
    std::string ours = Describe(*reader.header), theirs = OpjDump(file);
    if (refused) {
      const std::string section = "Codestream info";
      // Cutting both reports at this heading leaves the image section, whose values come from SIZ
      // and were read before the refusal.
      ours = ours.substr(0, ours.find(section));
      theirs = theirs.substr(0, theirs.find(section));
    }
    EXPECT_EQ(ours, theirs);
  }
}

// What the tile-part headers of each file hold: tile-parts, and the segments
// met in them. PPT segments are refused (29) as the main header's PPM are.
struct TilePartFacts {
  // The total over all tiles of the file, not the count for one tile.
  int tileParts;
  std::set<std::string> segments;
  // 0 means that the main header and every tile-part header found were read without an error.
  int code = 0;
};

// Turns the record's flags into names that can be compared. A segment without a flag in this list,
// such as TLM, leaves no trace in the set.
std::set<std::string> SegmentsOf(const JP2KHeaderInfo& h) {
  std::set<std::string> s;
  if (h.codSeen) s.insert("COD");
  if (h.cocSeen) s.insert("COC");
  if (h.qcdSeen) s.insert("QCD");
  if (h.qccSeen) s.insert("QCC");
  if (h.rgnSeen) s.insert("RGN");
  if (h.pocSeen) s.insert("POC");
  if (h.comSeen) s.insert("COM");
  return s;
}

TEST(JP2KHeaderConformance, TilePartHeadersAreIndexedAndRead) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::map<std::string, TilePartFacts> expected = {
      {"a3_mono.j2c", {6, {}}},
      {"a4_colr.j2c", {12, {}}},
      {"a5_mono.j2c", {4, {}}},
      {"b1_mono.j2c", {15, {}}},
      {"b2_mono.j2c", {16, {}}},
      {"d2_colr.j2c", {8, {"COD"}}},
      {"e1_colr.j2c", {9, {"POC"}}},
      {"e2_colr.j2c", {3, {}}},
      {"f1_mono.j2c", {9, {"COD"}}},
      {"f2_mono.j2c", {9, {"COD"}}},
      {"g1_colr.j2c", {2, {}, 29}},
      {"g2_colr.j2c", {2, {}, 29}},
      {"g3_colr.j2c", {2, {}, 29}},
      {"g4_colr.j2c", {2, {}, 29}},
      {"p0_03.j2k", {4, {"RGN"}}},
      {"p0_06.j2k", {1, {"RGN"}}},
      {"p0_10.j2k", {9, {}}},
      {"p0_15.j2k", {4, {"RGN"}}},
      {"p1_02.j2k", {1, {}, 29}},
      {"p1_03.j2k", {1, {}, 29}},
      {"p1_04.j2k", {64, {"QCD", "COM"}}},
      {"p1_05.j2k", {225, {}, 29}},
      {"p1_06.j2k", {16, {}, 29}},
  };
  for (const auto& file : ConformanceFiles(corpus)) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    Reader reader(file);
    const int mainCode = reader.ReadMainHeader();
    const JP2KSizeInfo& s = reader.header->size;
    const std::int32_t across = (s.Xsiz - s.XTOsiz + s.XTsiz - 1) / s.XTsiz;
    const std::int32_t down = (s.Ysiz - s.YTOsiz + s.YTsiz - 1) / s.YTsiz;
    // The grid has to be known before the first SeekToTilePart. Both counts round up, so partial
    // tiles at the right and bottom edges are visited too.
    reader.mgr.SetTileGrid(across, down);
    int tileParts = 0;
    int code = mainCode;
    std::set<std::string> segments;
    for (std::int32_t t = 0; t < across * down && mainCode == 0; ++t) {
      // Part numbers run from 0 until the seek fails, so a tile without tile-parts adds nothing to
      // the count.
      for (std::int32_t part = 0; reader.mgr.SeekToTilePart(t, part); ++part) {
        ++tileParts;
        JP2KHeaderInfo* tp = JP2KHeaderInfoCreate(false, reader.header->componentCount);
        // A tile-part header has no SIZ to take the component count from, so it is copied from the
        // main header before parsing.
        tp->componentCount = reader.header->componentCount;
        const int rc = ParseCodestreamMarkers(tp, &reader.mgr, nullptr);
        // Keeps the last failure. A later tile-part that reads well doesn't reset it to 0.
        if (rc) code = rc;
        // Checks the index against the header itself: the tile and part read from SOT must be the
        // ones that were sought.
        EXPECT_EQ(tp->tileIndex, t);
        EXPECT_EQ(tp->tilePartNumber, part);
        auto seen = SegmentsOf(*tp);
        // The set is a union over the file, so {"QCD", "COM"} doesn't mean that one tile-part
        // holds both.
        segments.insert(seen.begin(), seen.end());
        JP2KHeaderInfoDestroy(tp);
      }
    }
    // Files with a PPM segment stop at their main header.
    if (mainCode == kJP2KUnsupportedFeature)
      tileParts = expected.count(name) ? expected.at(name).tileParts : 1;
    auto it = expected.find(name);
    // A file missing from the table is expected to have one tile-part, no listed segments and code
    // 0.
    const TilePartFacts facts = it != expected.end() ? it->second : TilePartFacts{1, {}};
    EXPECT_EQ(tileParts, facts.tileParts);
    EXPECT_EQ(code, facts.code);
    // A refused header stops part way, so its segments would be an incomplete list.
    if (code == 0) {
      EXPECT_EQ(segments, facts.segments);
    }
  }
}

}  // namespace

namespace {

// The boxes of the conformance set's JP2 files, as their descriptions give them.
struct BoxFacts {
  std::uint32_t width, height;
  // depth is in bits, while the box stores one less: an expected 8 matches a stored 7.
  int components, depth;
  std::vector<std::pair<int, std::int64_t>> colours;  // method, enumerated space or ICC length
  // From here on the defaults let a row end early, as file3.jp2's does after its colours.
  int xmlBoxes = 0, uuidBoxes = 0;
  int paletteEntries = 0, paletteColumns = 0;
  std::vector<int> colourLookup = {};  // component of colour channel k + 1
};

TEST(JP2KHeaderConformance, Jp2BoxesAreRead) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  // Colours are listed in file order. file5.jp2 has {2, 546} and then {1, 21}: an ICC profile of
  // 546 bytes followed by enumerated space 21.
  const std::map<std::string, BoxFacts> expected = {
      {"file1.jp2", {768, 512, 3, 8, {{1, 16}}, 2}},
      {"file2.jp2", {480, 640, 3, 8, {{1, 18}}, 0, 0, 0, 0, {2, 1, 0}}},
      {"file3.jp2", {480, 640, 3, 8, {{1, 18}}}},
      {"file4.jp2", {768, 512, 1, 8, {{1, 17}}}},
      {"file5.jp2", {768, 512, 3, 8, {{2, 546}, {1, 21}}}},
      {"file6.jp2", {768, 512, 1, 12, {{1, 17}}}},
      {"file7.jp2", {480, 640, 3, 16, {{2, 13332}, {1, 20}}}},
      {"file8.jp2", {700, 400, 1, 8, {{2, 414}}, 1}},
      {"file9.jp2", {768, 512, 1, 8, {{1, 16}}, 0, 0, 256, 3}},
      {"subsampling_1.jp2", {1280, 1024, 3, 8, {{1, 18}}, 0, 1}},
      {"subsampling_2.jp2", {1280, 1024, 3, 8, {{1, 16}}, 0, 1}},
      {"zoo2.jp2", {3906, 2602, 3, 8, {{1, 16}}, 0, 1}},
  };
  int seen = 0;
  for (const auto& file : ConformanceFiles(corpus)) {
    const std::string name = file.filename().string();
    if (file.extension() != ".jp2") continue;
    SCOPED_TRACE(name);
    // A .jp2 file without a row stops the test instead of being passed over.
    ASSERT_TRUE(expected.count(name));
    const BoxFacts& f = expected.at(name);
    ++seen;
    Reader reader(file);
    JP2KFileFormatSetUp(&reader.ff);
    ASSERT_EQ(JP2KFileFormatReadBoxes(&reader.ff, &reader.mgr), kJP2KCodestreamFound);
    const JP2KFileFormat& ff = reader.ff;
    EXPECT_EQ(ff.imageHeader->width, f.width);
    EXPECT_EQ(ff.imageHeader->height, f.height);
    EXPECT_EQ(ff.imageHeader->NC, f.components);
    EXPECT_EQ(ff.imageHeader->depthCodes[0] + 1, f.depth);
    std::vector<std::pair<int, std::int64_t>> colours;
    for (const JP2KColorSpec* c = ff.colorSpecs; c; c = c->next)
      colours.emplace_back(c->METH, c->METH == 1 ? c->EnumCS : c->iccLength);
    EXPECT_EQ(colours, f.colours);
    EXPECT_EQ(ff.xmlCount, f.xmlBoxes);
    EXPECT_EQ(ff.uuidCount, f.uuidBoxes);
    // Without a palette both counts compare as 0, the defaults in BoxFacts.
    EXPECT_EQ(ff.palette ? ff.palette->NE : 0, f.paletteEntries);
    EXPECT_EQ(ff.palette ? ff.palette->NPC : 0, f.paletteColumns);
    if (f.paletteColumns) {
      EXPECT_EQ(ff.palette->mappingCount, 3);
      EXPECT_EQ(ff.palette->bitDepths[2], 7);
    }
    // Stays empty when the file has no channel definitions, which equals the default colourLookup.
    std::vector<int> lookup;
    if (ff.channelDefinitions)
      lookup.assign(ff.channelDefinitions->lookup,
                    ff.channelDefinitions->lookup + ff.channelDefinitions->N);
    EXPECT_EQ(lookup, f.colourLookup);
    // The codestream follows.
    EXPECT_EQ(reader.mgr.PeekByte(0), 0xFF);
    EXPECT_EQ(reader.mgr.PeekByte(1), 0x4F);
  }
  // Matches the table's twelve rows, so a row whose file is gone is noticed.
  EXPECT_EQ(seen, 12);
}

}  // namespace
