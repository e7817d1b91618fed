// The button editor over real buttons on the recording back end: a push
// button's flash on a tap, its press dragged off or released over it, the
// highlighting mode "N", Space, Return and Tab, check boxes without
// highlight or press recognisers.
#include "viewer/forms/kn_ui_button_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/forms/kn_button_field.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/forms/testing/editor_fixture.h"

namespace folivo::testing {
namespace {

// A 300 x 300 page: the push button "p" at [20 200 120 240] (highlighting
// mode as given), the check box "c" at [20 100 40 120], the push button
// "q" at [150 200 250 240], the last.
std::string Buttons(const std::string& highlight) {
  // The references count the strings from 1, so p, c and q are objects 5, 6 and 8, and object 7 is
  // an empty appearance shared by both states of c. The field flag 65536 (bit 17) marks a push
  // button; c has no flags and is therefore a check box. The order p, c, q is the one that Tab
  // follows below.
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R 8 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R 8 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (p) /Rect [20 200 120 240] /P 4 0 R " + highlight +
          " >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /Rect [20 100 40 120] /P 4 0 R "
      "/AP << /N << /Off 7 0 R /Yes 7 0 R >> >> /AS /Off >>",
      "<< /Length 0 >>\nstream\n\nendstream",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (q) /Rect [150 200 250 240] /P 4 0 R >>",
  });
}

class ButtonEditor : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    behaviour.realKinds = true;
    installFormEditors();
    host->set_frame({0, 0, 1024, 768});
    root->view()->AddSubview(host);
  }
  void TearDown() override {
    FormFixture::TearDown();
    removeFormEditors();
  }
  void openForm(const std::string& bytes) {
    open(bytes);
    view->addHandler(new HostTool(host.get()));
  }
  KNUIButtonView* activate(double x, double y) {
    // Takes page coordinates: (70, 220) is the centre of p, from (20 + 120) / 2 and (200 + 240) /
    // 2, and (30, 110) is the centre of c.
    tap(canvasPoint(0, x, y));
    return current();
  }
  KNUIButtonView* current() {
    auto field = handler->getCurrentField();
    // Null when no field is current, and also when the current field's editor is of another kind.
    return field ? dynamic_cast<KNUIButtonView*>(field->getPlatformView().get()) : nullptr;
  }
  // The mouse-down and mouse-up actions (the button's A) the scripts saw,
  // from the given entry on.
  std::vector<std::string> presses(std::size_t from = 0) {
    std::vector<std::string> out;
    // Starting from a remembered log size leaves out the presses made by the tap that opened the
    // editor.
    for (std::size_t i = from; i < scripts->log.size(); ++i) {
      const std::string& line = scripts->log[i];
      // rfind with position 0 is a prefix test. The space in "action A " below keeps it from
      // matching "action AA" lines, so a mouse-down is not counted as a mouse-up too.
      if (line.rfind("action AA /D", 0) == 0) out.push_back("down");
      if (line.rfind("action A ", 0) == 0) out.push_back("up");
    }
    return out;
  }
  platform::ui::Point middle(const KNUIButtonView& editor) {
    // The frame is in the host's coordinates; the host sits at the origin of the root view, so the
    // point can be given to the screen as it is.
    const platform::ui::Rect f = editor.frame();
    return {f.MidX(), f.MidY()};
  }
  std::shared_ptr<platform::ui::View> host = std::make_shared<platform::ui::View>();
};

TEST_F(ButtonEditor, ATapOnAPushButtonFlashesGreyForAMomentBetweenDownAndUp) {
  openForm(Buttons(""));
  KNUIButtonView* editor = activate(70, 220);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->pushButton());
  EXPECT_EQ(editor->highlight(), KNButtonField::kHighlightInvert);
  EXPECT_TRUE(editor->IsFirstResponder());
  EXPECT_EQ(editor->accessibility_label(), "p");
  ASSERT_NE(editor->focusIndicator(), nullptr);
  EXPECT_EQ(screen.window()->docked_input_accessory_view(), editor->keyboardToolbarViewController()->view());
  // The tap that opened the editor pressed the button once.
  EXPECT_EQ(presses(), (std::vector<std::string>{"down", "up"}));
  const std::size_t before = scripts->log.size();
  screen.Tap(middle(*editor));
  EXPECT_TRUE(editor->highlighted());
  EXPECT_EQ(KNUIButtonViewConstants::highlightColor(), platform::ui::Color::Gray(0.5, 0.5));
  EXPECT_EQ(presses(before), (std::vector<std::string>{"down", "up"}));
  // A second tap within the flash starts it again.
  screen.Wait(0.15);
  screen.Tap(middle(*editor));
  // Now 0.30 s after the first tap, past the end of its 0.2 s flash, but only 0.15 s after the
  // second, whose flash lasts until 0.35 s.
  screen.Wait(0.15);
  EXPECT_TRUE(editor->highlighted()) << "the first flash's end was cancelled";
  // Reaches 0.40 s, past the end of the second flash.
  screen.Wait(0.1);
  EXPECT_FALSE(editor->highlighted());
}

TEST_F(ButtonEditor, APressDraggedOffDoesNotFireAndOneReleasedOverItDoes) {
  openForm(Buttons(""));
  KNUIButtonView* editor = activate(70, 220);
  ASSERT_NE(editor, nullptr);
  const platform::ui::Point at = middle(*editor);
  std::size_t before = scripts->log.size();
  // The last argument keeps the finger down, so the highlight can be looked at before TouchUp ends
  // the press.
  screen.Drag(at, {at.x + 300, at.y}, 0.5, 10, false);
  EXPECT_TRUE(editor->highlighted()) << "on while the finger moves, over the button or not";
  screen.TouchUp(1, {at.x + 300, at.y});
  EXPECT_FALSE(editor->highlighted());
  // The release lies outside the editor's bounds, so drag() leaves out the mouse-up.
  EXPECT_EQ(presses(before), (std::vector<std::string>{"down"}));
  before = scripts->log.size();
  // Here the drag lifts the finger itself, 10 to the right of the centre and still over the
  // button.
  screen.Drag(at, {at.x + 10, at.y}, 0.5);
  EXPECT_FALSE(editor->highlighted());
  EXPECT_EQ(presses(before), (std::vector<std::string>{"down", "up"}));
}

TEST_F(ButtonEditor, HighlightingModeNoneNeverHighlightsButTheActionsRun) {
  openForm(Buttons("/H /N"));
  KNUIButtonView* editor = activate(70, 220);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->highlight(), KNButtonField::kHighlightNone);
  const std::size_t before = scripts->log.size();
  screen.Tap(middle(*editor));
  EXPECT_FALSE(editor->highlighted());
  const platform::ui::Point at = middle(*editor);
  // Moves by only 5, so the release counts as over the button and the second pair of actions is
  // complete.
  screen.Drag(at, {at.x + 5, at.y}, 0.5, 10, false);
  EXPECT_FALSE(editor->highlighted());
  screen.TouchUp(1, {at.x + 5, at.y});
  // The first pair comes from the tap and the second from the press: mode none holds back the
  // colour, not the actions.
  EXPECT_EQ(presses(before), (std::vector<std::string>{"down", "up", "down", "up"}));
}

TEST_F(ButtonEditor, SpaceTapsACheckBoxWhichNeverHighlightsTabAndReturnMoveOn) {
  openForm(Buttons(""));
  KNUIButtonView* editor = activate(30, 110);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->pushButton());
  // setPushButton(false) returns before it makes the pan and long press recognisers, so a check
  // box has neither.
  EXPECT_TRUE(std::none_of(editor->gesture_recognizers().begin(), editor->gesture_recognizers().end(),
                           [](const auto& r) {
                             return dynamic_cast<platform::ui::PanGestureRecognizer*>(r.get()) ||
                                    dynamic_cast<platform::ui::LongPressGestureRecognizer*>(r.get());
                           }));
  auto state = [&] {
    // Looked up by name on each call, so the value is the field's present one and does not depend
    // on which editor is open.
    auto field = handler->getFieldByName(nq::String("c"));
    return field ? std::string(field->getValue().view()) : "(none)";
  };
  EXPECT_EQ(state(), "Yes");  // the opening tap checked it
  // Typed text arrives through InsertText() and the named key below through KeyPressed(); both end
  // in insertText(" "), so each toggles the box once.
  screen.Text(" ");
  settle();
  EXPECT_FALSE(editor->highlighted());
  EXPECT_EQ(state(), "Off");
  screen.Key("space");
  settle();
  EXPECT_EQ(state(), "Yes");
  // Tab: to q, the last; there Tab does nothing and Return ends editing.
  screen.Key("Tab");
  settle();
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->accessibility_label(), "q");
  EXPECT_TRUE(current()->isLastWidget());
  screen.Key("Tab");
  settle();
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->accessibility_label(), "q");
  // From q back to c, the field before it in the page's order.
  screen.Key("Shift+Tab");
  settle();
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->accessibility_label(), "c");
  // Returns to q, so that Return is tried on the last field, where it ends editing instead of
  // moving on.
  screen.Key("Tab");
  settle();
  screen.Key("Return");
  settle();
  EXPECT_EQ(handler->getCurrentField(), nullptr);
  // An empty host shows that the focus indicator and the previous-field view went away together
  // with the editor.
  EXPECT_EQ(host->subviews().size(), 0u);
}

TEST_F(ButtonEditor, AViewWithoutFieldIgnoresTapsAndDragsAndAFieldIsRequired) {
  openForm(Buttons(""));
  KNUIButtonView* editor = activate(70, 220);
  ASSERT_NE(editor, nullptr);
  // Keeps the editor alive for the rest of the test, whatever becomes of its field.
  const auto keep = editor->shared_from_this();
  // Clears the view's pointer to its field, so handleTap() returns at its first test and no action
  // is logged.
  editor->disconnectField();
  const std::size_t before = scripts->log.size();
  editor->handleTap();
  EXPECT_EQ(presses(before), std::vector<std::string>{});
  // The invariant is checked before the view is built, so the null field is never read.
  EXPECT_DEATH(KNUIButtonView::initWithFrame({0, 0, 10, 10}, nullptr, false), "");
}

}  // namespace
}  // namespace folivo::testing
