/*
 * Exercises the string buffer's text and its ownership rules side by side. Equal word() values
 * mean the same block, and an unchanged data pointer means no copy was made, so the tests can tell
 * an edit in place from one that moved to a fresh string. For byte buffers the pin count plays
 * that part. The other tests settle index arithmetic, where results count from the start of the
 * covered range and not of the owner.
 */
#include "docapi/uft/string_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "docapi/uft/buffer.h"
#include "docapi/uft/struct_types.h"

namespace uft {
namespace {

TEST(StringBuffer, GrowsByHalfAgainAndKeepsEveryByte) {
  StringBuffer text(64);
  std::string expected;
  std::size_t copies = 0;
  const char* data = text.data();
  for (int i = 0; i < 100; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    text.append(c);
    expected += c;
    // Only a move to another block changes the data pointer. All 100 bytes fit in the 147 of the
    // second copy, so no third one follows.
    if (text.data() != data) {
      ++copies;
      data = text.data();
      // A copy makes room for half again the length asked for.
      const Value& owner = text.owner();
      EXPECT_EQ(detail::stringLength(owner.block()), static_cast<std::size_t>(i + 1) * 3 / 2);
    }
  }
  EXPECT_EQ(copies, 2u);  // 64 bytes of room, then 65 * 3 / 2 = 97, then 98 * 3 / 2
  EXPECT_EQ(text.view(), expected);
  EXPECT_EQ(text.toString(), expected.c_str());
}

TEST(StringBuffer, AppendForms) {
  StringBuffer text(4);
  text.append(String());
  text.append(' ');
  text.append(std::int32_t{-12});
  text.append(' ');
  text.append(2.5);
  text.append(' ');
  text.append(StringBuffer());
  text.append(' ');
  text.append(Value::fromInt(3));
  text.append(StringBuffer(String("[sub]"), 1, 4));
  text.append("!", 1);
  EXPECT_EQ(text.toString(), "null -12 2.5 null 3sub!");
}

TEST(StringBuffer, StringFormOfAWholeStringIsThatString) {
  const String s("whole");
  StringBuffer text(s);
  EXPECT_EQ(text.toString().word(), s.word());
  text.append('!');
  EXPECT_NE(text.toString().word(), s.word());
  EXPECT_EQ(text.toString(), "whole!");
  EXPECT_EQ(s, "whole");
}

TEST(StringBuffer, KindFollowsBytesWrittenInPlace) {
  StringBuffer text(3);
  text.append("\xC3\xA9", 2);
  // These bytes fill the room of 3 exactly, which lets toString return the owner itself; its kind
  // must then suit bytes written after the block was made.
  text.append('a');
  const String s = text.toString();
  EXPECT_EQ(s.word(), text.owner().word());
  EXPECT_EQ(s.kind(), kKindString);
}

TEST(StringBuffer, SubstringMovesToCharacterStarts) {
  // The literal is split because the b would otherwise be read as a further hex digit of \xA9.
  const StringBuffer text(String("a\xC3\xA9" "b\xC3\xA9"));  // a é b é
  // Byte 2 is the second byte of é, so the start moves on to the b at 3; in the next check the end
  // moves from 2 to 3 likewise.
  EXPECT_EQ(text.substring(2).view(), "b\xC3\xA9");
  EXPECT_EQ(text.substring(0, 2).view(), "a\xC3\xA9");
  EXPECT_EQ(text.substring(1, -1).view(), "\xC3\xA9" "b\xC3\xA9");
  EXPECT_EQ(text.substring(0, 2).owner().word(), text.owner().word());
  EXPECT_EQ(text.tail(4).view(), "\xC3\xA9");
  EXPECT_EQ(text.tail(99).length(), 0u);
}

TEST(StringBuffer, Trim) {
  EXPECT_EQ(StringBuffer(String(" \t\n a b \r\v\f")).trim().view(), "a b");
  EXPECT_EQ(StringBuffer(String("   ")).trim().length(), 0u);
  EXPECT_EQ(StringBuffer(String("x")).trim().view(), "x");
}

TEST(StringBuffer, CStrOfAMiddleSubstringCopiesAndOfAWholeStringDoesNot) {
  const String s("left middle right");
  StringBuffer whole(s);
  EXPECT_EQ(whole.c_str(), s.c_str());
  // Bytes [5, 11) are followed by a space, not a NUL, so c_str must copy; the copy then becomes
  // the owner, covered exactly.
  StringBuffer middle(s, 5, 11);
  const char* text = middle.c_str();
  EXPECT_STREQ(text, "middle");
  EXPECT_NE(text, s.c_str() + 5);
  EXPECT_EQ(middle.toString().word(), middle.owner().word());
  // A tail ends at the string's NUL: no copy.
  StringBuffer tail(s, 12);
  EXPECT_EQ(tail.c_str(), s.c_str() + 12);
}

TEST(StringBuffer, CopiesDivergeOnAppend) {
  StringBuffer first(String("base"));
  StringBuffer second = first;
  EXPECT_EQ(second.word(), first.word());
  second.append("+more");
  first.append("+other");
  EXPECT_EQ(first.view(), "base+other");
  EXPECT_EQ(second.view(), "base+more");
  StringBuffer third(16);
  third.append("abc");
  StringBuffer fourth = third;
  // The owner has room for the d, but third shares this buffer, so fourth must part from it first
  // or third would grow too.
  fourth.append('d');
  EXPECT_EQ(third.view(), "abc");
  EXPECT_EQ(fourth.view(), "abcd");
}

TEST(StringBuffer, AppendingItsOwnText) {
  StringBuffer text(String("echo"));
  text.append(text);
  EXPECT_EQ(text.view(), "echoecho");
  StringBuffer room(4);
  room.append("ab");
  // Fills the room of 4 in place with abab. The next append needs 7 bytes and moves to a new
  // block, while its source points into the old one.
  room.append(room.data(), 2);
  room.append(room.data() + 1, 3);
  EXPECT_EQ(room.view(), "ababbab");
}

TEST(StringBuffer, Replace) {
  StringBuffer text(String("hello world"));
  text.replace(0, 5, "goodbye");
  EXPECT_EQ(text.view(), "goodbye world");
  text.replace(8, -1, String("moon"));
  EXPECT_EQ(text.view(), "goodbye moon");
  text.replace(4, 7, StringBuffer(String("")));
  EXPECT_EQ(text.view(), "good moon");
  text.replace(0, -1, static_cast<const char*>(nullptr));
  EXPECT_EQ(text.length(), 0u);
  StringBuffer self(String("abc"));
  // The source is also the text being edited: a, then the old abc, then c. Its bytes must not be
  // lost when the tail moves.
  self.replace(1, 2, self);
  EXPECT_EQ(self.view(), "aabcc");
}

TEST(StringBuffer, Searches) {
  // The dash at byte 8 of the string is therefore found at 6, and the y just past the range is not
  // found.
  const StringBuffer text(String("xx-a-b-c-yy"), 2, 9);  // "-a-b-c-"
  EXPECT_EQ(text.find("-"), 0);
  EXPECT_EQ(text.find('b'), 3);
  EXPECT_EQ(text.find("y"), -1);
  EXPECT_EQ(text.rfind('-'), 6);
  EXPECT_EQ(text.rfind("-", 6), 4);
  EXPECT_EQ(text.rfind(StringBuffer(String("b-"))), 3);
  EXPECT_EQ(text.findFirstOf("cb"), 3);
  EXPECT_EQ(text.findLastOf("ab"), 3);
  EXPECT_TRUE(text.startsWith("-a"));
  EXPECT_FALSE(text.startsWith("xx"));
}

TEST(StringBuffer, OverABufferPinsItAndGrowsItInPlace) {
  Buffer bytes = Buffer::fromBytes("data", 4);
  {
    StringBuffer text(bytes, reinterpret_cast<const char*>(bytes.data()), 4);
    EXPECT_EQ(bytes.bufferStruct().pinCount, 1u);
    const StringBuffer copy = text;
    StringBuffer other = copy;
    // Copies share one struct and so one pin; makeUnique gives other a struct of its own, which
    // pins the buffer a second time.
    other.makeUnique();
    EXPECT_EQ(bytes.bufferStruct().pinCount, 2u);
  }
  EXPECT_EQ(bytes.bufferStruct().pinCount, 0u);

  // Held only by the string buffer: appends grow the buffer itself.
  StringBuffer text(Buffer::fromBytes("data", 4),
                    reinterpret_cast<const char*>(Buffer::fromValue(bytes).data()), 0);
  Value owner;
  {
    Buffer own = Buffer::fromBytes("abcd", 4);
    text = StringBuffer(own, reinterpret_cast<const char*>(own.data()), 4);
  }
  // own is gone by now, so text is the buffer's only holder and the append may resize it in place.
  text.append("efgh");
  EXPECT_TRUE(text.owner().isStruct(types::kBufferStruct));
  EXPECT_EQ(text.view(), "abcdefgh");
  EXPECT_EQ(Buffer::fromValue(text.owner()).length(), 8u);
  EXPECT_EQ(Buffer::fromValue(text.owner()).bufferStruct().pinCount, 1u);
  EXPECT_STREQ(text.c_str(), "abcdefgh");
  EXPECT_TRUE(text.owner().isString());
}

}  // namespace
}  // namespace uft
