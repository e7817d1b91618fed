/*
 * Keeps one viewer screen for the whole process, built on first request by an installed maker, and
 * passes state saving and restoring on to installed callbacks. Until install is called, shared
 * returns null and the state calls do nothing.
 */
#include "app/tools/kn_viewer_tool_screen.h"

#include "pods/building-blocks/invariant.h"

namespace app {

namespace {

struct ViewerScreenState {
  KNViewerToolScreen::Maker maker;
  KNViewerToolScreen::StateRecord record;
  std::shared_ptr<platform::ui::ViewController> screen;
};

ViewerScreenState& State() {
  static ViewerScreenState state;
  return state;
}

void Run(const std::function<void()>& call) {
  if (call) call();
}

}  // namespace

std::shared_ptr<platform::ui::ViewController> KNViewerToolScreen::shared() {
  auto& state = State();
  if (!state.screen && state.maker) {
    state.screen = state.maker();
    // Called only for its check that the new screen answers the protocol.
    primary(state.screen.get());
  }
  return state.screen;
}

void KNViewerToolScreen::install(Maker maker, StateRecord record) {
  auto& state = State();
  state.maker = std::move(maker);
  state.record = std::move(record);
  // Drops the screen of the previous maker, so the next shared() builds one with the new maker.
  state.screen = nullptr;
}

KNToolPrimaryControllerProtocol* KNViewerToolScreen::primary(platform::ui::ViewController* screen) {
  // No screen is an accepted case; a screen of the wrong type breaks the invariant below.
  if (!screen) return nullptr;
  auto* side = dynamic_cast<KNToolPrimaryControllerProtocol*>(screen);
  pods::CheckInvariant(side != nullptr, "the viewer screen does not answer the primary screen's protocol");
  return side;
}

void KNViewerToolScreen::encodeStateInfo() { Run(State().record.encode); }
void KNViewerToolScreen::decodeStateInfo() { Run(State().record.decode); }
void KNViewerToolScreen::restoreState() { Run(State().record.restore); }

}  // namespace app
