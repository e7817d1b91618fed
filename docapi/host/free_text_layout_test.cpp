#include "docapi/host/free_text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docapi/nq/comment.h"
#include "docapi/uft/vector.h"

namespace nqhost {
namespace {

std::vector<std::string> LineTexts(const std::vector<nqdoc::LaidOutLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

TEST(FreeTextLayout, BreaksAtBlanksAndLineEnds) {
  FreeTextLayout layout;
  // Helvetica at 10: "Hello" is 7.22 + 5.56 + 2.22 + 2.22 + 5.56 = 22.78.
  const struct {
    std::string text;
    float width;
    std::vector<std::string> lines;
  } cases[] = {
      {"Hello world", 1000, {"Hello world"}},
      {"Hello world", 40, {"Hello", "world"}},
      // Blanks stay as they are inside a line and at its start, and go at
      // its end and at a break.
      {"Hello  world", 1000, {"Hello  world"}},
      {"  indented\n   \nend  ", 1000, {"  indented", "", "end"}},
      {"Hello   world", 40, {"Hello", "world"}},
      {"one\ntwo\n\nthree", 1000, {"one", "two", "", "three"}},
      // A word wider than the box breaks inside (at 30 points here).
      {"Incomprehensibilities x", 30, {"Incom", "prehe", "nsibiliti", "es x"}},
      {"", 100, {""}},
      {"\xE4\xB8\xAD\xE6\x96\x87 ab", 25, {"\xE4\xB8\xAD\xE6\x96\x87", "ab"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LineTexts(layout.splitLines(c.text, "Helvetica", 10, c.width)), c.lines) << c.text;
  const auto hello = layout.splitLines("Hello", "Helvetica", 10, 100);
  ASSERT_EQ(hello[0].advances.size(), 5u);
  EXPECT_FLOAT_EQ(hello[0].advances[0], 7.22f);
  EXPECT_FLOAT_EQ(hello[0].advances[2], 2.22f);
  // Courier is fixed pitch; CJK takes one em; an unknown font is Helvetica.
  EXPECT_FLOAT_EQ(layout.splitLines("il", "Courier", 10, 100)[0].advances[1], 6.0f);
  EXPECT_FLOAT_EQ(layout.splitLines("\xE4\xB8\xAD", "Helvetica", 10, 100)[0].advances[0], 10.0f);
  EXPECT_FLOAT_EQ(layout.splitLines("H", "Verdana", 10, 100)[0].advances[0], 7.22f);
  EXPECT_FLOAT_EQ(layout.lineHeight(10), 12.0f);
}

TEST(FreeTextLayout, FillsTheParameters) {
  FreeTextLayout layout;
  uft::Dict params = uft::Dict::create(4);
  putFreeTextLayout(params, layout, "a b\nc", "Helvetica", 12, 1000);
  uft::Vector lines, advances;
  ASSERT_TRUE(uft::Vector::fromValue(params.get(uft::Value::fromInt(nqdoc::prop::kTextLines)), lines));
  ASSERT_TRUE(uft::Vector::fromValue(params.get(uft::Value::fromInt(nqdoc::prop::kTextAdvances)), advances));
  ASSERT_EQ(lines.length(), 2u);
  EXPECT_EQ(lines[0].toString().view(), "a b");
  uft::Vector first;
  ASSERT_TRUE(uft::Vector::fromValue(advances[0], first));
  EXPECT_EQ(first.length(), 3u);
  EXPECT_FLOAT_EQ(params.get(uft::Value::fromInt(nqdoc::prop::kLineHeight)).asFloat(), 14.4f);
}

}  // namespace
}  // namespace nqhost
