/*
 * Shows the sources of the given sections as a list to pick from: in a popover where the width is
 * not compact, else in a drop-down that slides from under the top bar. presentFromButton chooses
 * the form before the view loads, because LoadView builds different views for each. Rows are read
 * from sections whenever the list asks, while the total height is summed once, in ViewDidLoad. The
 * ways of closing end in callChosenBlock, which hands over the picked source, or null for none, a
 * single time.
 */
#include "app/browser/kn_file_browser_source_switcher.h"

#include <algorithm>
#include <utility>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/current_date.h"
#include "app/strings/kn_string.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/window.h"

namespace app {

namespace bbui = platform::ui;

// When a promotion event was last counted. Shown and tapped events share this one date, and
// countPromotion uses it to drop events that follow too closely.
const pods::BBPref<pods::PrefKind::kDate> analyticsSourceSwitcherDropboxIPMShownDate{
    "analyticsSourceSwitcherDropboxIPMShownDate"};

namespace {

// Both identifiers make the same cell class; they keep rows with a second text apart from plain
// rows when cells are reused.
const char* const kNormal = "Normal";
const char* const kWithIPM = "WithIPM";

// The switcher's view: the list alone in a popover; in a drop-down the
// curtain and the clipping view that holds the list, laid out by the
// switcher.
class SwitcherRootView final : public bbui::View {
 public:
  std::function<void()> layout;
  void LayoutSubviews() override {
    if (layout) layout();
  }
};

}  // namespace

// ---- Cell

KNFileBrowserSourceSwitcherCell::KNFileBrowserSourceSwitcherCell()
    : source_name_label_(std::make_shared<bbui::Label>()),
      add_label_(std::make_shared<bbui::Label>()),
      ipm_label_(std::make_shared<bbui::Label>()),
      check_image_view_(std::make_shared<DrawnMarkView>(DrawnMarkView::Mark::kCheck,
                                                         PKNAppDelegateConstants::buttonTextColor())),
      add_label_frame_(std::make_shared<bbui::View>()) {
  check_image_view_->set_accessibility_label("checked");
  // A row of the list a screen reader reads out, by the source's name.
  set_is_accessibility_element(true);
  add_label_->set_text_color(PKNAppDelegateConstants::buttonTextColor());
  ipm_label_->set_text_color(PKNAppDelegateConstants::buttonTextColor());
  ipm_label_->set_number_of_lines(0);
  add_label_frame_->AddSubview(add_label_);
  for (const auto& v : std::vector<std::shared_ptr<bbui::View>>{source_name_label_, check_image_view_, add_label_frame_, ipm_label_})
    AddSubview(v);
}

// Places the row from its right end. In a row 320 wide with an add label 40 wide, the check mark
// starts at 284, the add frame runs from 216 to 268 (6 of padding on each side of the label), and
// the name gets 192, from 16 to 208. With the add frame hidden the name gets 260, up to 276.
void KNFileBrowserSourceSwitcherCell::LayoutSubviews() {
  ListCell::LayoutSubviews();
  const bbui::Rect b = bounds();
  const bool ipm = !ipm_label_->hidden() && !ipm_label_->text().empty();
  const double name_height = 44;
  check_image_view_->set_frame({b.width() - 36, 0, 24, name_height});
  const bbui::Size add = add_label_->SizeThatFits({200, 30});
  add_label_frame_->set_frame({b.width() - 52 - add.width - 12, 10, add.width + 12, 24});
  add_label_->set_frame({6, 0, add.width, 24});
  // The name takes the row up to what stands at its end (the add label,
  // else the check mark's place): a long one ("Dropbox is not set up on
  // this computer") is read whole.
  const double name_end = add_label_frame_->hidden() ? check_image_view_->frame().x() : add_label_frame_->frame().x();
  source_name_label_->set_frame({16, 0, std::max(0.0, name_end - 8 - 16), name_height});
  // The second text gets the height below the name's 44, and none at all when it is hidden or
  // empty.
  ipm_label_->set_frame({16, name_height, std::max(0.0, b.width() - 32), ipm ? b.height() - name_height : 0});
  // The outline follows the label's size; too small a frame gets none.
  const bbui::Rect frame = add_label_frame_->bounds();
  outlined_ = outlinesFrameOfSize(frame.size);
  add_label_frame_->set_border_width(outlined_ ? 1 : 0);
  add_label_frame_->set_border_color(PKNAppDelegateConstants::buttonTextColor());
  add_label_frame_->set_corner_radius(outlined_ ? addLabelFrameCornerRadius : 0);
}

// Clearing the texts is enough: CellForItem sets the marks, the font and the add label again for
// each row that has a source.
void KNFileBrowserSourceSwitcherCell::PrepareForReuse() {
  source_name_label_->set_text("");
  ipm_label_->set_text("");
}

// ---- Switcher

std::shared_ptr<KNFileBrowserSourceSwitcher> KNFileBrowserSourceSwitcher::fileBrowserSourceSwitcher() {
  // LoadView and ViewDidLoad call shared_from_this, so a switcher must be owned by a shared_ptr
  // before its view is asked for.
  return std::shared_ptr<KNFileBrowserSourceSwitcher>(new KNFileBrowserSourceSwitcher());
}

KNFileBrowserSourceSwitcher::~KNFileBrowserSourceSwitcher() {
  // Without a loaded view there is no table. Otherwise the view tree shares the table and may keep
  // it longer than the switcher, so its links back are cut.
  if (table_) {
    table_->set_data_source(nullptr);
    table_->set_list_delegate(nullptr);
  }
}

// A drop-down spans the window. A popover takes its preferred width, or less where the window
// would not leave the minimum inset on both sides.
double KNFileBrowserSourceSwitcher::widthForWindow(double window_width, bool popover) {
  if (!popover) return window_width;
  const double inset = window_width - 2 * minimumPopoverInset;
  return preferredPopoverWidth < inset ? preferredPopoverWidth : inset;
}

// The list gets its preferred height or what is left below top, whichever is smaller: with top 100
// in a window 700 high, 400 stays 400 and 800 becomes 600.
double KNFileBrowserSourceSwitcher::dropDownHeight(double top, double window_height, double preferred_height) {
  return window_height - top < preferred_height ? window_height - top : preferred_height;
}

bbui::TableView& KNFileBrowserSourceSwitcher::tableView() {
  // Asking for the view makes LoadView run if it has not yet, and only that creates table_.
  view();
  return *table_;
}

void KNFileBrowserSourceSwitcher::LoadView() {
  auto root = std::make_shared<SwitcherRootView>();
  table_ = std::make_shared<bbui::TableView>();
  table_->set_background_color(bbui::Color::White());
  table_->set_separator_style(bbui::TableView::SeparatorStyle::kSingleLine);
  table_->set_separator_color(separatorColor());
  table_->set_separator_inset(separatorInsets);
  if (use_popover_) root->set_background_color(bbui::Color::White());
  if (use_popover_) {
    root->AddSubview(table_);
  } else {
    curtain_ = std::make_shared<bbui::View>();
    curtain_->set_background_color(bbui::Color::Gray(0, curtainAlpha));
    // The colour carries the curtain's final darkness; the view's own alpha runs from 0 to 1 for
    // the fade.
    curtain_->set_alpha(0);
    clipping_ = std::make_shared<bbui::View>();
    clipping_->set_clips_to_bounds(true);
    // The table keeps its full height and is cut off by this view, so the slide uncovers rows
    // instead of squeezing them.
    clipping_->AddSubview(table_);
    root->AddSubview(curtain_);
    root->AddSubview(clipping_);
    // A touch outside the list closes it without a pick.
    std::weak_ptr<KNFileBrowserSourceSwitcher> weak =
        std::static_pointer_cast<KNFileBrowserSourceSwitcher>(shared_from_this());
    auto catcher = std::make_shared<bbui::Button>();
    catcher->set_accessibility_label(KNString::IDS_CANCEL_STR());
    catcher->set_accessibility_identifier("SourceListCurtain");
    catcher->AddAction(bbui::ControlEvent::kTouchUpInside, [weak](bbui::Control&) {
      if (auto s = weak.lock()) s->dismissWithChosenSource(nullptr, true);
    });
    // The catcher must stay the curtain's first subview: layoutDropDown sizes the front one to
    // cover the curtain.
    curtain_->AddSubview(catcher);
  }
  // The switcher owns this view, so the closure holds it weakly; a strong pointer would keep both
  // alive for good.
  root->layout = [weak = std::weak_ptr<KNFileBrowserSourceSwitcher>(
                      std::static_pointer_cast<KNFileBrowserSourceSwitcher>(shared_from_this()))] {
    auto s = weak.lock();
    if (!s) return;
    if (s->use_popover_) s->table_->set_frame(s->view()->bounds());
    else s->layoutDropDown();
  };
  set_view(root);
}

void KNFileBrowserSourceSwitcher::ViewDidLoad() {
  ViewController::ViewDidLoad();
  bbui::TableView& table = *table_;
  auto me = std::static_pointer_cast<KNFileBrowserSourceSwitcher>(shared_from_this());
  // These pointers share ownership with me but point at the base class the table needs.
  table.set_data_source(std::shared_ptr<bbui::CellListView::DataSource>(me, this));
  table.set_list_delegate(std::shared_ptr<bbui::CellListView::Delegate>(me, this));
  table.RegisterCell(kNormal, [] { return std::make_shared<KNFileBrowserSourceSwitcherCell>(); });
  table.RegisterCell(kWithIPM, [] { return std::make_shared<KNFileBrowserSourceSwitcherCell>(); });
  table.set_accessibility_identifier("SourceList");
  table.set_accessibility_label(KNString::IDS_SOURCE_SWITCHER_LIST_STR());
  table.keyboard_navigation = true;
  // The table belongs to the switcher, hence the weak pointer here too; a switcher already gone
  // answers with the plain height.
  table.height_for_row = [weak = std::weak_ptr<KNFileBrowserSourceSwitcher>(me)](const bbui::IndexPath& path) {
    auto s = weak.lock();
    return s ? s->rowHeight(s->sourceAt(path)) : kNormalRowHeight;
  };
  const bbui::Window* window = bbui::Application::Shared().key_window();
  const double window_width = window ? window->bounds().width() : 375;
  const double width = widthForWindow(window_width, use_popover_);
  // The list asks for exactly the height of its rows.
  table.ReloadData();
  // Summed only here, so sections and accountExistsForSource have to be set before the view loads.
  // Both the popover's preferred size and the drop-down's height come from this sum.
  content_height_ = 0;
  for (int s = 0; s < table.NumberOfSections(); ++s)
    for (int r = 0; r < table.NumberOfItems(s); ++r)
      content_height_ += rowHeight(sourceAt({s, r}));
  set_preferred_content_size({width, content_height_});
  set_may_be_dismissed(true);
  // This notice closes the list at once, without a pick and without animation.
  dismiss_transient_ui_ = platform::dispatch::NotificationCenter::Default().AddObserver<KNFileBrowserSourceSwitcher>(
      me, PKNAppDelegateConstants::notificationDismissTransientUI(), nullptr, nullptr,
      [](KNFileBrowserSourceSwitcher& s, const platform::dispatch::Notification&) { s.dismissWithChosenSource(nullptr, false); });
}

// A source for which accountExistsForSource answers true is treated as one whose sign-in has
// expired. The test for the taller row must match the one in CellForItem, which fills the second
// text under the same condition; otherwise that text would lack room or leave a gap.
double KNFileBrowserSourceSwitcher::rowHeight(const std::shared_ptr<KNFileBrowserSourceProtocol>& source) const {
  if (!source) return kNormalRowHeight;
  const bool expired = accountExistsForSource && accountExistsForSource(*source);
  return expired || !source->ipmText().value_or("").empty() ? kRowWithIPMHeight : kNormalRowHeight;
}

// Places the drop-down for its present state, open or closed. With the bar ending at 100, a view
// 736 high and 300 of content, the curtain is 636 high; closed, the clipping view has height 0 and
// the table sits at -300, and open they are 300 and 0. If the top bar is gone, everything starts
// at 0.
void KNFileBrowserSourceSwitcher::layoutDropDown() {
  const bbui::Rect b = view()->bounds();
  double top = 0;
  if (auto bar = top_bar_.lock()) top = bar->ConvertRectTo(bar->bounds(), view()).MaxY();
  const double height = dropDownHeight(top, b.height(), content_height_);
  curtain_->set_frame({0, top, b.width(), std::max(0.0, b.height() - top)});
  if (!curtain_->subviews().empty()) curtain_->subviews().front()->set_frame(curtain_->bounds());
  // The list is pinned to the clipping view's bottom: while that grows
  // from 0 the list comes down from under the top bar.
  const double shown = dropped_ ? height : 0;
  clipping_->set_frame({0, top, b.width(), shown});
  table_->set_frame({0, shown - height, b.width(), height});
}

// Changes dropped_ and lays out inside the animation, so that the clipping view, the table and the
// curtain's fade move together. Without animation the duration is 0 and the same path is taken.
// The changes block borrows its variables and must run within the Animate call, while the
// completion owns done.
void KNFileBrowserSourceSwitcher::slideDropDown(bool open, bool animated, std::function<void()> done) {
  bbui::AnimationOptions spring;
  spring.spring_damping = 1;  // no overshoot
  bbui::View::Animate(
      animated ? transitionDuration : 0,
      [&] {
        dropped_ = open;
        layoutDropDown();
        curtain_->set_alpha(open ? 1 : 0);
      },
      [done = std::move(done)](bool) {
        if (done) done();
      },
      spring);
}

void KNFileBrowserSourceSwitcher::presentFromButton(bbui::View* button, bbui::View* chevron, bbui::ViewController& presenter) {
  chevron_ = chevron ? chevron->shared_from_this() : nullptr;
  // The bar is taken to be the chevron's parent; layoutDropDown starts the list at its lower edge.
  top_bar_ = chevron && chevron->superview() ? chevron->superview()->shared_from_this() : nullptr;
  // Must be settled before Present, as LoadView and ViewDidLoad read it.
  use_popover_ = presenter.trait_collection().horizontal != bbui::SizeClass::kCompact;
  if (use_popover_) {
    modal_presentation_style = bbui::PresentationStyle::kPopover;
    if (auto* popover = popover_presentation_controller()) {
      if (button) {
        popover->set_source_view(button->shared_from_this());
        popover->set_source_rect(button->bounds());
      }
      // As the popover's delegate the switcher learns in DidDismissPopover of a popover closed by
      // other means than its own Dismiss.
      popover->set_delegate(std::shared_ptr<bbui::PopoverPresentationController::Delegate>(shared_from_this(), this));
    }
  } else {
    modal_presentation_style = bbui::PresentationStyle::kOverFullScreen;
  }
  rotateChevronUp(true, true);
  presenter.Present(shared_from_this(), true);
  if (use_popover_) return;
  // The closed drop-down on screen first, then the slide and the fade.
  dropped_ = false;
  // This pass gives the views their closed frames; without it the slide would have no height 0 to
  // start from.
  view()->SetNeedsLayout();
  view()->LayoutIfNeeded();
  slideDropDown(true, true, nullptr);
}

// The chevron is held weakly, so once its view is gone nothing turns.
void KNFileBrowserSourceSwitcher::rotateChevronUp(bool up, bool animated) {
  auto chevron = chevron_.lock();
  if (!chevron) return;
  const auto transform = up ? bbui::AffineTransform::Rotation(chevronUpAngle) : bbui::AffineTransform::Identity();
  bbui::View::Animate(animated ? transitionDuration : 0, [&] { chevron->set_transform(transform); });
}

void KNFileBrowserSourceSwitcher::ViewWillTransitionToSize(bbui::Size size) {
  ViewController::ViewWillTransitionToSize(size);
  // A resize closes the drop-down as a dismissal.
  if (!use_popover_) dismissWithChosenSource(nullptr, false);
}

// Ends the switcher's life as a chooser. The flag is set and the block moved out before the call,
// so a block that closes the switcher again finds it closed and cannot run twice; moving it out
// also releases what it captured once it returns.
void KNFileBrowserSourceSwitcher::callChosenBlock(const std::shared_ptr<KNFileBrowserSourceProtocol>& source) {
  if (closed_) return;
  closed_ = true;
  auto block = std::move(chosenBlock);
  chosenBlock = nullptr;
  if (block) block(source);
}

// Closes the list and reports source, null meaning no pick. The report comes after the dismissal
// has finished, so the receiver can present something else. The completions hold me strongly,
// which keeps the switcher alive until then.
void KNFileBrowserSourceSwitcher::dismissWithChosenSource(const std::shared_ptr<KNFileBrowserSourceProtocol>& source,
                                                          bool animated) {
  if (closed_) return;
  rotateChevronUp(false, animated);
  auto me = std::static_pointer_cast<KNFileBrowserSourceSwitcher>(shared_from_this());
  // A switcher that is not presented has no dismissal to wait for, so it reports directly.
  if (!presenting_view_controller()) {
    callChosenBlock(source);
    return;
  }
  if (use_popover_ || !animated) {
    Dismiss(animated, [me, source] { me->callChosenBlock(source); });
    return;
  }
  // The drop-down slides back up under the top bar, then goes (a second
  // closing meanwhile waits for it).
  if (std::exchange(sliding_up_, true)) return;
  // The slide has already taken the list away, so the dismissal itself is not animated.
  slideDropDown(false, true, [me, source] { me->Dismiss(false, [me, source] { me->callChosenBlock(source); }); });
}

// The popover is already gone here, so there is nothing to dismiss; it counts as closed without a
// pick, unless a choice was reported before.
void KNFileBrowserSourceSwitcher::DidDismissPopover(bbui::PopoverPresentationController&) {
  rotateChevronUp(false, true);
  callChosenBlock(nullptr);
}

// Answers null for a path outside the lists and for a null section, so callers must check:
// rowHeight falls back to the plain height, DidSelectItem does nothing.
std::shared_ptr<KNFileBrowserSourceProtocol> KNFileBrowserSourceSwitcher::sourceAt(const bbui::IndexPath& path) const {
  if (path.section < 0 || path.section >= static_cast<int>(sections.size()) || !sections[path.section]) return nullptr;
  const auto sources = sections[path.section]->sources();
  return path.item >= 0 && path.item < static_cast<int>(sources.size()) ? sources[path.item] : nullptr;
}

int KNFileBrowserSourceSwitcher::NumberOfSections(bbui::CellListView&) { return static_cast<int>(sections.size()); }

// A null section counts as empty instead of being skipped, which keeps the table's section numbers
// equal to the indexes in sections.
int KNFileBrowserSourceSwitcher::NumberOfItems(bbui::CellListView&, int section) {
  if (section < 0 || section >= static_cast<int>(sections.size()) || !sections[section]) return 0;
  return static_cast<int>(sections[section]->sources().size());
}

std::shared_ptr<bbui::ListCell> KNFileBrowserSourceSwitcher::CellForItem(bbui::CellListView& list, const bbui::IndexPath& path) {
  const auto source = sourceAt(path);
  if (!source) return list.DequeueReusableCell(kNormal, path);
  const bool expired = accountExistsForSource && accountExistsForSource(*source);
  const std::string promotion = source->ipmText().value_or("");
  auto cell = std::static_pointer_cast<KNFileBrowserSourceSwitcherCell>(
      list.DequeueReusableCell(expired || !promotion.empty() ? kWithIPM : kNormal, path));
  // An expired row shows the sign-in message in place of its promotion, so that promotion is not
  // counted as shown.
  if (!promotion.empty() && !expired) countPromotion(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_SHOWN());
  cell->sourceNameLabel().set_text(source->name());
  const auto active = activeSource ? activeSource() : nullptr;
  // The active source is recognised by being the same object, not by its name. An expired one gets
  // no check mark, even while active.
  cell->checkImageView().set_hidden(expired || active.get() != source.get());
  const bool acts = expired || source->showsAddButton().value_or(false);
  cell->addLabelFrame().set_hidden(!acts);
  cell->ipmLabel().set_text(expired ? KNString::IDS_SIGN_IN_EXPIRED_MESSAGE() : promotion);
  cell->ipmLabel().set_font(bbui::Font::System(expired ? 14 : 12));
  cell->addLabel().set_text(expired ? KNString::IDS_SIGN_IN_BUTTON_STR() : KNString::IDS_SOURCE_SWITCHER_ADD_LABEL());
  cell->set_accessibility_identifier(source->accessibilityIdentifier());
  // A row that adds an account or signs one in again says so in its name:
  // the add row can bear the name of a source listed above it.
  cell->set_accessibility_label(acts ? source->name() + ", " + cell->addLabel().text() : source->name());
  // The add label's width and the hidden marks may have changed, and a reused cell would otherwise
  // keep its former frames.
  cell->SetNeedsLayout();
  return cell;
}

// Add, sign-in and plain rows close the list alike: the block receives just the source and has to
// tell them apart itself.
void KNFileBrowserSourceSwitcher::DidSelectItem(bbui::CellListView&, const bbui::IndexPath& path) {
  const auto source = sourceAt(path);
  if (!source) return;
  if (!source->ipmText().value_or("").empty()) countPromotion(KNZFKAnalytics::DROPBOX_FUNNEL_IPM_TAPPED());
  dismissWithChosenSource(source, true);
}

// Counts an event only if more than one second has passed since the last counted one. After one at
// 100, an event at 101 is dropped and one at 101.5 is counted. A dropped event leaves the date as
// it was, so a quick series cannot put off counting for ever.
void KNFileBrowserSourceSwitcher::countPromotion(const std::string& event) {
  const platform::settings::Date now = KNCurrentDate();
  if (const auto last = analyticsSourceSwitcherDropboxIPMShownDate.get(); last && now.seconds - last->seconds <= 1) return;
  analyticsSourceSwitcherDropboxIPMShownDate.set(now);
  if (trackPromotionEvent) trackPromotionEvent(event);
}

}  // namespace app
