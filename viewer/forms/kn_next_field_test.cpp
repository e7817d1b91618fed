// The key-input views that move a form's focus (the zero-size views before
// and after an editor) and the date view over a date field's editor, on
// the recording back end, on a phone and on a tablet.
#include "viewer/forms/kn_next_field.h"

#include <gtest/gtest.h>

#include <string>

#include "viewer/forms/kn_ui_date_input.h"
#include "viewer/forms/kn_ui_date_view.h"
#include "viewer/forms/kn_ui_text_field.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/forms/testing/editor_fixture.h"

namespace folivo::testing {
namespace {

class FocusViews : public EditorFixture {
 protected:
  KNUITextField* activate(double x, double y) {
    tap(canvasPoint(0, x, y));
    auto field = handler->getCurrentField();
    return field ? dynamic_cast<KNUITextField*>(field->getPlatformView().get()) : nullptr;
  }
  std::string currentName() {
    auto field = handler->getCurrentField();
    return field ? field->getFullyQualifiedName() : "(none)";
  }
  // The editor's view of that name among the page's views.
  KNNextField* tabView(const char* name) {
    for (const auto& view : host->subviews())
      if (view->DebugName() == name) return dynamic_cast<KNNextField*>(view.get());
    return nullptr;
  }
};

TEST_F(FocusViews, TheNextViewOnTheLastFieldMovesNothingThePreviousOneMovesBack) {
  openForm(TwoTextFields("/V (a)", "/V (b)"));
  ASSERT_NE(activate(120, 110), nullptr);  // g, the last
  KNNextField* next = tabView("KNNextField");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->frame(), platform::ui::Rect(0, 0, 0, 0));
  EXPECT_TRUE(next->takeFocus());
  settle();
  EXPECT_EQ(currentName(), "g");
  EXPECT_FALSE(next->BecomeFirstResponder()) << "the view never holds the focus";
  type("c");
  KNNextField* previous = tabView("KNPreviousField");
  ASSERT_NE(previous, nullptr);
  // A value the scripts refuse: nothing moves.
  keys->refusedAtCommit = "bc";
  EXPECT_TRUE(previous->takeFocus());
  settle();
  EXPECT_EQ(currentName(), "g");
  // Accepted: committed first, then f is the current field with its editor.
  keys->refusedAtCommit = "\x01";
  previous = tabView("KNPreviousField");
  ASSERT_NE(previous, nullptr);
  EXPECT_TRUE(previous->takeFocus());
  settle();
  EXPECT_EQ(value("g"), "bc");
  EXPECT_EQ(currentName(), "f");
  ASSERT_NE(handler->getCurrentField()->getPlatformView(), nullptr);
  EXPECT_NE(handler->getCurrentField()->getPlatformView()->superview(), nullptr);
}

TEST_F(FocusViews, ATabViewWithoutWidgetHandlerStopsTheProgram) {
  EXPECT_DEATH(KNNextField(nullptr, true), "");
}

// A date field: on a phone its date view takes the focus, shows the forms
// bar and the picker; on a tablet without keyboard it refuses the focus;
// a tap presents the picker without moving the focus.
TEST_F(FocusViews, TheDateViewOnBothIdioms) {
  const std::string dated = "/V () /AA << /F << /JS (AFDate_FormatEx\\(\"mm/dd/yyyy\"\\);) >> >>";
  for (const bool tablet : {false, true}) {
    SCOPED_TRACE(tablet ? "tablet" : "phone");
    app->tablet = tablet;
    openForm(TwoTextFields(dated));
    KNUITextField* editor = activate(120, 210);
    ASSERT_NE(editor, nullptr);
    KNUIDateView* date = editor->dateView();
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->input_accessory_view(), editor->keyboardToolbarViewController()->shared_view());
    EXPECT_EQ(date->CanBecomeFirstResponder(), !tablet);
    EXPECT_EQ(date->IsFirstResponder(), !tablet);
    if (!tablet) {
      EXPECT_EQ(screen.window()->docked_input_accessory_view(), editor->keyboardToolbarViewController()->view());
      EXPECT_TRUE(editor->dateInput()->isInputVisible());
    } else {
      platform::ui::View* focused = screen.window()->first_responder();
      screen.Tap({date->frame().MidX() + editor->frame().x(), date->frame().MidY() + editor->frame().y()});
      settle();
      EXPECT_TRUE(editor->dateInput()->isInputVisible());
      EXPECT_EQ(screen.window()->first_responder(), focused);
    }
    close();
  }
}

}  // namespace
}  // namespace folivo::testing
