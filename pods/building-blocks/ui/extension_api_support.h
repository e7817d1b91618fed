// The one door through which the building blocks reach application-wide
// services: the root view controller of the key window, the idle timer, the
// status bar and opening URLs. Everything goes to the toolkit's Application; no other
// building block talks to it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view_controller.h"

namespace pods {

class BBExtensionAPIOnlySupportDelegate {
 public:
  virtual ~BBExtensionAPIOnlySupportDelegate() = default;
};

class BBExtensionAPIOnlySupport {
 public:
  // Made once, also when first calls race.
  static BBExtensionAPIOnlySupport& shared();

  // The key window's root controller; null without a window or root.
  platform::ui::ViewController* rootViewController() const;
  bool idleTimerDisabled() const;
  void setIdleTimerDisabled(bool disabled);
  bool statusBarHidden() const;
  void setStatusBarHidden(bool hidden);
  // Opens the URL through the application (its back end; never a shell)
  // and tells completion, when given, whether it was opened, before
  // returning.
  void openURL(const std::string& url, const std::function<void(bool opened)>& completion);

  std::weak_ptr<BBExtensionAPIOnlySupportDelegate> delegate;

 private:
  BBExtensionAPIOnlySupport() = default;
};

}  // namespace pods
