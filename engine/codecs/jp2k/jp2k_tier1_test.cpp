#include "engine/codecs/jp2k/jp2k_tier1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/codecs/jp2k/jp2k_tag_tree.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"
#include "engine/foundation/data_io/testing/mq_encoder.h"

namespace {

using namespace jp2k_testing;

// The MQ encoder turns known decisions into codeword segments; a segment
// drops a last 0xFF byte, as encoders do.
class MQEncoder {
 public:
  void Encode(std::uint8_t& cx, int bit) { encoder_.Encode(cx, bit); }
  std::vector<std::uint8_t> Flush() {
    std::vector<std::uint8_t> bytes = encoder_.Flush();
    if (!bytes.empty() && bytes.back() == 0xFF) bytes.pop_back();
    return bytes;
  }

 private:
  morvane::data_io::testing::MQEncoder encoder_;
};

// Contexts as the decoder starts them.
struct Contexts {
  std::uint8_t c[19] = {};  // state index times two plus the MPS
  Contexts() {
    c[0] = 2 * 4;
    c[17] = 2 * 3;
    c[18] = 2 * 46;
  }
};

// A code-block's decode in one call, as the driver runs it: every pass of
// one codeword segment from the first, then the finishing step.
struct Params {
  int width = 1, height = 1;
  int bitPlanes = 1;
  bool reconstruct = false;  // irreversible: midpoint reconstruction
  int roiShift = 0;
};

std::vector<double> Decode(const std::vector<std::uint8_t>& bytes, const Params& p, int passes) {
  RegisterClient();
  JP2KTier1Flags flags;
  flags.SetUp(p.width, p.height);
  JP2KMQDecoder mq;
  mq.contexts.Reset();
  std::vector<std::uint8_t> buffer(1, 0);  // the byte before the segment
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  mq.reader.position = buffer.data() + 1;
  mq.reader.end = buffer.data() + buffer.size();
  JP2KTier1Call call;
  call.plane = p.bitPlanes - 1;
  call.passes = passes;
  std::vector<float> out(static_cast<std::size_t>(p.width) * p.height, 0);
  JP2KDecodePasses(&flags, &mq, &call, out.data(), p.width);
  JP2KFinishCodeBlock(&flags, call.plane, p.roiShift, p.reconstruct, 1.0f, out.data(), p.width);
  return std::vector<double>(out.begin(), out.end());
}

Params OneByOne(int bitPlanes) {
  Params p;
  p.bitPlanes = bitPlanes;
  return p;
}

// Cleanup at plane 3 finds the coefficient (positive); the refinement pass of
// plane 2 adds a 1. Its magnitude is known to lie in [12, 16).
std::vector<std::uint8_t> SignificantThenRefined() {
  MQEncoder e;
  Contexts cx;
  e.Encode(cx.c[0], 1);   // zero coding, no significant neighbour
  e.Encode(cx.c[9], 0);   // sign, no significant neighbour: positive
  e.Encode(cx.c[14], 1);  // first refinement without neighbours
  return e.Flush();
}

TEST(JP2KTier1, PassesSumTheDecodedBitPlanes) {
  const auto values = Decode(SignificantThenRefined(), OneByOne(4), 3);
  EXPECT_EQ(values[0], 12);
}

// The reconstruction lies in the middle of what the decoded bits leave open.
TEST(JP2KTier1, ReconstructionTakesTheMidpointOfTheOpenInterval) {
  Params p = OneByOne(4);
  p.reconstruct = true;
  EXPECT_EQ(Decode(SignificantThenRefined(), p, 3)[0], 14);
  // After the cleanup pass alone it lies in [8, 16).
  EXPECT_EQ(Decode(SignificantThenRefined(), p, 1)[0], 12);
}

TEST(JP2KTier1, RegionOfInterestScalesDownWhatLiesAboveTheShift) {
  Params p = OneByOne(4);
  p.roiShift = 2;  // 12 >= 4: inside the region
  EXPECT_EQ(Decode(SignificantThenRefined(), p, 3)[0], 3);
  p.roiShift = 40;  // 12 < 2^40: background, kept
  EXPECT_EQ(Decode(SignificantThenRefined(), p, 3)[0], 12);
}

TEST(JP2KTier1, RunLengthModeFindsTheFirstSignificantRow) {
  MQEncoder e;
  Contexts cx;
  e.Encode(cx.c[17], 1);  // the stripe column is not all insignificant
  e.Encode(cx.c[18], 1);  // row 2
  e.Encode(cx.c[18], 0);
  e.Encode(cx.c[9], 1);  // negative
  e.Encode(cx.c[3], 1);  // row 3: its neighbour above is significant
  e.Encode(cx.c[9], 0);  // sign with a negative neighbour above... context 10 XOR 1
  Params p;
  p.width = 1;
  p.height = 4;
  p.bitPlanes = 1;
  const auto values = Decode(e.Flush(), p, 1);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], 0);
  EXPECT_EQ(values[2], -1);
  EXPECT_NE(values[3], 0);
}

TEST(JP2KTier1, AnEmptySegmentDecodesFillWithoutFailing) {
  Params p;
  p.width = 8;
  p.height = 8;
  p.bitPlanes = 3;
  const auto values = Decode({}, p, 7);
  for (double v : values) EXPECT_TRUE(std::isfinite(v));
}

// Passes beyond the last bit-plane go on into fractional planes: the
// significance and refinement at plane 3 of a code-block said to have one
// plane give 1 and then 1.5.
TEST(JP2KTier1, PassesBeyondTheLastBitPlaneDecodeFractions) {
  EXPECT_EQ(Decode(SignificantThenRefined(), OneByOne(1), 1)[0], 1);
  EXPECT_EQ(Decode(SignificantThenRefined(), OneByOne(1), 3)[0], 1.5);
}

// Tag trees: bits read from a byte source.
class JP2KTagTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterClient(); }
  void Open(const std::string& bytes) {
    source_.data = bytes;
    table_ = MemoryStreamCallbacks();
    ASSERT_EQ(stream_.Open(&source_, &table_, 0), 0);
    mgr_.Destroy();
    mgr_ = JP2KDecDataMgr{};
    mgr_.Init(1024, 4096, &stream_);
  }
  void TearDown() override {
    JP2KTagTreeDestroy(&tree_, nullptr);
    mgr_.Destroy();
  }
  MemoryStream source_;
  JP2KStreamCallbacks table_{};
  JP2KStream stream_;
  JP2KDecDataMgr mgr_;
  JP2KTagTree tree_;
};

TEST_F(JP2KTagTreeTest, AOneByOneTreeHasOnlyItsLeaf) {
  ASSERT_EQ(JP2KTagTreeCreate(&tree_, 1, 1, nullptr), 0);
  EXPECT_EQ(tree_.levels, 0);
  Open(std::string(1, '\x20'));                             // 0 0 1: value 2
  EXPECT_EQ(JP2KTagTreeDecode(&tree_, 0, 0, 1, &mgr_), 0);  // layer 0: not yet
  EXPECT_EQ(JP2KTagTreeValue(&tree_, 0, 0), 1);
  EXPECT_EQ(JP2KTagTreeDecode(&tree_, 0, 0, 2, &mgr_), 0);  // layer 1: not yet
  EXPECT_EQ(JP2KTagTreeDecode(&tree_, 0, 0, 3, &mgr_), 1);  // layer 2: included
  EXPECT_EQ(JP2KTagTreeValue(&tree_, 0, 0), 2);
}

TEST_F(JP2KTagTreeTest, AZeroBitAtTheRootRaisesEveryLeaf) {
  ASSERT_EQ(JP2KTagTreeCreate(&tree_, 3, 1, nullptr), 0);
  EXPECT_EQ(tree_.levels, 2);  // 3 x 1, 2 x 1, 1 x 1
  Open(std::string(1, '\x00'));
  EXPECT_EQ(JP2KTagTreeDecode(&tree_, 0, 0, 1, &mgr_), 0);
  // The root's bound now holds for the other leaves too.
  Open(std::string(1, '\xFF'));
  EXPECT_EQ(JP2KTagTreeDecode(&tree_, 2, 0, 2, &mgr_), 1);
  EXPECT_EQ(JP2KTagTreeValue(&tree_, 2, 0), 1);
}

}  // namespace
