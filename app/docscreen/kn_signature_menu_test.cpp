// The signature menu in a recording window: its width by the window's,
// the create and the picture rows, a picture that comes back empty (from
// another thread, too) turning into the create row, which block each way
// of closing runs, and the same by keys alone, the delete asking first.
#include "app/docscreen/kn_signature_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/docscreen/kn_signature_menu_cell.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Answers with the picture given, later on another thread when asked to.
class FakeThumbnails final : public KNSignatureThumbnailSource {
 public:
  // Records what was asked and answers before it returns in both modes, since the thread is joined
  // at once. What from_thread changes is the thread the completion runs on, which checks that the
  // menu brings the answer back to the main loop itself.
  void fetchSignatureThumbnail(double width, std::optional<double> height, const ui::Color& pen,
                               std::function<void(const ui::Image&)> completion) override {
    asked_width = width;
    asked_height = height;
    asked_pen = pen;
    ++asks;
    if (from_thread) {
      std::thread([completion, image = image] { completion(image); }).join();
    } else {
      completion(image);
    }
  }
  ui::Image image;
  bool from_thread = false;
  int asks = 0;
  double asked_width = 0;
  std::optional<double> asked_height;
  ui::Color asked_pen;
};

// 4 by 2 pixels in 32 bytes, so four bytes a pixel. The tests only need it not to be empty.
ui::Image Picture() { return ui::Image(platform::Image(4, 2, std::vector<std::uint8_t>(32, 255))); }

// One window, one main loop moved by hand and at most one menu. The loop is declared first, so it
// is built before the window and the controllers and destroyed after them.
struct MenuScene {
  explicit MenuScene(double width) : screen({width, 600}) {
    root->view()->set_frame({0, 0, width, 600});
    screen.window()->set_root_view_controller(root);
    // setupMenu measures the key window, so it has to be in place before a menu opens; otherwise
    // the width given to the scene would have no effect.
    ui::Application::Shared().set_key_window(screen.window());
    m.loop.AdvanceBy(0.1);
  }
  ~MenuScene() {
    // A test may end with its menu still open. It is dismissed and the loop run on while the
    // members still exist, because the blocks write to heard through a bare this.
    if (menu && menu->presenting_view_controller()) menu->Dismiss(false);
    m.loop.AdvanceBy(1);
    // The application object is shared between tests and must not keep pointing at a window that
    // goes away with this scene.
    ui::Application::Shared().set_key_window(nullptr);
  }
  // Each block only notes its name, so comparing heard with a list shows which blocks ran, how
  // often and in what order. The source may be null.
  void open(bool saved, std::shared_ptr<FakeThumbnails> source) {
    menu = KNSignatureMenu::signatureMenu(std::move(source));
    menu->setCreateSignatureBlock([this] { heard.push_back("create"); });
    menu->setPlaceSignatureBlock([this] { heard.push_back("place"); });
    menu->setDeleteSignatureBlock([this] { heard.push_back("delete"); });
    menu->presentFromBarButtonItem(button, saved);
    // Gives the presentation and the posted picture task time to run, so tests see the row in its
    // settled state.
    m.loop.AdvanceBy(1);
  }
  // Looked up anew on each call, because a reload can put another cell in the row's place. Null
  // when the table has no such cell, which is why tests assert it before use.
  KNSignatureMenuCell* row() {
    return dynamic_cast<KNSignatureMenuCell*>(menu->tableView().CellForItem({0, 0}));
  }
  // The question shown over the window, if any.
  ui::AlertController* question() {
    for (ui::ViewController* shown : screen.presented())
      if (auto* alert = dynamic_cast<ui::AlertController*>(shown)) return alert;
    return nullptr;
  }

  ui::testing::ManualMainLoop m;
  ui::RecordingBackEnd screen;
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  std::shared_ptr<ui::BarButtonItem> button = std::make_shared<ui::BarButtonItem>("Sign");
  std::shared_ptr<KNSignatureMenu> menu;
  std::vector<std::string> heard;
};

// 300 is the turning point: 260 < 260 fails there, yet 300 - 40 gives the same 260. One point less
// gives 259, the first width below the preferred one.
TEST(KNSignatureMenuTest, WidthIs260OrTheWindowLess40) {
  const struct {
    double window, width;
  } rows[] = {{1024, 260}, {320, 260}, {301, 260}, {300, 260}, {299, 259}, {280, 240}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.window);
    MenuScene scene(row.window);
    scene.open(false, nullptr);
    EXPECT_EQ(scene.menu->preferred_content_size().width, row.width);
    EXPECT_GT(scene.menu->preferred_content_size().height, 0);
    EXPECT_EQ(scene.menu->popover_presentation_controller()->permitted_arrow_directions, ui::kArrowDown);
  }
}

TEST(KNSignatureMenuTest, TheCreateRowRunsOnlyTheCreateBlockAfterClosing) {
  MenuScene scene(768);
  scene.open(false, std::make_shared<FakeThumbnails>());
  ASSERT_TRUE(scene.menu->presenting_view_controller());
  ASSERT_TRUE(scene.row());
  EXPECT_FALSE(scene.row()->menuItemLabel().hidden());
  EXPECT_TRUE(scene.row()->deleteButton().hidden());
  // Calls the delegate method directly in place of a tap; nothing is heard until the loop has
  // moved on and the dismissal has completed.
  scene.menu->DidSelectItem(scene.menu->tableView(), {0, 0});
  scene.m.loop.AdvanceBy(1);
  EXPECT_EQ(scene.heard, std::vector<std::string>{"create"});
  EXPECT_FALSE(scene.menu->presenting_view_controller());
}

TEST(KNSignatureMenuTest, APictureShowsWithItsDeleteButton) {
  for (const bool fromThread : {false, true}) {
    SCOPED_TRACE(fromThread);
    MenuScene scene(768);
    auto source = std::make_shared<FakeThumbnails>();
    source->image = Picture();
    source->from_thread = fromThread;
    scene.open(true, source);
    ASSERT_TRUE(scene.row());
    // Only a lower bound, because each time the table builds the saved row it asks the source
    // again.
    EXPECT_GE(source->asks, 1);
    // The source is asked for the preferred width and no height, leaving the height to follow from
    // the signature's proportions.
    EXPECT_EQ(source->asked_width, 260);
    EXPECT_FALSE(source->asked_height);
    EXPECT_EQ(source->asked_pen.alpha, 1);
    EXPECT_EQ(source->asked_pen.red, 0);
    EXPECT_TRUE(scene.row()->menuItemLabel().hidden());
    EXPECT_FALSE(scene.row()->deleteButton().hidden());
    EXPECT_FALSE(scene.row()->signatureImageView().image().empty());
    scene.row()->deleteButton().SendActions(ui::ControlEvent::kTouchUpInside);
    scene.m.loop.AdvanceBy(1);
    // Asked first: nothing is deleted until Delete is chosen.
    EXPECT_TRUE(scene.heard.empty());
    ui::AlertController* question = scene.question();
    ASSERT_NE(question, nullptr);
    // Chosen by its title, so this depends on the text of IDS_DELETE_STR.
    EXPECT_TRUE(question->TriggerAction("Delete"));
    scene.m.loop.AdvanceBy(1);
    EXPECT_EQ(scene.heard, std::vector<std::string>{"delete"});
  }
}

// Keys alone: Tab reaches the row first, Return on it creates or places;
// the delete button is the next stop, and Return there asks whether to
// delete (Cancel, or Delete in the destructive style), which Cancel
// answers by deleting nothing.
TEST(KNSignatureMenuTest, KeysReachTheRowFirstAndDeleteAsks) {
  // tabs is the number of Tab presses before Return: one stops at the row, two at the delete
  // button. An empty answer means that no question may appear.
  struct Case {
    bool saved;
    int tabs;
    std::string answer;  // to the question, when one is asked
    std::vector<std::string> heard;
  };
  // The create row has no case with two tabs, as its delete button is hidden.
  const Case cases[] = {
      {false, 1, "", {"create"}},
      {true, 1, "", {"place"}},
      {true, 2, "Cancel", {}},
      {true, 2, "Delete", {"delete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.saved) + " " + std::to_string(c.tabs) + " " + c.answer);
    MenuScene scene(768);
    auto source = std::make_shared<FakeThumbnails>();
    source->image = Picture();
    scene.open(c.saved, source);
    ui::Window& window = *scene.screen.window();
    for (int i = 0; i < c.tabs; ++i) ASSERT_TRUE(window.HandleKey("Tab"));
    ASSERT_NE(window.focused_view(), nullptr);
    // The two checks compare in both directions: focus is on the row exactly when one Tab was
    // pressed and on the delete button exactly when two were, so a stop anywhere else fails.
    EXPECT_EQ(window.focused_view() == scene.row(), c.tabs == 1);
    EXPECT_EQ(window.focused_view() == &scene.row()->deleteButton(), c.tabs == 2);
    EXPECT_TRUE(window.HandleKey("Return"));
    scene.m.loop.AdvanceBy(1);
    // Checked before the question is answered, since the menu has to be gone by the time the alert
    // stands.
    EXPECT_FALSE(scene.menu->presenting_view_controller());
    if (!c.answer.empty()) {
      ui::AlertController* question = scene.question();
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->title(), "Delete Signature?");
      ASSERT_EQ(question->actions().size(), 2u);
      EXPECT_EQ(question->actions()[0].style, ui::AlertAction::Style::kCancel);
      EXPECT_EQ(question->actions()[1].style, ui::AlertAction::Style::kDestructive);
      EXPECT_TRUE(scene.heard.empty()) << "deleted before the answer";
      EXPECT_TRUE(question->TriggerAction(c.answer));
      scene.m.loop.AdvanceBy(1);
    } else {
      EXPECT_EQ(scene.question(), nullptr);
    }
    EXPECT_EQ(scene.heard, c.heard);
  }
}

// The fake's image is empty unless a test sets it. The menu is opened as saved all the same, so
// the flag, the label and the block that a tap runs all have to switch over once the answer
// arrives.
TEST(KNSignatureMenuTest, AnEmptyPictureTurnsTheMenuIntoTheCreateMenu) {
  for (const bool fromThread : {false, true}) {
    SCOPED_TRACE(fromThread);
    MenuScene scene(768);
    auto source = std::make_shared<FakeThumbnails>();
    source->from_thread = fromThread;
    scene.open(true, source);
    EXPECT_FALSE(scene.menu->hasSavedSignature());
    ASSERT_TRUE(scene.row());
    EXPECT_FALSE(scene.row()->menuItemLabel().hidden());
    scene.menu->DidSelectItem(scene.menu->tableView(), {0, 0});
    scene.m.loop.AdvanceBy(1);
    EXPECT_EQ(scene.heard, std::vector<std::string>{"create"});
  }
}

// No fetch takes place here, so neither a picture nor an empty answer comes. The label is hidden
// by the saved branch, and the delete button keeps its initial hidden state.
TEST(KNSignatureMenuTest, WithoutAPictureSourceTheSavedRowStillPlaces) {
  MenuScene scene(768);
  scene.open(true, nullptr);
  ASSERT_TRUE(scene.row());
  EXPECT_TRUE(scene.row()->menuItemLabel().hidden());
  EXPECT_TRUE(scene.row()->deleteButton().hidden());
  scene.menu->DidSelectItem(scene.menu->tableView(), {0, 0});
  scene.m.loop.AdvanceBy(1);
  EXPECT_EQ(scene.heard, std::vector<std::string>{"place"});
}

TEST(KNSignatureMenuTest, ATapOutsideRunsNoBlock) {
  MenuScene scene(768);
  scene.open(false, nullptr);
  // A point in the window's top left corner, which the popover must not cover for this to count as
  // outside.
  scene.screen.Tap({10, 10});
  scene.m.loop.AdvanceBy(1);
  EXPECT_FALSE(scene.menu->presenting_view_controller());
  EXPECT_TRUE(scene.heard.empty());
}

}  // namespace
}  // namespace app
