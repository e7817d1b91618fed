// The multi-line editor over real text fields on the recording back end:
// Tab moves on or ends editing and is never typed, Return types a line
// break through the script (an upper-casing rewrite keeps the caret), the
// height limit of a field that must not scroll (a single tall line still
// typed), deletions through the limits, the maximum length, the insets
// from the margin padding, the container's field, frame and caret.
#include "viewer/forms/kn_ui_text_view.h"

#include <gtest/gtest.h>

#include <string>

#include "viewer/core/kn_utils.h"
#include "viewer/forms/kn_text_field.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/kn_ui_internal_text_view.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/forms/testing/editor_fixture.h"

namespace folivo::testing {
namespace {

constexpr char kMultiline[] = "/Ff 4096";

class TextViewEditor : public EditorFixture {
 protected:
  KNUITextView* activate(double x = 120, double y = 210) {
    tap(canvasPoint(0, x, y));
    return current();
  }
  KNUITextView* current() {
    auto field = handler->getCurrentField();
    return field ? dynamic_cast<KNUITextView*>(field->getPlatformView().get()) : nullptr;
  }
  static std::string text(KNUITextView* editor) { return editor->text().value_or("(none)"); }
};

TEST_F(TextViewEditor, ATapOpensTheContainerWithTheInnerViewTypingAndTheFrameOnTheContainer) {
  openForm(TwoTextFields(std::string("/V (Ann) ") + kMultiline, kMultiline));
  KNUITextView* editor = activate();
  ASSERT_NE(editor, nullptr);
  KNUIInternalTextView* inner = editor->internalTextView();
  EXPECT_TRUE(inner->IsFirstResponder());
  EXPECT_EQ(text(editor), "Ann");
  EXPECT_EQ(editor->accessibility_label(), "f");
  EXPECT_EQ(editor->textBasedField(), editor->field());
  EXPECT_EQ(inner->frame(), editor->bounds());
  ASSERT_NE(editor->focusIndicator(), nullptr);
  EXPECT_EQ(editor->focusIndicator()->frame(), editor->frame().Inset(-1, -1));
  EXPECT_EQ(screen.window()->docked_input_accessory_view(), inner->keyboardToolbarViewController()->view());
  // The caret landed at the tap: the middle of a short text is its end.
  EXPECT_EQ(inner->selected_range().location, 3u);
}

TEST_F(TextViewEditor, TabMovesOnOrEndsEditingOnTheLastFieldAndIsNeverTyped) {
  openForm(TwoTextFields(std::string("/V (a) ") + kMultiline, std::string("/V (b) ") + kMultiline));
  KNUITextView* editor = activate();
  ASSERT_NE(editor, nullptr);
  key("Tab");
  EXPECT_EQ(value("f"), "a");
  KNUITextView* second = current();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->accessibility_label(), "g");
  EXPECT_TRUE(second->internalTextView()->IsFirstResponder());
  type("\t");  // a tab typed as text is the same key
  EXPECT_EQ(handler->getCurrentField(), nullptr);
  EXPECT_EQ(value("g"), "b");
  for (const std::string& k : keys->keystrokes) EXPECT_EQ(k.find('\t'), std::string::npos) << k;
  // Shift+Tab goes back.
  activate(120, 110);
  key("Shift+Tab");
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->accessibility_label(), "f");
  key("Escape");
  EXPECT_EQ(handler->getCurrentField(), nullptr);
}

TEST_F(TextViewEditor, ReturnTypesALineBreakThroughTheScriptAndARewriteKeepsTheCaret) {
  openForm(TwoTextFields(std::string("/V (abcd) ") + kMultiline));
  keys->upperCase = true;
  KNUITextView* editor = activate();
  ASSERT_NE(editor, nullptr);
  KNUIInternalTextView* inner = editor->internalTextView();
  inner->set_selected_range({2, 0});
  type("x");
  key("Return");
  type("y");
  EXPECT_EQ(text(editor), "abX\nYcd");
  EXPECT_EQ(inner->selected_range(), (platform::ui::TextRange{5, 0}));
  ASSERT_EQ(keys->keystrokes.size(), 3u);
  EXPECT_EQ(keys->keystrokes[1], "abXcd|\n|3-3");
  EXPECT_EQ(keys->keystrokes[2], "abX\ncd|y|4-4");
  // The caret stands on the second line.
  EXPECT_GT(inner->CaretRectForOffset(5).MinY(), inner->CaretRectForOffset(2).MinY());
  key("Escape");
  EXPECT_EQ(value("f"), "abX\nYcd");
}

TEST_F(TextViewEditor, AFieldThatMustNotScrollRefusesTwoLinesTallerThanTheBoxButNotOneTallLine) {
  openForm(TwoTextFields("/V () /Ff 8392704"));  // multi-line, do not scroll
  KNUITextView* editor = activate();
  ASSERT_NE(editor, nullptr);
  KNUIInternalTextView* inner = editor->internalTextView();
  EXPECT_TRUE(editor->doNotScroll());
  EXPECT_FALSE(inner->scroll_enabled);
  type("one");
  key("Return");  // a second line would pass the 20-point box
  EXPECT_EQ(text(editor), "one");
  editor->setText("");
  // Wrapped words are lines as well.
  for (int i = 0; i < 40; ++i) type("w ");
  EXPECT_LT(text(editor).size(), 83u);
  EXPECT_EQ(inner->LayOutLines(text(editor), inner->TextRectForBounds(inner->bounds()).width()).size(), 1u);
  // A font taller than the box: one line is still typed.
  editor->setText("");
  editor->setFont({"Helvetica", 40});
  type("T");
  EXPECT_EQ(text(editor), "T");
  type("U");
  EXPECT_EQ(text(editor), "TU");
  key("Return");
  EXPECT_EQ(text(editor), "TU");
}

TEST_F(TextViewEditor, TheMaximumLengthCountsTheSelectionAndDeletionsPassTheLimits) {
  openForm(TwoTextFields(std::string("/V (abcd) /MaxLen 5 ") + kMultiline));
  KNUITextView* editor = activate();
  ASSERT_NE(editor, nullptr);
  KNUIInternalTextView* inner = editor->internalTextView();
  EXPECT_EQ(editor->maxLen(), 5);
  key("Return");
  EXPECT_EQ(text(editor), "abcd\n");
  type("f");
  EXPECT_EQ(text(editor), "abcd\n");
  inner->set_selected_range({1, 2});
  type("XY");
  EXPECT_EQ(text(editor), "aXYd\n");
  inner->set_selected_range({1, 2});
  type("123");
  EXPECT_EQ(text(editor), "aXYd\n");
  const std::size_t seen = keys->keystrokes.size();
  key("Backspace");  // a deletion reaches the script
  EXPECT_EQ(text(editor), "ad\n");
  EXPECT_EQ(keys->keystrokes.size(), seen + 1);
  // A text the file made longer than the limit can still be shortened.
  editor->setText("abcdefgh");
  key("Backspace");
  EXPECT_EQ(text(editor), "abcdefg");
  type("z");
  EXPECT_EQ(text(editor), "abcdefg");
  editor->setMaxLen(0);  // no limit
  type("0123456789");
  EXPECT_EQ(text(editor), "abcdefg0123456789");
}

TEST_F(TextViewEditor, TheInsetsFollowTheMarginPaddingAndTheFont) {
  openForm(TwoTextFields(kMultiline));
  KNUITextView* editor = activate();
  ASSERT_NE(editor, nullptr);
  KNUIInternalTextView* inner = editor->internalTextView();
  const double m = editor->field()->getMarginPadding() / nq::getScreenScale();
  ASSERT_GT(m, 0);
  inner->text_container_inset = {9, 9, 9, 9};
  inner->line_fragment_padding = 4;
  editor->setFont({"Courier", 14});
  EXPECT_EQ(inner->text_container_inset, (platform::ui::EdgeInsets{2.5 * m, m, 0, m}));
  EXPECT_EQ(inner->line_fragment_padding, 0);
  EXPECT_EQ(inner->font.family(), platform::ui::Font::Family::kMono);
  EXPECT_EQ(editor->font().size, 14);
  // Without a field nothing is inset.
  editor->disconnectField();
  inner->setContentInset();
  EXPECT_EQ(inner->text_container_inset, platform::ui::EdgeInsets{});
}

TEST_F(TextViewEditor, TheCaretIsInTheContainersSpaceAlsoWhenTheInnerViewHasScrolled) {
  openForm(TwoTextFields(kMultiline));
  KNUITextView* editor = activate();
  ASSERT_NE(editor, nullptr);
  KNUIInternalTextView* inner = editor->internalTextView();
  type("1");
  for (int i = 2; i <= 6; ++i) {
    key("Return");
    type(std::to_string(i));
  }
  // Six lines in a 20-point box: the inner view scrolled to the caret.
  EXPECT_GT(inner->content_offset_y(), 0);
  const platform::ui::Rect caret = editor->caretRect();
  const platform::ui::Rect own = inner->CaretRectForOffset(inner->selected_range().location);
  EXPECT_NEAR(caret.MinX(), own.MinX(), 1e-9);
  EXPECT_NEAR(caret.MinY(), own.MinY(), 1e-9);
  EXPECT_LE(caret.MaxY(), editor->bounds().height() + 0.001);
  EXPECT_GE(caret.MinY(), 0);
  // Moved within the container, the inner view's caret moves with it.
  inner->set_frame({3, 4, inner->frame().width(), inner->frame().height()});
  EXPECT_NEAR(editor->caretRect().MinX(), caret.MinX() + 3, 1e-9);
  EXPECT_NEAR(editor->caretRect().MinY(), caret.MinY() + 4, 1e-9);
  key("Escape");
  EXPECT_EQ(value("f"), "1\n2\n3\n4\n5\n6");
}

}  // namespace
}  // namespace folivo::testing
