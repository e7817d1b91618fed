/*
 * Tests that the parameter records start from their defaults, that copies are independent of their
 * source, and that missing records are refused with an error code. Each test runs against a client
 * registered by the fixture.
 */
#include "engine/codecs/jp2k/jp2k_image_params.h"

#include <gtest/gtest.h>

#include "engine/codecs/jp2k/jp2k_coding_style.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_progression_changes.h"
#include "engine/codecs/jp2k/jp2k_quantization.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

namespace {

// Creating and freeing records goes through the client's memory table, so it has to be registered
// before a test body runs.
class JP2KParameterRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { jp2k_testing::RegisterClient(); }
};

TEST_F(JP2KParameterRecordsTest, ImageParamsTakeAGeometryCopyAndTheDefaults) {
  JP2KImageParams* params = JP2KImageParamsCreate();
  ASSERT_NE(params, nullptr);
  // A refused call leaves the record usable, as the later call with a real geometry shows.
  EXPECT_EQ(JP2KImageParamsInit(params, nullptr), kJP2KInvalidArgument);
  JP2KGeometry g;
  const std::int32_t one = 1, depth = 8;
  JP2KGeometrySet(&g, 100, 50, 0, 0, 100, 50, 0, 0, &one, &one, 1, &depth);
  ASSERT_EQ(JP2KImageParamsInit(params, &g), 0);
  JP2KGeometry* copy = JP2KImageParamsGetGeometry(params);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &g);
  EXPECT_EQ(copy->Xsiz, 100);
  // Distinct depth arrays show a deep copy, so releasing g and destroying params free separate
  // memory.
  EXPECT_NE(copy->depths, g.depths);
  EXPECT_EQ(params->decompositionLevels, 5);
  EXPECT_TRUE(params->irreversible);
  EXPECT_EQ(params->layerCount, 1);
  EXPECT_EQ(params->colorSpecs, nullptr);
  // g is on the stack: its arrays are released, but the record itself must not reach
  // JP2KGeometryDestroy.
  JP2KGeometryRelease(&g);
  EXPECT_EQ(JP2KImageParamsDestroy(params), 0);
  EXPECT_EQ(JP2KImageParamsDestroy(nullptr), 0);
}

TEST_F(JP2KParameterRecordsTest, DecodeParamsForgetTheirImageParams) {
  JP2KDecodeParams* decode = JP2KDecodeParamsCreate();
  ASSERT_NE(decode, nullptr);
  EXPECT_EQ(decode->convertYCbCr, 0);
  JP2KImageParams* params = JP2KImageParamsCreate();
  decode->imageParams = params;
  EXPECT_EQ(JP2KDecodeParamsDestroy(decode), 0);
  EXPECT_EQ(JP2KImageParamsDestroy(params), 0);  // still ours to free
}

TEST_F(JP2KParameterRecordsTest, CopiesRefuseMissingRecords) {
  JP2KCodingStyle style;
  JP2KQuantization q;
  JP2KProgressionChanges poc;
  EXPECT_EQ(JP2KCodingStyleCopy(nullptr, &style), kJP2KInvalidArgument);
  EXPECT_EQ(JP2KQuantizationCopy(&q, nullptr), kJP2KInvalidArgument);
  EXPECT_EQ(JP2KProgressionChangesCopy(&poc, nullptr), kJP2KInvalidArgument);
  EXPECT_EQ(JP2KProgressionChangesCreate(nullptr, 1), kJP2KInvalidArgument);
}

TEST_F(JP2KParameterRecordsTest, ACodingStyleCopyOwnsItsValues) {
  JP2KCodingStyle a;
  a.decompositionLevels = 0;
  a.precinctWidthExps[0] = 7;
  JP2KCodingStyle b;
  ASSERT_EQ(JP2KCodingStyleCopy(&b, &a), 0);
  // Changing the source afterwards tells a real copy from shared storage: b has to keep 7.
  a.precinctWidthExps[0] = 3;
  EXPECT_EQ(b.precinctWidthExps[0], 7);
}

TEST_F(JP2KParameterRecordsTest, ProgressionChangesWithoutEntriesCopyAsNone) {
  JP2KProgressionChanges source, copy;
  ASSERT_EQ(JP2KProgressionChangesCopy(&copy, &source), 0);
  EXPECT_EQ(copy.Count(), 0);
  // A count of zero is reported as kJP2KOutOfMemory, whereas a null record gives
  // kJP2KInvalidArgument.
  EXPECT_EQ(JP2KProgressionChangesCreate(&source, 0), kJP2KOutOfMemory);
  ASSERT_EQ(JP2KProgressionChangesCreate(&source, 2), 0);
  source.entries[1].Ppoc = 3;
  // copy already holds an empty result; copying again has to replace it with both entries.
  ASSERT_EQ(JP2KProgressionChangesCopy(&copy, &source), 0);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.entries[1].Ppoc, 3);
  JP2KProgressionChangesRelease(&copy);
  JP2KProgressionChangesRelease(&copy);  // twice is harmless
  EXPECT_EQ(copy.Count(), 0);
}

}  // namespace
