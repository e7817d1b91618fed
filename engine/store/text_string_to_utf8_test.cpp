/*
 * Checks conversion from both text encodings and the refusal of objects that are not strings.
 */
#include "engine/store/text_string_to_utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/test_values.h"

namespace mvk::pdf {
namespace {

using morvane::pdf::store::Store;
using morvane::pdf::store::testing::MakeValue;
using morvane::pdf::store::testing::Str;

TEST(TextStringObject, LiteralAndHexadecimalStringsConvert) {
  Store store;
  EXPECT_EQ(text_string_to_utf8(MakeValue(store, Str{"caf\xE9 \x80"})), "caf\xC3\xA9 \xE2\x80\xA2");
  // The explicit length 8 keeps the zero bytes; surrogates D83D DE00 join into U+1F600, four UTF-8
  // bytes.
  EXPECT_EQ(text_string_to_utf8(
                MakeValue(store, Str{std::string("\xFE\xFF\x00\x41\xD8\x3D\xDE\x00", 8), true})),
            "A\xF0\x9F\x98\x80");
}

TEST(TextStringObject, AnotherKindIsCorrupt) {
  Store store;
  // A bare C string makes a name value here, not a string.
  EXPECT_THROW(text_string_to_utf8(MakeValue(store, "Name")), mvk::corrupt_data);
  EXPECT_THROW(text_string_to_utf8(MakeValue(store, 5)), mvk::corrupt_data);
}

}  // namespace
}  // namespace mvk::pdf
