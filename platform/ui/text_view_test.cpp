// The multi-line text view: lines broken at line feeds and wrapped between
// words, Return and Tab typed as text the delegate sees, the caret on its
// line, the offset nearest a point, scrolling to the caret (none when off).
#include "platform/ui/text_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using testing::ManualMainLoop;

struct Scene {
  ManualMainLoop m;
  RecordingBackEnd screen{{320, 480}};
};

std::vector<std::string> Lines(const TextView& view, const std::string& text, double width) {
  std::vector<std::string> out;
  for (const TextView::Line& line : view.LayOutLines(text, width))
    out.push_back(text.substr(line.start, line.end - line.start));
  return out;
}

TEST(TextView, LinesBreakAtLineFeedsAndWrapBetweenWords) {
  TextView view(Rect(0, 0, 100, 40));
  view.font = Font(10);
  const double word = view.font.Width("word ");
  EXPECT_EQ(Lines(view, "a\n\nb", 100), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Lines(view, "word word word", 2 * word), (std::vector<std::string>{"word word ", "word"}));
  // A word wider than the line is cut between characters, UTF-8 kept whole.
  EXPECT_EQ(Lines(view, "\xC3\xA9\xC3\xA9\xC3\xA9", view.font.Width("\xC3\xA9") * 1.5),
            (std::vector<std::string>{"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"}));
  EXPECT_EQ(Lines(view, "", 100), (std::vector<std::string>{""}));
  EXPECT_EQ(view.TextHeight("a\nb", 100), 2 * view.font.line_height());
  // However narrow, every line holds a character.
  EXPECT_EQ(Lines(view, "ab", 0).size(), 2u);
}

TEST(TextView, ReturnAndTabAreTypedTextTheDelegateSees) {
  struct NoTabs : TextField::Delegate {
    std::vector<std::string> seen;
    bool ShouldChangeCharacters(TextField&, std::size_t, std::size_t, const std::string& text) override {
      seen.push_back(text);
      return text != "\t";
    }
  };
  Scene s;
  RecordingBackEnd& screen = s.screen;
  auto view = std::make_shared<TextView>(Rect(0, 0, 200, 60));
  auto delegate = std::make_shared<NoTabs>();
  view->set_delegate(delegate);
  screen.window()->AddSubview(view);
  ASSERT_TRUE(view->BecomeFirstResponder());
  screen.Text("ab");
  screen.Key("Return");
  screen.Key("Tab");
  screen.Text("c");
  EXPECT_EQ(view->text(), "ab\nc");
  EXPECT_EQ(delegate->seen, (std::vector<std::string>{"ab", "\n", "\t", "c"}));
  // The caret after c stands on the second line, the nearest offset to a
  // point there is on that line.
  const Rect caret = view->CaretRectForOffset(4);
  EXPECT_GT(caret.MinY(), view->CaretRectForOffset(1).MinY());
  EXPECT_EQ(view->OffsetClosestToPoint({caret.MinX() + 50, caret.MidY()}), 4u);
  EXPECT_EQ(view->OffsetClosestToPoint({0, -30}), 0u);
  EXPECT_EQ(view->OffsetClosestToPoint({500, 500}), 4u);
}

TEST(TextView, TheViewScrollsToTheCaretUnlessScrollingIsOff) {
  Scene s;
  RecordingBackEnd& screen = s.screen;
  auto view = std::make_shared<TextView>(Rect(0, 0, 200, 30));
  view->font = Font(10);
  screen.window()->AddSubview(view);
  ASSERT_TRUE(view->BecomeFirstResponder());
  screen.Text("1\n2\n3\n4\n5");
  EXPECT_GT(view->content_offset_y(), 0);
  EXPECT_LE(view->CaretRectForOffset(view->text().size()).MaxY(), 30 + 1e-9);
  view->set_selected_range({0, 0});
  view->ScrollRangeToVisible(view->selected_range());
  EXPECT_EQ(view->content_offset_y(), 0);
  view->scroll_enabled = false;
  view->ScrollRangeToVisible({view->text().size(), 0});
  EXPECT_EQ(view->content_offset_y(), 0);
}

}  // namespace
}  // namespace platform::ui
