/*
 * Forwards each call straight to the toolkit's shared Application and keeps no copy of its state,
 * so a value set here and one set directly on the Application are the same value.
 */
#include "pods/building-blocks/ui/extension_api_support.h"

#include "platform/ui/application.h"

namespace pods {

BBExtensionAPIOnlySupport& BBExtensionAPIOnlySupport::shared() {
  // The instance is made on the heap and not deleted, so no destructor runs at exit and late
  // callers can still use it.
  static BBExtensionAPIOnlySupport* const instance = new BBExtensionAPIOnlySupport();
  return *instance;
}

platform::ui::ViewController* BBExtensionAPIOnlySupport::rootViewController() const {
  return platform::ui::Application::Shared().root_view_controller();
}

bool BBExtensionAPIOnlySupport::idleTimerDisabled() const {
  return platform::ui::Application::Shared().idle_timer_disabled;
}

void BBExtensionAPIOnlySupport::setIdleTimerDisabled(bool disabled) {
  platform::ui::Application::Shared().idle_timer_disabled = disabled;
}

bool BBExtensionAPIOnlySupport::statusBarHidden() const { return platform::ui::Application::Shared().status_bar_hidden; }

void BBExtensionAPIOnlySupport::setStatusBarHidden(bool hidden) {
  platform::ui::Application::Shared().status_bar_hidden = hidden;
}

void BBExtensionAPIOnlySupport::openURL(const std::string& url, const std::function<void(bool)>& completion) {
  const bool opened = platform::ui::Application::Shared().OpenUrl(url);
  // An empty std::function throws when called, hence the test.
  if (completion) completion(opened);
}

}  // namespace pods
