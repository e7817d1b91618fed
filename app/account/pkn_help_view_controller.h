// Help: the handbook, what's new, the getting-started document, the terms
// of use, the privacy policy, the online support forum and, for users who
// use the app much, a row to rate it, with a note on feedback under the
// last section. The getting-started document opens in the viewer once
// Help is gone. The handbook, what's new, the terms and the privacy
// policy open in the app's simple web page; the forum and the rating page
// open outside the app.
// The addresses of the terms, the forum and the rating page are settings,
// empty by default: a row without its address says the page is not
// available (the rating row is not shown without one). Each tap but the
// terms' reports its event first.
//
// Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/files/pkn_file_info.h"
#include "platform/ui/cell_list_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace app {

class PKNBaseWebViewController;

class PKNHelpViewController : public platform::ui::ViewController,
                              public platform::ui::CellListView::DataSource,
                              public platform::ui::CellListView::Delegate {
 public:
  static constexpr double helpTableViewFooterHeight = 50;
  static constexpr double helpTableViewFooterLabelFontSize = 14;
  static constexpr double helpTableViewFooterLabelInset = 15;
  static platform::ui::Color footerLabelTextColor() { return platform::ui::Color::Gray(0.6); }
  // The settings of the outside addresses (https only).
  static constexpr const char* supportForumURLSetting = "helpSupportForumURL";
  static constexpr const char* termsOfUseURLSetting = "helpTermsOfUseURL";
  static constexpr const char* appStoreReviewURLSetting = "helpAppRatingURL";
  static std::optional<std::string> supportForumURL();
  static std::optional<std::string> termsOfUseURLString();
  static std::optional<std::string> appStoreReviewURL();

  static std::shared_ptr<PKNHelpViewController> make();
  // The help screen in its navigation, as the app frame presents it.
  static std::shared_ptr<platform::ui::NavigationController> helpNavigationController();
  static std::shared_ptr<PKNBaseWebViewController> termsOfUseViewController();
  static std::shared_ptr<PKNBaseWebViewController> privacyPolicyViewController();
  ~PKNHelpViewController() override;

  bool hideAppStoreRatingOption() const { return hide_rating_; }
  platform::ui::TableView& tableView();
  // Help goes (its navigation with it); then, once it has, runs.
  void dismiss(std::function<void()> then = nullptr);

  void LoadView() override;
  void ViewDidLoad() override;
  int NumberOfSections(platform::ui::CellListView&) override { return 4; }
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;
  double heightForRowAtIndexPath(const platform::ui::IndexPath& path) const;
  // Whether the row is offered: one whose page needs a host that is not
  // configured (the help site's setting, the terms' or forum's address)
  // is not, nor the rating row where it is hidden.
  bool offersRow(const platform::ui::IndexPath& path) const;
  // The row's text (the footer's for the last row of the last section).
  static std::string textForRow(const platform::ui::IndexPath& path);
  // The getting-started document among the app's resources (the row
  // Getting Started opens it); null when the resources have none.
  static PKNFileInfoPtr gettingStartedFileInfo();

 private:
  PKNHelpViewController() = default;
  void openOutside(const std::optional<std::string>& url);
  std::shared_ptr<platform::ui::TableView> table_;
  bool hide_rating_ = true;
};

}  // namespace app
