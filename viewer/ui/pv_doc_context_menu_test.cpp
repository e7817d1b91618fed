// Context menus over an open document (1000 x 800 pixels at 72 dpi):
// where a menu can sit around a rectangle, which long-press points count
// as on screen, a show and a dismissal in one pass of the main loop, the
// anchor kept in page space through a zoom, the items the comment tools
// and the document's permissions allow, and an item handing its point to
// its tool after the menu went.
#include "viewer/ui/pv_doc_context_menu.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/recording_back_end.h"
#include "viewer/core/testing/opened_document.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
namespace {

using platform::ui::MenuController;

// Hands the menus whatever manager the test has set. The pointer is raw, owns nothing and starts
// null, so open() has to run before a menu can reach the document.
class Controller final : public PKNDocControllerProtocol {
 public:
  KNDocViewManager* docViewManager() const override { return manager; }
  KNDocLoaderManager* docLoaderManager() const override { return nullptr; }
  KNDocViewManager* manager = nullptr;
};

// Puts the platform views the manager attaches on the host, as the page
// scroll view does.
class HostHandler final : public KNDocViewHandler {
 public:
  explicit HostHandler(std::shared_ptr<platform::ui::View> host) : host_(std::move(host)) {}
  // The page is ignored: each attached view goes onto the one host, whichever page it was meant
  // for.
  void AttachPlatformView(const KNPlatformView& view, const nqdoc::PageID&) override { host_->AddSubview(view); }

 private:
  std::shared_ptr<platform::ui::View> host_;
};

// Each test gets tools that log their calls instead of editing the document. The menu controller
// and the installed tools are shared beyond one test, so TearDown has to put them back.
class ContextMenus : public testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    // The two tools that take a point log it after their word, so a test can check both which tool
    // ran and where. They capture this fixture and write to its used list.
    PVDocContextMenuTools::installed() = {
        [this](nq::IntegralPoint p, const nqdoc::PageID&) { used.push_back("note " + text(p)); },
        [this](nq::IntegralPoint p, const nqdoc::PageID&) { used.push_back("text " + text(p)); },
        [this] { used.push_back("freehand"); }};
  }
  void TearDown() override {
    MenuController::Shared().SetMenuVisible(false);
    MenuController::Shared().set_menu_items({});
    // The installed tools hold a pointer to this fixture, so they must be gone before it is.
    PVDocContextMenuTools::installed() = {};
    // Released before the base class tears down, because it holds a raw pointer to the base's
    // manager.
    controller.reset();
    OpenedDocumentTest::TearDown();
  }
  bool open(const std::string& file) {
    if (!openFile(file, false)) return false;
    controller->manager = manager.get();
    // The handler puts an attached menu on host, and host goes into the window, so a shown menu
    // ends up in the window's view tree.
    manager->addHandler(new HostHandler(host));
    screen.window()->AddSubview(host);
    return true;
  }
  nqdoc::PageID page() const { return manager->getPageID(0); }
  static std::string text(nq::IntegralPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

  // Same size as the viewport from which the tests' expected edges and points are worked out.
  platform::ui::RecordingBackEnd screen{{1000, 800}};
  std::shared_ptr<platform::ui::View> host = std::make_shared<platform::ui::View>(platform::ui::Rect(0, 0, 1000, 800));
  std::shared_ptr<Controller> controller = std::make_shared<Controller>();
  std::vector<std::string> used;
};

TEST_F(ContextMenus, WhereAMenuSitsAroundARectangle) {
  ASSERT_TRUE(open("samples/sample.pdf"));
  struct Row {
    const char* what;
    nq::IntegralRect rect;
    int arrow;
    nq::IntegralPoint point;
  };
  // No row expects this value as a computed result, so a point left alone can be told from one
  // that was written, even with zeros.
  const nq::IntegralPoint untouched{-7, -7};
  // Traced: row one tries y 300 - 72 = 228, which is on screen. Row two is clamped to x 0..100,
  // middle 50; 40 - 72 is negative, so 60 + 72 = 132 is taken. Row four becomes the whole
  // viewport, where -72 and 872 both fail and the centre is used. Row five is not clamped, and 828
  // and 1022 both lie past 800.
  const Row rows[] = {
      {"room above: 72 pixels over the top, arrow down", {400, 300, 600, 350}, 2, {500, 300}},
      {"partly left of the viewport: clamped, then below", {-300, 40, 100, 60}, 1, {50, 60}},
      {"no room above: below, arrow up", {400, 10, 600, 60}, 1, {500, 60}},
      {"neither row fits, the centre is covered", {-10, -10, 1010, 810}, 2, {500, 400}},
      {"wholly below the viewport, out of reach", {400, 900, 600, 950}, 0, untouched},
  };
  for (const Row& row : rows) {
    nq::IntegralPoint point = untouched;
    EXPECT_EQ(PVDocViewContextMenu::calculateContextMenuLocation(row.rect, &point, manager.get()), row.arrow) << row.what;
    EXPECT_EQ(point, row.point) << row.what;
  }
  // Without a manager there is no viewport to measure against, so the answer is 0 even for the
  // rectangle that had room above.
  nq::IntegralPoint point = untouched;
  EXPECT_EQ(PVDocViewContextMenu::calculateContextMenuLocation({400, 300, 600, 350}, &point, nullptr), 0);
}

TEST_F(ContextMenus, APointOnTheRightOrBottomEdgeIsOnScreenOnePixelBeyondIsNot) {
  ASSERT_TRUE(open("samples/sample.pdf"));
  struct Row {
    nq::IntegralPoint point;
    bool shown;
  };
  // The range is inclusive at both ends, x from 0 to 1000 and y from 0 to 800, so a long press on
  // the very edge still gets its menu.
  for (const Row row : {Row{{1000, 400}, true}, Row{{1001, 400}, false}, Row{{500, 800}, true},
                        Row{{500, 801}, false}, Row{{0, 0}, true}, Row{{-1, 10}, false}}) {
    // A fresh menu for each row, so that visible cannot carry over from the row before.
    auto menu = PVDocContextMenu::Make(controller);
    // Only the immediate answer is checked: the loop is not run between the call and the
    // dismissal, so the posted show has not happened yet.
    EXPECT_EQ(menu->showContextualMenuAtLocation(row.point, page()), row.shown) << text(row.point);
    EXPECT_EQ(menu->visible, row.shown);
    menu->dismissContextualMenu();
  }
}

TEST_F(ContextMenus, ShownOnTheNextPassWithItsItemsAndNothingWhenDismissedFirst) {
  ASSERT_TRUE(open("samples/sample.pdf"));
  auto menu = PVDocContextMenu::Make(controller);
  ASSERT_TRUE(menu->menuItems.has_value());
  ASSERT_TRUE(menu->showContextualMenuAtLocation({300, 200}, page()));
  // Not yet: the show waits for the main loop's next pass.
  EXPECT_FALSE(MenuController::Shared().menu_visible());
  loop.RunUntilIdle();
  ASSERT_TRUE(MenuController::Shared().menu_visible());
  // SetUp installed all three tools, so all three items are offered, in the order note, text,
  // freehand.
  std::vector<std::string> titles;
  for (const auto& item : MenuController::Shared().offered_items()) titles.push_back(item.title);
  EXPECT_EQ(titles, (std::vector<std::string>{PVString::IDS_ADD_NOTE_COMMAND_LABEL(),
                                              PVString::IDS_ADD_TEXT_COMMAND_LABEL(),
                                              PVString::IDS_ADD_FREEHAND_COMMAND_LABEL()}));
  // The point went to page space and came back through the canvas conversion; the 1 x 1 size is
  // what a point anchor is given.
  EXPECT_EQ(menu->where, (platform::ui::Rect{300, 200, 1, 1}));
  menu->dismissContextualMenu();
  // Unlike the show, the dismissal takes effect at once, without another pass of the loop.
  EXPECT_FALSE(MenuController::Shared().menu_visible());
  EXPECT_FALSE(menu->active);

  // Here the show and the dismissal fall in the same pass. When the posted show runs it finds
  // visible cleared and returns, so the menu stays hidden and sits in no view.
  auto quick = PVDocContextMenu::Make(controller);
  ASSERT_TRUE(quick->showContextualMenuAtLocation({300, 200}, page()));
  quick->dismissContextualMenu();
  loop.RunUntilIdle();
  EXPECT_FALSE(MenuController::Shared().menu_visible());
  EXPECT_EQ(quick->superview(), nullptr);
}

TEST_F(ContextMenus, AfterAZoomTheMenuComesBackAtTheSamePagePoint) {
  ASSERT_TRUE(open("samples/sample.pdf"));
  auto menu = PVDocContextMenu::Make(controller);
  ASSERT_TRUE(menu->showContextualMenuAtLocation({200, 150}, page()));
  loop.RunUntilIdle();
  // Whole page units, truncated when the menu was asked for. This is the value that must survive
  // the zoom, while location has to change with it.
  const nq::IntegralPoint page_point = menu->locationInDocSpace;
  manager->setZoomAndScrollOffset({0, 0}, manager->getZoom() * 1.5);
  // The menu takes up its new place on the notice that the pan has ended, so the test posts that
  // notice itself after changing the zoom.
  platform::dispatch::NotificationCenter::Default().Post(PKNPanAndZoomScrollViewConstants::notificationPanEnd(), nullptr);
  loop.RunUntilIdle();
  double x = 0, y = 0;
  manager->convertPageToCanvas(x, y, page(), page_point.x, page_point.y);
  // The expected value uses the same conversion and the same truncation as updateLocation, so the
  // comparison can be exact.
  EXPECT_EQ(menu->location, (nq::IntegralPoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}));
  EXPECT_TRUE(menu->visible);
  EXPECT_TRUE(MenuController::Shared().menu_visible());
  // Scrolled far away: the anchor left the screen and the menu stays hidden.
  manager->setZoomAndScrollOffset({0, 2000}, manager->getZoom());
  platform::dispatch::NotificationCenter::Default().Post(PKNPanAndZoomScrollViewConstants::notificationScrollDidEnd(),
                                                        nullptr);
  loop.RunUntilIdle();
  // With the canvas scrolled down by 2000 pixels, the anchor's screen y is negative.
  EXPECT_FALSE(menu->visible);
  EXPECT_FALSE(MenuController::Shared().menu_visible());
  // Hidden is not dismissed: the menu still listens for notices here, and gives up its observers
  // only at the dismissal below.
  EXPECT_EQ(menu->observers.size(), 5u);
  menu->addObservers();  // registers nothing new
  EXPECT_EQ(menu->observers.size(), 5u);
  menu->dismissContextualMenu();
  EXPECT_TRUE(menu->observers.empty());
}

TEST_F(ContextMenus, AnItemDismissesTheMenuThenHandsItsPointToTheTool) {
  ASSERT_TRUE(open("samples/sample.pdf"));
  auto menu = PVDocContextMenu::Make(controller);
  ASSERT_TRUE(menu->showContextualMenuAtLocation({300, 200}, page()));
  loop.RunUntilIdle();
  // Index 1 is the second item offered, the text tool.
  ASSERT_TRUE(MenuController::Shared().ChooseItem(1));
  // The exact list also proves that neither of the other tools ran.
  EXPECT_EQ(used, std::vector<std::string>{"text 300,200"});
  EXPECT_FALSE(menu->active);
  EXPECT_EQ(manager->getActiveHandler(), nullptr);
  // Only the tools installed are offered.
  PVDocContextMenuTools::installed().addStickyNote = nullptr;
  PVDocContextMenuTools::installed().startFreehand = nullptr;
  // A menu already has its items when Make returns, so the tools must be taken away before this
  // line to have an effect.
  auto fewer = PVDocContextMenu::Make(controller);
  ASSERT_TRUE(fewer->menuItems.has_value());
  ASSERT_EQ(fewer->menuItems->size(), 1u);
  EXPECT_EQ((*fewer->menuItems)[0].action, PVDocContextMenu::kAddText);
  // The menu performs its three actions and nothing else.
  EXPECT_TRUE(fewer->CanPerformAction("addFreehand:"));
  // addFreehand: was accepted above although its tool had just been removed, so the check goes by
  // the action's name and not by what is installed.
  EXPECT_FALSE(fewer->CanPerformAction("copy:"));
}

TEST_F(ContextMenus, ADocumentThatForbidsCommentsGetsNoItems) {
  // The locked file is made on the spot with qpdf, so a machine without that program skips the
  // test.
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string locked = (folder.path() / "no-annotations.pdf").string();
  // The empty user password lets the file open without a prompt, while --annotate=n withdraws the
  // permission to comment. The output path is quoted because it goes through a shell.
  const folivo::testing::CommandResult made = folivo::testing::RunCommand(
      "qpdf --encrypt '' owner-secret 256 --annotate=n -- samples/sample.pdf " + folivo::testing::ShellQuote(locked));
  ASSERT_EQ(made.exit_code, 0);
  ASSERT_TRUE(open(locked));
  auto menu = PVDocContextMenu::Make(controller);
  // No list at all, which is a different state from an empty list.
  EXPECT_FALSE(menu->menuItems.has_value());
  // The same point is accepted in the tests above, so the refusal comes from the missing items and
  // not from the place.
  EXPECT_FALSE(menu->showContextualMenuAtLocation({300, 200}, page()));
  loop.RunUntilIdle();
  EXPECT_FALSE(MenuController::Shared().menu_visible());
  // Without a view manager nothing shows either.
  controller->manager = nullptr;
  auto orphan = PVDocContextMenu::Make(controller);
  EXPECT_FALSE(orphan->showContextualMenuAtLocation({300, 200}, page()));
  EXPECT_EQ(orphan->rectInScrollSpace({1, 2, 3, 4}), (nq::IntegralRect{}));
}

}  // namespace
}  // namespace folivo
