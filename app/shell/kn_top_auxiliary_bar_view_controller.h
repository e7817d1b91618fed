// The thin, full-width strip shown at the very top of the app in place of
// the status bar: one short line of text on a blue button that runs an
// action when tapped (typically: back to the program that handed the open
// document over). While another part of the app holds the tool switcher
// back, the strip turns grey and ignores taps. Its host embeds it at
// barHeight and makes a new one for each showing; the title is read once,
// when the view is built.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/managed_observers.h"

namespace app {

class KNTopAuxiliaryBarViewController : public platform::ui::ViewController {
 public:
  static float height() { return 20; }
  static float fontSize() { return 12; }
  static platform::ui::Color enabledBackgroundColor();
  static platform::ui::Color disabledBackgroundColor();

  explicit KNTopAuxiliaryBarViewController(std::string title);

  const std::string& barTitle() const { return bar_title_; }
  void setBarTitle(std::string title) { bar_title_ = std::move(title); }
  const std::function<void()>& actionBlock() const { return action_block_; }
  void setActionBlock(std::function<void()> action) { action_block_ = std::move(action); }
  double barHeight() const { return height(); }

  void LoadView() override;
  void setEnabled(bool enabled);
  // Runs the action when there is one.
  void tapped();
  // The bar's view (null before it is built).
  platform::ui::Button* button() const { return button_.get(); }

 private:
  std::string bar_title_;
  std::function<void()> action_block_;
  std::shared_ptr<platform::ui::Button> button_;
  pods::BBObserverManager observers_{this};
};

}  // namespace app
