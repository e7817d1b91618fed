// The combo-box editor over real combo boxes on the recording back end:
// the arrow strip opening the option list and the text area taking the
// caret, a combo box that is not editable opening the list anywhere,
// typing an option's text against typing another, picks shown (and ending
// editing when the field commits on change), an emptied selection, the
// value kept when nothing is picked, Return and Tab, a date picked in a
// dated combo box.
#include "viewer/forms/kn_ui_combo_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/forms/kn_choice_field.h"
#include "viewer/forms/kn_ui_choice_input.h"
#include "viewer/forms/kn_ui_choice_input_view.h"
#include "viewer/forms/kn_ui_date_input.h"
#include "viewer/forms/kn_ui_date_view.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/testing/editor_fixture.h"

namespace folivo::testing {
namespace {

constexpr int kComboFlag = 0x20000;
constexpr int kEditFlag = 0x40000;
constexpr int kComboCommitsOnPick = 0x4000000;

// A 300 x 300 page: the combo box "c" of three options at [20 200 220 220]
// with extra entries, and the text field "t" below it, after it in the
// form's order unless the combo box comes last.
std::string ComboBox(int flags, const std::string& extra, bool last = false) {
  const std::string order = last ? "[6 0 R 5 0 R]" : "[5 0 R 6 0 R]";
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields " + order + " /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots " + order + " >>",
      "<< /Type /Annot /Subtype /Widget /FT /Ch /T (c) /Rect [20 200 220 220] /P 4 0 R /Ff " +
          std::to_string(flags) + " /Opt [(apple) (banana) (cherry)] " + extra + " >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [20 100 220 120] /P 4 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

class ComboEditor : public EditorFixture {
 protected:
  // A tap at the page point; the editor it opened.
  KNUIComboView* activate(double x = 100, double y = 210) {
    tap(canvasPoint(0, x, y));
    return current();
  }
  KNUIComboView* current() {
    auto field = handler->getCurrentField();
    return field ? dynamic_cast<KNUIComboView*>(field->getPlatformView().get()) : nullptr;
  }
  KNUIChoiceInputView* list(KNUIComboView* editor) {
    for (const auto& sub : editor->input_view() ? editor->input_view()->subviews() : decltype(editor->subviews()){})
      if (auto* l = dynamic_cast<KNUIChoiceInputView*>(sub.get())) return l;
    return nullptr;
  }
  void pick(KNUIComboView* editor, int row) {
    KNUIChoiceInputView* l = list(editor);
    ASSERT_NE(l, nullptr);
    l->DidSelectItem(*l, {0, row});
    settle();
  }
};

TEST_F(ComboEditor, TheArrowStripOpensTheListAndTheTextAreaTakesTheCaretAtTheTap) {
  openForm(ComboBox(kComboFlag | kEditFlag, "/V (banana)"));
  KNUIComboView* editor = activate(60, 210);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->accessibility_label(), "c");
  EXPECT_EQ(editor->arrowWidth(), 15);  // zoom 1, a point a pixel
  EXPECT_EQ(editor->textField()->frame().width(), editor->frame().width() - 15);
  EXPECT_TRUE(editor->textField()->IsFirstResponder());
  EXPECT_FALSE(editor->choiceInput()->isInputVisible());
  EXPECT_EQ(editor->textField()->text(), "banana");
  ASSERT_NE(editor->focusIndicator(), nullptr);
  EXPECT_EQ(screen.window()->docked_input_accessory_view(), editor->keyboardToolbarViewController()->view());
  key("Escape");
  // The right 15 units: the list.
  editor = activate(214, 210);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->IsFirstResponder());
  EXPECT_TRUE(editor->choiceInput()->isInputVisible());
  ASSERT_NE(list(editor), nullptr);
  EXPECT_EQ(list(editor)->NumberOfItems(*list(editor), 0), 3);
}

TEST_F(ComboEditor, AComboBoxThatIsNotEditableOpensTheListWhereverItIsTapped) {
  openForm(ComboBox(kComboFlag, "/V (apple)"));
  KNUIComboView* editor = activate(40, 210);
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->textField()->IsFirstResponder());
  EXPECT_TRUE(editor->choiceInput()->isInputVisible());
  pick(editor, 2);
  EXPECT_EQ(editor->textField()->text(), "cherry");
  key("Return");  // the last is t: on to it
  EXPECT_EQ(value("c"), "cherry");
}

TEST_F(ComboEditor, TypingAnOptionSelectsItAnythingElseIsTheCustomValue) {
  openForm(ComboBox(kComboFlag | kEditFlag, ""));
  KNUIComboView* editor = activate();
  ASSERT_NE(editor, nullptr);
  type("cherry");
  EXPECT_EQ(editor->selectedIndexes(), (std::vector<std::size_t>{2}));
  EXPECT_EQ(editor->customValue(), std::nullopt);
  type("s");
  EXPECT_TRUE(editor->selectedIndexes().empty());
  EXPECT_EQ(editor->customValue(), "cherrys");
  // Every character passed the keystroke script.
  EXPECT_EQ(keys->keystrokes.back(), "cherry|s|6-6");
  for (int i = 0; i < 7; ++i) key("Backspace");
  EXPECT_EQ(editor->textField()->text(), "");
  EXPECT_EQ(editor->customValue(), std::nullopt);
  type("kiwi");
  key("Tab");  // as Return: on to t
  EXPECT_EQ(value("c"), "kiwi");
  ASSERT_NE(handler->getCurrentField(), nullptr);
  EXPECT_EQ(handler->getCurrentField()->getFullyQualifiedName(), "t");
}

TEST_F(ComboEditor, AnUpperCasingScriptKeepsTheCaretAfterItsRewrite) {
  openForm(ComboBox(kComboFlag | kEditFlag, "/V (ac)"));
  keys->upperCase = true;
  KNUIComboView* editor = activate();
  ASSERT_NE(editor, nullptr);
  editor->textField()->set_selected_range({1, 0});
  type("b");
  type("b");
  EXPECT_EQ(editor->textField()->text(), "aBBc");
  EXPECT_EQ(editor->textField()->selected_range().location, 3u);
}

TEST_F(ComboEditor, APickIsShownAndWithCommitOnChangeEndsEditing) {
  openForm(ComboBox(kComboFlag | kEditFlag | kComboCommitsOnPick, "/V (apple)"));
  KNUIComboView* editor = activate(214, 210);
  ASSERT_NE(editor, nullptr);
  pick(editor, 1);
  EXPECT_EQ(handler->getCurrentField(), nullptr);
  EXPECT_EQ(value("c"), "banana");
}

TEST_F(ComboEditor, AnEmptiedSelectionClearsTheTextAndAnUntouchedValueIsKept) {
  openForm(ComboBox(kComboFlag | kEditFlag, "/V (banana)"));
  KNUIComboView* editor = activate(214, 210);
  ASSERT_NE(editor, nullptr);
  editor->setSelectedIndexes({});
  EXPECT_EQ(editor->textField()->text(), "");
  key("Escape");
  EXPECT_EQ(value("c"), "");
  // A value that is not among the options, nothing picked or typed.
  close();
  openForm(ComboBox(kComboFlag | kEditFlag, "/V (kiwi)", true));
  editor = activate();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->customValue(), "kiwi");
  EXPECT_TRUE(editor->isLastWidget());
  key("Return");  // the last: editing ends
  EXPECT_EQ(handler->getCurrentField(), nullptr);
  EXPECT_EQ(value("c"), "kiwi");
}

// A combo box with a date pattern: its date view takes the focus and shows
// the picker; the date picked is the custom value the commit writes.
TEST_F(ComboEditor, ADatePickedInADatedComboBoxIsItsCustomValue) {
  openForm(ComboBox(kComboFlag | kEditFlag, "/V () /AA << /F << /JS (AFDate_FormatEx\\(\"mm/dd/yyyy\"\\);) >> >>"));
  KNUIComboView* editor = activate(60, 210);
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->dateView(), nullptr);
  EXPECT_FALSE(editor->textField()->CanBecomeFirstResponder());
  EXPECT_TRUE(editor->dateView()->IsFirstResponder());
  EXPECT_TRUE(editor->dateInput()->isInputVisible());
  EXPECT_EQ(editor->textField()->text(), "") << "nothing written before a pick";
  editor->textField()->setDateInputText("12/25/2024");
  settle();
  EXPECT_EQ(editor->customValue(), "12/25/2024");
  ASSERT_EQ(handler->getCurrentField().get(), editor->field());
  // The arrow strip still opens the list, editing goes on.
  screen.Tap({editor->frame().MaxX() - 5, editor->frame().MidY()});
  settle();
  ASSERT_NE(current(), nullptr);
  EXPECT_TRUE(editor->choiceInput()->isInputVisible());
  key("Escape");
  EXPECT_EQ(value("c"), "12/25/2024");
}

}  // namespace
}  // namespace folivo::testing
