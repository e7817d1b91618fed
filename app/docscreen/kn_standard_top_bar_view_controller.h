// The one-row bar at the top of a tool's screen: the tool switcher button
// showing the current tool, back, the title, and done, undo and share. The
// delegate alone decides which buttons show: a button shows exactly when
// the delegate takes its action. Everything shown is worked out again from
// the delegate, the width class and the language at every updateState; the
// bar holds the delegate weakly, so its owner keeps the bar.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace app {

class KNTool;

// The bar's optional actions.
enum class KNTopBarAction { kTools, kBack, kUndo, kDone, kShare };

class KNStandardTopBarViewControllerDelegate {
 public:
  virtual ~KNStandardTopBarViewControllerDelegate() = default;
  // The tool whose screen this is; the same tool on every call.
  virtual const KNTool& tool() const = 0;
  // Whether this delegate takes the action (its button shows).
  virtual bool respondsToTopBarAction(KNTopBarAction action) const { return false; }
  virtual void topBarTools(platform::ui::View* sender) {}
  virtual void topBarBack(platform::ui::View* sender) {}
  virtual void topBarUndo(platform::ui::View* sender) {}
  virtual void topBarDone(platform::ui::View* sender) {}
  virtual void topBarShare(platform::ui::View* sender) {}
  // A title to show instead of the tool's name.
  virtual std::optional<std::string> topBarLabelOverride() const { return std::nullopt; }
};

class KNStandardTopBarViewController : public platform::ui::ViewController {
 public:
  explicit KNStandardTopBarViewController(std::weak_ptr<KNStandardTopBarViewControllerDelegate> delegate);

  void LoadView() override;
  void ViewDidAppear(bool animated) override;
  void TraitCollectionDidChange(const platform::ui::TraitCollection& previous) override;

  bool showToolSwitcherButton() const;
  bool showBackButton() const;
  bool showUndoButton() const;
  bool showDoneButton() const;
  bool showShareButton() const;
  bool overridesTopBarLabel() const;

  // Each sends the delegate's action of the same name, nothing more.
  void topBarTools(platform::ui::View* sender);
  void topBarBack(platform::ui::View* sender);
  void topBarUndo(platform::ui::View* sender);
  void topBarDone(platform::ui::View* sender);
  void topBarShare(platform::ui::View* sender);

  // Refreshes every control from the delegate, the width class and the
  // user's language.
  void updateState();
  // The bar's height (points).
  static constexpr double kHeight = 44;

  // The controls (the view loaded). The owner may change them further, as
  // the undo button's enabled state, which the bar never touches.
  platform::ui::Button* toolSwitcherButton() const { return tool_switcher_.get(); }
  platform::ui::Button* backIconButton() const { return back_icon_.get(); }
  platform::ui::Button* backLabelButton() const { return back_label_.get(); }
  platform::ui::Label* topBarLabel() const { return label_.get(); }
  platform::ui::Button* doneButton() const { return done_.get(); }
  platform::ui::Button* undoButton() const { return undo_.get(); }
  platform::ui::Button* shareButton() const { return share_.get(); }
  std::shared_ptr<KNStandardTopBarViewControllerDelegate> delegate() const { return delegate_.lock(); }

 private:
  void layoutControls();

  std::weak_ptr<KNStandardTopBarViewControllerDelegate> delegate_;
  std::shared_ptr<platform::ui::Button> tool_switcher_, back_icon_, back_label_, done_, undo_, share_;
  std::shared_ptr<platform::ui::Label> label_;
};

}  // namespace app
