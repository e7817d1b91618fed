/*
 * Checks the static screen registry from installation to removal. The installed maker must run
 * once, at the first request, and later requests must give the same screen, while the record calls
 * must reach the installed functions in the order they are made. The registry is static state
 * shared by both tests, so each test ends by installing a null maker.
 */
#include "app/tools/kn_viewer_tool_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tools/kn_tool.h"

namespace app {
namespace {

class ViewerScreen final : public platform::ui::ViewController, public KNToolPrimaryControllerProtocol {
 public:
  std::shared_ptr<platform::ui::View> topBarView() override { return nullptr; }
  const KNTool& tool() const override { return KNTool::viewer(); }
};

TEST(ViewerToolScreen, MadeOnceOnFirstUseWithItsRecord) {
  EXPECT_EQ(KNViewerToolScreen::shared(), nullptr);
  // Nothing installed: the record calls do nothing.
  KNViewerToolScreen::encodeStateInfo();
  KNViewerToolScreen::decodeStateInfo();
  KNViewerToolScreen::restoreState();
  int made = 0;
  std::vector<std::string> calls;
  // These lambdas capture made and calls by reference, so they must not be called after this test
  // returns.
  KNViewerToolScreen::install(
      [&made] {
        ++made;
        return std::make_shared<ViewerScreen>();
      },
      {[&] { calls.push_back("encode"); }, [&] { calls.push_back("decode"); }, [&] { calls.push_back("restore"); }});
  const auto screen = KNViewerToolScreen::shared();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(KNViewerToolScreen::shared(), screen);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(&KNViewerToolScreen::primary(screen.get())->tool(), &KNTool::viewer());
  KNViewerToolScreen::decodeStateInfo();
  KNViewerToolScreen::restoreState();
  KNViewerToolScreen::encodeStateInfo();
  EXPECT_EQ(calls, (std::vector<std::string>{"decode", "restore", "encode"}));
  KNViewerToolScreen::install(nullptr);
  EXPECT_EQ(KNViewerToolScreen::shared(), nullptr);
}

TEST(ViewerToolScreenDeathTest, AScreenThatIsNoPrimaryScreenStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KNViewerToolScreen::install([] { return std::make_shared<platform::ui::ViewController>(); });
  // In the threadsafe style the death happens in a child process, so the parent still holds the
  // maker and has to remove it afterwards.
  EXPECT_DEATH(KNViewerToolScreen::shared(), "primary screen");
  KNViewerToolScreen::install(nullptr);
}

}  // namespace
}  // namespace app
