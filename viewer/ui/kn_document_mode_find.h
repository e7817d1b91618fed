// The document screen's find mode: a top bar with the search field and a
// cancel button in place of the screen's own, a previous-hit and a
// next-hit button in the bottom bar, the page scrubber hidden. Each search
// goes to the view manager's text finder; while it runs the field and the
// buttons are locked and a progress overlay shows after a short delay; a
// search that finds nothing ends in a no-match alert.
//
// Keys: Return and F3 search forward, Shift+Return and Shift+F3 backward,
// Escape leaves the mode. The screen hands keys the window's responders
// left over to handleKey while the mode is current.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "viewer/core/kn_text_finder_ios.h"
#include "viewer/ui/pkn_base_ui.h"
#include "viewer/ui/pkn_progress_view_controller.h"

namespace folivo {

class KNDocViewManager;

class KNDocumentModeFindConstants {
 public:
  // Seconds a search runs before its overlay shows.
  static double delay() { return 0.1; }
  // Points between the previous and the next button.
  static float prevNextGap() { return 100; }
};

// What the find mode needs of its document screen.
class KNDocumentModeFindScreen {
 public:
  virtual ~KNDocumentModeFindScreen() = default;
  // The screen's view manager, whose text finder must be the find bar's.
  virtual KNDocViewManager* findDocViewManager() = 0;
  // The view the progress overlay covers.
  virtual std::shared_ptr<platform::ui::View> findProgressParentView() = 0;
  // The text of the screen's last find, for the next find mode.
  virtual std::string searchText() const = 0;
  virtual void setSearchText(std::string text) = 0;
  virtual void setScrubberHidden(bool hidden) = 0;
  // The user cancelled: the screen goes back to its viewing mode (and so
  // calls exitMode).
  virtual void findModeCancelled() = 0;
};

class KNDocumentModeFind : public PKNBaseUIViewController,
                           public KNTextFinderSearchDelegate,
                           public platform::ui::TextField::Delegate,
                           public PKNProgressCancelRequestProtocol {
 public:
  // Made with its buttons, both disabled; the view (the top bar) loads on
  // first use.
  static std::shared_ptr<KNDocumentModeFind> initWithDocViewController(std::weak_ptr<KNDocumentModeFindScreen> screen);
  ~KNDocumentModeFind() override;

  // ---- The document-mode contract
  static bool canEnterModeWithDocViewController() { return true; }
  bool canExitMode() const { return true; }
  // Blocks the tool switcher, hides the scrubber and opens the keyboard
  // on the field.
  void enterMode();
  // Ends the search and removes its hit, shows the scrubber, lifts the
  // block.
  void exitMode();
  std::shared_ptr<platform::ui::View> topBarView() { return shared_view(); }
  // Flexible space, previous, a fixed gap, next, flexible space.
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems() const;

  // ---- Actions
  void search();
  void nextHit();
  void previousHit();
  void cancel();
  // The mode's keys; false for a key it does not take.
  bool handleKey(const std::string& key);

  // ---- Search
  void findText(const std::string& text, bool backwards);
  void onSearchComplete(int result) override;
  void cancelFind();
  void deactivateFind(bool remove_highlight);

  const std::shared_ptr<platform::ui::TextField>& searchBar() const { return search_bar_; }
  const std::shared_ptr<platform::ui::Button>& cancelButton() const { return cancel_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& prevButton() const { return prev_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& nextButton() const { return next_button_; }
  const std::shared_ptr<PKNProgressViewController>& progressController() const { return progress_controller_; }

  void LoadView() override;

  // The field's Return searches forward.
  bool ShouldReturn(platform::ui::TextField& field) override;

  // The top bar's height in points.
  static constexpr double kTopBarHeight = 44;

 private:
  KNDocumentModeFind() = default;
  void setupTopBar();
  KNTextFinderIOS* textFinder();

  std::weak_ptr<KNDocumentModeFindScreen> screen_;
  std::shared_ptr<platform::ui::TextField> search_bar_;
  std::shared_ptr<platform::ui::Button> cancel_button_;
  std::shared_ptr<PKNProgressViewController> progress_controller_;
  std::shared_ptr<platform::ui::BarButtonItem> prev_button_;
  std::shared_ptr<platform::ui::BarButtonItem> next_button_;
  bool tool_switcher_blocked_ = false;
};

}  // namespace folivo
