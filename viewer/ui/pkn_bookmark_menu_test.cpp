// The outline menu on a document screen over the recording back end: the
// root level and a pushed level as the outline gives them, choosing an
// entry, the second tap that closes, reopening at the level on top,
// entries dropped when stale or repeated, the blank row of an empty
// outline, the title of an untitled level, widths and the Close button by
// size class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/navigation_controller.h"
#include "viewer/ui/pkn_bookmark_menu.h"
#include "viewer/ui/testing/find_screen.h"

namespace folivo {
namespace {

// Four pages; One (page 1) with kids One.a (page 2) and One.b (page 3),
// Two (page 4).
std::string OutlinedPdf() {
  // The strings are objects 1, 2, 3 and so on in this order. The pages are objects 3 to 6 and the
  // entries 8 to 11, so One.b, the eleventh, leads to object 5, the third page.
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Outlines /First 8 0 R /Last 9 0 R /Count 2 >>",
      "<< /Title (One) /Parent 7 0 R /Next 9 0 R /First 10 0 R /Last 11 0 R /Count 2 /Dest [3 0 R /Fit] >>",
      "<< /Title (Two) /Parent 7 0 R /Prev 8 0 R /Dest [6 0 R /Fit] >>",
      "<< /Title (One.a) /Parent 8 0 R /Next 11 0 R /Dest [4 0 R /Fit] >>",
      "<< /Title (One.b) /Parent 8 0 R /Prev 10 0 R /Dest [5 0 R /Fit] >>",
  });
}

// A document screen with a bookmarks button and the menu over it. A test calls open() first, since
// it makes both the button and the menu, then drives the menu with tap() and reads the table on
// top with rows().
class OutlineMenu : public ::testing::Test {
 protected:
  void open(const std::string& bytes) {
    s.openFind(s.write("outline.pdf", bytes), PDFViewMode::SinglePage);
    // A failed ASSERT leaves open() and not the test that called it.
    ASSERT_TRUE(s.find);
    // The bookmarks button in a bar of the screen.
    bar = std::make_shared<platform::ui::BarView>();
    bar->set_frame({0, 700, 1024, platform::ui::BarView::kHeight});
    button = std::make_shared<platform::ui::BarButtonItem>("Bookmarks");
    bar->SetItems("", {button}, {});
    // The bar goes into the screen's view so that the popover has a button on screen to point at.
    s.controller->view()->AddSubview(bar);
    s.settle();
    menu = PKNBookmarkMenu::initWithDocController(*s.find);
  }
  void TearDown() override {
    // A test may end with the menu closed or not yet shown, so there may be nothing to dismiss.
    // The menu goes before the screen is closed because it refers to the screen's outline manager
    // by a plain pointer.
    if (menu && menu->navigationController() && menu->navigationController()->presenting_view_controller())
      menu->navigationController()->Dismiss(false);
    s.settle();
    menu.reset();
    s.closeFind();
  }
  // Settles on both sides of the advance: entries arrive from the engine thread, and the passing
  // of loop time can set off more work that must also finish.
  void tap() {
    menu->presentFromBarButtonItem(button);
    s.settle();
    s.m.loop.AdvanceBy(1);
    s.settle();
  }
  // Null before the first tap, when there is no navigation controller yet, and for a top
  // controller of another type.
  PKNUITableViewController* top() {
    auto navigation = menu->navigationController();
    if (!navigation || navigation->view_controllers().empty()) return nullptr;
    return dynamic_cast<PKNUITableViewController*>(navigation->view_controllers().back().get());
  }
  // The rows of the table on top: label, "+" for a next-level button, and
  // "*" for a row the keyboard does not reach.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    PKNUITableViewController* table = top();
    if (!table) return out;
    platform::ui::TableView& view = table->tableView();
    view.ReloadData();
    s.screen.window()->LayoutIfNeeded();
    const int count = table->NumberOfItems(view, 0);
    for (int i = 0; i < count; ++i) {
      // Asks the table for its cells instead of reading those on screen, so a row scrolled out of
      // sight is listed as well.
      auto cell = std::dynamic_pointer_cast<PKNUITableViewCell>(table->CellForItem(view, {0, i}));
      // An entry with children reads "One+", one without reads "Two", and the blank row of an
      // empty outline, with neither text nor button, reads "*".
      out.push_back(cell->optionLabel().text() + (cell->nextLevelButton().hidden() ? "" : "+") +
                    (cell->is_accessibility_element() ? "" : "*"));
      if (!cell->nextLevelButton().hidden()) {
        EXPECT_EQ(cell->nextLevelButton().accessibility_label(),
                  "Show bookmarks nested in " + cell->optionLabel().text());
      }
    }
    return out;
  }
  // During a dismissal the presenting controller can still be set, so a menu on its way out is
  // counted as not shown.
  bool shown() {
    return menu->navigationController() && menu->navigationController()->presenting_view_controller() &&
           !menu->navigationController()->is_being_dismissed();
  }

  folivo::testing::FindDocScreen s;
  std::shared_ptr<platform::ui::BarView> bar;
  std::shared_ptr<platform::ui::BarButtonItem> button;
  std::shared_ptr<PKNBookmarkMenu> menu;
};

TEST_F(OutlineMenu, LevelsListTheOutlineAndAnEntryLeadsToItsPage) {
  open(OutlinedPdf());
  tap();
  ASSERT_TRUE(shown());
  EXPECT_EQ(top()->title(), "Bookmarks");
  EXPECT_EQ(rows(), (std::vector<std::string>{"One+", "Two"}));
  // One level down.
  top()->accessoryButtonTapped(0);
  s.settle();
  s.m.loop.AdvanceBy(1);
  s.settle();
  EXPECT_EQ(top()->title(), "One");
  EXPECT_EQ(rows(), (std::vector<std::string>{"One.a", "One.b"}));
  EXPECT_EQ(menu->currentParentCookie(), top()->cookie());
  // Choosing One.b closes the menu and shows its page.
  top()->DidSelectItem(top()->tableView(), {0, 1});
  s.settle();
  s.m.loop.AdvanceBy(1);
  s.settle();
  EXPECT_FALSE(shown());
  // Page indices count from 0, so One.b's third page is index 2.
  EXPECT_EQ(s.manager().getCurrentPageIndex(), 2);
}

TEST_F(OutlineMenu, ASecondTapClosesAndTheNextReopensAtTheLevelOnTop) {
  open(OutlinedPdf());
  tap();
  top()->accessoryButtonTapped(0);
  s.settle();
  s.m.loop.AdvanceBy(1);
  s.settle();
  // Noted before the menu closes, to compare with the level on top after it reopens. The first of
  // the two taps below closes it, the second shows it again.
  const PKNUITableViewOpaqueCookie level = top()->cookie();
  tap();
  EXPECT_FALSE(shown());
  tap();
  ASSERT_TRUE(shown());
  EXPECT_EQ(top()->cookie(), level);
  EXPECT_EQ(rows(), (std::vector<std::string>{"One.a", "One.b"}));
}

TEST_F(OutlineMenu, StaleAndRepeatedEntriesAreDropped) {
  open(OutlinedPdf());
  tap();
  ASSERT_EQ(rows().size(), 2u);
  // The null cookie is the root level, so its first child is the entry One.
  const PVBookmark* one = static_cast<const PVBookmark*>((*menu->childrenOfCookie(nullptr))[0]);
  // Again at an index already held: no new row.
  menu->addBookmark(one, 0);
  menu->addBookmark(one, 5);
  EXPECT_EQ(rows().size(), 2u);
  // A level whose table went: nothing is kept for it.
  top()->accessoryButtonTapped(0);
  s.settle();
  s.m.loop.AdvanceBy(1);
  s.settle();
  ASSERT_TRUE(menu->holdsLevel(one));
  // Taking One's table off the stack releases its level, and the root table shown again makes the
  // null cookie current.
  menu->navigationController()->Pop(false);
  s.settle();
  s.m.loop.AdvanceBy(1);
  s.settle();
  EXPECT_FALSE(menu->holdsLevel(one));
  EXPECT_EQ(menu->currentParentCookie(), nullptr);
  // Asks the outline directly, past the menu, so that entries of the released level still arrive.
  // The menu must drop them and not start a new list for One.
  s.find->finderManager().outline.getChildBookmarks(one, 0);
  s.settle();
  EXPECT_FALSE(menu->holdsLevel(one));
  EXPECT_EQ(rows(), (std::vector<std::string>{"One+", "Two"}));
}

TEST_F(OutlineMenu, AnEmptyOutlineShowsOneBlankRowThatDoesNothing) {
  open(folivo::testing::PagesPdf(2, 200, 200));
  tap();
  ASSERT_TRUE(shown());
  EXPECT_EQ(rows(), std::vector<std::string>{"*"});
  EXPECT_TRUE(top()->emptyTable());
  // The blank row stands for no entry, so choosing it must neither navigate nor close the menu.
  top()->DidSelectItem(top()->tableView(), {0, 0});
  s.settle();
  EXPECT_TRUE(shown());
}

TEST_F(OutlineMenu, TheCloseButtonShowsOnlyFullScreen) {
  open(OutlinedPdf());
  tap();
  auto navigation = menu->navigationController();
  platform::ui::TraitCollection compact;
  compact.horizontal = platform::ui::SizeClass::kCompact;
  // Asking for the style also sets up the Close button, so the bar items are read after this call.
  // Either compact dimension alone gives full screen.
  EXPECT_EQ(navigation->AdaptivePresentationStyle(compact), platform::ui::PresentationStyle::kFullScreen);
  EXPECT_EQ(navigation->tableViewController()->navigation_item().right_items,
            std::vector<std::shared_ptr<platform::ui::BarButtonItem>>{navigation->tableViewController()->closeButton()});
  EXPECT_EQ(navigation->tableViewController()->closeButton()->title(), "Close");
  platform::ui::TraitCollection short_screen;
  short_screen.vertical = platform::ui::SizeClass::kCompact;
  EXPECT_EQ(navigation->AdaptivePresentationStyle(short_screen), platform::ui::PresentationStyle::kFullScreen);
  // With neither dimension compact the menu is a popover again, and the button added by the
  // earlier calls must be taken away.
  EXPECT_EQ(navigation->AdaptivePresentationStyle(platform::ui::TraitCollection{}),
            platform::ui::PresentationStyle::kPopover);
  EXPECT_TRUE(navigation->tableViewController()->navigation_item().right_items.empty());
}

// A cookie delegate of fixed answers, for tables on their own.
class FixedCookies final : public PKNCookieTableViewDelegate {
 public:
  std::vector<PKNUITableViewOpaqueCookie>* childrenOfCookie(PKNUITableViewOpaqueCookie) override { return &children; }
  std::function<void(PKNUITableViewOpaqueCookie)> actionForCookie(PKNUITableViewOpaqueCookie) override {
    return nullptr;
  }
  std::optional<std::string> labelForCookie(PKNUITableViewOpaqueCookie) override { return label; }
  std::vector<PKNUITableViewOpaqueCookie> children;
  std::optional<std::string> label;
};

TEST(CookieTable, AnUntitledLevelIsTitledWithASpaceAndTheSizeFollowsTheWindow) {
  platform::ui::testing::ManualMainLoop m;
  struct Row {
    double width, height;
    std::optional<std::string> label;
    double want_width;
    std::string title;
  };
  // The width is the window's, up to 320: 300 stays 300, while 1024 and 800 both give 320. The
  // height is 0.666 of the window's, so 600 gives 399.6. An empty label and a missing one both end
  // up as a single space.
  for (const Row& row : std::vector<Row>{{300, 600, "", 300, " "}, {1024, 768, std::nullopt, 320, " "},
                                         {800, 600, "Chapter", 320, "Chapter"}}) {
    platform::ui::RecordingBackEnd screen{{row.width, row.height}};
    // The size is taken from the key window, so it must be set before the table is measured. It is
    // cleared at the end of the pass, before this row's screen is destroyed.
    platform::ui::Application::Shared().set_key_window(screen.window());
    auto cookies = std::make_shared<FixedCookies>();
    cookies->label = row.label;
    auto table = PKNUITableViewController::initWithCookie(nullptr, cookies, {}, {});
    EXPECT_EQ(table->title(), row.title);
    const platform::ui::Size size = table->resizeTableViewInPopoverAndAdjustBouncing();
    EXPECT_EQ(size.width, row.want_width);
    EXPECT_NEAR(size.height, row.height * 0.666, 1e-9);
    platform::ui::Application::Shared().set_key_window(nullptr);
  }
}

}  // namespace
}  // namespace folivo
