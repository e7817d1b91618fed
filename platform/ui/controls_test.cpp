#include "platform/ui/button.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/label.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_input.h"
#include "platform/text/text_metrics.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using testing::ManualMainLoop;

struct ControlScene {
  ManualMainLoop m;
  RecordingBackEnd screen{{320, 480}};
};

TEST(Button, TitlesFallBackToNormalAndTapsInsideSendActions) {
  ControlScene s;
  auto button = std::make_shared<Button>(Rect(10, 10, 100, 44));
  button->SetTitle("Save");
  button->SetTitle("Saving", kStateHighlighted);
  std::vector<std::string> seen;
  button->AddAction(ControlEvent::kTouchDown, [&](Control& c) { seen.push_back(static_cast<Button&>(c).current_title()); });
  button->AddAction(ControlEvent::kTouchUpInside, [&](Control&) { seen.push_back("tapped"); });
  button->AddAction(ControlEvent::kTouchUpOutside, [&](Control&) { seen.push_back("outside"); });
  s.screen.window()->AddSubview(button);
  s.screen.Tap({50, 30});
  s.screen.Drag({50, 30}, {250, 300}, 0.2, 4);  // dragged away before lifting
  EXPECT_EQ(seen, (std::vector<std::string>{"Saving", "tapped", "Saving", "outside"}));
  EXPECT_EQ(button->current_title(), "Save");
  button->set_enabled(false);
  s.screen.Tap({50, 30});
  EXPECT_EQ(seen.size(), 4u);  // a disabled button takes no touch
  EXPECT_EQ(button->current_title(), "Save");
}

TEST(Switch, ATapFlipsItAndSendsValueChangedButCodeDoesNot) {
  ControlScene s;
  auto toggle = std::make_shared<Switch>(Point{20, 20});
  int changes = 0;
  toggle->AddAction(ControlEvent::kValueChanged, [&](Control&) { ++changes; });
  s.screen.window()->AddSubview(toggle);
  s.screen.Tap({40, 35});
  EXPECT_TRUE(toggle->on());
  toggle->set_on(false);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(toggle->on());
}

TEST(Label, WrapsWithinItsWidthAndKeepsToItsLineCount) {
  Label label;
  label.set_font(Font(10));
  label.set_text("one two three four five six");
  label.set_number_of_lines(0);
  const double width = Font(10).Width("one two three");
  EXPECT_EQ(label.Lines(width), (std::vector<std::string>{"one two three", "four five six"}));
  label.set_number_of_lines(1);
  EXPECT_EQ(label.Lines(width).size(), 1u);
  label.set_number_of_lines(0);
  EXPECT_EQ(label.SizeThatFits({width, 0}).height, std::ceil(2 * Font(10).line_height()));
}

// A wrapped line's accents stacked over capitals (Vietnamese, Ấ Ễ) or an
// accented capital (É) under descenders (g, p, y) keep clear of them: the
// lines drawn further apart, the label taller by as much; lines of plain
// letters without descenders keep the font's line. The ink is the
// installed faces'.
TEST(Label, WrappedLinesInkNeverTouchesTheLineAbove) {
  struct Case {
    const char* text;
    bool apart;
  };
  for (const Case& c : {Case{"Thư mục này trống gjpqy\nẤỄ ẪỘ ỂẬ ÉTÉ", true},
                        Case{"gjpqy\nÉTÉ", true}, Case{"one two\nthree four", false}}) {
    SCOPED_TRACE(c.text);
    ControlScene s;
    auto label = std::make_shared<Label>();
    label->set_font(Font::Bold(17));
    label->set_number_of_lines(0);
    label->set_text(c.text);
    const double line = Font::Bold(17).line_height();
    const Size size = label->SizeThatFits({1000, 0});
    label->set_frame({0, 0, size.width, size.height});
    s.screen.window()->AddSubview(label);
    const Drawing drawn = s.screen.window()->Record();
    std::vector<double> baselines;
    for (const Drawing::Text& t : drawn.texts) baselines.push_back(t.frame.MinY());
    ASSERT_EQ(baselines.size(), 2u);
    const double advance = baselines[1] - baselines[0];
    if (!c.apart) {
      EXPECT_DOUBLE_EQ(advance, line);
      EXPECT_EQ(size.height, std::ceil(2 * line));
      continue;
    }
    const std::vector<std::string> lines = label->Lines(1000);
    ASSERT_EQ(lines.size(), 2u);
    const auto ink = [](const std::string& text) {
      return platform::text::measureText(Font::Bold(17).FaceName(), 17, text);
    };
    const platform::text::TextExtent upper = ink(lines[0]), lower = ink(lines[1]);
    if (upper.inkHeight <= 0) GTEST_SKIP() << "no Pango to measure the ink with";
    const double below = upper.inkY + upper.inkHeight - upper.baseline, above = lower.baseline - lower.inkY;
    EXPECT_GE(advance, below + above + 1 - 1e-9) << "the lines' ink touches";
    EXPECT_GT(advance, line);
    EXPECT_EQ(size.height, std::ceil(line + advance));
  }
}

// Text that does not fit is never cut without a mark: one line wider than
// the label, and the last of its lines when more would follow, end in an
// ellipsis within its width.
TEST(Label, TextThatDoesNotFitEndsInAnEllipsis) {
  Label label;
  label.set_font(Font(15));
  label.set_text("Dropbox is not set up on this computer. Set it up to see your files here.");
  const double width = 200;
  const auto ends_cut = [&](const std::string& line) {
    return line.size() >= 3 && line.substr(line.size() - 3) == "\xE2\x80\xA6" && Font(15).Width(line) <= width;
  };
  label.set_number_of_lines(1);
  ASSERT_EQ(label.Lines(width).size(), 1u);
  EXPECT_TRUE(ends_cut(label.Lines(width)[0])) << label.Lines(width)[0];
  EXPECT_EQ(label.Lines(2000)[0], label.text());
  label.set_number_of_lines(2);
  const auto two = label.Lines(width);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_FALSE(ends_cut(two[0]));
  EXPECT_TRUE(ends_cut(two[1])) << two[1];
  label.set_number_of_lines(0);
  for (const std::string& line : label.Lines(width)) EXPECT_FALSE(ends_cut(line)) << line;
}

// The shadow is the text again, in its colour, moved by its offset, under
// the text.
TEST(Label, AShadowIsTheTextMovedByItsOffsetUnderTheText) {
  ControlScene s;
  s.screen.window()->set_background_color(Color::White());
  auto label = std::make_shared<Label>(Rect(10, 10, 200, 40));
  label->set_font(Font::Bold(20));
  label->set_text("HIH");
  s.screen.window()->AddSubview(label);
  struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    void add(int x, int y) {
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  };
  const auto boxes = [&] {
    const platform::Image image = s.screen.Snapshot();
    Box red, dark;
    for (std::uint32_t y = 0; y < image.height(); ++y)
      for (std::uint32_t x = 0; x < image.width(); ++x) {
        const testing::Rgb c = testing::PixelAt(image, x, y);
        if (c.r > 200 && c.g < 60 && c.b < 60) red.add(x, y);
        if (c.r < 60 && c.g < 60 && c.b < 60) dark.add(x, y);
      }
    return std::pair{red, dark};
  };
  EXPECT_EQ(boxes().first.x1, -1);  // no shadow by default
  label->set_shadow(Color::Rgb(1, 0, 0), {3, 2});
  const auto [red, dark] = boxes();
  ASSERT_GE(dark.x1, 0);
  EXPECT_EQ(red.x1 - dark.x1, 3);
  EXPECT_EQ(red.y1 - dark.y1, 2);
}

TEST(TextField, TheDelegateMayRefuseEditsAndReturn) {
  struct Digits : TextField::Delegate {
    bool ShouldChangeCharacters(TextField&, std::size_t, std::size_t, const std::string& text) override {
      return text.find_first_not_of("0123456789") == std::string::npos;
    }
    bool ShouldReturn(TextField& f) override {
      returned = f.text();
      return true;
    }
    std::string returned;
  };
  ControlScene s;
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  auto digits = std::make_shared<Digits>();
  field->set_delegate(digits);
  s.screen.window()->AddSubview(field);
  EXPECT_FALSE(s.screen.Text("12"));  // not editing yet
  s.screen.Tap({50, 25});
  EXPECT_TRUE(field->is_editing());
  s.screen.Text("12");
  s.screen.Text("ab");
  s.screen.Text("3\n");  // refused: the line break became a space
  s.screen.Key("Return");
  EXPECT_EQ(field->text(), "12");
  EXPECT_EQ(digits->returned, "12");
  field->RemoveFromSuperview();
  EXPECT_FALSE(field->is_editing());
}

TEST(TextField, EditsHappenAtTheCaretReplacingTheSelectionAndLeaveTheCaretAfterThem) {
  ControlScene s;
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  s.screen.window()->AddSubview(field);
  field->set_text("h\xC3\xA9llo");  // héllo: é is two bytes
  EXPECT_EQ(field->selected_range(), (TextRange{6, 0}));
  ASSERT_TRUE(field->BecomeFirstResponder());
  field->set_selected_range({1, 2});  // é
  s.screen.Text("ey");
  EXPECT_EQ(field->text(), "heyllo");
  EXPECT_EQ(field->selected_range(), (TextRange{3, 0}));
  s.screen.Key("Backspace");
  EXPECT_EQ(field->text(), "hello");
  EXPECT_EQ(field->selected_range(), (TextRange{2, 0}));
  field->set_selected_range({0, 2});
  s.screen.Key("Backspace");  // the selection goes
  EXPECT_EQ(field->text(), "llo");
  field->set_selected_range({0, 0});
  s.screen.Key("Backspace");  // nothing before the caret
  EXPECT_EQ(field->text(), "llo");
  // Ranges are kept within the text and on character boundaries.
  field->set_text("\xC3\xA9t\xC3\xA9");
  field->set_selected_range({1, 100});
  EXPECT_EQ(field->selected_range(), (TextRange{0, 5}));
  field->set_selected_range({9, 0});
  EXPECT_EQ(field->selected_range(), (TextRange{5, 0}));
  // The caret rectangles go left to right; the nearest boundary to a point.
  EXPECT_LT(field->CaretRectForOffset(0).MinX(), field->CaretRectForOffset(2).MinX());
  EXPECT_EQ(field->OffsetClosestToPoint({-50, 10}), 0u);
  EXPECT_EQ(field->OffsetClosestToPoint({500, 10}), 5u);
  EXPECT_EQ(field->OffsetClosestToPoint(field->CaretRectForOffset(2).origin), 2u);
}

// The clipboard flags, case by case: what copy, cut and paste do to the
// pasteboard and the text, by the keys and by the edit menu's actions.
TEST(TextField, CopyCutAndPasteFollowTheClipboardFlagsAndNeverTakeAPassword) {
  struct Case {
    const char* name;
    bool secure, copy, paste;
    std::string key;
    std::string text, board;  // after
  };
  const Case cases[] = {
      {"copy", false, true, true, "Ctrl+C", "hello", "ll"},
      {"cut", false, true, true, "Ctrl+X", "heo", "ll"},
      {"paste over the selection", false, true, true, "Ctrl+V", "heBOARDo", "BOARD"},
      {"copy switched off", false, false, true, "Ctrl+C", "hello", "BOARD"},
      {"cut switched off", false, false, true, "Ctrl+X", "hello", "BOARD"},
      {"paste switched off", false, true, false, "Ctrl+V", "hello", "BOARD"},
      {"password copy", true, true, true, "Ctrl+C", "hello", "BOARD"},
      {"password cut", true, true, true, "Ctrl+X", "hello", "BOARD"},
      {"password paste", true, true, true, "Ctrl+V", "heBOARDo", "BOARD"},
  };
  for (const Case& c : cases) {
    ControlScene s;
    auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
    s.screen.window()->AddSubview(field);
    field->secure_text_entry = c.secure;
    field->copy_allowed = c.copy;
    field->paste_allowed = c.paste;
    field->set_text("hello");
    ASSERT_TRUE(field->BecomeFirstResponder());
    field->set_selected_range({2, 2});
    Pasteboard::General().SetString("BOARD");
    const bool copies = c.copy && !c.secure;
    EXPECT_EQ(field->CanPerformAction("copy:"), copies) << c.name;
    EXPECT_EQ(field->CanPerformAction("cut:"), copies) << c.name;
    EXPECT_EQ(field->CanPerformAction("paste:"), c.paste) << c.name;
    EXPECT_TRUE(s.screen.Key(c.key)) << c.name;
    EXPECT_EQ(field->text(), c.text) << c.name;
    EXPECT_EQ(Pasteboard::General().String().value_or("(none)"), c.board) << c.name;
  }
  // The edit menu's actions do what the keys do.
  ControlScene s;
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  s.screen.window()->AddSubview(field);
  field->set_text("abc");
  ASSERT_TRUE(field->BecomeFirstResponder());
  field->set_selected_range({0, 1});
  field->PerformAction("cut:");
  EXPECT_EQ(field->text(), "bc");
  EXPECT_EQ(Pasteboard::General().String(), "a");
  field->PerformAction("paste:");
  EXPECT_EQ(field->text(), "abc");
  // Nothing selected: nothing to copy.
  EXPECT_FALSE(field->CanPerformAction("copy:"));
  EXPECT_FALSE(field->Copy());
}

// A view that lays out its own text: the window hands it the input
// method's composition while it is the first responder, and only then.
TEST(TextInput, CompositionsReachTheFirstResponderThatTakesThem) {
  struct Composing : View, TextInput {
    using View::View;
    std::string marked, typed;
    std::size_t cursor = 0;
    bool CanBecomeFirstResponder() const override { return true; }
    bool InsertText(const std::string& text) override { return typed += text, true; }
    void SetMarkedText(const std::string& text, std::size_t at) override { marked = text, cursor = at; }
    std::string MarkedText() const override { return marked; }
    Rect InputCaretRect() const override { return {4, 2, 1, 10}; }
  };
  ControlScene s;
  auto view = std::make_shared<Composing>(Rect(10, 10, 100, 30));
  auto field = std::make_shared<TextField>(Rect(10, 60, 200, 30));
  s.screen.window()->AddSubview(view);
  s.screen.window()->AddSubview(field);
  EXPECT_FALSE(s.screen.Preedit("ka", 2));  // nobody is typing
  ASSERT_TRUE(view->BecomeFirstResponder());
  EXPECT_EQ(s.screen.window()->text_input(), view.get());
  EXPECT_TRUE(s.screen.Preedit("\xE3\x81\x8B", 9));  // the cursor kept within the text
  EXPECT_EQ(view->marked, "\xE3\x81\x8B");
  EXPECT_EQ(view->cursor, 3u);
  EXPECT_TRUE(s.screen.Preedit("", 0));
  EXPECT_TRUE(s.screen.Text("\xE3\x81\x8B"));
  EXPECT_EQ(view->typed, "\xE3\x81\x8B");
  // A text field is no such view: it takes text, not compositions.
  ASSERT_TRUE(field->BecomeFirstResponder());
  EXPECT_EQ(s.screen.window()->text_input(), nullptr);
  EXPECT_FALSE(s.screen.Preedit("ka", 1));
}

TEST(ProgressHud, HidesAfterItsDelayAndTheIndicatorTurnsWithTheClock) {
  ControlScene s;
  auto hud = ProgressHud::Show(*s.screen.window(), "Saving");
  EXPECT_EQ(hud->superview(), s.screen.window().get());
  hud->Hide(1.5);
  s.screen.Wait(1);
  EXPECT_NE(hud->superview(), nullptr);
  s.screen.Wait(1);
  EXPECT_EQ(hud->superview(), nullptr);
  // A hud gone before its delay: the pending hide finds nothing.
  auto other = ProgressHud::Show(*s.screen.window(), "Loading", ProgressHud::Mode::kDeterminate);
  other->set_progress(7);
  EXPECT_EQ(other->progress(), 1);
  other->Hide(1);
  other->RemoveFromSuperview();
  other.reset();
  s.screen.Wait(2);
  // The snapshot draws it all through the engine.
  auto shown = ProgressHud::Show(*s.screen.window(), "Done", ProgressHud::Mode::kText);
  const platform::Image image = s.screen.Snapshot();
  // The box (100..220 x 210..270), below its line of text.
  EXPECT_LT(testing::PixelAt(image, 112, 262).r, 100);
  EXPECT_EQ(testing::PixelAt(image, 50, 50), (testing::Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace platform::ui
