// The decode driver's choice of how many passes to decode at each layer: at
// the last layer all; before it, whole groups of passes whose data cannot
// run into bytes still to come.
#include "engine/codecs/jp2k/jp2k_code_block_decoder.h"

#include <gtest/gtest.h>

#include "engine/codecs/jp2k/jp2k_coding_style.h"
#include "engine/codecs/jp2k/jp2k_image_map.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

namespace {

struct Case {
  const char* name;
  int styleByte;  // bit 0 bypass, bit 2 termination on each pass
  bool includedBefore;
  int decoded, pending, previousLayerPasses;  // the code-block's state
  int layerPasses;
  long carried, length;
  int layer;
  bool last;
  int expected;
};

TEST(JP2KCodeBlockDriver, PassesToDecode) {
  jp2k_testing::RegisterClient();
  const Case cases[] = {
      {"last layer: everything", 0, true, 4, 5, 2, 3, 10, 10, 3, true, 8},
      {"single layer", 0, false, 0, 0, 0, 7, 0, 40, 0, true, 7},
      // One segment: nothing in the first layer, nothing at a first use.
      {"first layer of several", 0, false, 0, 0, 0, 7, 0, 40, 0, false, 0},
      {"first use in a later layer", 0, false, 0, 0, 0, 7, 0, 40, 3, false, 0},
      {"few bytes at the first plane", 0, true, 0, 7, 3, 3, 1, 2, 2, false, 0},
      // Pending 7, of which 3 came with the previous layer: u = 4 at the
      // first plane gives a = 4, r = 1, with A - r = 9 > 2.
      {"passes two layers old", 0, true, 0, 7, 3, 3, 20, 20, 2, false, 1},
      // After the first plane: u = 6, r = 3.
      {"after the first plane", 0, true, 4, 9, 3, 2, 20, 20, 3, false, 3},
      // Bypass: the first ten passes are one MQ segment.
      {"bypass, 12 passes at the first call", 1, false, 0, 0, 0, 12, 0, 30, 0, false, 10},
      {"bypass, 9 passes at the first call", 1, false, 0, 0, 0, 9, 0, 30, 0, false, 0},
      {"bypass, later", 1, true, 10, 2, 2, 3, 5, 5, 1, false, 3},
      // Termination on each pass: whole bit-planes, one held back.
      {"termination, first call", 4, false, 0, 0, 0, 7, 0, 30, 0, false, 4},
      {"termination, 3 passes", 4, false, 0, 0, 0, 3, 0, 30, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JP2KCodingStyle style;
    style.SetStyleByte(static_cast<std::uint8_t>(c.styleByte));
    JP2KCodeBlock cb{};
    cb.includedBefore = c.includedBefore;
    cb.bitPlanes = 8;
    JP2KCodeBlockState state;
    state.decodedPasses = c.decoded;
    state.pendingPasses = c.pending;
    state.previousLayerPasses = c.previousLayerPasses;
    EXPECT_EQ(PassesToDecode(style, cb, state, c.layerPasses, c.carried, c.length, c.layer,
                             c.last),
              c.expected);
  }
}

}  // namespace
