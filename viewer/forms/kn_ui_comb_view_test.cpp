// The comb editor over real comb fields on the recording back end: cells
// and where characters and the caret stand, the full comb, the text
// system's replacement cut to the cells, taps, Backspace, a script's
// rewrite that must fit, Return and Tab on the last field, no cells before
// the maximum length is set, positions and ranges; typing over a
// selection replaces it, deletions and replacements pass the script, a
// password comb draws bullets; an input method's compositions in the cells
// and their commits; the clipboard's rules.
#include "viewer/forms/kn_ui_comb_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/draw_context.h"
#include "platform/ui/font.h"
#include "platform/ui/pasteboard.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/emm/emm_application.h"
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

using Drawn = platform::ui::Drawing::Text;

// The texts drawn, for a failure's message.
std::string Shown(const std::vector<Drawn>& texts) {
  std::string out;
  for (const Drawn& t : texts) out += "[" + t.utf8 + " at " + std::to_string(t.frame.MinX()) + "]";
  return out;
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
  const std::vector<Drawn> drawn = context.TakeDrawing().texts;
  const auto c = std::find_if(drawn.begin(), drawn.end(), [](const Drawn& t) { return t.utf8 == "c"; });
  ASSERT_NE(c, drawn.end()) << Shown(drawn);
  EXPECT_NEAR(c->frame.MinX(), before.MinX(), 1e-9);
  EXPECT_NEAR(c->frame.MidX(), 50, 1e-9);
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
  EXPECT_TRUE(context.TakeDrawing().texts.empty());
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
  // One bullet in each of the three filled cells, and no character.
  const std::vector<Drawn> drawn = context.TakeDrawing().texts;
  ASSERT_EQ(drawn.size(), 3u) << Shown(drawn);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i].utf8, "\xE2\x80\xA2") << Shown(drawn);
    EXPECT_NEAR(drawn[i].frame.MidX(), 20 * i + 10, 1e-9);
  }
  comb->setSelectedTextRange({3, 0});
  type("4");
  EXPECT_EQ(text(comb), "pin4");
}

// An input method composing in the comb: its text shows marked in the
// cells at the caret, the comb's own text unchanged; the commit is typed
// through the script; a dropped composition leaves nothing.
TEST_F(CombEditor, ACompositionShowsInTheCellsAndItsCommitPassesTheScript) {
  openForm(Comb("ab"));
  keys->upperCase = true;
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  comb->setSelectedTextRange({1, 0});
  EXPECT_EQ(screen.window()->text_input(), comb);
  ASSERT_TRUE(screen.Preedit("x\xC3\xA9", 1));  // "xé", the cursor after x
  EXPECT_EQ(comb->MarkedText(), "x\xC3\xA9");
  EXPECT_EQ(text(comb), "ab");
  KNUICombRange marked;
  EXPECT_EQ(comb->shownCharacters(&marked), (std::vector<std::string>{"a", "x", "\xC3\xA9", "b"}));
  EXPECT_EQ(marked, (KNUICombRange{1, 2}));
  // The caret and the candidates' cell follow the composition's cursor.
  EXPECT_EQ(comb->InputCaretRect(), (platform::ui::Rect{40, 0, 20, 20}));
  platform::ui::DrawContext context({100, 20});
  comb->Draw(context, comb->bounds());
  std::vector<std::string> inCells;
  const std::vector<Drawn> drawn = context.TakeDrawing().texts;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    inCells.push_back(drawn[i].utf8);
    EXPECT_NEAR(drawn[i].frame.MidX(), 20 * i + 10, 1e-9) << drawn[i].utf8;
  }
  EXPECT_EQ(inCells, (std::vector<std::string>{"a", "x", "\xC3\xA9", "b"}));
  // Committed (the method ends the composition first): typed as any text,
  // the script seeing it and upper-casing it.
  ASSERT_TRUE(screen.Preedit("", 0));
  type("x\xC3\xA9");
  EXPECT_EQ(keys->keystrokes.back(), "ab|x\xC3\xA9|1-1");
  EXPECT_EQ(text(comb), "aX\xC3\xA9" "b");
  EXPECT_EQ(comb->selectedTextRange(), (KNUICombRange{3, 0}));
  EXPECT_EQ(comb->MarkedText(), "");
  // A composition dropped: the text stays, nothing is marked, and the next
  // key is typed as usual.
  const std::size_t seen = keys->keystrokes.size();
  ASSERT_TRUE(screen.Preedit("q", 1));
  ASSERT_TRUE(screen.Preedit("", 0));
  EXPECT_EQ(text(comb), "aX\xC3\xA9" "b");
  EXPECT_EQ(keys->keystrokes.size(), seen);
  EXPECT_EQ(comb->shownCharacters(), (std::vector<std::string>{"a", "X", "\xC3\xA9", "b"}));
  type("z");
  EXPECT_EQ(text(comb), "aX\xC3\xA9Zb");
}

// Five cells: a composition longer than the cells left shows only what
// fits, and its commit (before or after the composition ends) gives no
// more; over a selection the selection's cells count; a full comb shows
// and takes none; ending the editing drops a composition.
TEST_F(CombEditor, ACompositionNeverPassesTheCells) {
  openForm(Comb("abc"));
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  comb->setSelectedTextRange({3, 0});
  ASSERT_TRUE(screen.Preedit("wxyz", 4));
  EXPECT_EQ(comb->shownCharacters(), (std::vector<std::string>{"a", "b", "c", "w", "x"}));
  // The caret stays in the last cell, at the right edge of what it shows.
  EXPECT_EQ(comb->InputCaretRect(), (platform::ui::Rect{80, 0, 20, 20}));
  type("wxyz");  // committed while still composing
  EXPECT_EQ(text(comb), "abcwx");
  EXPECT_EQ(comb->MarkedText(), "");
  // Over a selection of three: three cells free.
  comb->setSelectedTextRange({1, 3});
  ASSERT_TRUE(screen.Preedit("12345", 5));
  EXPECT_EQ(comb->shownCharacters(), (std::vector<std::string>{"a", "1", "2", "3", "x"}));
  ASSERT_TRUE(screen.Preedit("", 0));
  type("12345");
  EXPECT_EQ(text(comb), "a123x");
  // Full: nothing shows, nothing is taken.
  ASSERT_TRUE(screen.Preedit("k", 1));
  EXPECT_EQ(comb->shownCharacters(), (std::vector<std::string>{"a", "1", "2", "3", "x"}));
  type("k");
  EXPECT_EQ(text(comb), "a123x");
  // Ending the editing drops a composition: the value is what was typed.
  comb->setSelectedTextRange({1, 1});
  ASSERT_TRUE(screen.Preedit("k", 1));
  key("Escape");
  EXPECT_EQ(current(), nullptr);
  EXPECT_EQ(value("f"), "a123x");
}

// Copy, cut and paste: a comb's selection goes to the pasteboard, a paste
// goes in through the script cut to the free cells; a password comb never
// gives its characters; the organisation's switch stops all three.
TEST_F(CombEditor, TheClipboardFollowsThePasswordAndTheOrganisationsRules) {
  openForm(Comb("abc"));
  keys->upperCase = true;
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  platform::ui::Pasteboard& board = platform::ui::Pasteboard::General();
  comb->setSelectedTextRange({0, 2});
  EXPECT_TRUE(comb->CanPerformAction("copy:"));
  key("Ctrl+C");
  EXPECT_EQ(board.String(), "ab");
  key("Ctrl+X");
  EXPECT_EQ(text(comb), "c");
  EXPECT_EQ(keys->keystrokes.back(), "abc||0-2");
  board.SetString("pq\nrstuv");
  key("Ctrl+V");  // four cells free: the line break dropped, "pqrs" typed
  EXPECT_EQ(keys->keystrokes.back(), "c|pqrs|0-0");
  EXPECT_EQ(text(comb), "PQRSc");
  EXPECT_EQ(comb->selectedTextRange(), (KNUICombRange{4, 0}));
  key("Ctrl+V");  // full: refused
  EXPECT_EQ(text(comb), "PQRSc");

  // The organisation turns copying and pasting off.
  pods::testing::TestFolders folders;
  std::filesystem::create_directories(std::filesystem::path(folders.managed_file()).parent_path());
  std::ofstream(folders.managed_file()) << R"({"com.quendal.configuration.application.copypaste": false})";
  folders.defaults().CheckForOutsideChanges();
  const auto before = pods::EMMApplication::shared().feature();
  pods::EMMApplication::shared().setFeature(std::make_shared<pods::EMMFeature>());
  board.SetString("zz");
  comb->setSelectedTextRange({0, 2});
  EXPECT_FALSE(comb->CanPerformAction("copy:"));
  EXPECT_FALSE(comb->CanPerformAction("paste:"));
  key("Ctrl+C");
  key("Ctrl+X");
  EXPECT_EQ(board.String(), "zz");
  EXPECT_EQ(text(comb), "PQRSc");
  comb->setSelectedTextRange({5, 0});
  key("Backspace");
  key("Ctrl+V");
  EXPECT_EQ(text(comb), "PQRS");
  pods::EMMApplication::shared().setFeature(before);
}

TEST_F(CombEditor, APasswordCombGivesNothingToTheClipboard) {
  openForm(Comb("pin", "password"));
  KNUICombView* comb = activate();
  ASSERT_NE(comb, nullptr);
  platform::ui::Pasteboard& board = platform::ui::Pasteboard::General();
  board.SetString("before");
  comb->setSelectedTextRange({0, 3});
  EXPECT_FALSE(comb->CanPerformAction("copy:"));
  EXPECT_FALSE(comb->CanPerformAction("cut:"));
  key("Ctrl+C");
  key("Ctrl+X");
  comb->PerformAction("copy:");
  EXPECT_EQ(board.String(), "before");
  EXPECT_EQ(text(comb), "pin");
  // A paste into it is typed.
  board.SetString("12");
  key("Ctrl+V");
  EXPECT_EQ(text(comb), "12");
}

}  // namespace
}  // namespace folivo::testing
