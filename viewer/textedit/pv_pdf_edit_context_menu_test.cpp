/*
 * Tests the menu without a document controller: the items per state, the way from an action name
 * to its callback, and the conditions under which no menu opens. The callbacks are lambdas that
 * record their calls. Since the menu asks for the edit box only after the keyboard and selection
 * checks have passed, the count of those requests tells whether it got as far as placing itself.
 */
#include "viewer/textedit/pv_pdf_edit_context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui_test_support.h"

namespace folivo {
namespace {

// A missing list and an empty one both give an empty vector, so the test looks at menuItems itself
// to tell None from Typing.
std::vector<std::string> MenuActions(const PVPDFEditContextMenu& menu) {
  std::vector<std::string> actions;
  if (menu.menuItems)
    for (const platform::ui::MenuItem& item : *menu.menuItems) actions.push_back(item.action);
  return actions;
}

TEST(PDFEditContextMenu, ItemsPerState) {
  platform::ui::testing::ManualMainLoop main;
  auto menu = std::make_shared<PVPDFEditContextMenu>(std::weak_ptr<PKNDocControllerProtocol>(),
                                                     nqdoc::PageID{}, PDFEditState::Resize,
                                                     PDFEditMenuHandler{});
  const std::vector<std::string> resize = {"editParagraph:", "moveParagraph:", "selectAllText:",
                                           "deleteParagraph:"};
  const std::vector<std::string> move = {"cancelParagraphMove:", "doneParagraphMove:"};
  EXPECT_EQ(MenuActions(*menu), resize);
  // Titles come from viewerString, so this check and the next hold for the English strings only.
  EXPECT_EQ((*menu->menuItems)[0].title, "Edit");
  EXPECT_EQ(menu->moveStateMenuItems()[1].title, "Done");
  // Plain integers as they reach the menu: 0 is Resize, 1 Move, 2 Typing and 3 None.
  menu->updateMenuItemsForState(1);
  EXPECT_EQ(MenuActions(*menu), move);
  // Another value keeps the items.
  menu->updateMenuItemsForState(9);
  EXPECT_EQ(MenuActions(*menu), move);
  menu->updateMenuItemsForState(2);
  ASSERT_TRUE(menu->menuItems);
  EXPECT_TRUE(menu->menuItems->empty());
  menu->updateMenuItemsForState(3);
  EXPECT_FALSE(menu->menuItems);
  menu->updateMenuItemsForState(0);
  EXPECT_EQ(MenuActions(*menu), resize);
}

TEST(PDFEditContextMenu, ActionsReachTheToolAndNoMenuWhileTyping) {
  platform::ui::testing::ManualMainLoop main;
  std::vector<std::string> done;
  // Captured by reference below, so setting one of them later changes what the menu is told at its
  // next question.
  bool keyboard = false, caret = false;
  int asked = 0;
  PDFEditMenuHandler handler;
  handler.keyboardVisible = [&] { return keyboard; };
  handler.hasWebViewSelection = [&] { return caret; };
  handler.contextMenuRect = [&] {
    ++asked;
    return nq::IntegralRect{10, 10, 100, 50};
  };
  for (const char* name : {"edit", "move", "select", "delete", "cancel", "done"}) {
    std::function<void()> f = [&done, name] { done.emplace_back(name); };
    const std::string n = name;
    if (n == "edit") handler.editParagraph = f;
    if (n == "move") handler.moveParagraph = f;
    if (n == "select") handler.selectAllText = f;
    if (n == "delete") handler.deleteParagraph = f;
    if (n == "cancel") handler.cancelParagraphMove = f;
    if (n == "done") handler.doneParagraphMove = f;
  }
  // Has to be owned by a shared_ptr: PerformAction calls shared_from_this, which throws for an
  // object without such an owner.
  auto menu = std::make_shared<PVPDFEditContextMenu>(std::weak_ptr<PKNDocControllerProtocol>(),
                                                     nqdoc::PageID{}, PDFEditState::Resize, handler);
  for (const char* action : {"editParagraph:", "moveParagraph:", "selectAllText:", "deleteParagraph:",
                             "cancelParagraphMove:", "doneParagraphMove:", "cancelParagraph:", "paste:"})
    menu->PerformAction(action);
  // All six ran although the state is Resize. The last two names of the list are unknown and left
  // no entry.
  EXPECT_EQ(done, (std::vector<std::string>{"edit", "move", "select", "delete", "cancel", "done"}));
  EXPECT_FALSE(menu->CanPerformAction("cancelParagraph:"));
  EXPECT_FALSE(menu->CanPerformAction("copy:"));

  // The caret in the text (after Edit): a pan end brings no menu back.
  caret = true;
  menu->handlePanEnd();
  // One condition at a time: first a caret with the keyboard down, now the keyboard without a
  // caret, so each is seen to stop the menu alone.
  keyboard = true;
  caret = false;
  menu->showUpdatedContextMenu();
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(menu->visible);
  keyboard = false;
  // With both conditions gone the same call gets past the checks and asks for the rectangle once.
  menu->showUpdatedContextMenu();
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace folivo
