// The comb editor over real comb fields on the recording back end: cells
// and where characters and the caret stand, the full comb, the text
// system's replacement cut to the cells, taps, Backspace, a script's
// rewrite that must fit, Return and Tab on the last field, no cells before
// the maximum length is set, positions and ranges; typing over a
// selection replaces it, deletions and replacements pass the script, a
// password comb draws bullets.
#include "viewer/forms/kn_ui_comb_view.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/draw_context.h"
#include "platform/ui/font.h"
#include "viewer/forms/kn_text_field.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/testing/editor_fixture.h"

namespace folivo::testing {
namespace {

// A comb of five cells; a password comb with /Ff 8192 more.
std::string Comb(const std::string& value, const std::string& more = "") {
  return TwoTextFields("/V (" + value + ") /MaxLen 5 /Ff " + std::to_string(16777216 + (more.empty() ? 0 : 8192)),
                       "/V (b)");
}

class CombEditor : public EditorFixture {
 protected:
  KNUICombView* activate(double x = 21, double y = 210) {
    tap(canvasPoint(0, x, y));
    KNUICombView* comb = current();
    // 100 points wide: cells of 20.
    if (comb) comb->set_frame({comb->frame().x(), comb->frame().y(), 100, 20});
    return comb;
  }
  KNUICombView* current() {
    auto field = handler->getCurrentField();
    return field ? dynamic_cast<KNUICombView*>(field->getPlatformView().get()) : nullptr;
  }
  static std::string text(KNUICombView* comb) { return comb->text().value_or("(none)"); }
  static double width(KNUICombView* comb, const std::string& s) {
    return platform::ui::Font(comb->font().size > 0 ? comb->font().size : 12).Width(s);
  }
};

TEST_F(CombEditor, CharactersStandCentredInTheirCellsAndTheCaretAtTheirLeftEdge) {
  openForm(Comb("abc"));
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  EXPECT_TRUE(comb->IsFirstResponder());
  EXPECT_EQ(comb->accessibility_label(), "f");
  EXPECT_EQ(comb->maxLen(), 5);
  EXPECT_EQ(comb->cellSize(), (platform::ui::Size{20, 20}));
  ASSERT_NE(comb->focusIndicator(), nullptr);
  // The third character is centred between 40 and 60: the caret before it
  // stands at its left edge.
  const platform::ui::Rect before = comb->caretRectForPosition(2);
  EXPECT_NEAR(before.MinX() + width(comb, "c") / 2, 50, 1e-9);
  EXPECT_EQ(before.width(), KNUICombViewConstants::caretWidth);
  // The drawing puts it there.
  platform::ui::DrawContext context({100, 20});
  comb->Draw(context, comb->bounds());
  const std::string drawn = context.TakeDrawing().content;
  EXPECT_NE(drawn.find("(c)"), std::string::npos) << drawn;
  // The caret view follows the selection.
  comb->setSelectedTextRange({2, 0});
  comb->LayoutIfNeeded();
  EXPECT_NEAR(comb->caret()->frame().MinX(), comb->caretRect().MinX(), 1e-9);
  EXPECT_NEAR(comb->caret()->frame().MinY(), comb->caretRect().MinY(), 1e-9);
  EXPECT_FALSE(comb->caret()->hidden());
}

TEST_F(CombEditor, TheCaretOfAnEmptyCombIsMidCellAndAfterAFullOneAtTheLastCharactersRightEdge) {
  openForm(Comb(""));
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  EXPECT_NEAR(comb->caretRectForPosition(0).MinX(), 10, 1e-9);
  type("abcde");
  EXPECT_EQ(text(comb), "abcde");
  EXPECT_NEAR(comb->caretRectForPosition(5).MinX(), 90 + width(comb, "e") / 2, 1e-9);
  // A caret taller than the cell is the cell's height, centred.
  const platform::ui::Rect normal = comb->caretRectForPosition(0);
  EXPECT_NEAR(normal.MinY(), (20 - normal.height()) / 2, 1e-9);
  comb->setFont({"Helvetica", 40});
  const platform::ui::Rect tall = comb->caretRectForPosition(0);
  EXPECT_EQ(tall.height(), 20);
  EXPECT_EQ(tall.MinY(), 0);
}

TEST_F(CombEditor, AFullCombRefusesTypingAndAReplacementKeepsTheFirstFive) {
  openForm(Comb("abcde"));
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  type("f");
  EXPECT_EQ(text(comb), "abcde");
  comb->replaceRange({1, 1}, "XY");  // six: the first five kept
  EXPECT_EQ(text(comb), "aXYcd");
  // The replacement passed the script.
  EXPECT_EQ(keys->keystrokes.back(), "abcde|XY|1-2");
  // Typing over a selection replaces it.
  comb->setSelectedTextRange({0, 2});
  type("z");
  EXPECT_EQ(text(comb), "zYcd");
  EXPECT_EQ(comb->selectedTextRange(), (KNUICombRange{1, 0}));
}

TEST_F(CombEditor, ATapPutsTheCaretInItsCellOrAtTheEndAndBackspaceDeletesBeforeIt) {
  openForm(Comb("ab"));
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  EXPECT_EQ(comb->closestPositionToPoint({70, 10}), 2u);  // the fourth cell: the end
  EXPECT_EQ(comb->closestPositionToPoint({25, 10}), 1u);
  EXPECT_EQ(comb->closestPositionToPoint({-25, 10}), 2u);  // left of the view
  // The editor's own tap.
  screen.Tap(comb->ConvertPointTo({70, 10}, nullptr));
  settle();
  EXPECT_EQ(comb->selectedTextRange(), (KNUICombRange{2, 0}));
  screen.Tap(comb->ConvertPointTo({5, 10}, nullptr));
  settle();
  EXPECT_EQ(comb->selectedTextRange(), (KNUICombRange{0, 0}));
  key("Backspace");  // at 0: nothing
  EXPECT_EQ(text(comb), "ab");
  comb->setText("abc");
  key("Backspace");
  EXPECT_EQ(text(comb), "ab");
  EXPECT_EQ(comb->selectedTextRange(), (KNUICombRange{2, 0}));
  // The deletion reached the script, which may refuse it.
  EXPECT_EQ(keys->keystrokes.back(), "abc||2-3");
  keys->refuseDigits = true;
  comb->setText("a1");
  comb->setSelectedTextRange({1, 1});
  type("2");
  EXPECT_EQ(text(comb), "a1");
}

TEST_F(CombEditor, AScriptDoublingACharacterIsTakenOnlyWhenBothFit) {
  openForm(Comb("abc"));
  keys->doubling = true;
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  comb->setSelectedTextRange({1, 0});
  type("x");  // 3 + 2: fits, the caret after both
  EXPECT_EQ(text(comb), "axxbc");
  EXPECT_EQ(comb->selectedTextRange(), (KNUICombRange{3, 0}));
  comb->setText("abcd");
  type("y");  // 4 + 2: refused
  EXPECT_EQ(text(comb), "abcd");
}

TEST_F(CombEditor, ReturnAndTabMoveOnAndOnTheLastFieldOnlyReturnEnds) {
  openForm(TwoTextFields("/V (b)", "/V (ab) /MaxLen 5 /Ff 16777216"));
  KNUICombView* comb = activate(21, 110);  // g, the last field
  ASSERT_NE(comb, nullptr);
  comb->setSelectedTextRange({2, 0});
  type("\t");
  EXPECT_EQ(current(), comb);
  key("Tab");
  EXPECT_EQ(current(), comb);
  type("c");
  key("Return");
  EXPECT_EQ(handler->getCurrentField(), nullptr);
  EXPECT_EQ(value("g"), "abc");
  comb = activate(21, 110);
  ASSERT_NE(comb, nullptr);
  key("Shift+Tab");  // back to f
  ASSERT_NE(handler->getCurrentField(), nullptr);
  EXPECT_EQ(current(), nullptr);
  key("Escape");
  EXPECT_EQ(handler->getCurrentField(), nullptr);
}

TEST_F(CombEditor, WithoutCellsNothingIsDrawnTheCaretIsNullAndNothingIsTyped) {
  openForm(Comb("ab"));
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  comb->setMaxLen(0);
  EXPECT_TRUE(comb->caretRectForPosition(0).IsEmpty());
  EXPECT_TRUE(comb->caretRect().IsEmpty());
  platform::ui::DrawContext context({100, 20});
  comb->Draw(context, comb->bounds());
  EXPECT_EQ(context.TakeDrawing().content.find("Tj"), std::string::npos);
  type("x");
  EXPECT_EQ(text(comb), "ab");
}

TEST_F(CombEditor, PositionsMoveOneCharacterAndReversedPositionsMakeAnOrderedRange) {
  openForm(Comb("abc"));
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  comb->setSelectedTextRange({3, 0});
  EXPECT_EQ(comb->positionFromPosition(0, KNUICombDirection::kRight, 3), 1u);
  EXPECT_EQ(comb->positionFromPosition(0, KNUICombDirection::kLeft, 1), std::nullopt);
  EXPECT_EQ(comb->positionFromPosition(3, KNUICombDirection::kRight, 1), std::nullopt);
  EXPECT_EQ(comb->positionFromPosition(2, KNUICombDirection::kUp, 1), 2u);
  EXPECT_EQ(comb->positionFromPosition(1, 0), 1u);
  EXPECT_EQ(comb->positionFromPosition(1, 2), 3u);
  EXPECT_EQ(comb->positionFromPosition(1, 3), std::nullopt);
  EXPECT_EQ(comb->positionFromPosition(std::nullopt, -1), 2u);  // the caret at 3
  EXPECT_EQ(comb->textRangeFromPosition(3, 1), (KNUICombRange{1, 2}));
  EXPECT_EQ(comb->textInRange({1, 2}), "bc");
  EXPECT_EQ(comb->firstRectForRange({1, 2}), platform::ui::Rect(20, 0, 40, 20));
  EXPECT_EQ(comb->closestPositionToPoint({95, 5}, {0, 2}), 2u);
  EXPECT_EQ(comb->comparePosition(1, 2), -1);
  EXPECT_EQ(comb->offsetFromPosition(3, 1), -2);
  key("Left");
  EXPECT_EQ(comb->selectedTextRange(), (KNUICombRange{2, 0}));
  // A selection the text system sets beyond the text is kept within it.
  comb->setSelectedTextRange({2, 9});
  EXPECT_EQ(comb->selectedTextRange(), (KNUICombRange{2, 1}));
}

TEST_F(CombEditor, APasswordCombDrawsBulletsButHoldsItsCharacters) {
  openForm(Comb("pin", "password"));
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  EXPECT_TRUE(comb->isSecureTextEntry());
  platform::ui::DrawContext context({100, 20});
  comb->Draw(context, comb->bounds());
  const std::string drawn = context.TakeDrawing().content;
  EXPECT_EQ(drawn.find("(p)"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("(i)"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("Tj"), std::string::npos) << drawn;
  comb->setSelectedTextRange({3, 0});
  type("4");
  EXPECT_EQ(text(comb), "pin4");
}

}  // namespace
}  // namespace folivo::testing
