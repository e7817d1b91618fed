/*
 * Checks the CheckSum functions on small dictionaries built in a store: first reading alone, with
 * good, absent and malformed entries, then writing, with each result read back through
 * GetCheckSum.
 */
#include "engine/store/security/check_sum.h"

#include <gtest/gtest.h>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/test_bytes.h"
#include "engine/store/test_values.h"

namespace morvane::pdf::store {
namespace {

using namespace testing;

TEST(CheckSum, ReadsSixteenBytesOrNothing) {
  Store store;
  EXPECT_FALSE(GetCheckSum(MakeValue(store, Dict{{"Size", 3}}).AsDictionary()));
  const std::string sixteen = "0123456789abcdef";
  auto sum = GetCheckSum(MakeValue(store, Dict{{"CheckSum", Str{sixteen}}}).AsDictionary());
  ASSERT_TRUE(sum);
  EXPECT_EQ(std::string(sum->begin(), sum->end()), sixteen);
  // The first two strings miss the length by one on either side, with 15 and 17 bytes; the last
  // two values are not strings at all.
  for (const V& bad : {V(Str{"0123456789abcde"}), V(Str{sixteen + "!"}), V("Name"), V(16)})
    EXPECT_THROW(GetCheckSum(MakeValue(store, Dict{{"CheckSum", bad}}).AsDictionary()),
                 mvk::corrupt_data);
}

// The digest written is MD5 of the data, read back by GetCheckSum; a sum
// that is not 16 bytes long is refused before anything changes.
TEST(CheckSum, WritesTheDigestOfTheData) {
  Store store;
  Dictionary trailer = MakeValue(store, Dict{{"Size", 3}}).AsDictionary();
  const std::string data = "message digest";
  SetCheckSumFromData(trailer, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  auto sum = GetCheckSum(trailer);
  ASSERT_TRUE(sum);
  // This is the published MD5 test value for "message digest", so the expectation does not depend
  // on the engine's own MD5.
  EXPECT_EQ(security::testing::ToHex(sum->data(), 16), "f96b697d7cb7938d525a2f31aaf161d0");
  const std::vector<std::uint8_t> fifteen(15, 1), sixteen(16, 2);
  EXPECT_THROW(SetCheckSum(trailer, fifteen), std::invalid_argument);
  // The digest from before the refused call must still be there.
  EXPECT_EQ(GetCheckSum(trailer), sum);
  SetCheckSum(trailer, sixteen);
  sum = GetCheckSum(trailer);
  EXPECT_EQ(std::vector<std::uint8_t>(sum->begin(), sum->end()), sixteen);
}

}  // namespace
}  // namespace morvane::pdf::store
