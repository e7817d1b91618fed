/*
 * Feeds hand-built tile-part headers to ReadTilePartHeader and checks which settings reach the
 * tile and its component. The tile persists between reads within a test, so consecutive Read calls
 * act as consecutive tile-parts of one tile. Thrown codec exceptions are turned into their codes,
 * which lets a test continue after a rejected header.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/codecs/jp2k/jp2k_dec_data_mgr.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_header_info.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

namespace {

using namespace jp2k_testing;

// One tile of one component over main-header defaults, and a reader over
// tile-part headers.
class JP2KTilePartHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClient();
    main_.SetDefaultPrecincts();
    main_.decompositionLevels = 5;
    mainQ_.guardBits = 2;
    component_ = &tc_;
    // The component list is an array of one, namely the component_ member itself.
    tile_.components = &component_;
    tile_.componentCount = 1;
    tile_.mainStyle = &main_;
    tile_.mainQuantization = &mainQ_;
    tile_.mainProgressionChanges = &poc_;
    tc_.defaultStyle = &main_;
    tc_.defaultQuantization = &mainQ_;
  }
  void TearDown() override {
    JP2KCodingParamsRelease(&tile_.codingParams);
    JP2KCodingParamsRelease(&tc_.codingParams);
    mgr_.Destroy();
  }
  // Rebuilds the stream and manager for each header but leaves tile_ alone, so lastTilePart and
  // owned parameters carry over. Returns 0 or the exception's code.
  int Read(const std::string& bytes) {
    mgr_.Destroy();
    mgr_ = JP2KDecDataMgr{};
    source_.data = bytes;
    source_.position = 0;
    table_ = MemoryStreamCallbacks();
    EXPECT_EQ(stream_.Open(&source_, &table_, 0), 0);
    mgr_.Init(1024, 4096, &stream_);
    try {
      ReadTilePartHeader(&tile_, &mgr_);
    } catch (const IJP2KException& e) {
      return e.code;
    }
    return 0;
  }

  JP2KCodingStyle main_;
  JP2KQuantization mainQ_;
  JP2KProgressionChanges poc_;
  JP2KTileComponent tc_;
  JP2KTileComponent* component_;
  JP2KTile tile_;
  MemoryStream source_;
  JP2KStreamCallbacks table_{};
  JP2KStream stream_;
  JP2KDecDataMgr mgr_;
};

// A COC for component 0 with 2 decomposition levels, chosen to differ from the main header's 5.
const std::string kCoc = Segment(0xFF53, U8(0) + U8(0) + U8(2) + U8(4) + U8(4) + U8(0) + U8(1));

TEST_F(JP2KTilePartHeaderTest, AFirstTilePartGivesItsComponentsTheirOwnCoding) {
  ASSERT_EQ(Read(Sot(0, 0, 0, 2) + kCoc + kSOD), 0);
  EXPECT_EQ(JP2KEffectiveStyle(&tile_, &tc_).decompositionLevels, 2);
}

// Decode structures are laid out from the first tile-part's parameters: a
// later tile-part cannot change a component's coding under them.
TEST_F(JP2KTilePartHeaderTest, ALaterTilePartCannotChangeCodingOnceLaidOut) {
  ASSERT_EQ(Read(Sot(0, 0, 0, 2) + kSOD), 0);
  // Set by hand, as reading headers alone builds no decode structures.
  tile_.structuresBuilt = true;
  // The second segment is an RGN giving component 0 a shift of 9. The read succeeds, yet levels
  // stay 5 and the shift stays 0.
  ASSERT_EQ(Read(Sot(0, 0, 1, 2) + kCoc + Segment(0xFF5E, U8(0) + U8(0) + U8(9)) + kSOD), 0);
  EXPECT_EQ(JP2KEffectiveStyle(&tile_, &tc_).decompositionLevels, 5);
  EXPECT_EQ(JP2KEffectiveRoiShift(&tc_), 0);
}

TEST_F(JP2KTilePartHeaderTest, TilePartOrderAndFirstTilePartSegmentsAreEnforced) {
  ASSERT_EQ(Read(Sot(0, 0, 0, 3) + kSOD), 0);
  EXPECT_EQ(Read(Sot(0, 0, 2, 3) + kSOD), kJP2KTilePartOutOfOrder);
  ASSERT_EQ(Read(Sot(0, 0, 1, 3) + kSOD), 0);
  // Part 2 is in order now, so the QCD itself causes the error. The throw leaves lastTilePart at
  // 1, which lets the next line present part 2 again.
  EXPECT_EQ(Read(Sot(0, 0, 2, 3) + Qcd(5) + kSOD), kJP2KTilePartQuantization);
  EXPECT_EQ(Read(Sot(0, 0, 2, 3) + Cod(5) + kSOD), kJP2KTilePartCodingStyle);
}

}  // namespace
