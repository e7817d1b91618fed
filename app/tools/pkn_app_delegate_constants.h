// The app-wide constants: the bar animation's duration, the colours of
// buttons, icons, toolbars and labels, the getting-started document's
// resource name, the attachments' temporary sub-folder, and the names of
// the two app-wide notices (dismiss transient UI, beta features changed).
// Lives with the tools so that every screen library above can read it.
#pragma once

#include <string>

#include "platform/ui/geometry.h"

namespace app {

class PKNAppDelegateConstants {
 public:
  PKNAppDelegateConstants() = delete;

  static std::string attachmentsDownloadSubDir() { return "attachment_extracted_docs"; }
  static double animateBarsDuration() { return 0.35; }
  // Also the window's tint colour.
  static platform::ui::Color buttonTextColor();
  static platform::ui::Color buttonIconColor();
  static platform::ui::Color selectedButtonIconColor();
  static platform::ui::Color toolbarBackgroundColor();
  static platform::ui::Color labelTextColor();
  static std::string gettingStartedFileName() { return "GettingStarted"; }
  // The getting-started document's identifier, on its rows for a screen reader.
  static std::string gettingStartedIdentifier() { return "GettingStartedPDF"; }
  // Posted with no object whenever another app hands a URL over, so that
  // menus, popovers and banners close.
  static std::string notificationDismissTransientUI();
  static std::string notificationBetaFeaturesEnabledStateChanged();
};

}  // namespace app
