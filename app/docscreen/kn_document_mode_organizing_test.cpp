/*
 * Runs the organising mode on a reader screen opened over a PDF with a chosen number of pages.
 * Most tests build the mode with Make and drive it directly; the last lets the viewer's tool
 * switching create and drop it. Steps are followed by settle() before results are read, except
 * where the unfinished state is itself the subject.
 */
#include "app/docscreen/kn_document_mode_organizing.h"

#include <gtest/gtest.h>

#include "app/docscreen/kn_page_thumbnails_view_controller.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/navigation_controller.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/ui/pkn_toast.h"

namespace app {
namespace {

using testing::CountedFileInfo;
using testing::ReaderScene;

class OrganizingMode : public ::testing::Test {
 protected:
  // The cast yields null if the scene shows some other kind of screen, which is why each test
  // asserts the result before using it.
  PKNDocumentViewControllerReader* open(int pages) {
    s.open(std::make_shared<CountedFileInfo>(s.pdf("pages.pdf", pages)));
    return dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
  }
  // Make wants a shared pointer. Going through shared_from_this joins the existing ownership;
  // wrapping the raw pointer anew would delete the screen twice.
  std::shared_ptr<PKNDocumentViewControllerReader> shared(PKNDocumentViewControllerReader* screen) {
    return std::static_pointer_cast<PKNDocumentViewControllerReader>(screen->shared_from_this());
  }
  ReaderScene s;
};

TEST_F(OrganizingMode, TheGridTakesThePagesPlaceAndTheToolbarUntilTheModeLeaves) {
  PKNDocumentViewControllerReader* screen = open(3);
  ASSERT_NE(screen, nullptr);
  std::optional<platform::Error> error;
  ASSERT_TRUE(KNDocumentModeOrganizing::canEnterModeWithDocViewController(*screen, &error));
  auto mode = KNDocumentModeOrganizing::Make(shared(screen));
  // Tools are compared by address: what counts is being the same object, not an equal one.
  EXPECT_EQ(&mode->tool(), &KNTool::organizePages());
  // Taken before entry, so the last line can prove that leaving restores the very same items.
  const auto before = screen->toolbar_items;
  mode->enterMode();
  s.settle();
  folivo::KNDocViewManager* manager = screen->docViewManager();
  EXPECT_FALSE(manager->isRenderingEnabled());
  EXPECT_TRUE(screen->pagesView()->hidden());
  auto& grid = *mode->pageThumbnailsViewController();
  EXPECT_TRUE(grid.view()->IsDescendantOf(screen->view()));
  EXPECT_EQ(grid.collectionView()->NumberOfItems(0), 3);
  EXPECT_EQ(screen->toolbar_items, grid.toolBarItems());
  EXPECT_EQ(grid.toolBarItems().size(), 7u);
  mode->exitMode();
  s.settle();
  EXPECT_TRUE(manager->isRenderingEnabled());
  EXPECT_FALSE(screen->pagesView()->hidden());
  EXPECT_EQ(grid.view()->superview(), nullptr);
  EXPECT_EQ(screen->toolbar_items, before);
}

// The page count tells which step ran: 4 pages, 3 after Delete, 4 after Ctrl+Z, 3 after "Z", 4
// again, 3 after "y", and 4 once more before the turn is tried.
TEST_F(OrganizingMode, DeleteRCtrlZAndCtrlShiftZActOnTheSelectionAndUndoWaitsWhileATurnRuns) {
  PKNDocumentViewControllerReader* screen = open(4);
  ASSERT_NE(screen, nullptr);
  auto mode = KNDocumentModeOrganizing::Make(shared(screen));
  mode->enterMode();
  s.settle();
  auto& grid = *mode->pageThumbnailsViewController();
  folivo::KNDocViewManager* manager = screen->docViewManager();
  ASSERT_TRUE(grid.selectItem(1));
  EXPECT_TRUE(mode->handleKey("Delete", false));
  s.settle();
  EXPECT_EQ(manager->getPageCount(), 3);
  EXPECT_TRUE(mode->handleKey("z", true));
  s.settle();
  EXPECT_EQ(manager->getPageCount(), 4);
  // The grid must follow the undo too, not only the document.
  EXPECT_EQ(grid.collectionView()->NumberOfItems(0), 4);
  // Ctrl+Shift+Z and Ctrl+Y redo at once; Ctrl+Z undoes again.
  EXPECT_TRUE(mode->handleKey("Z", true));
  s.settle();
  EXPECT_EQ(manager->getPageCount(), 3);
  EXPECT_TRUE(mode->handleKey("z", true));
  s.settle();
  EXPECT_EQ(manager->getPageCount(), 4);
  EXPECT_TRUE(mode->handleKey("y", true));
  s.settle();
  EXPECT_EQ(manager->getPageCount(), 3);
  EXPECT_TRUE(mode->handleKey("z", true));
  s.settle();
  EXPECT_EQ(manager->getPageCount(), 4);
  // While a turn runs Ctrl+Z does nothing: the deletion before it stays.
  ASSERT_TRUE(grid.selectItem(1));
  EXPECT_TRUE(mode->handleKey("Delete", false));
  s.settle();
  ASSERT_EQ(manager->getPageCount(), 3);
  ASSERT_TRUE(grid.selectItem(0));
  EXPECT_TRUE(mode->handleKey("r", false));
  // Checked before settle(), which would let the turn finish and the grid stop being busy.
  ASSERT_TRUE(grid.busy());
  // The result is not checked, because the key counts as taken even though the undo is skipped.
  mode->handleKey("z", true);
  s.settle();
  EXPECT_FALSE(grid.busy());
  // Two steps applied after settling show that the key press was dropped and not queued. Had it
  // undone the deletion, the count below would be 4.
  EXPECT_EQ(manager->getDocument()->transactions().GetCurrentIndex(), 2u) << "the deletion and the turn";
  EXPECT_EQ(manager->getPageCount(), 3);
  // A Ctrl combination the mode does not know is left for others to handle.
  EXPECT_FALSE(mode->handleKey("x", true));
}

TEST_F(OrganizingMode, ADoubleClickOnAPageLeavesTheModeShowingThatPage) {
  PKNDocumentViewControllerReader* screen = open(5);
  ASSERT_NE(screen, nullptr);
  auto mode = KNDocumentModeOrganizing::Make(shared(screen));
  int exits = 0;
  mode->onExit = [&] { ++exits; };
  mode->enterMode();
  s.settle();
  // Calls the grid's callback directly in place of a real double click. Indices start at 0, so 3
  // is the fourth of the five pages.
  mode->pageThumbnailsViewController()->onShowPage(3);
  s.settle();
  EXPECT_FALSE(mode->active());
  // Exactly one call: exitMode itself must not report the exit as well.
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(screen->docViewManager()->getCurrentPageIndex(), 3);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Here the screen makes the mode, so organizingMode() being null or not shows whether it is
// current. Each way out must also bring the pages back.
TEST_F(OrganizingMode, TheToolSwitcherChoosesTheModeThroughTheViewerAndTheViewerToolLeavesIt) {
  PKNDocumentViewControllerReader* screen = open(3);
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(s.viewer().canChooseTool(KNTool::viewer(), nullptr)) << "not organising yet";
  std::optional<platform::Error> error;
  ASSERT_TRUE(s.viewer().canChooseTool(KNTool::organizePages(), &error));
  s.viewer().chooseTool(KNTool::organizePages());
  s.settle();
  ASSERT_NE(screen->organizingMode(), nullptr);
  EXPECT_EQ(&screen->tool(), &KNTool::organizePages());
  EXPECT_TRUE(screen->pagesView()->hidden());
  // The current mode's own tool may still be chosen, unlike the viewer tool at the start.
  EXPECT_TRUE(s.viewer().canChooseTool(KNTool::organizePages(), nullptr));
  ASSERT_TRUE(s.viewer().canChooseTool(KNTool::viewer(), nullptr));
  s.viewer().chooseTool(KNTool::viewer());
  s.settle();
  EXPECT_EQ(screen->organizingMode(), nullptr);
  EXPECT_EQ(&screen->tool(), &KNTool::viewer());
  EXPECT_FALSE(screen->pagesView()->hidden());

  // The comment tool leaves organising for the commenting mode.
  s.viewer().chooseTool(KNTool::organizePages());
  s.settle();
  ASSERT_NE(screen->organizingMode(), nullptr);
  ASSERT_TRUE(s.viewer().canChooseTool(KNTool::comment(), nullptr));
  s.viewer().chooseTool(KNTool::comment());
  s.settle();
  EXPECT_EQ(screen->organizingMode(), nullptr);
  EXPECT_EQ(&screen->tool(), &KNTool::comment());
  EXPECT_FALSE(screen->pagesView()->hidden());
  // Active toasts are reached through a static function and not through the scene, so any left
  // over could show up in a later test.
  for (const auto& toast : folivo::PKNToast::activeToasts()) toast->dismiss();
}

}  // namespace
}  // namespace app
