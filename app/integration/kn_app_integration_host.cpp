/*
 * Passes the app's hand-over requests to the platform: work to run after launch, and URLs to test
 * or open.
 */
#include "app/integration/kn_app_integration_host.h"

#include "app/integration/kn_app_integration_utils.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"

namespace app {

void KNAppIntegrationHost::dispatchPostLaunch(std::function<void()> block) {
  // Posted, not run here, so the caller finishes first; an empty block is dropped.
  if (block) platform::dispatch::MainLoop::Main().Post(std::move(block), "post-launch work");
}

bool KNAppIntegrationHost::canOpenURL(const std::string& url) {
  return platform::files::HasHandlerForURIScheme(KNAppIntegrationUtils::schemeOfURL(url));
}

void KNAppIntegrationHost::openURL(const std::string& url) { platform::ui::Application::Shared().OpenUrl(url); }

}  // namespace app
