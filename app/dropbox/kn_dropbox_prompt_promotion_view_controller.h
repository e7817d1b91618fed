// The Dropbox promotion: when it may show (never once an account was ever
// linked, at most three times a day or more apart, never in the session in
// which the source switcher opened itself, never while Dropbox is not set
// up on this computer), and what its three buttons do to the count of
// showings left and to analytics. Its card (title, add, remind-me-later and
// close buttons) is presented by the shell's prompt presentation.
#pragma once

#include <functional>

#include "pods/building-blocks/prefs.h"

namespace app {

inline const pods::BBPref<pods::PrefKind::kInteger> dropboxPromptShowRemainingCount{
    "dropboxPromptShowRemainingCount", 3};
inline const pods::BBPref<pods::PrefKind::kDate> dropboxPromptLastShownDate{
    "dropboxPromptLastShownDate"};
inline const pods::BBPref<pods::PrefKind::kDate> dropboxPromotionPromptSessionDate{
    "dropboxPromotionPromptSessionDate"};
inline const pods::BBPref<pods::PrefKind::kDate> fileBrowserSourceSwitcherFirstSessionDate{
    "fileBrowserSourceSwitcherFirstSessionDate"};

class KNDropboxPromptPromotionViewController {
 public:
  static constexpr double kMinimumInterval = 86400;  // a day between showings
  static constexpr double outerViewCornerRadius = 5;
  static constexpr double addButtonCornerRadius = 4;
  static constexpr double addButtonHorizontalEdgePad = 25;

  // What only the shell knows; installed by it (null: nothing presented,
  // the tool switcher closed).
  struct Screen {
    std::function<bool()> root_presents;
    std::function<bool()> tools_menu_visible;
    std::function<void()> show_source_switcher;
  };
  static void setScreen(Screen screen);

  static bool shouldShow();
  // The card appeared: the showing is counted and dated.
  void viewDidLoad();
  // Whether the card offers remind-me-later (not on the last showing).
  bool remindButtonShown() const;
  void close();
  void addAccount();
  void remindMeLater();
};

}  // namespace app
