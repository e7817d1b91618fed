// The Dropbox promotion: when it may show (never once an account was ever
// linked, at most three times a day or more apart, never in the session in
// which the source switcher opened itself, never while Dropbox is not set
// up on this computer), and what its three buttons do to the count of
// showings left and to analytics. Its card: the Dropbox artwork (when the
// app's images have it), a title, the add-account button, remind me later
// (not on the last showing) and a close cross; each button first takes the
// card down, then acts.
#pragma once

#include <functional>
#include <memory>

#include "app/dropbox/kn_dropbox_prompt_card.h"
#include "platform/ui/button.h"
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

class KNDropboxPromptPromotionViewController : public KNDropboxPromptCard {
 public:
  static constexpr double kMinimumInterval = 86400;  // a day between showings
  static constexpr double outerViewCornerRadius = 5;
  static constexpr double addButtonCornerRadius = 4;
  static constexpr double addButtonHorizontalEdgePad = 25;

  // What only the app's screens know; installed at start (null: nothing
  // presented, no switcher to open). The tool switcher's state is the
  // shell's (KNShellServices).
  struct Screen {
    std::function<bool()> root_presents;
    std::function<void()> show_source_switcher;
  };
  static void setScreen(Screen screen);

  static bool shouldShow();
  // Presents a new card over the frontmost screen when shouldShow; whether
  // it did.
  static bool displayPromotionPromptIfAppropriate();

  // The card is made: the showing is counted and dated.
  void ViewDidLoad() override;
  // Whether the card offers remind-me-later (not on the last showing).
  bool remindButtonShown() const;
  void close();
  void addAccount();
  void remindMeLater();

  platform::ui::ImageView& dropboxImageView() const { return *image_; }
  platform::ui::Label& titleLabel() const { return *title_; }
  pods::BBRectangleButton& addButton() const { return *add_; }
  platform::ui::Button& remindButton() const { return *remind_; }
  platform::ui::Button& closeButton() const { return *close_; }

 private:
  std::shared_ptr<platform::ui::ImageView> image_;
  std::shared_ptr<platform::ui::Label> title_;
  std::shared_ptr<pods::BBRectangleButton> add_;
  std::shared_ptr<platform::ui::Button> remind_, close_;
};

}  // namespace app
