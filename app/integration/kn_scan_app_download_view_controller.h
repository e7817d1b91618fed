// The screen that offers the companion scan app before the app's own scan
// flow: artwork, a title, a description, the store's download badge, a
// "not now" button and a close button. Download opens the scan app's
// store page (the setting "scanAppStorePage", empty by default: then
// there is no promotion at all) in the desktop's browser; not now closes
// the screen and then runs the app's own scan flow; close only closes.
// The texts' sizes, lines and the gaps between them follow the size
// classes, the screen's height and the orientation (layoutRowFor).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace app {

inline constexpr char kScanAppStorePageSetting[] = "scanAppStorePage";

class KNScanAppDownloadViewController : public platform::ui::ViewController {
 public:
  // One row of the layout table: sizes in points, gaps as parts of the
  // message view's height; the description's text, when the row sets it.
  struct LayoutRow {
    double title_size, description_size;
    int description_lines;
    double top_gap, title_description_gap, download_buttons_gap, bottom_gap;
    std::optional<std::string> description;
    bool operator==(const LayoutRow&) const = default;
  };

  static std::string scanAppCampaignToken() { return "ScanFromTrevix"; }
  static std::string downloadBadgeImageName() { return "Download_on_the_App_Store_Badge_$$LOCALE$$_135x40"; }
  static std::string localeToken() { return "$$LOCALE$$"; }
  static double smallDeviceRegularHeightLimit() { return 600; }
  static double fontMinimumScaleFactor() { return 0.8; }
  static double titleFontSizeS() { return 22; }
  static double titleFontSizeM() { return 30; }
  static double titleFontSizeL() { return 34; }
  static double descriptionFontSizeS() { return 13; }
  static double descriptionFontSizeM() { return 19; }
  static double descriptionFontSizeL() { return 25; }

  // The store page of the setting; nothing when it is empty.
  static std::optional<std::string> scanAppStorePage();
  // Whether there is anything to promote (a store page to go to).
  static bool isPromotionAvailable() { return scanAppStorePage().has_value(); }
  static std::shared_ptr<KNScanAppDownloadViewController> scanAppDownloadViewControllerWithSkipDownloadAction(
      std::function<void()> skip);
  // The badge's asset name in the language the app runs in.
  static std::string downloadBadgeImageNameForLanguage(const std::string& language);
  static std::string appLanguage();
  static LayoutRow layoutRowFor(const platform::ui::TraitCollection& traits, double screen_height,
                                platform::ui::Orientation orientation);

  void LoadView() override;
  void ViewDidLoad() override;
  // The row for the screen as it is now, applied to the texts and gaps.
  void viewWillLayoutSubviews();

  void downloadApp();
  void skipDownload();
  void close();

  platform::ui::Label& titleLabel() const { return *title_; }
  platform::ui::Label& descriptionLabel() const { return *description_; }
  platform::ui::Button& downloadButton() const { return *download_; }
  platform::ui::Button& skipDownloadButton() const { return *skip_; }
  platform::ui::Button& closeButton() const { return *close_; }
  platform::ui::View& messageView() const { return *message_; }
  // The four gaps, in points, as last laid out.
  double topGap() const { return gaps_[0]; }
  double titleDescriptionGap() const { return gaps_[1]; }
  double downloadButtonsGap() const { return gaps_[2]; }
  double bottomGap() const { return gaps_[3]; }

 private:
  void placeSubviews();

  std::function<void()> skip_download_action_;
  std::shared_ptr<platform::ui::ImageView> scan_image_;
  std::shared_ptr<platform::ui::View> message_;
  std::shared_ptr<platform::ui::Label> title_, description_;
  std::shared_ptr<platform::ui::Button> download_, skip_, close_;
  double gaps_[4] = {0, 0, 0, 0};
};

}  // namespace app
