// The focus frame around an editor: its colours, a stroke two points wide
// straddling the editor's edge, following the editor's moves and resizes
// until detached.
#include "viewer/forms/kn_ui_focus_indicator.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace {

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::testing::PixelAt;
using platform::ui::testing::Rgb;

// An 80 by 30 editor at (50, 60) on a white page, so that stroked pixels stand out. The editor is
// put in the page first because the factory demands a superview.
struct IndicatorScene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{200, 200}};
  std::shared_ptr<platform::ui::View> page = std::make_shared<platform::ui::View>(Rect(0, 0, 200, 200));
  std::shared_ptr<platform::ui::View> editor = std::make_shared<platform::ui::View>(Rect(50, 60, 80, 30));
  IndicatorScene() {
    page->set_background_color(Color::White());
    screen.window()->AddSubview(page);
    page->AddSubview(editor);
  }
};

TEST(FocusIndicator, ARequiredFieldIsFramedRedAndAnOptionalOneBlueAlongTheEditorsEdge) {
  struct Row {
    bool required;
    Color color;
    Rgb drawn;
  };
  // The blue row's components are 0.2 * 255 = 51, 0.4 * 255 = 102 and 1.0 * 255 = 255.
  for (const Row& row : {Row{true, Color::Rgb(1, 0, 0), {255, 0, 0}},
                         Row{false, Color::Rgb(0.2f, 0.4f, 1.0f), {51, 102, 255}}}) {
    SCOPED_TRACE(row.required);
    IndicatorScene s;
    const auto indicator = KNUIFocusIndicator::initWithFieldView(s.editor, row.required);
    EXPECT_EQ(indicator->frameColor(), row.color);
    EXPECT_EQ(indicator->superview(), s.page.get());
    EXPECT_EQ(s.page->subviews().back(), indicator);  // above the editor
    // One point more on every side: 50 - 1 = 49, 60 - 1 = 59, 80 + 2 = 82 and 30 + 2 = 32.
    EXPECT_EQ(indicator->frame(), Rect(49, 59, 82, 32));
    EXPECT_FALSE(indicator->user_interaction_enabled());
    EXPECT_TRUE(indicator->floats());
    EXPECT_TRUE(indicator->autoTransform());
    const platform::Image shot = s.screen.Snapshot();
    // One point outside the edge and one inside are stroked; two away not.
    EXPECT_EQ(PixelAt(shot, 49, 75), row.drawn);
    EXPECT_EQ(PixelAt(shot, 50, 75), row.drawn);
    EXPECT_EQ(PixelAt(shot, 51, 75), (Rgb{255, 255, 255}));
    EXPECT_EQ(PixelAt(shot, 48, 75), (Rgb{255, 255, 255}));
    // Row 59 lies just above the editor's top at 60; row 90 is the first below its bottom, 60 + 30
    // = 90.
    EXPECT_EQ(PixelAt(shot, 90, 59), row.drawn);
    EXPECT_EQ(PixelAt(shot, 90, 90), row.drawn);
  }
}

TEST(FocusIndicator, ItFollowsTheEditorUntilDetached) {
  IndicatorScene s;
  const auto indicator = KNUIFocusIndicator::initWithFieldView(s.editor, false);
  s.editor->set_frame(Rect(10, 20, 100, 50));
  EXPECT_EQ(indicator->frame(), Rect(9, 19, 102, 52));
  // The size stays 100 by 50, so the editor's origin becomes (100 - 50, 100 - 25) = (50, 75).
  s.editor->set_center({100, 100});
  EXPECT_EQ(indicator->frame(), Rect(49, 74, 102, 52));
  // The centre stays at (100, 100), so the smaller editor starts at (100 - 30, 100 - 10) = (70,
  // 90).
  s.editor->set_bounds(Rect(0, 0, 60, 20));
  EXPECT_EQ(indicator->frame(), Rect(69, 89, 62, 22));
  indicator->detach();
  EXPECT_EQ(indicator->superview(), nullptr);
  EXPECT_EQ(indicator->fieldView(), nullptr);
  // With the observer removed, the indicator keeps its last frame.
  s.editor->set_frame(Rect(0, 0, 10, 10));
  EXPECT_EQ(indicator->frame(), Rect(69, 89, 62, 22));
  indicator->detach();  // twice: nothing more
}

TEST(FocusIndicatorDeathTest, AnEditorOutsideAnyViewHasNoIndicator) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto loose = std::make_shared<platform::ui::View>(Rect(0, 0, 10, 10));
  // The editor is not null, so the first invariant holds and it is the superview one whose message
  // must match.
  EXPECT_DEATH(KNUIFocusIndicator::initWithFieldView(loose, true), "superview");
}

}  // namespace
