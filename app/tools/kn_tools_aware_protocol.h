// The contract between the root screen and every tool's primary screen:
// the top bar it shows and the questions about the tool switcher and about
// tool choices (KNToolsAwareProtocol), the primary screen's own tool and
// its activation steps (KNToolPrimaryControllerProtocol), the transitions
// between primary screens, and the app's own error domain. The optional
// members answer NO or do nothing unless a screen overrides them, as an
// unanswered question counts as NO.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"

namespace platform::ui {
class View;
}

namespace app {

class KNTool;

// The app's own errors. Code 1: the refusal was already explained to the
// user and nothing more is shown; code 2: the tool cannot work on what is
// open (with a description and a failure reason for people).
inline constexpr const char KNAppErrorDomain[] = "com.quendal.trevix.error";
inline constexpr long KNAppErrorAlreadyHandled = 1;
inline constexpr long KNAppErrorToolUnavailable = 2;
inline constexpr const char KNLocalizedDescriptionKey[] = "NSLocalizedDescription";
inline constexpr const char KNLocalizedFailureReasonKey[] = "NSLocalizedFailureReason";

// An error in the app's domain with code 2 and its two texts.
platform::Error KNToolUnavailableError(const std::string& description, const std::string& failure_reason);

class KNToolsAwareProtocol {
 public:
  virtual ~KNToolsAwareProtocol() = default;
  // The view shown in the root screen's top bar area, or null.
  virtual std::shared_ptr<platform::ui::View> topBarView() = 0;
  // Told before the switcher opens.
  virtual void willShowToolSwitcher() {}
  // YES when this screen takes the tool itself; a refusal may say why.
  virtual bool canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) { return false; }
  // This screen switches itself to the tool.
  virtual void chooseTool(const KNTool& tool) {}
  // YES keeps the switcher closed.
  virtual bool shouldPreventShowingToolSwitcher() { return false; }
};

// A virtual base: a navigation controller of tool screens (itself tools
// aware) may also be a tool's primary screen.
class KNToolPrimaryControllerProtocol : public virtual KNToolsAwareProtocol {
 public:
  // The tool this screen stands for.
  virtual const KNTool& tool() const = 0;
  // NO vetoes leaving this screen.
  virtual bool canDeactivate() { return true; }
  // The tool active before, or null.
  virtual void willActivateWithPreviousTool(const KNTool* previous) {}
  virtual void didActivateWithPreviousTool(const KNTool* previous) {}
  virtual void willDeactivate() {}
  virtual void didDeactivate() {}
};

// How a new primary screen replaces the old one; any other value acts as
// none without taking the old view's frame.
enum class KNPrimaryViewControllerTransition : long {
  KNPrimaryViewControllerTransitionNone = 0,
  KNPrimaryViewControllerTransitionCrossDissolve = 1,
  KNPrimaryViewControllerTransitionSlideFromRight = 2,
  KNPrimaryViewControllerTransitionSlideFromLeft = 3,
};
// 0.35 seconds for the three animated transitions, else 0.
double KNPrimaryViewControllerTransitionDuration(KNPrimaryViewControllerTransition transition);

}  // namespace app
