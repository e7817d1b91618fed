// The My Account screen: the linked Dropbox accounts, the cloud sign-in
// panel while nobody is signed in, and while a user is, the account's
// e-mail address and a sign-out row. The table has four sections (Dropbox
// accounts, sign-in, account, sign out) whose rows, headers and footers
// follow the sign-in state, the managed storage switch and the Dropbox
// accounts, read afresh at every reload. The toolkit's table has no
// section headers or footers of their own heights, so each header and
// footer is an item of the one list, in the sections' order.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"
#include "viewer/ui/pkn_progress_view_controller.h"

namespace app {

// The sign-in panel's laid-out parts (frames in the panel), from its metrics.
struct PKNServicesSignInPanelLayout {
  std::map<std::string, double> metrics;
  bool regular = false;
  bool two_lines = false;
  double label_font_size = 17;
  int label_lines = 1;
  double height = 0;
  std::map<std::string, platform::ui::Rect> frames;  // "signup", "label", "signin", "orSignInWith", "facebook", "google"
};

class PKNServicesAccountViewController : public folivo::PKNBaseUITableViewController,
                                         public folivo::PKNProgressCancelRequestProtocol,
                                         public platform::ui::CellListView::DataSource,
                                         public platform::ui::CellListView::Delegate {
 public:
  enum Section { kDropboxSection = 0, kSignInSection = 1, kAccountSection = 2, kSignOutSection = 3 };

  // The screen in its navigation stack, as the tools menu opens it.
  static std::shared_ptr<platform::ui::NavigationController> makeNavigationController(const std::string& identifier);
  PKNServicesAccountViewController();
  ~PKNServicesAccountViewController() override;

  // What the table reads at each reload (the app's state unless a test says otherwise).
  std::function<bool()> signedIn, storageOn, dropboxRegistered, isTablet;

  // ---- Constants
  static double serviceAccountCloudServiceCellHeaderHeight() { return 48; }
  static double serviceAccountCloudServiceCellHeaderTopPadding() { return 20; }
  static double servicesAccountSignInOutCellHeight() { return 40; }
  static double servicesAccountSeparatorLeftInset() { return 15; }
  static double serviceAccountHeaderHeight() { return 24; }
  static double servicesAccountHeaderLabelFontSize() { return 14; }
  static platform::ui::Color servicesAccountBackgroundColor();
  static platform::ui::Color exitServiceButtonBackgroundColor();
  static platform::ui::Color servicesHeaderTextColor();
  static platform::ui::Color servicesAccountSignInOutTextColor();
  // The panel's.
  static double signUpButtonHeightCompact() { return 44; }
  static double signUpButtonHeightRegular() { return 52; }
  static double signUpButtonWidthCompact() { return 176; }
  static double signUpButtonWidthRegular() { return 328; }
  static double signInButtonHeight() { return 44; }
  static double socialButtonHeightCompact() { return 30; }
  static double socialButtonHeightRegular() { return 44; }
  static double socialButtonWidthCompact() { return 116; }
  static double socialButtonWidthRegular() { return 176; }
  static double socialButtonSpacingCompact() { return 8; }
  static double socialButtonSpacingRegular() { return 8; }
  static double socialButtonFontSizeCompact() { return 14; }
  static double socialButtonFontSizeRegular() { return 18; }
  static double socialLargeFontSize() { return 17; }
  static double socialMediumFontSize() { return 15; }
  static double socialSmallFontSize() { return 14; }
  static double orSignInHeight() { return 18; }
  static double socialSpacingLine1() { return 24; }
  static double socialSpacingLine2Compact() { return 2.5; }
  static double socialSpacingLine2Regular() { return 4.5; }
  static double socialSpacingLine3Compact() { return 8.5; }
  static double socialSpacingLine3Regular() { return 33.5; }
  static double socialSpacingLine4() { return 6; }
  static double socialSpacingLine5() { return 12; }
  static double signInFooterSizeCompact();
  static double signInFooterSizeRegular();
  static double signUpButtonMargin() { return 22; }
  static platform::ui::Color signUpButtonBackgroundColor();
  static platform::ui::Color socialTextColor();
  static platform::ui::Color facebookButtonBackgroundColor();
  static platform::ui::Color googleButtonBorderColor();

  bool isFacebookEnabled = false;
  bool isGoogleEnabled = false;
  bool viewAppearedOnce = false;
  const std::shared_ptr<folivo::PKNProgressViewController>& progressController() const { return progress_; }

  // ---- The table, as its sections say.
  bool regularLayout() const;
  bool dropboxShown() const;
  int numberOfSections() const { return 4; }
  int numberOfRowsInSection(int section) const;
  std::optional<std::string> titleForHeaderInSection(int section) const;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(int section) const;
  double heightForHeaderInSection(int section) const;
  std::shared_ptr<platform::ui::View> viewForFooterInSection(int section);
  double heightForFooterInSection(int section) const;
  std::shared_ptr<platform::ui::ListCell> cellForRowAtIndexPath(int section, int row);
  double heightForRowAtIndexPath(int, int) const { return servicesAccountSignInOutCellHeight(); }
  bool shouldHighlightRowAtIndexPath(int section, int row) const;
  void didSelectRowAtIndexPath(int section, int row);
  void reloadData();
  // What the table shows, one line an item (tests and the snapshots).
  std::string describe();

  // ---- The sign-in panel
  PKNServicesSignInPanelLayout signInPanelLayout(double width) const;
  std::shared_ptr<platform::ui::View> buildSignInPanel(double width);
  void signUp();
  void signIn();
  void facebookLogin();
  void googleLogin();

  // ---- Behaviour
  void validateUserCredentials();
  void showProgressController();
  void dismissProgressController();
  void signedInNotification();
  void signedOutNotification();
  std::shared_ptr<platform::ui::AlertController> showSignOutConfirmation();
  void dismiss();
  // Opens the Dropbox settings of the selected row's account.
  void openDropboxSettings(const std::string& account_id);

  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewWillTransitionToSize(platform::ui::Size size) override;
  void TraitCollectionDidChange(const platform::ui::TraitCollection& previous) override;

  // ---- CellListView
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView&,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView&, const platform::ui::IndexPath& path) override;

 private:
  // The row's cell, as cellForRowAtIndexPath makes it before it is told it
  // is one element.
  std::shared_ptr<platform::ui::ListCell> makeCellForRow(int section, int row);
  struct Item {
    enum Kind { kHeader, kRow, kFooter } kind;
    int section, row;
    double height;
  };
  std::vector<Item> Items() const;
  void SocialLogin(const std::string& provider, const std::string& service_name);

  std::vector<Item> items_;
  std::shared_ptr<folivo::PKNProgressViewController> progress_;
  platform::dispatch::Observation signed_in_, signed_out_, dropbox_linkage_;
};

}  // namespace app
