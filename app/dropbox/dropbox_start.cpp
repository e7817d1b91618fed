/*
 * Wires the Dropbox pieces together in one pass, in which the shared accounts object is stored
 * before the back end is registered: the manager's managerWasRegistered reads it and observes no
 * linkage changes without it. The callbacks left behind for the promotion's screen and the trim do
 * their lookups when they run, not here.
 */
#include "app/dropbox/dropbox_start.h"

#include <mutex>

#include "app/browser/kn_dropbox_add_account_section_slot.h"
#include "app/browser/kn_dropbox_promotion_slot.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/dropbox/kn_dropbox_add_account_source.h"
#include "app/dropbox/kn_dropbox_file_system_manager.h"
#include "app/dropbox/kn_dropbox_prompt_account_added_view_controller.h"
#include "app/dropbox/kn_dropbox_prompt_promotion_view_controller.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "viewer/ui/kn_alert.h"

namespace app {

void installDropbox() {
  // A return at the storage check also completes the call, so later calls do nothing even if
  // storage is enabled by then.
  static std::once_flag once;
  std::call_once(once, [] {
    // Before the storage check, so that the kind is registered even where Dropbox storage is off.
    PKNDropboxFileInfo::registerKind();
    if (!KNDropboxUtils::storageEnabled()) return;
    KNDropboxUtils::Options options;
    options.present_account_linked = KNDropboxPromptAccountAddedViewController::displayAccountLinkedPromptWithCompletion;
    options.link_failed = [](const std::string& text) { folivo::presentAlertWithTitle(KNString::IDS_DROPBOX_LABEL(), text); };
    KNDropboxUtils::setShared(KNDropboxUtils::make(std::move(options)));
    KNDropboxPromptPromotionViewController::setScreen(
        {[] {
           // The answer is false too while there is no key window or it has no root controller.
           platform::ui::Window* window = platform::ui::Application::Shared().key_window();
           return window && window->root_view_controller() &&
                  window->root_view_controller()->presented_view_controller() != nullptr;
         },
         [] {
           if (const auto browser = KNFileBrowserViewController::shared()) browser->showSourceSwitcher();
         }});
    KNFileSystemRegistry::shared().registerFileSystemManager(std::make_shared<KNDropboxFileSystemManager>());
    KNDropboxPromotionSlot::install([] { KNDropboxPromptPromotionViewController::displayPromotionPromptIfAppropriate(); });
    KNDropboxAddAccountSectionSlot::install(KNDropboxAddAccountSourceSection::shared());
    // Held for the process: the copies are trimmed whenever the app leaves the screen.
    static platform::dispatch::Observation background =
        platform::dispatch::NotificationCenter::Default().AddObserver(
            platform::ui::kDidEnterBackgroundNotification, nullptr, nullptr,
            [](const platform::dispatch::Notification&) {
              // Asked for at each notification, since setShared can replace or clear the object;
              // with none, nothing is trimmed.
              if (const auto utils = KNDropboxUtils::shared()) utils->trimFileCacheInBackground();
            });
  });
}

}  // namespace app
