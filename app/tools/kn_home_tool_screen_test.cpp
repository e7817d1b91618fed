#include "app/tools/kn_home_tool_screen.h"

#include <gtest/gtest.h>

#include "app/tools/kn_tool.h"

namespace app {
namespace {

class HomeScreen final : public platform::ui::ViewController, public KNToolPrimaryControllerProtocol {
 public:
  std::shared_ptr<platform::ui::View> topBarView() override { return nullptr; }
  const KNTool& tool() const override { return KNTool::home(); }
};

TEST(HomeToolScreen, MadeOnceOnFirstUseAndKept) {
  EXPECT_EQ(KNHomeToolScreen::shared(), nullptr);
  int made = 0;
  KNHomeToolScreen::install([&made] {
    ++made;
    return std::make_shared<HomeScreen>();
  });
  EXPECT_EQ(made, 0);
  const auto screen = KNHomeToolScreen::shared();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(KNHomeToolScreen::shared(), screen);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(&KNHomeToolScreen::primary(screen.get())->tool(), &KNTool::home());
  EXPECT_EQ(KNHomeToolScreen::primary(nullptr), nullptr);
  KNHomeToolScreen::install(nullptr);
  EXPECT_EQ(KNHomeToolScreen::shared(), nullptr);
}

TEST(HomeToolScreenDeathTest, AScreenThatIsNoPrimaryScreenStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KNHomeToolScreen::install([] { return std::make_shared<platform::ui::ViewController>(); });
  EXPECT_DEATH(KNHomeToolScreen::shared(), "primary screen");
  KNHomeToolScreen::install(nullptr);
}

}  // namespace
}  // namespace app
