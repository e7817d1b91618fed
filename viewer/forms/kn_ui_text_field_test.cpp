// The single-line editor over real text fields on the recording back end:
// keystrokes through the script (rewrites keep the caret and the order),
// the maximum length with a selection, deletions, the width of a field
// that must not scroll, Return, Tab and Escape, the focus kept under an
// alert, the caret's rectangle, date fields' date view, the caret at the
// tap, whole-point frames, the focus frame and the forms bar, the commit;
// the clipboard's rules.
#include "viewer/forms/kn_ui_text_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/ui/alert_controller.h"
#include "platform/ui/pasteboard.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/emm/emm_application.h"
#include "viewer/forms/kn_text_field.h"
#include "viewer/forms/kn_ui_date_view.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/testing/editor_fixture.h"

namespace folivo::testing {
namespace {

class TextFieldEditor : public EditorFixture {
 protected:
  // Taps the page point; the editor opened.
  KNUITextField* activate(double x = 120, double y = 210) {
    tap(canvasPoint(0, x, y));
    return current();
  }
  KNUITextField* current() {
    auto field = handler->getCurrentField();
    return field ? dynamic_cast<KNUITextField*>(field->getPlatformView().get()) : nullptr;
  }
};

TEST_F(TextFieldEditor, ATapOpensTheEditorWithTheFocusTheFrameAndTheFormsBar) {
  openForm(TwoTextFields("/V (Ann)", "/Ff 2"));
  KNUITextField* editor = activate();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->IsFirstResponder());
  EXPECT_EQ(editor->TextField::text(), "Ann");
  EXPECT_EQ(editor->accessibility_label(), "f");
  ASSERT_NE(editor->focusIndicator(), nullptr);
  EXPECT_EQ(editor->focusIndicator()->frameColor(), KNUIFocusIndicatorConstants::optionalColor());
  EXPECT_EQ(editor->focusIndicator()->frame(), editor->frame().Inset(-1, -1));
  // The bar is docked at the window's bottom with Next enabled.
  EXPECT_EQ(screen.window()->docked_input_accessory_view(), editor->keyboardToolbarViewController()->view());
  EXPECT_TRUE(editor->keyboardToolbarViewController()->previousNextButton()->IsEnabledForSegment(1));
  EXPECT_EQ(editor->return_key_type, platform::ui::TextField::ReturnKeyType::kNext);
  // Whole points, the origin kept.
  const platform::ui::Rect f = editor->frame();
  EXPECT_EQ(f.width(), std::ceil(f.width()));
  editor->set_frame({10.5, 20.25, 100.2, 19.01});
  EXPECT_EQ(editor->frame(), platform::ui::Rect(10.5, 20.25, 101, 20));
  // The caret landed at the tap: the middle of a short text is its end.
  EXPECT_EQ(editor->selected_range().location, 3u);
}

TEST_F(TextFieldEditor, TheMaximumLengthCountsTheSelectionAndNeverRefusesADeletion) {
  openForm(TwoTextFields("/V (abcd) /MaxLen 5"));
  KNUITextField* editor = activate();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->maxLen(), 5);
  type("e");
  EXPECT_EQ(editor->TextField::text(), "abcde");
  type("f");
  EXPECT_EQ(editor->TextField::text(), "abcde");  // a sixth: refused
  editor->set_selected_range({1, 2});
  type("XY");  // two replaced by two: length 5
  EXPECT_EQ(editor->TextField::text(), "aXYde");
  editor->set_selected_range({1, 2});
  type("123");  // two by three: 6, refused
  EXPECT_EQ(editor->TextField::text(), "aXYde");
  key("Backspace");  // deleting is never refused by the length
  EXPECT_EQ(editor->TextField::text(), "ade");
  EXPECT_EQ(editor->selected_range(), (platform::ui::TextRange{1, 0}));
  editor->setMaxLen(0);  // no limit
  editor->set_selected_range({3, 0});
  type("0123456789");
  EXPECT_EQ(editor->TextField::text(), "ade0123456789");
}

TEST_F(TextFieldEditor, AnUpperCasingScriptTypedMidTextKeepsTheCaretAndTheOrder) {
  openForm(TwoTextFields("/V (abcd)"));
  keys->upperCase = true;
  KNUITextField* editor = activate();
  ASSERT_NE(editor, nullptr);
  editor->set_selected_range({2, 0});
  type("x");
  type("y");
  type("\xC3\xA9");  // é, which the script leaves
  EXPECT_EQ(editor->TextField::text(), "abXY\xC3\xA9" "cd");
  EXPECT_EQ(editor->selected_range(), (platform::ui::TextRange{6, 0}));
  // The script saw the text, the change and the selection in characters.
  ASSERT_GE(keys->keystrokes.size(), 3u);
  EXPECT_EQ(keys->keystrokes[0], "abcd|x|2-2");
  EXPECT_EQ(keys->keystrokes[1], "abXcd|y|3-3");
  EXPECT_EQ(keys->keystrokes[2], "abXYcd|\xC3\xA9|4-4");
  key("Return");  // the last field but one: on to g
  EXPECT_EQ(value("f"), "abXY\xC3\xA9" "cd");
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->accessibility_label(), "g");
}

TEST_F(TextFieldEditor, ARefusingScriptChangesNothingAndDeletionsStillReachIt) {
  openForm(TwoTextFields("/V (ab)"));
  keys->refuseDigits = true;
  KNUITextField* editor = activate();
  ASSERT_NE(editor, nullptr);
  type("1");
  EXPECT_EQ(editor->TextField::text(), "ab");
  type("c");
  key("Backspace");
  EXPECT_EQ(editor->TextField::text(), "ab");
  EXPECT_EQ(keys->keystrokes.back(), "abc||2-3");
}

// A window closing (or its document) while the editor holds a value the
// field's scripts refuse: the field keeps its last accepted value, the
// editor leaves the page; an accepted value still reaches the field.
TEST_F(TextFieldEditor, ARefusedValueNeverReachesTheFieldWhenEditingIsAbandonedOrTheDocumentCloses) {
  openForm(TwoTextFields("/V (ab)"));
  keys->refusedAtCommit = "abx";
  ASSERT_NE(activate(), nullptr);
  type("x");
  handler->deactivateWidget();
  ASSERT_NE(current(), nullptr) << "a refused value keeps the field edited";
  handler->abandonCurrentField();
  settle();
  EXPECT_EQ(handler->getCurrentField(), nullptr);
  EXPECT_EQ(value("f"), "ab");
  EXPECT_EQ(host->subviews().size(), 0u);

  ASSERT_NE(activate(), nullptr);
  type("x");
  handler->docWillClose();
  EXPECT_EQ(handler->getCurrentField(), nullptr);
  EXPECT_EQ(value("f"), "ab");
  close();

  openForm(TwoTextFields("/V (ab)"));
  ASSERT_NE(activate(), nullptr);
  type("y");
  handler->docWillClose();
  EXPECT_EQ(value("f"), "aby");
}

TEST_F(TextFieldEditor, AFieldThatMustNotScrollRefusesTextWiderThanItself) {
  openForm(TwoTextFields("/V () /Ff 8388608"));
  KNUITextField* editor = activate();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->doNotScroll());
  for (int i = 0; i < 100; ++i) type("W");
  const std::string text = editor->TextField::text();
  EXPECT_GT(text.size(), 0u);
  EXPECT_LT(text.size(), 100u);
  EXPECT_LE(editor->TextField::font.Width(text), editor->frame().width());
  EXPECT_GT(editor->TextField::font.Width(text + "W"), editor->frame().width());
}

TEST_F(TextFieldEditor, ReturnOnTheLastFieldEndsEditingTabMovesOnAndEscapeEnds) {
  openForm(TwoTextFields("/V (a)", "/V (b)"));
  KNUITextField* editor = activate(120, 110);  // g, the last
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->return_key_type, platform::ui::TextField::ReturnKeyType::kDone);
  type("c");
  key("Return");
  EXPECT_EQ(handler->getCurrentField(), nullptr);
  EXPECT_EQ(value("g"), "bc");
  EXPECT_EQ(host->subviews().size(), 0u);
  editor = activate();
  ASSERT_NE(editor, nullptr);
  key("Tab");
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->accessibility_label(), "g");
  // Reached by navigation: the caret stays where the text put it.
  EXPECT_EQ(current()->hitPoint().x, -1);
  EXPECT_TRUE(current()->IsFirstResponder());
  EXPECT_EQ(current()->selected_range().location, 2u);
  key("Shift+Tab");  // back to f
  ASSERT_NE(current(), nullptr);
  EXPECT_EQ(current()->accessibility_label(), "f");
  key("Escape");
  EXPECT_EQ(handler->getCurrentField(), nullptr);
}

TEST_F(TextFieldEditor, AnAlertKeepsTheFocusAndTheCaretPastTheEdgeIsOnePointInside) {
  openForm(TwoTextFields("/V (a)"));
  KNUITextField* editor = activate();
  ASSERT_NE(editor, nullptr);
  auto alert = platform::ui::AlertController::Make("t", "m");
  platform::ui::AlertAction ok;
  ok.title = "OK";
  alert->AddAction(ok);
  root->Present(alert, false);
  loop.AdvanceBy(1);
  EXPECT_FALSE(editor->CanResignFirstResponder());
  root->Dismiss(false);
  loop.AdvanceBy(1);
  EXPECT_TRUE(editor->CanResignFirstResponder());
  editor->set_text(std::string(200, 'm'));
  const platform::ui::Rect caret = editor->caretRect();
  EXPECT_EQ(caret.x(), editor->bounds().width() - 1);
  EXPECT_EQ(caret.width(), 1);
}

// A field of automatic font size typed a key at a time (each key's fit
// asked twice, the second answered from the first) ends with the size one
// fit of the whole text gives a field that never saw the keys.
TEST_F(TextFieldEditor, AnAutoSizedFieldTypedKeyByKeyEndsAtTheSizeOfOneFit) {
  openForm(TwoTextFields("/DA (/Helv 0 Tf 0 g)"));
  ASSERT_NE(activate(), nullptr);
  const std::string text = "Lorem ipsum dolor sit amet, consectetur";
  for (const char c : text) type(std::string(1, c));
  key("Escape");
  EXPECT_EQ(value("f"), text);
  std::vector<char> appearance;
  ASSERT_TRUE(handler->getFieldByName(nq::String("f"))->getAppearance(appearance, false));
  const std::string content(appearance.begin(), appearance.end());
  const std::size_t tf = content.find(" Tf", content.find("/Helv "));
  ASSERT_NE(tf, std::string::npos) << content;
  const std::size_t at = content.rfind("/Helv ", tf) + 6;
  const float typed = std::stof(content.substr(at, tf - at));
  // The DA's /Helv is the form's Helvetica.
  auto fresh = std::dynamic_pointer_cast<KNTextBasedField>(fieldAt(0));
  ASSERT_NE(fresh, nullptr);
  const float once = fresh->fitFontSize(nq::String("Helvetica"), nq::String(text.data(), text.size()), false);
  EXPECT_NEAR(typed, once, 0.001) << content;
  EXPECT_LT(once, 12);  // the text is too long for the field at 12
}

TEST_F(TextFieldEditor, ADateFieldLeavesTheFocusToItsDateView) {
  openForm(TwoTextFields("/V () /AA << /F << /JS (AFDate_FormatEx\\(\"mm/dd/yyyy\"\\);) >> >>"));
  KNUITextField* editor = activate();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->pdfDateFormat(), "MM/dd/yyyy");
  EXPECT_FALSE(editor->CanBecomeFirstResponder());
  EXPECT_FALSE(editor->IsFirstResponder());
  ASSERT_NE(editor->dateView(), nullptr);
  EXPECT_TRUE(editor->dateView()->IsFirstResponder());
  // The keyboard area shows the picker; nothing is written until a pick.
  EXPECT_NE(screen.window()->docked_input_view(), nullptr);
  EXPECT_EQ(editor->TextField::text(), "");
}

TEST_F(TextFieldEditor, NextFromADateFieldShowsTheNextFieldsPicker) {
  openForm(TwoTextFields("/V () /AA << /F << /JS (AFDate_FormatEx\\(\"dd-mmm-yy\"\\);) >> >>",
                         "/V () /AA << /F << /JS (AFDate_FormatEx\\(\"m/d/yyyy HH:MM\"\\);) >> >>"));
  KNUITextField* first = activate();
  ASSERT_NE(first, nullptr);
  platform::ui::View* firstPicker = screen.window()->docked_input_view();
  ASSERT_NE(firstPicker, nullptr);
  first->keyboardToolbarViewController()->previousNextValueChanged(
      *first->keyboardToolbarViewController()->previousNextButton());  // nothing selected: nothing
  handler->nextWidget();
  settle();
  KNUITextField* second = current();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->pdfDateFormat(), "M/d/yyyy HH:mm");
  ASSERT_NE(second->dateView(), nullptr);
  EXPECT_TRUE(second->dateView()->IsFirstResponder());
  EXPECT_NE(screen.window()->docked_input_view(), nullptr);
  EXPECT_NE(screen.window()->docked_input_view(), firstPicker);
}

// The clipboard in the text editors, single-line, password and
// multi-line, with the organisation's switch on and off: a password is
// never copied or cut; with the switch off nothing is copied, cut or
// pasted; a paste goes through the keystroke script.
TEST_F(TextFieldEditor, TheClipboardFollowsThePasswordAndTheOrganisationsRules) {
  struct Case {
    const char* name;
    const char* flags;
    bool allowed;
    bool copies;
  };
  const Case cases[] = {
      {"single-line", "", true, true},         {"password", "/Ff 8192", true, false},
      {"multi-line", "/Ff 4096", true, true},  {"single-line, switched off", "", false, false},
      {"password, switched off", "/Ff 8192", false, false}, {"multi-line, switched off", "/Ff 4096", false, false},
  };
  platform::ui::Pasteboard& board = platform::ui::Pasteboard::General();
  const auto before = pods::EMMApplication::shared().feature();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pods::testing::TestFolders folders;
    std::filesystem::create_directories(std::filesystem::path(folders.managed_file()).parent_path());
    std::ofstream(folders.managed_file()) << (c.allowed ? "{}" : R"({"com.quendal.configuration.application.copypaste": false})");
    folders.defaults().CheckForOutsideChanges();
    pods::EMMApplication::shared().setFeature(std::make_shared<pods::EMMFeature>());
    openForm(TwoTextFields(std::string("/V (secret) ") + c.flags));
    tap(canvasPoint(0, 120, 210));
    auto* editor = dynamic_cast<platform::ui::TextField*>(screen.window()->first_responder());
    ASSERT_NE(editor, nullptr);
    editor->set_selected_range({0, 3});
    board.SetString("board");
    key("Ctrl+C");
    EXPECT_EQ(board.String(), c.copies ? "sec" : "board");
    key("Ctrl+X");
    EXPECT_EQ(editor->text(), c.copies ? "ret" : "secret");
    board.SetString("in");
    editor->set_selected_range({0, 0});
    keys->keystrokes.clear();
    key("Ctrl+V");
    EXPECT_EQ(editor->text(), std::string(c.allowed ? "in" : "") + (c.copies ? "ret" : "secret"));
    // (A password's keystrokes are no script's to see.)
    if (std::string(c.flags) != "/Ff 8192") {
      EXPECT_EQ(keys->keystrokes.size(), c.allowed ? 1u : 0u);
    }
    key("Escape");
    close();
  }
  pods::EMMApplication::shared().setFeature(before);
}

}  // namespace
}  // namespace folivo::testing
