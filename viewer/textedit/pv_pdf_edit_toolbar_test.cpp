/*
 * Checks the toolbar inside an 800 by 600 root view, without a real window or keyboard. A shared
 * scene builds the bar, attaches it and records taps as strings. One test follows the item lists
 * through to frames, taps and labels; the other feeds keyboard events in sequence and checks where
 * the bar comes to rest. Each step there builds on the state left by the one before, so their
 * order matters.
 */
#include "viewer/textedit/pv_pdf_edit_toolbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui_test_support.h"

namespace folivo {
namespace {

// The action lambdas capture `this`, so a scene must stay where it was built; a copy's buttons
// would still write to the first scene's `taps`.
struct ToolbarScene {
  platform::ui::testing::ManualMainLoop main;
  std::vector<std::string> taps;
  std::shared_ptr<platform::ui::View> root = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 800, 600});
  std::shared_ptr<PVPDFEditToolbar> toolbar;
  ToolbarScene() {
    PDFEditToolbarActions actions;
    actions.fontName = [this] { taps.push_back("font"); };
    actions.bold = [this] { taps.push_back("bold"); };
    actions.italic = [this] { taps.push_back("italic"); };
    actions.sizeUp = [this] { taps.push_back("up"); };
    actions.sizeDown = [this] { taps.push_back("down"); };
    actions.fontColor = [this] { taps.push_back("color"); };
    toolbar = std::make_shared<PVPDFEditToolbar>(actions, platform::ui::Color::Rgb(0, 0.4, 0.8));
    root->AddSubview(toolbar);
    // Needs the superview set just above: this call gives the bar its 800 width, on which the
    // frame checks rely.
    toolbar->updatePosition();
  }
};

TEST(PDFEditToolbar, LayoutsAndFrames) {
  EXPECT_EQ(PVPDFEditToolbar::compactItems().size(), 21u);
  EXPECT_EQ(PVPDFEditToolbar::regularItems().size(), 22u);
  ToolbarScene scene;
  PVPDFEditToolbar& bar = *scene.toolbar;
  bar.setFontName("NimbusSans-Regular");
  bar.setFontSize(3);
  EXPECT_EQ(bar.fontSizeLabel()->text(), "3");
  // 6.6 tells rounding from truncation, which would show "6".
  bar.setFontSize(6.6);
  EXPECT_EQ(bar.fontSizeLabel()->text(), "7");
  // Left to right with the fixed spaces between; the flexible space takes
  // the rest, so the colour button ends 5 points from the right edge.
  EXPECT_EQ(bar.fontIconButton()->frame().origin.x, 2);
  EXPECT_EQ(bar.fontNameButton()->frame().origin.x, bar.fontIconButton()->frame().origin.x +
                                                        bar.fontIconButton()->frame().size.width);
  // The colour button has no accessor, so it is reached as the swatch's parent.
  const platform::ui::Rect color = bar.fontColorSwatch()->superview()->frame();
  EXPECT_DOUBLE_EQ(color.origin.x + color.size.width, 800 - 5);
  EXPECT_EQ(bar.fontColorSwatch()->frame().size.width, 22);
  EXPECT_EQ(bar.fontColorSwatch()->corner_radius(), 4);
  ASSERT_EQ(bar.separators().size(), 3u);
  for (const auto& separator : bar.separators()) {
    EXPECT_EQ(separator->frame().size.width, 1);
    EXPECT_EQ(separator->frame().size.height, 18);
    EXPECT_EQ(separator->background_color(), PVPDFEditToolbarConstants::separatorColor());
  }
  // The separator's own width of 1 plus the fixed space of 12 leads to the size-down button.
  EXPECT_DOUBLE_EQ(bar.separators()[0]->frame().origin.x + 1 + 12, bar.fontSizeDownButton()->frame().origin.x);
  EXPECT_DOUBLE_EQ(bar.boldButton()->frame().origin.x + bar.boldButton()->frame().size.width + 10,
                   bar.italicButton()->frame().origin.x);
  // Compact: no font name; the icon still opens the picker.
  bar.setCompact(true);
  EXPECT_TRUE(bar.fontNameButton()->hidden());
  // The right edge must hold in compact mode too, as the flexible space takes over the width the
  // name had.
  const platform::ui::Rect compactColor = bar.fontColorSwatch()->superview()->frame();
  EXPECT_DOUBLE_EQ(compactColor.origin.x + compactColor.size.width, 800 - 5);
  EXPECT_DOUBLE_EQ(bar.fontIconButton()->frame().origin.x, 2);
  bar.fontIconButton()->SendActions(platform::ui::ControlEvent::kTouchUpInside);
  bar.boldButton()->SendActions(platform::ui::ControlEvent::kTouchUpInside);
  bar.italicButton()->SendActions(platform::ui::ControlEvent::kTouchUpInside);
  bar.fontSizeUpButton()->SendActions(platform::ui::ControlEvent::kTouchUpInside);
  bar.fontSizeDownButton()->SendActions(platform::ui::ControlEvent::kTouchUpInside);
  // The cast holds because the swatch is added directly to the colour button.
  static_cast<platform::ui::Button*>(bar.fontColorSwatch()->superview())
      ->SendActions(platform::ui::ControlEvent::kTouchUpInside);
  // Comparing the whole list checks that each button fires its own action exactly once, in tap
  // order.
  EXPECT_EQ(scene.taps, (std::vector<std::string>{"font", "bold", "italic", "up", "down", "color"}));
  for (const auto& button : {bar.boldButton(), bar.italicButton(), bar.fontSizeUpButton(),
                             bar.fontSizeDownButton(), bar.fontIconButton()})
    EXPECT_FALSE(button->accessibility_label().empty());
  // The spoken label is the full word, while the button's title is just "B".
  EXPECT_EQ(bar.boldButton()->accessibility_label(), "Bold");
}

TEST(PDFEditToolbar, RestsOnTheKeyboardOnTheEdgeOrBelowIt) {
  ToolbarScene scene;
  PVPDFEditToolbar& bar = *scene.toolbar;
  // No keyboard: below the edge.
  EXPECT_EQ(bar.frame(), (platform::ui::Rect{0, 600, 800, 44}));
  bar.handleHardwareKeyboardAttached();
  // The bar's bottom meets the root's: 600 - 44 = 556.
  EXPECT_EQ(bar.frame().origin.y, 556);
  // A zero end frame changes nothing.
  EXPECT_EQ(bar.handleKeyboardFrameChange({}, 0.25), 0);
  EXPECT_EQ(bar.frame().origin.y, 556);
  // The keyboard's top at 300 covers 300 of the 600, so the bar's top goes to 600 - 300 - 44 =
  // 256. The duration is 0.25 * 1.5 = 0.375.
  EXPECT_DOUBLE_EQ(bar.handleKeyboardFrameChange({0, 300, 800, 300}, 0.25), 0.375);
  EXPECT_EQ(bar.frame().origin.y, 256);
  // The keyboard's frame wins over the hardware keyboard.
  EXPECT_FALSE(bar.hardwareKeyboardAttached());
  // A top at 600 means the keyboard has slid out, covering 0. The bar goes to 600 and not back to
  // 556, because the hardware state was cleared while the keyboard was up.
  bar.handleKeyboardFrameChange({0, 600, 800, 300}, 0.25);
  EXPECT_EQ(bar.frame().origin.y, 600);
  bar.setFontColor(platform::ui::Color::Rgb(0.5, 0, 1));
  EXPECT_EQ(bar.fontColorSwatch()->background_color(), platform::ui::Color::Rgb(0.5, 0, 1));
}

}  // namespace
}  // namespace folivo
