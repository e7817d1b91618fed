/*
 * Pins down how nq::String treats null, shared and binary text. A null string stays null through
 * each conversion tried here yet reads as "", copies of one text raise the count on a single
 * block, and equality goes by content.
 */
#include "docapi/nq/string.h"

#include <gtest/gtest.h>

namespace nq {
namespace {

std::uint32_t countOf(const uft::Value& v) { return v.block()->count(); }

TEST(NqString, NullPointerGivesTheNullString) {
  const String null(static_cast<const char*>(nullptr));
  EXPECT_TRUE(null.isNull());
  EXPECT_EQ(null.pair().m_manager, nullptr);
  EXPECT_TRUE(null.toUFTString().isNull());
  EXPECT_TRUE(String(nullptr, 3).isNull());
  EXPECT_TRUE(String(uft::String()).isNull());
  EXPECT_STREQ(null.c_str(), "");
  // A null string equals an empty one.
  EXPECT_TRUE(null == String(""));
  EXPECT_FALSE(null != String(""));
}

TEST(NqString, CopiesShareTheBlock) {
  const uft::String text("shared text");
  const String a(text);
  // One count is held by text and one by a. Each further copy adds one, and overwriting a copy
  // gives its count back.
  EXPECT_EQ(countOf(text), 2u);
  EXPECT_EQ(a.toUFTString().word(), text.word());
  String b = a;
  EXPECT_EQ(countOf(text), 3u);
  String& alias = b;
  b = alias;  // self-assignment keeps the block
  EXPECT_EQ(countOf(text), 3u);
  EXPECT_EQ(b.view(), "shared text");
  b = String();
  EXPECT_EQ(countOf(text), 2u);
  String moved = std::move(b);
  EXPECT_TRUE(moved.isNull());
}

TEST(NqString, BytesAndEquality) {
  // The explicit length keeps the NUL inside the text, where a plain C string would end after "a".
  const String s("a\0b", 3);
  EXPECT_EQ(s.length(), 3u);
  EXPECT_EQ(s.view(), std::string_view("a\0b", 3));
  EXPECT_TRUE(String("same") == String(uft::String("same")));
  EXPECT_TRUE(String("one") != String("two"));
  EXPECT_STREQ(String("text").c_str(), "text");
}

}  // namespace
}  // namespace nq
