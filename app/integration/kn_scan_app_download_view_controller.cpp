/*
 * Builds, lays out and runs the screen that promotes the scan app. LoadView creates the view tree,
 * ViewDidLoad fills in texts, images and tap handlers, and each layout pass of the root view calls
 * back into viewWillLayoutSubviews, which picks a layout row, applies its fonts and gaps and
 * places the parts by hand. The three buttons end in downloadApp, skipDownload or close, each of
 * which tracks an event and dismisses the screen. Controllers have to be owned by a shared_ptr,
 * since the handlers are built from shared_from_this().
 */
#include "app/integration/kn_scan_app_download_view_controller.h"

#include "app/analytics/kn_zfk_analytics.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/building-blocks/ui/ui_categories.h"

namespace app {

namespace ui = platform::ui;

namespace {

ui::Color LabelTextColor() { return pods::colorFromHexRGB(0x333333, 1); }

// The original rendering mode keeps the asset's own colours instead of having it tinted as a
// template.
ui::Image Asset(const std::string& name) {
  return pods::imageNamed(name, KNTool::imagesFolder()).WithRenderingMode(ui::ImageRenderingMode::kAlwaysOriginal);
}

// The screen's own view: its layout asks the controller first.
class PromotionView final : public ui::View {
 public:
  // A plain reference is enough, as the controller owns this view; a shared pointer back would
  // form a cycle.
  explicit PromotionView(KNScanAppDownloadViewController& controller) : controller_(controller) {}
  std::string DebugName() const override { return "KNScanAppDownloadView"; }
  // The controller sets fonts and frames first, so the base class's pass already works with the
  // new values.
  void LayoutSubviews() override {
    controller_.viewWillLayoutSubviews();
    ui::View::LayoutSubviews();
  }

 private:
  KNScanAppDownloadViewController& controller_;
};

}  // namespace

std::optional<std::string> KNScanAppDownloadViewController::scanAppStorePage() {
  const std::string page =
      platform::settings::UserDefaults::Standard().StringForKey(kScanAppStorePageSetting).value_or("");
  // An unset and an empty setting are treated alike, and isPromotionAvailable() is then false.
  if (page.empty()) return std::nullopt;
  return page;
}

std::shared_ptr<KNScanAppDownloadViewController>
KNScanAppDownloadViewController::scanAppDownloadViewControllerWithSkipDownloadAction(std::function<void()> skip) {
  auto controller = std::make_shared<KNScanAppDownloadViewController>();
  controller->skip_download_action_ = std::move(skip);
  return controller;
}

std::string KNScanAppDownloadViewController::appLanguage() {
  const std::vector<std::string> languages = platform::files::PreferredLanguages();
  // With no preferred language the English badge is used.
  if (languages.empty()) return "en";
  const std::string& first = languages.front();
  // Cuts a region off at the underscore: "de_DE" gives "de". Without an underscore find returns
  // npos and substr keeps the whole string.
  return first.substr(0, first.find('_'));
}

std::string KNScanAppDownloadViewController::downloadBadgeImageNameForLanguage(const std::string& language) {
  std::string name = downloadBadgeImageName();
  const std::string token = localeToken();
  // Replaces every token and goes on searching behind the inserted text, so the replacement itself
  // is never scanned again. For "de" the name becomes "Download_on_the_App_Store_Badge_de_135x40".
  for (std::size_t at = name.find(token); at != std::string::npos; at = name.find(token, at + language.size()))
    name.replace(at, token.size(), language);
  return name;
}

// Pure function of its arguments, so rows can be compared without a screen. The order of the tests
// matters: compact height wins over everything, then compact width looks at the screen's height,
// and only a screen regular in both directions looks at the orientation. A row without a
// description leaves the label's current text in place.
KNScanAppDownloadViewController::LayoutRow KNScanAppDownloadViewController::layoutRowFor(
    const ui::TraitCollection& traits, double screen_height, ui::Orientation orientation) {
  const double ts = titleFontSizeS(), tm = titleFontSizeM(), tl = titleFontSizeL();
  const double ds = descriptionFontSizeS(), dm = descriptionFontSizeM(), dl = descriptionFontSizeL();
  const bool v_compact = traits.vertical == ui::SizeClass::kCompact;
  const bool h_compact = traits.horizontal == ui::SizeClass::kCompact;
  if (v_compact) {
    if (h_compact) return {ts, ds, 5, 0.17, 0.034, 0.046, 0.061, std::nullopt};
    return {tm, dm, 5, 0.17, 0.034, 0.046, 0.061, std::nullopt};
  }
  if (h_compact) {
    // The limit itself belongs to the larger row: a height of 599 takes the compact message, 600
    // the regular one.
    if (screen_height < smallDeviceRegularHeightLimit())
      return {ts, ds, 4, 0.08, 0.04, 0.035, 0.04, KNString::IDS_SCAN_APP_DOWNLOAD_MESSAGE_COMPACT()};
    return {ts, ds, 4, 0.1, 0.045, 0.04, 0.06, KNString::IDS_SCAN_APP_DOWNLOAD_MESSAGE_REGULAR()};
  }
  if (orientation == ui::Orientation::kPortrait || orientation == ui::Orientation::kPortraitUpsideDown)
    return {tl, dl, 5, 0.1, 0.048, 0.06, 0.09, std::nullopt};
  return {tm, dm, 3, 0.09, 0.048, 0.05, 0.06, std::nullopt};
}

void KNScanAppDownloadViewController::LoadView() {
  // The root view comes first because the parts are added to it below. Until message_ is set,
  // viewWillLayoutSubviews returns early.
  set_view(std::make_shared<PromotionView>(*this));
  scan_image_ = std::make_shared<ui::ImageView>();
  message_ = std::make_shared<ui::View>();
  title_ = std::make_shared<ui::Label>();
  description_ = std::make_shared<ui::Label>();
  download_ = std::make_shared<ui::Button>();
  skip_ = std::make_shared<ui::Button>();
  close_ = std::make_shared<ui::Button>();
  view()->AddSubview(scan_image_);
  view()->AddSubview(message_);
  for (const auto& part : {std::static_pointer_cast<ui::View>(title_), std::static_pointer_cast<ui::View>(description_),
                           std::static_pointer_cast<ui::View>(download_), std::static_pointer_cast<ui::View>(skip_)})
    message_->AddSubview(part);
  // Added to the root view and not to the message view, since its corner lies over the artwork.
  view()->AddSubview(close_);
}

void KNScanAppDownloadViewController::ViewDidLoad() {
  scan_image_->set_image(Asset("iOS_Scan_Download_ROW"));
  // The artwork carries no information, so screen readers pass over it.
  scan_image_->set_is_accessibility_element(false);
  title_->set_text(KNString::IDS_SCAN_APP_DOWNLOAD_TITLE());
  title_->set_text_color(LabelTextColor());
  title_->set_number_of_lines(1);
  description_->set_text(KNString::IDS_SCAN_APP_DOWNLOAD_MESSAGE_REGULAR());
  description_->set_text_color(LabelTextColor());
  description_->set_number_of_lines(4);
  download_->SetImage(Asset(downloadBadgeImageNameForLanguage(appLanguage())));
  // The badge is only an image; the label gives screen readers a name for it.
  download_->set_accessibility_label(KNString::IDS_SCAN_APP_NAME());
  skip_->SetTitle(KNString::IDS_SCAN_APP_NOT_NOW_BUTTON_STR());
  skip_->SetTitleColor(LabelTextColor());
  close_->SetImage(Asset("S_CloseButton"));
  close_->set_accessibility_label(KNString::IDS_CLOSE_STR());
  // The handlers are stored in buttons that this controller owns, so they hold it weakly to avoid
  // a cycle.
  const std::weak_ptr<KNScanAppDownloadViewController> weak =
      std::static_pointer_cast<KNScanAppDownloadViewController>(shared_from_this());
  // Turns a member function into a tap handler that does nothing once the controller is gone.
  auto on_tap = [weak](void (KNScanAppDownloadViewController::*action)()) {
    return [weak, action](ui::Control&) {
      if (auto self = weak.lock()) ((*self).*action)();
    };
  };
  download_->AddAction(ui::ControlEvent::kTouchUpInside, on_tap(&KNScanAppDownloadViewController::downloadApp));
  skip_->AddAction(ui::ControlEvent::kTouchUpInside, on_tap(&KNScanAppDownloadViewController::skipDownload));
  close_->AddAction(ui::ControlEvent::kTouchUpInside, on_tap(&KNScanAppDownloadViewController::close));
  // A request to open a document closes the screen rather than waiting.
  set_may_be_dismissed(true);
}

void KNScanAppDownloadViewController::viewWillLayoutSubviews() {
  // A layout pass can arrive before LoadView has created the parts.
  if (!message_) return;
  const LayoutRow row = layoutRowFor(trait_collection(), ui::Screen::Main().bounds().height(),
                                     ui::Screen::Main().orientation());
  const double height = message_->bounds().height();
  // Turns the row's fractions into points: a top gap of 0.1 in a message view 400 high gives 40.
  gaps_[0] = row.top_gap * height;
  gaps_[1] = row.title_description_gap * height;
  gaps_[2] = row.download_buttons_gap * height;
  gaps_[3] = row.bottom_gap * height;
  title_->set_font(ui::Font(row.title_size));
  description_->set_font(ui::Font(row.description_size));
  skip_->set_font(ui::Font(row.description_size));
  description_->set_number_of_lines(row.description_lines);
  if (row.description) description_->set_text(*row.description);
  // Has to come last, because the heights of the labels are worked out from the fonts and line
  // count set above.
  placeSubviews();
}

void KNScanAppDownloadViewController::placeSubviews() {
  // The artwork over the upper half, the texts and buttons below it,
  // stacked with the row's gaps; close in the top corner.
  const ui::Rect all = view()->bounds();
  const double side = 44;
  // A 44-point square, 8 points from the top and right edges: in a view 400 wide starting at 0, x
  // is 400 - 44 - 8 = 348.
  close_->set_frame({all.MaxX() - side - 8, all.MinY() + 8, side, side});
  scan_image_->set_frame({all.x(), all.y(), all.width(), all.height() / 2});
  message_->set_frame({all.x(), all.y() + all.height() / 2, all.width(), all.height() / 2});
  const double width = message_->bounds().width();
  double y = gaps_[0];
  // Places a part at the full width and moves y below it and its gap, so the calls must follow the
  // order from top to bottom.
  auto place = [&](ui::View& part, double height, double gap_after) {
    part.set_frame({0, y, width, height});
    y += height + gap_after;
  };
  place(*title_, title_->font().size() * 1.3, gaps_[1]);
  // Allows 1.3 times the font size per line and reserves all permitted lines, however short the
  // text is: 25 points and 5 lines give 162.5.
  place(*description_, description_->font().size() * 1.3 * description_->number_of_lines(), gaps_[2]);
  const ui::Size badge = download_->IntrinsicContentSize();
  // The badge keeps its natural size and is centred: 135 wide in 320 leaves 92.5 on the left. The
  // fourth gap then separates it from the skip button.
  download_->set_frame({(width - badge.width) / 2, y, badge.width, badge.height});
  y += badge.height + gaps_[3];
  place(*skip_, 44, 0);
}

void KNScanAppDownloadViewController::downloadApp() {
  KNZFKAnalytics::Track(KNZFKAnalytics::SCAN_SCAN_PROMOTION_DOWNLOAD_FROM_STORE_TAPPED());
  // The store page opens in the desktop's browser: nothing stays to wait for.
  if (const auto page = scanAppStorePage()) ui::Application::Shared().OpenUrl(*page);
  // Closes without animation, and does so even when there is no store page to open.
  Dismiss(false);
}

void KNScanAppDownloadViewController::skipDownload() {
  // The skip action waits for the dismissal's completion, so the next flow does not start while
  // this screen is still up. An empty action is allowed and simply skipped.
  const std::weak_ptr<KNScanAppDownloadViewController> weak =
      std::static_pointer_cast<KNScanAppDownloadViewController>(shared_from_this());
  Dismiss(true, [weak] {
    if (auto self = weak.lock())
      if (self->skip_download_action_) self->skip_download_action_();
  });
  KNZFKAnalytics::Track(KNZFKAnalytics::SCAN_SCAN_PROMOTION_NOT_NOW_TAPPED());
}

void KNScanAppDownloadViewController::close() {
  // Leaves the skip action unrun, unlike skipDownload.
  Dismiss(true);
  KNZFKAnalytics::Track(KNZFKAnalytics::SCAN_SCAN_PROMOTION_SCAN_PROMOTION_CLOSED());
}

}  // namespace app
