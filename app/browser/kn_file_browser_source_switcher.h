// The source switcher: the list from which the user picks the storage
// source the file browser shows, one section per source section and one
// row per source (its name, a check mark on the active one; an add label
// and a promotion or sign-in-expired line where the source has them). On a
// regular width it is a popover at the source button; on a compact one a
// drop-down hanging from the lower edge of the list's top bar over a
// dimming curtain. The chevron beside the button turns up while it is
// open. Whichever way it closes (a row, a touch outside, the app's
// transient-UI notice, a change of the window's size) the chosen block is
// called once, after it has gone, with the picked source or none.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browser/drawn_mark_view.h"
#include "app/files/kn_file_system_protocol.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/label.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/prefs.h"

namespace app {

// When the add-account promotion in the switcher was last counted.
extern const pods::BBPref<pods::PrefKind::kDate> analyticsSourceSwitcherDropboxIPMShownDate;

class KNFileBrowserSourceSwitcherCell : public platform::ui::ListCell {
 public:
  static constexpr double addLabelFrameCornerRadius = 4;
  KNFileBrowserSourceSwitcherCell();
  std::string DebugName() const override { return "KNFileBrowserSourceSwitcherCell"; }
  platform::ui::Label& sourceNameLabel() { return *source_name_label_; }
  DrawnMarkView& checkImageView() { return *check_image_view_; }
  platform::ui::Label& addLabel() { return *add_label_; }
  platform::ui::View& addLabelFrame() { return *add_label_frame_; }
  platform::ui::Label& ipmLabel() { return *ipm_label_; }
  // Whether a frame of that size gets its outline: wider and taller than
  // twice the corner radius.
  static bool outlinesFrameOfSize(platform::ui::Size size) {
    return size.width > 2 * addLabelFrameCornerRadius && size.height > 2 * addLabelFrameCornerRadius;
  }
  bool addLabelFrameOutlined() const { return outlined_; }
  void LayoutSubviews() override;
  void PrepareForReuse() override;

 private:
  std::shared_ptr<platform::ui::Label> source_name_label_, add_label_, ipm_label_;
  std::shared_ptr<DrawnMarkView> check_image_view_;
  std::shared_ptr<platform::ui::View> add_label_frame_;
  bool outlined_ = false;
};

class KNFileBrowserSourceSwitcher : public platform::ui::ViewController,
                                    public platform::ui::CellListView::DataSource,
                                    public platform::ui::CellListView::Delegate,
                                    public platform::ui::PopoverPresentationController::Delegate {
 public:
  using ChosenBlock = std::function<void(const std::shared_ptr<KNFileBrowserSourceProtocol>&)>;
  static constexpr double preferredPopoverWidth = 380;
  static constexpr double minimumPopoverInset = 20;
  static constexpr double transitionDuration = 0.5;
  static constexpr double kNormalRowHeight = 44;
  static constexpr double kRowWithIPMHeight = 72;
  static constexpr double curtainAlpha = 0.5;
  // The lines between the sources.
  static platform::ui::Color separatorColor() { return platform::ui::Color::Rgb(0xEB / 255.0, 0xEB / 255.0, 0xEB / 255.0); }
  static constexpr platform::ui::EdgeInsets separatorInsets{0, 12, 0, 0};
  // A hair under pi: the chevron turns the short way back.
  static constexpr double chevronUpAngle = 3.141592643589793;

  static std::shared_ptr<KNFileBrowserSourceSwitcher> fileBrowserSourceSwitcher();
  ~KNFileBrowserSourceSwitcher() override;

  ChosenBlock chosenBlock;
  std::vector<std::shared_ptr<KNFileBrowserSourceSectionProtocol>> sections;
  // The source with the check mark (the browser's active one).
  std::function<std::shared_ptr<KNFileBrowserSourceProtocol>()> activeSource;
  // Whether the user had been signed in to the source's service and is
  // signed out now (no account services here: none is).
  std::function<bool(const KNFileBrowserSourceProtocol&)> accountExistsForSource;
  // Where promotion events go.
  std::function<void(const std::string& event)> trackPromotionEvent;

  // The popover's width for a window: 380, or the window less 2 × 20
  // when that is narrower; a drop-down is as wide as the window.
  static double widthForWindow(double window_width, bool popover);
  // The drop-down's height under a top bar ending at top: its rows'
  // height, cut to the space left in the window.
  static double dropDownHeight(double top, double window_height, double preferred_height);

  // Presents over presenter (the front-most controller).
  void presentFromButton(platform::ui::View* button, platform::ui::View* chevron, platform::ui::ViewController& presenter);
  void dismissWithChosenSource(const std::shared_ptr<KNFileBrowserSourceProtocol>& source, bool animated);
  bool shouldUsePopover() const { return use_popover_; }
  void rotateChevronUp(bool up, bool animated);
  platform::ui::TableView& tableView();
  // The drop-down's pieces (none in a popover).
  platform::ui::View* curtainView() const { return curtain_.get(); }
  platform::ui::View* clippingView() const { return clipping_.get(); }

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillTransitionToSize(platform::ui::Size size) override;

  int NumberOfSections(platform::ui::CellListView&) override;
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView&, const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView&, const platform::ui::IndexPath& path) override;
  void DidDismissPopover(platform::ui::PopoverPresentationController&) override;
  platform::ui::PresentationStyle AdaptivePresentationStyle(const platform::ui::TraitCollection&) override {
    return platform::ui::PresentationStyle::kPopover;
  }

 private:
  KNFileBrowserSourceSwitcher() = default;
  std::shared_ptr<KNFileBrowserSourceProtocol> sourceAt(const platform::ui::IndexPath& path) const;
  // The promotion counted as shown or tapped, once a second at most.
  void countPromotion(const std::string& event);
  void layoutDropDown();
  // The drop-down slides down (open) or back up under the top bar, its
  // curtain fading alongside; then done.
  void slideDropDown(bool open, bool animated, std::function<void()> done);
  double rowHeight(const std::shared_ptr<KNFileBrowserSourceProtocol>& source) const;
  void callChosenBlock(const std::shared_ptr<KNFileBrowserSourceProtocol>& source);

  std::shared_ptr<platform::ui::TableView> table_;
  std::shared_ptr<platform::ui::View> curtain_, clipping_;
  std::weak_ptr<platform::ui::View> chevron_, top_bar_;
  bool use_popover_ = true;
  bool closed_ = false;
  // Whether the drop-down's clipping view is at the list's height (else at
  // 0, the list hidden above it under the top bar).
  bool dropped_ = false;
  bool sliding_up_ = false;
  double content_height_ = 0;
  platform::dispatch::Observation dismiss_transient_ui_;
};

}  // namespace app
