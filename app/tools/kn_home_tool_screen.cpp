#include "app/tools/kn_home_tool_screen.h"

#include "pods/building-blocks/invariant.h"

namespace app {

namespace {

struct HomeScreenState {
  KNHomeToolScreen::Maker maker;
  std::shared_ptr<platform::ui::ViewController> screen;
};

HomeScreenState& State() {
  static HomeScreenState state;
  return state;
}

}  // namespace

std::shared_ptr<platform::ui::ViewController> KNHomeToolScreen::shared() {
  auto& state = State();
  if (!state.screen && state.maker) {
    state.screen = state.maker();
    primary(state.screen.get());
  }
  return state.screen;
}

void KNHomeToolScreen::install(Maker maker) {
  auto& state = State();
  state.maker = std::move(maker);
  state.screen = nullptr;
}

KNToolPrimaryControllerProtocol* KNHomeToolScreen::primary(platform::ui::ViewController* screen) {
  if (!screen) return nullptr;
  auto* side = dynamic_cast<KNToolPrimaryControllerProtocol*>(screen);
  pods::CheckInvariant(side != nullptr, "the home screen does not answer the primary screen's protocol");
  return side;
}

}  // namespace app
