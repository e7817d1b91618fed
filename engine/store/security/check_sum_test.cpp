#include "engine/store/security/check_sum.h"

#include <gtest/gtest.h>

#include "engine/foundation/base/exceptions.h"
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
  for (const V& bad : {V(Str{"0123456789abcde"}), V(Str{sixteen + "!"}), V("Name"), V(16)})
    EXPECT_THROW(GetCheckSum(MakeValue(store, Dict{{"CheckSum", bad}}).AsDictionary()),
                 mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::store
