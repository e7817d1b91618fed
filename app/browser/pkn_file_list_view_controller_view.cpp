// The file list's view: the top bar, the stack of top banner, table and
// bottom banner, the table's settings, the search bar and its controller,
// banner replacement, pull to refresh and the appearance cycle.
#include <algorithm>

#include "app/browser/directory_entry_cell_view.h"
#include "app/browser/drawn_mark_view.h"
#include "app/browser/file_entry_cell_view.h"
#include "app/browser/kn_dropbox_promotion_slot.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/refresh_control.h"
#include "platform/ui/window.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace app {

namespace {

// The screen's view: the three containers stacked, each banner slot as
// high as its banner (none while collapsed), the table taking the rest.
class FileListRootView final : public platform::ui::View {
 public:
  // DebugName gives the view a fixed name. The work is in the layout function, which LoadView
  // assigns after construction; LayoutSubviews skips it while it is empty, so a pass that comes
  // too early does nothing.
  std::string DebugName() const override { return "FileListView"; }
  std::function<void()> layout;
  void LayoutSubviews() override {
    if (layout) layout();
  }
};

// The top bar, laid out again whenever its width changes.
class FileListTopBarView final : public platform::ui::View {
 public:
  using View::View;
  std::string DebugName() const override { return "FileListTopBar"; }
  std::function<void()> layout;
  // The test matters here: setupTopBar runs showBackButtonIfLeadingBack, which forces a layout
  // pass, before it assigns the layout function. Calling an empty std::function would throw.
  void LayoutSubviews() override {
    if (layout) layout();
  }
};

// One presenter serves all file lists. The function-local static is built on first use, so it
// starts out empty, and showSourceSwitcher does nothing until setSourceSwitcherPresenter has
// filled it.
PKNFileListViewController::SourceSwitcherPresenter& sourceSwitcherPresenter() {
  static PKNFileListViewController::SourceSwitcherPresenter presenter;
  return presenter;
}

// The key of a stored setting: under another name the old value would no longer be found, and the
// switcher would come up by itself once more for users who have already had it.
constexpr const char* kSourceSwitcherShownKey = "fileBrowserSourceSwitcherShown";
constexpr const char* kSourceSwitcherFirstSessionDateKey = "fileBrowserSourceSwitcherFirstSessionDate";

}  // namespace

// Components are fractions from 0 to 1, so each byte is divided by 255.0: 0x22 is 34, and 34 /
// 255.0 is about 0.133. Dividing by the integer 255 would cut all of these down to 0, which is
// black.
platform::ui::Color PKNFileListViewController::actionColor0() { return platform::ui::Color::Rgb(0x22 / 255.0, 0x76 / 255.0, 0xC8 / 255.0); }
platform::ui::Color PKNFileListViewController::actionColor1() { return platform::ui::Color::Rgb(0x50 / 255.0, 0xA3 / 255.0, 0xE7 / 255.0); }
platform::ui::Color PKNFileListViewController::actionColor2() { return platform::ui::Color::Rgb(0x69 / 255.0, 0xD5 / 255.0, 0xE7 / 255.0); }
platform::ui::Color PKNFileListViewController::actionColorMore() { return platform::ui::Color::Gray(0xC7 / 255.0); }

// The table does not exist until LoadView has run. Asking for the view first has it made, so the
// reference is valid even for a caller that comes before the screen is shown.
platform::ui::TableView& PKNFileListViewController::tableView() {
  view();
  return *table_;
}

// Builds the bare hierarchy only; data source, cells and search follow in ViewDidLoad. The frames
// are left to layoutContainers, which the root view calls on each of its layout passes.
void PKNFileListViewController::LoadView() {
  auto root = std::make_shared<FileListRootView>();
  root->set_background_color(platform::ui::Color::White());
  top_banner_container_ = std::make_shared<platform::ui::View>();
  table_container_ = std::make_shared<platform::ui::View>();
  bottom_banner_container_ = std::make_shared<platform::ui::View>();
  for (const auto& container : {top_banner_container_, table_container_, bottom_banner_container_}) {
    // Clipping lets a banner keep its full height while its slot is smaller or closed: a 50 point
    // banner in a slot of height 0 is simply not drawn, and needs no resizing when the slot opens
    // again.
    container->set_clips_to_bounds(true);
    root->AddSubview(container);
  }
  // The controller owns the view and the view owns this function, so a strong pointer here would
  // be a cycle that keeps both alive for good.
  root->layout = [weak = std::weak_ptr<PKNFileListViewController>(self())] {
    if (auto screen = weak.lock()) screen->layoutContainers();
  };
  table_ = std::make_shared<platform::ui::TableView>();
  table_container_->AddSubview(table_);
  background_label_ = std::make_shared<platform::ui::Label>();
  background_label_->set_hidden(true);
  // The label lies over the table, so it must let touches through; otherwise an empty list could
  // not be pulled or scrolled where the label stands.
  background_label_->set_user_interaction_enabled(false);
  table_container_->AddSubview(background_label_);
  set_view(root);
}

// Splits the height between the slots and the table. With a view 600 high, a top banner of 50 and
// a bottom banner of 40, the table gets y 50 and height 510; with the banners collapsed it gets
// all 600. Should the banners together be higher than the view, the table's height stops at 0
// instead of turning negative.
void PKNFileListViewController::layoutContainers() {
  const platform::ui::Rect b = view()->bounds();
  auto slot_height = [this](const std::shared_ptr<platform::ui::View>& banner) {
    return banners_collapsed_ || !banner ? 0.0 : banner->frame().height();
  };
  const double top = slot_height(top_banner_view_), bottom = slot_height(bottom_banner_view_);
  top_banner_container_->set_frame({0, 0, b.width(), top});
  bottom_banner_container_->set_frame({0, b.height() - bottom, b.width(), bottom});
  table_container_->set_frame({0, top, b.width(), std::max(0.0, b.height() - top - bottom)});
  // Only a banner already inside its container is stretched to the width. During transitionBanner
  // the new banner counts for the slot's height before it is added, and its own frame is left
  // alone until then. The height is carried over unchanged, because the next pass reads the slot's
  // height from it.
  for (const auto& [banner, container] : {std::pair{top_banner_view_, top_banner_container_},
                                          std::pair{bottom_banner_view_, bottom_banner_container_}})
    if (banner && banner->superview() == container.get())
      banner->set_frame({0, 0, b.width(), banner->frame().height()});
  const platform::ui::Rect table_bounds = table_container_->bounds();
  table_->set_frame(table_bounds);
  // The labels of an empty folder and of a search without hits: as wide as
  // their text needs, up to the list's, centred; the empty folder's in the
  // middle of the list, the other a fifth of the way down.
  if (background_ == Background::kEmptyFolder || background_ == Background::kNoResults) {
    // The background label's frame depends on its text and on the kind of background. In a table
    // 320 wide and 500 high, a text 200 wide starts at x 60; for a search without hits it stands
    // at y 100, while for an empty folder the label spans the full height.
    const platform::ui::Size size = background_label_->SizeThatFits({table_bounds.width(), table_bounds.height()});
    const double width = std::min(size.width, table_bounds.width()), x = (table_bounds.width() - width) / 2;
    background_label_->set_frame(background_ == Background::kEmptyFolder
                                     ? platform::ui::Rect(x, 0, width, table_bounds.height())
                                     : platform::ui::Rect(x, table_bounds.height() / 5, width, size.height));
  }
}

// Records the background and brings separators and label into line with it. Before LoadView
// neither table nor label exists, so then only background_ changes, and the early return also
// keeps this call from making the view.
void PKNFileListViewController::applyBackground(Background background) {
  background_ = background;
  // Lines between rows only while there are rows.
  if (table_)
    table_->set_separator_style(background == Background::kNone ? platform::ui::TableView::SeparatorStyle::kSingleLine
                                                               : platform::ui::TableView::SeparatorStyle::kNone);
  if (!background_label_) return;
  std::optional<std::string> text;
  if (background == Background::kEmptyFolder) text = emptyListText();
  if (background == Background::kNoResults) text = KNString::IDS_FILE_BROWSER_EMPTY_SEARCH_RESULT();
  // Text is set for two backgrounds only, and emptyListText may give none for an empty folder. In
  // every case without text the label is hidden, and its old text is cleared along with it.
  background_label_->set_hidden(background == Background::kNone || !text);
  background_label_->set_text(text.value_or(""));
  background_label_->set_number_of_lines(0);
  background_label_->set_text_color(platform::ui::Color::Gray(0.67));
  background_label_->set_alignment(platform::ui::TextAlignment::kCenter);
  background_label_->set_font(platform::ui::Font::Bold(fontSize));
  background_label_->set_accessibility_label(text.value_or(""));
  // The label's frame was worked out for the former text and background, so it has to be laid out
  // again.
  view()->SetNeedsLayout();
}

// Gives the label only while it is on display; null means either that the view is not made yet or
// that there is nothing to say. Callers have to test for it.
platform::ui::Label* PKNFileListViewController::backgroundLabel() const {
  return background_label_ && !background_label_->hidden() ? background_label_.get() : nullptr;
}

void PKNFileListViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  // Without a source name there is no top bar at all, and its buttons and labels stay null. That
  // is why methods such as showBackButtonIfLeadingBack and setSwitcherLabel test those members
  // first.
  if (source_name_ && !source_name_->empty()) setupTopBar(*source_name_);
  platform::ui::TableView& table = *table_;
  auto me = self();
  // These pointers share ownership with the controller but point at its data source and delegate
  // parts, so no separate object with a lifetime of its own is involved.
  table.set_data_source(std::shared_ptr<platform::ui::CellListView::DataSource>(me, this));
  table.set_list_delegate(std::shared_ptr<platform::ui::CellListView::Delegate>(me, this));
  table.RegisterCell(FileEntryCellView::kReuseIdentifier, [] { return std::make_shared<FileEntryCellView>(); });
  table.RegisterCell(DirectoryEntryCellView::kReuseIdentifier, [] { return std::make_shared<DirectoryEntryCellView>(); });
  table.RegisterCell("emptyCellView", [] { return std::make_shared<platform::ui::TableViewCell>(); });
  table.row_height = folivo::PKNBaseUITableViewControllerConstants::cellHeight();
  table.keyboard_navigation = true;
  table.set_accessibility_identifier("FileListView");
  table.set_accessibility_label(folder_name_);
  table.section_index_view().tracking_background_color = folivo::PKNBaseUITableViewControllerConstants::cellSelectedColor();
  std::weak_ptr<PKNFileListViewController> weak = me;
  // The table's callbacks hold the controller weakly, since it owns the table. Once it is gone
  // they answer with neutral values: no title, no index titles, section -1, no actions.
  table.title_for_header = [weak](int section) -> std::optional<std::string> {
    auto screen = weak.lock();
    return screen ? screen->titleForHeaderInSection(section) : std::nullopt;
  };
  table.section_index_titles = [weak] {
    auto screen = weak.lock();
    return screen ? screen->sectionIndexTitles() : std::vector<std::string>();
  };
  table.section_for_index_title = [weak](const std::string& title, int index) {
    auto screen = weak.lock();
    return screen ? screen->sectionForSectionIndexTitle(title, index) : -1;
  };
  table.edit_actions_for_row = [weak](const platform::ui::IndexPath& path) {
    auto screen = weak.lock();
    return screen ? screen->editActionsForRowAtIndexPath(path) : std::vector<platform::ui::TableViewRowAction>();
  };
  // The two editing callbacks keep currently_editing_row_ true just while a row's actions are
  // open; TraitCollectionDidChange relies on it to know whether there is a row to close.
  table.will_begin_editing_row = [weak](const platform::ui::IndexPath&) {
    if (auto screen = weak.lock()) screen->currently_editing_row_ = true;
  };
  table.did_end_editing_row = [weak](const platform::ui::IndexPath&) {
    if (auto screen = weak.lock()) screen->currently_editing_row_ = false;
  };
  table.row_actions_cancel_title = KNString::IDS_CANCEL_STR();
  // A long press on a row shows its actions as the right click does.
  table.row_actions_by_long_press = true;
  if (wantsSearch()) setUpSearchController();
  setupPullToRefresh();
  makeToolbarButtons();
  auto& center = platform::dispatch::NotificationCenter::Default();
  // A removal notification is handled as a change to no banner, so it takes the same path as a
  // replacement: the slot closes first, then the old banner leaves its container.
  observers_.push_back(center.AddObserver<PKNFileListViewController>(
      me, notificationTopBannerRemoval(), nullptr, nullptr,
      [](PKNFileListViewController& screen, const platform::dispatch::Notification&) { screen.setTopBannerView(nullptr); }));
  observers_.push_back(center.AddObserver<PKNFileListViewController>(
      me, notificationBottomBannerRemoval(), nullptr, nullptr,
      [](PKNFileListViewController& screen, const platform::dispatch::Notification&) {
        screen.setBottomBannerView(nullptr);
      }));
  // A new session of the app may bring the switcher or a promotion.
  observers_.push_back(center.AddObserver<PKNFileListViewController>(
      me, platform::ui::kDidBecomeActiveNotification, nullptr, nullptr,
      [](PKNFileListViewController& screen, const platform::dispatch::Notification&) {
        screen.showEducationalsAndPromotionsIfAppropriate();
      }));
}

void PKNFileListViewController::ViewWillAppear(bool animated) {
  ViewController::ViewWillAppear(animated);
  // No subsystem offers a scan promotion banner: the bottom slot stays empty.
  if (top_banner_view_ || bottom_banner_view_)
    platform::dispatch::NotificationCenter::Default().Post(notificationBannerWillAppear());
  if (platform::ui::NavigationController* navigation = navigation_controller()) {
    const auto& stack = navigation->view_controllers();
    // First and last controller are the same when the stack holds a single one, so the navigation
    // bar is hidden at the root and shown on deeper levels. The test for an empty stack has to
    // come first, as front and back need an element.
    navigation->set_navigation_bar_hidden(!stack.empty() && stack.front().get() == navigation->view_controllers().back().get());
  }
}

void PKNFileListViewController::ViewDidAppear(bool animated) {
  ViewController::ViewDidAppear(animated);
  // Has to come before showFolderInWindowTitle, which leaves the window alone while shown_ is
  // false.
  shown_ = true;
  showFolderInWindowTitle();
  showEducationalsAndPromotionsIfAppropriate();
  // On the first appearance only, the offset skips the header by its height, or by 0 if the list
  // has no search bar. Later appearances keep the place the user had scrolled to, while the file
  // list is reloaded each time.
  if (!view_did_appear_called_) {
    view_did_appear_called_ = true;
    // The list opens with the search bar scrolled out of sight.
    const double h = table_->table_header_view() ? table_->table_header_view()->frame().height() : 0;
    table_->SetContentOffset({0, h}, false);
  }
  reloadFileList();
}

// Writes the folder's name into the window and remembers it in window_subject_, so that
// ViewWillDisappear can tell this screen's own text from one set by another screen. Without a
// window, or with an empty folder name, the window keeps what it has.
void PKNFileListViewController::showFolderInWindowTitle() {
  platform::ui::Window* window = shown_ ? view()->window() : nullptr;
  if (!window || folder_name_.empty()) return;
  window_subject_ = folder_name_;
  window->set_subject(window_subject_);
}

void PKNFileListViewController::ViewWillDisappear(bool animated) {
  ViewController::ViewWillDisappear(animated);
  shown_ = false;
  platform::ui::Window* window = view()->window();
  // Under a full-screen sheet the screen still stands: the window keeps
  // saying what it shows.
  if (covered_by_presentation()) return;
  // The next screen may already have put its own subject into the window. Only a subject that
  // still equals the one written here is cleared, so the newer one survives.
  if (window && !window_subject_.empty() && window->subject() == window_subject_) window->set_subject("");
  window_subject_.clear();
}

void PKNFileListViewController::ViewDidDisappear(bool animated) {
  ViewController::ViewDidDisappear(animated);
  if (search_controller_ && search_controller_->active()) {
    // The filter stays while the user is away.
    const std::string kept = search_text_;
    search_controller_->search_bar()->text_field().ResignFirstResponder();
    search_controller_->SetActive(false);
    search_controller_->search_bar()->set_text(kept);
    reloadTable();
  }
}

void PKNFileListViewController::TraitCollectionDidChange(const platform::ui::TraitCollection& previous) {
  ViewController::TraitCollectionDidChange(previous);
  // Null in a list without a top bar.
  if (right_bar_items_view_)
    right_bar_items_view_->setCompact(trait_collection().horizontal == platform::ui::SizeClass::kCompact);
  // An open row closes when the width turns compact under compact row actions.
  if (currently_editing_row_ && previous.horizontal == platform::ui::SizeClass::kRegular &&
      useCompactEditRowActions())
    table_->HideRowActions(true);
}

void PKNFileListViewController::setupTopBar(const std::string& source_name) {
  // The size is only a starting value. The layout function set at the end works from the bar's
  // current width on every pass.
  top_bar_view_ = std::make_shared<FileListTopBarView>(platform::ui::Rect(0, 0, 375, 44));
  top_bar_view_->set_background_color(platform::ui::Color::White());
  tool_switcher_button_ = std::make_shared<platform::ui::Button>();
  // The home tool's mark, as every tool's top bar shows its own.
  const platform::ui::Image tool_image = KNTool::home().toolSwitcherImage();
  if (!tool_image.empty()) tool_switcher_button_->SetImage(tool_image);
  else tool_switcher_button_->SetTitle("\u2630");
  tool_switcher_button_->set_background_color(KNTool::home().color());
  tool_switcher_button_->set_accessibility_label(KNString::IDS_SWITCHER_BUTTON_ACCESSIBILITY_LABEL());
  tool_switcher_button_->set_accessibility_identifier("ToolSwitcher");
  tool_switcher_button_->AddAction(platform::ui::ControlEvent::kTouchUpInside,
                                   [](platform::ui::Control&) { KNShellServices::shared().showToolsMenu(); });
  back_button_ = std::make_shared<platform::ui::Button>();
  back_button_->SetTitle(KNString::IDS_BACK_STR());
  back_button_->set_accessibility_label(KNString::IDS_BACK_ACCESSIBILITY_LABEL());
  back_button_->set_accessibility_identifier("BackButton");
  back_button_->AddAction(
      platform::ui::ControlEvent::kTouchUpInside,
      [weak_screen = std::weak_ptr<PKNFileListViewController>(self())](platform::ui::Control&) {
        auto screen = weak_screen.lock();
        if (!screen || !screen->back_action_) return;
        // The action may swap this list out of the browser: it is held meanwhile.
        const std::function<void()> back = screen->back_action_;
        back();
      });
  source_switcher_button_ = std::make_shared<platform::ui::Button>();
  source_switcher_button_->SetTitle(source_name);
  source_switcher_button_->set_accessibility_identifier("SourceSwitcher");
  source_switcher_button_->AddAction(platform::ui::ControlEvent::kTouchUpInside, [weak_screen = std::weak_ptr<PKNFileListViewController>(self())](platform::ui::Control&) {
    if (auto screen = weak_screen.lock()) screen->showSourceSwitcher();
  });
  source_switcher_chevron_ = std::make_shared<DrawnMarkView>(DrawnMarkView::Mark::kChevronDown);
  source_switcher_chevron_->set_accessibility_identifier("SourceSwitcherChevron");
  edit_mode_prompt_label_ = std::make_shared<platform::ui::Label>();
  edit_mode_prompt_label_->set_hidden(true);
  edit_mode_prompt_label_->set_font(platform::ui::Font::Bold(17));
  cancel_button_ = std::make_shared<platform::ui::Button>();
  cancel_button_->SetTitle(KNString::IDS_CANCEL_STR());
  cancel_button_->set_hidden(true);
  cancel_button_->set_accessibility_identifier("CancelSelectButton");
  std::weak_ptr<PKNFileListViewController> weak = self();
  cancel_button_->AddAction(platform::ui::ControlEvent::kTouchUpInside, [weak](platform::ui::Control&) {
    if (auto screen = weak.lock()) screen->cancel();
  });
  right_bar_items_view_ = std::make_shared<KNRightBarItemsView>();
  for (const auto& v : std::vector<std::shared_ptr<platform::ui::View>>{
           tool_switcher_button_, back_button_, source_switcher_button_, source_switcher_chevron_,
           edit_mode_prompt_label_, cancel_button_, right_bar_items_view_})
    top_bar_view_->AddSubview(v);
  // Applies a back action that was set before the bar existed: setBackAction stores it at any
  // time, but finds no button to show until now.
  showBackButtonIfLeadingBack();
  setupRightBarItems();
  // The browser's request to open the switcher (after a prompt closed).
  observers_.push_back(platform::dispatch::NotificationCenter::Default().AddObserver<PKNFileListViewController>(
      self(), KNFileBrowserViewController::notificationShowSourceSwitcher(), nullptr, nullptr,
      [](PKNFileListViewController& screen, const platform::dispatch::Notification&) { screen.showSourceSwitcher(); }));
  observers_.push_back(platform::dispatch::NotificationCenter::Default().AddObserver<PKNFileListViewController>(
      self(), PKNAppDelegateConstants::notificationBetaFeaturesEnabledStateChanged(), nullptr, nullptr,
      [](PKNFileListViewController& screen, const platform::dispatch::Notification&) { screen.setupRightBarItems(); }));
  // The bar's own layout, at every width: tools and Back left, then the
  // switcher, buttons right.
  static_cast<FileListTopBarView&>(*top_bar_view_).layout = [weak_screen = std::weak_ptr<PKNFileListViewController>(self())] {
    auto screen = weak_screen.lock();
    if (!screen) return;
    const double width = screen->top_bar_view_->bounds().width();
    screen->tool_switcher_button_->set_frame({4, 0, 44, 44});
    // Leading is the x where the next item on the left starts: 4 of margin, 44 of tool button and
    // 4 of gap. A visible Back button moves it on by its own width, at least 44, plus 4.
    double leading = 52;
    if (!screen->back_button_->hidden()) {
      const double back = std::max(44.0, screen->back_button_->SizeThatFits({}).width + 16);
      screen->back_button_->set_frame({leading, 0, back, 44});
      leading += back + 4;
    }
    screen->edit_mode_prompt_label_->set_frame({52, 0, 200, 44});
    screen->cancel_button_->set_frame({width - 84, 0, 80, 44});
    // As wide as its buttons need (a narrower view would take their
    // touches only where it overlaps them), never over the switcher.
    const double items = std::min(std::max(136.0, screen->right_bar_items_view_->requiredWidth()),
                                  std::max(0.0, width - 4 - leading - 200));
    screen->right_bar_items_view_->set_frame({width - 4 - items, 0, items, 44});
    // The source's name whole where the bar has room for it ("Dropbox
    // (through Zefira)"), never less than 180 points.
    const double room = std::max(180.0, width - 4 - items - 8 - 16 - leading);
    const double title = screen->source_switcher_button_->SizeThatFits({room, 44}).width;
    // std::clamp needs its lower bound not to exceed the upper one; the maximum taken for room
    // guarantees that.
    const double button = std::clamp(title, 180.0, room);
    screen->source_switcher_button_->set_frame({leading, 0, button, 44});
    screen->source_switcher_chevron_->set_frame({leading + button, 0, 16, 44});
  };
  // The bar was laid out earlier, before its layout function was set, so it has to be marked again
  // for this pass to place the items.
  top_bar_view_->SetNeedsLayout();
  top_bar_view_->LayoutIfNeeded();
}

void PKNFileListViewController::setSourceSwitcherPresenter(SourceSwitcherPresenter presenter) {
  sourceSwitcherPresenter() = std::move(presenter);
}

// The switcher button and its chevron are handed over for the presenter to work with. Without a
// top bar, a window or a presenter nothing opens, so the notification that asks for the switcher
// can reach a list that is off screen without effect.
void PKNFileListViewController::showSourceSwitcher() {
  if (!source_switcher_button_ || !view()->window() || !sourceSwitcherPresenter()) return;
  sourceSwitcherPresenter()(source_switcher_button_.get(), source_switcher_chevron_.get());
}

// May be called before or after the view is made. An empty function takes the Back button away
// again.
void PKNFileListViewController::setBackAction(std::function<void()> back) {
  back_action_ = std::move(back);
  showBackButtonIfLeadingBack();
}

void PKNFileListViewController::showBackButtonIfLeadingBack() {
  if (!back_button_) return;
  // While editing the bar names the selection where Back stands.
  back_button_->set_hidden(!back_action_ || editing_);
  // Hiding or showing Back moves the switcher and changes the room for the buttons, so the bar is
  // laid out at once.
  top_bar_view_->SetNeedsLayout();
  top_bar_view_->LayoutIfNeeded();
}

void PKNFileListViewController::setSwitcherLabel(const std::string& label) {
  switcher_label_ = label;
  // Set before the view is made: the top bar is made with it.
  source_name_ = label;
  if (source_switcher_button_) source_switcher_button_->SetTitle(label);
  if (top_bar_view_) top_bar_view_->SetNeedsLayout();
}

// ---- Search

void PKNFileListViewController::setUpSearchController() {
  search_controller_ = platform::ui::SearchController::Make();
  auto me = self();
  search_controller_->set_delegate(std::shared_ptr<platform::ui::SearchController::Delegate>(me, this));
  search_controller_->set_search_bar_delegate(std::shared_ptr<platform::ui::SearchBar::Delegate>(me, this));
  // Filtering runs through here: SearchBarTextDidChange only stores the text, and the reload comes
  // from this callback.
  search_controller_->update_search_results = [weak = std::weak_ptr<PKNFileListViewController>(me)](
                                                  platform::ui::SearchController&) {
    if (auto screen = weak.lock()) screen->reloadTable();
  };
  const auto& bar = search_controller_->search_bar();
  bar->set_frame({0, 0, table_->bounds().width(), platform::ui::SearchBar::kHeight});
  bar->set_background_color(platform::ui::Color::White());
  bar->set_accessibility_identifier("FileListTableHeaderView");
  // Kept above the rows until scrolled to, as on a phone; the keyboard
  // reaches it all the same.
  bar->text_field().set_focus_scrolls_into_view(true);
  table_->set_table_header_view(bar);
}

void PKNFileListViewController::beginSearch() {
  if (!search_controller_ || !table_) return;
  // The topmost position is minus the top inset, not 0: with an inset of 20 the list scrolls to
  // -20. That brings the search bar, which ViewDidAppear had scrolled out of sight, back into view
  // before its field takes the focus.
  table_->SetContentOffset({table_->content_offset().x, -table_->content_inset().top}, true);
  search_controller_->search_bar()->text_field().BecomeFirstResponder();
}

void PKNFileListViewController::SearchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) {
  search_text_ = text;
}

void PKNFileListViewController::SearchBarCancelButtonClicked(platform::ui::SearchBar&) { search_text_.clear(); }

void PKNFileListViewController::WillPresentSearchController(platform::ui::SearchController&) {
  if (platform::ui::NavigationController* navigation = navigation_controller()) navigation->set_navigation_bar_hidden(true);
  if (right_bar_items_view_) right_bar_items_view_->set_hidden(true);
  // Closes both banner slots for the length of the search, giving their height to the results.
  // DidDismissSearchController opens them again.
  setBannersCollapsed(true);
}

void PKNFileListViewController::WillDismissSearchController(platform::ui::SearchController&) {
  // A reload held back during the search is made up for here. The flag is cleared first, so that
  // the reload does not run with it still set, and the selection is renewed only once the new rows
  // are there.
  if (reload_deferred_until_end_search_) {
    reload_deferred_until_end_search_ = false;
    reloadTable();
    updateSelectionAfterReload();
  }
}

void PKNFileListViewController::DidDismissSearchController(platform::ui::SearchController&) {
  // Editing hides the buttons and keeps the banners collapsed as well, so a search that ends while
  // editing must not bring either of them back.
  if (right_bar_items_view_) right_bar_items_view_->set_hidden(editing_);
  if (!editing_) setBannersCollapsed(false);
}

// ---- Banners

void PKNFileListViewController::setBannersCollapsed(bool collapsed) {
  banners_collapsed_ = collapsed;
  view()->SetNeedsLayout();
  view()->LayoutIfNeeded();
}

// The view is asked for first because the container must exist. The member is exchanged before the
// transition starts, since layoutContainers takes the slot's height from the current banner, which
// by then has to be the new one.
void PKNFileListViewController::setTopBannerView(std::shared_ptr<platform::ui::View> banner) {
  view();
  auto old = std::exchange(top_banner_view_, banner);
  transitionBanner(std::move(old), std::move(banner), top_banner_container_);
}

void PKNFileListViewController::setBottomBannerView(std::shared_ptr<platform::ui::View> banner) {
  view();
  auto old = std::exchange(bottom_banner_view_, banner);
  transitionBanner(std::move(old), std::move(banner), bottom_banner_container_);
}

// Runs in two steps: the slot first takes its new height with the old banner still inside, then
// the banners are swapped. From 50 to 80 both steps are animated; from 50 to 50 the swap is
// immediate. From 50 to none the slot closes first and the old banner is then removed. With no old
// banner the duration is 0, and the slot opens as the new one is added.
void PKNFileListViewController::transitionBanner(std::shared_ptr<platform::ui::View> old_banner,
                                                 std::shared_ptr<platform::ui::View> new_banner,
                                                 const std::shared_ptr<platform::ui::View>& container) {
  const double new_height = new_banner ? new_banner->frame().height() : 0;
  const bool height_changed = old_banner && old_banner->frame().height() != new_height;
  const double duration = height_changed ? bannerChangeDuration : 0;
  std::weak_ptr<PKNFileListViewController> weak = self();
  std::weak_ptr<platform::ui::View> weak_new = new_banner, weak_old = old_banner;
  const bool relayout = !new_banner || height_changed;
  // Runs when the first step has ended, by which time the screen or either banner may be gone;
  // hence the weak pointers. If the new banner is null or was dropped meanwhile, only the old one
  // is taken out.
  auto place = [weak, weak_new, weak_old, container, duration](bool) {
    if (auto old = weak_old.lock()) {
      // A banner that has since been given another parent is left where it is.
      if (old->superview() == container.get()) old->RemoveFromSuperview();
    }
    auto screen = weak.lock();
    auto banner = weak_new.lock();
    if (!screen || !banner) return;
    platform::ui::View::Animate(duration, [&] {
      container->AddSubview(banner);
      screen->view()->SetNeedsLayout();
      screen->view()->LayoutIfNeeded();
    });
  };
  platform::ui::View::Animate(
      duration,
      [&] {
        if (relayout) {
          view()->SetNeedsLayout();
          view()->LayoutIfNeeded();
        }
      },
      place);
}

// ---- Pull to refresh

void PKNFileListViewController::setWantsPullToRefresh(bool wants) {
  // An unchanged wish returns early, so no needless task is posted.
  if (wants_pull_to_refresh_ == wants) return;
  wants_pull_to_refresh_ = wants;
  setupPullToRefresh();
}

// The work is posted to the main loop and reads the wish only when it runs, so the latest value
// counts. If the wish goes to true and back to false before then, each task finds nothing to do.
// Running it again is harmless, because a control is added only when there is none and removed
// only when there is one.
void PKNFileListViewController::setupPullToRefresh() {
  platform::dispatch::MainLoop::Main().PostFor(
      self(),
      [](PKNFileListViewController& screen) {
        platform::ui::TableView& table = screen.tableView();
        if (screen.wants_pull_to_refresh_ && !table.refresh_control()) {
          auto control = std::make_shared<platform::ui::RefreshControl>();
          std::weak_ptr<PKNFileListViewController> weak = screen.self();
          control->AddAction(platform::ui::ControlEvent::kValueChanged, [weak](platform::ui::Control&) {
            if (auto s = weak.lock()) s->userRefresh();
          });
          table.set_refresh_control(control);
        } else if (!screen.wants_pull_to_refresh_ && table.refresh_control()) {
          table.set_refresh_control(nullptr);
        }
      },
      "file list pull to refresh");
}

void PKNFileListViewController::userRefresh() { reloadFileList(); }

// ---- First run

void PKNFileListViewController::showEducationalsAndPromotionsIfAppropriate() {
  if (!view()->window() || KNDocumentViewer::shared().documentOpenPending()) return;
  autoShowSourceSwitcherIfAppropriate();
  // The delayed task captures nothing of this list, so it runs even if the user has left it by
  // then.
  platform::dispatch::MainLoop::Main().PostAfter(
      KNDropboxPromotionSlot::kDelay, [] { KNDropboxPromotionSlot::displayPromotionPromptIfAppropriate(); },
      "Dropbox promotion");
}

// True only if the switcher has not yet come up by itself, the list is in a window, nothing is
// presented over the window's root controller, and no UI automation is running.
bool PKNFileListViewController::sourceSwitcherDueByItself() {
  if (platform::settings::UserDefaults::Standard().BoolForKey(kSourceSwitcherShownKey)) return false;
  platform::ui::Window* window = view()->window();
  if (!window || (window->root_view_controller() && window->root_view_controller()->presented_view_controller()))
    return false;
  return !KNShellServices::shared().runningUIAutomation();
}

void PKNFileListViewController::autoShowSourceSwitcherIfAppropriate() {
  if (!sourceSwitcherDueByItself()) return;
  // A turn later, asked again: what comes up as the screen comes free (an
  // alert held back behind the welcome cards) goes first, and the switcher
  // waits for the next free showing; a list left meanwhile opens nothing.
  platform::dispatch::MainLoop::Main().PostFor(
      self(),
      [](PKNFileListViewController& screen) {
        // This also settles double calls: an appearance and an activation close together can each
        // post a task, but the first one to open the switcher stores the flag, and the second
        // finds it and stops.
        if (!screen.sourceSwitcherDueByItself()) return;
        auto& defaults = platform::settings::UserDefaults::Standard();
        defaults.SetBool(kSourceSwitcherShownKey, true);
        defaults.SetObject(kSourceSwitcherFirstSessionDateKey,
                           platform::settings::Value(KNShellServices::shared().currentSessionDate()));
        ++screen.auto_shown_source_switcher_;
        screen.showSourceSwitcher();
      },
      "source switcher by itself");
}

}  // namespace app
