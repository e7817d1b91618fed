// The file list's edit mode (multiple selection with the bottom toolbar),
// the right bar buttons with their overflow menu, and a row's actions:
// which a file offers and how they show (inline up to the slots of the
// width, the rest in a More sheet).
#include <algorithm>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/kn_connector_labels.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_file_system_protocol.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/executor.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/window.h"
#include "pods/emm/emm_application.h"
#include "services/cloud/sv_services_constants.h"

namespace app {

using platform::ui::IndexPath;

namespace {

// The setter and the getter reach the same static through this reference. It is made on first use
// and lives as long as the process, so a value set by one test is still there for the next until
// it is set back to nullopt.
std::optional<std::string>& preferredLocalizationOverride() {
  static std::optional<std::string> localization;
  return localization;
}

// Null means that no managed feature set is present, and selectedFilesCanPerformService then
// answers false. A feature set of another type throws instead, so a wrong setup is not mistaken
// for an unmanaged app.
std::shared_ptr<KNEMMFeatureTrevix> managedFeatures() {
  auto feature = pods::EMMApplication::shared().feature();
  if (!feature) return nullptr;
  auto trevix = std::dynamic_pointer_cast<KNEMMFeatureTrevix>(feature);
  if (!trevix) throw platform::dispatch::InvariantError("the managed feature set must be the app's");
  return trevix;
}

// A missing image comes back as an empty Image rather than an error. The two makers below test for
// that with empty() and show the label as the title instead.
platform::ui::Image imageOrEmpty(const std::string& name) {
  auto image = PKNFileInfoUtils::imageNamed(name);
  return image ? *image : platform::ui::Image();
}

// The label has two uses: it is the accessibility label in either case, and the visible title when
// the image can't be found. The action is kept for as long as the button lives, so callers pass
// closures that hold the screen weakly. A strong pointer would make a cycle, as the screen keeps
// the button.
std::shared_ptr<platform::ui::Button> makeBarButton(const std::string& image, const std::string& label,
                                                    const std::string& identifier, std::function<void()> action) {
  auto button = std::make_shared<platform::ui::Button>();
  const platform::ui::Image picture = imageOrEmpty(image);
  // Template rendering draws the picture's shape in the tint colour set below. Without it the
  // image would keep its own colours and the tint would not show on it.
  if (!picture.empty()) button->SetImage(picture.WithRenderingMode(platform::ui::ImageRenderingMode::kAlwaysTemplate));
  else button->SetTitle(label);
  button->set_tint_color(PKNAppDelegateConstants::buttonIconColor());
  button->set_accessibility_label(label);
  button->set_accessibility_identifier(identifier);
  button->AddAction(platform::ui::ControlEvent::kTouchUpInside, [action = std::move(action)](platform::ui::Control&) { action(); });
  return button;
}

// This has the same fallback from image to label as makeBarButton, but sets neither tint nor
// template mode. An empty identifier is accepted: the upload and conversion items pass one.
std::shared_ptr<platform::ui::BarButtonItem> makeToolbarItem(const std::string& image, const std::string& label,
                                                             const std::string& identifier, std::function<void()> action) {
  auto item = std::make_shared<platform::ui::BarButtonItem>();
  const platform::ui::Image picture = imageOrEmpty(image);
  if (!picture.empty()) item->set_image(picture);
  else item->set_title(label);
  item->set_accessibility_label(label);
  item->set_accessibility_identifier(identifier);
  item->set_action([action = std::move(action)](platform::ui::BarButtonItem&) { action(); });
  return item;
}

}  // namespace

// Without an override the answer is "en", so useCompactEditRowActions() is false at any width and
// a row has three slots.
std::string PKNFileListViewController::preferredLocalization() {
  if (preferredLocalizationOverride()) return *preferredLocalizationOverride();
  return "en";
}

// Passing nullopt takes the override away and brings back "en". The value is shared by the whole
// process, not kept per screen.
void PKNFileListViewController::setPreferredLocalizationForTesting(std::optional<std::string> localization) {
  preferredLocalizationOverride() = std::move(localization);
}

// ---- Right bar buttons

const std::shared_ptr<platform::ui::Button>& PKNFileListViewController::createFolderButton() {
  // The button is made at the first call and kept. It has to stay the same object, because
  // overflow() reads hidden() from the button that regularRightBarItems() handed to the bar, and a
  // fresh one would not carry that state.
  if (!create_folder_button_) {
    std::weak_ptr<PKNFileListViewController> weak = self();
    create_folder_button_ = makeBarButton("Home_NewFolder", KNString::IDS_CREATE_FOLDER_ACCESSIBILITY_LABEL(),
                                          "CreateFolderButton", [weak] {
                                            if (auto s = weak.lock()) s->runFileOperation("createFolder", {});
                                          });
  }
  return create_folder_button_;
}

const std::shared_ptr<platform::ui::Button>& PKNFileListViewController::selectButton() {
  if (!select_button_) {
    std::weak_ptr<PKNFileListViewController> weak = self();
    select_button_ = makeBarButton("Home_Select", KNString::IDS_FILE_BROWSER_SELECT_FILES(), "SelectButton", [weak] {
      if (auto s = weak.lock()) s->selectItems();
    });
  }
  return select_button_;
}

const std::shared_ptr<platform::ui::Button>& PKNFileListViewController::overflowButton() {
  if (!overflow_button_) {
    std::weak_ptr<PKNFileListViewController> weak = self();
    overflow_button_ = makeBarButton("Home_MoreMenu", KNString::IDS_FILE_BROWSER_ACTIONS_MENU_ACCESSIBILITY_LABEL(),
                                     "OverflowButton", [weak] {
                                       // The button passes itself as the sender so that the menu's
                                       // popover can point at it. The raw pointer holds during the
                                       // call because the locked screen owns the button.
                                       if (auto s = weak.lock()) s->overflow(s->overflow_button_.get());
                                     });
  }
  return overflow_button_;
}

// Narrow widths get the single overflow button, and its menu then stands in for the two buttons of
// the regular set. A list without edit mode has neither set.
std::vector<std::shared_ptr<platform::ui::View>> PKNFileListViewController::compactRightBarItems() {
  if (!wantsEditMode()) return {};
  return {overflowButton()};
}

std::vector<std::shared_ptr<platform::ui::View>> PKNFileListViewController::regularRightBarItems() {
  if (!wantsEditMode()) return {};
  return {createFolderButton(), selectButton()};
}

// Both sets are handed over before the size class picks one. The size class is read at the moment
// of the call, so a later change of width needs another call to show.
void PKNFileListViewController::setupRightBarItems() {
  if (!right_bar_items_view_) return;
  right_bar_items_view_->setCompactItems(compactRightBarItems());
  right_bar_items_view_->setRegularItems(regularRightBarItems());
  right_bar_items_view_->setCompact(trait_collection().horizontal == platform::ui::SizeClass::kCompact);
}

// The menu offers just the commands whose own buttons are hidden, so nothing appears twice. With
// both buttons hidden it holds select, new folder and cancel; with only the create button hidden,
// new folder and cancel.
void PKNFileListViewController::overflow(platform::ui::View* sender) {
  trackEvent(KNZFKAnalytics::MY_DOCUMENTS_OVERFLOW_BUTTON_TAPPED());
  auto sheet = platform::ui::AlertController::Make("", "", platform::ui::AlertController::Style::kActionSheet);
  // Its window (a narrow window's sheet) is named as the button that opens it.
  sheet->window_title = KNString::IDS_FILE_BROWSER_ACTIONS_MENU_ACCESSIBILITY_LABEL();
  std::weak_ptr<PKNFileListViewController> weak = self();
  if (selectButton()->hidden())
    sheet->AddAction({KNString::IDS_FILE_BROWSER_SELECT_COMMAND(), platform::ui::AlertAction::Style::kDefault,
                      [weak](const platform::ui::AlertAction&) {
                        if (auto s = weak.lock()) s->selectItems();
                      }});
  if (createFolderButton()->hidden())
    sheet->AddAction({KNString::IDS_FILE_BROWSER_NEWFOLDER_COMMAND(), platform::ui::AlertAction::Style::kDefault,
                      [weak](const platform::ui::AlertAction&) {
                        if (auto s = weak.lock()) s->runFileOperation("createFolder", {});
                      }});
  sheet->AddAction({KNString::IDS_CANCEL_STR(), platform::ui::AlertAction::Style::kCancel, nullptr});
  sheet->set_may_be_dismissed(true);
  // The popover needs a view and a rectangle to point at. A null sender skips this block, and the
  // sheet keeps its default presentation style.
  if (sender) {
    sheet->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
    if (auto* popover = sheet->popover_presentation_controller()) {
      popover->set_source_view(sender->shared_from_this());
      popover->set_source_rect(sender->bounds());
      popover->permitted_arrow_directions = platform::ui::kArrowUp;
    }
  }
  if (sheet->view()) sheet->view()->set_accessibility_identifier("FileBrowserOverFlowMenu");
  presentFromFrontmost(sheet);
}

// A controller that already presents another one is not the frontmost, so the walk starts at the
// window's root and follows the presented controllers upwards. It stops below one that is being
// dismissed: if the root presents A, and A presents B which is on its way out, A is the presenter.
// With no window or no root, this screen presents.
void PKNFileListViewController::presentFromFrontmost(const std::shared_ptr<platform::ui::ViewController>& controller) {
  platform::ui::ViewController* presenter = this;
  if (platform::ui::Window* window = view()->window(); window && window->root_view_controller()) {
    presenter = window->root_view_controller();
    while (presenter->presented_view_controller() && !presenter->presented_view_controller()->is_being_dismissed())
      presenter = presenter->presented_view_controller();
  }
  presenter->Present(controller, true);
}

// ---- Edit mode

void PKNFileListViewController::makeToolbarButtons() {
  std::weak_ptr<PKNFileListViewController> weak = self();
  // The selection is read when the button is tapped, not when it is made, so these items can be
  // built before anything is selected. The closure keeps the bare name pointer, so pass string
  // literals; a temporary string's characters would be gone by the time of the tap.
  auto operation = [weak](const char* name) {
    return [weak, name] {
      if (auto s = weak.lock()) s->runFileOperation(name, s->selectedFileInfoArray().value_or(std::vector<PKNFileInfoPtr>()));
    };
  };
  upload_button_ = makeToolbarItem("d_savetotrevix",
                                   stringReplacingLabelForZefira(KNString::IDS_SAVE_TO_TREVIXDOTCOM_ACCESSIBILITY_LABEL()),
                                   "", operation("upload"));
  move_or_duplicate_button_ =
      makeToolbarItem("m_duplicatemove", KNString::IDS_MOVE_ACCESSIBILITY_LABEL(), "Toolbar_Move_Button", operation("moveOrDuplicate"));
  rename_button_ =
      makeToolbarItem("m_rename", KNString::IDS_RENAME_ACCESSIBILITY_LABEL(), "Toolbar_Rename_Button", operation("rename"));
  delete_button_ = makeToolbarItem("md_delete", KNString::IDS_DELETE_ACCESSIBILITY_LABEL(), "DeleteButton", operation("delete"));
}

// One file system that can take the selection is enough. A missing selection is asked about as an
// empty list.
bool PKNFileListViewController::canUploadFiles() const {
  return !eligibleUploadFileSystemsForFiles(selectedFileInfoArray().value_or(std::vector<PKNFileInfoPtr>())).empty();
}

// The managed configuration is asked first: without it, or for a service other than these two, the
// answer is false whatever is selected. After that each selected file must support the service. No
// selection and an empty one both count as yes, which lets the button be made on entering edit
// mode; updateToolbarButtonStates() then keeps it disabled until exactly one row is selected.
bool PKNFileListViewController::selectedFilesCanPerformService(KNFileServiceType service) const {
  const auto features = managedFeatures();
  if (!features) return false;
  const bool enabled = service == KNFileServiceTypeOlvex ? features->olvexIsEnabled()
                       : service == KNFileServiceTypeDravo ? features->dravoIsEnabled()
                                                            : false;
  if (!enabled) return false;
  const auto selected = selectedFileInfoArray();
  if (!selected) return true;
  return std::all_of(selected->begin(), selected->end(),
                     [service](const PKNFileInfoPtr& f) { return f->fileTypeSupportedForService(service); });
}

// True without a selection as well, so the combined move and duplicate item can be put in the
// toolbar before the user has picked anything.
bool PKNFileListViewController::canDuplicateFiles() const {
  const auto selected = selectedFileInfoArray();
  if (!selected) return true;
  return std::all_of(selected->begin(), selected->end(), [](const PKNFileInfoPtr& f) { return f->canDuplicate(); });
}

// Flexible spaces stand before, between and after the items to spread them evenly: two items give
// space, item, space, item, space. No items at all leave one space. The upload, move, rename and
// delete items come from makeToolbarButtons(), which must have run first, since add() passes over
// null items.
std::vector<std::shared_ptr<platform::ui::BarButtonItem>> PKNFileListViewController::arrayOfEditModeToolbarItems() {
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> items;
  auto flexible = [] { return platform::ui::BarButtonItem::System(platform::ui::BarButtonItem::SystemItem::kFlexibleSpace); };
  auto add = [&](const std::shared_ptr<platform::ui::BarButtonItem>& item) {
    if (!item) return;
    items.push_back(item);
    items.push_back(flexible());
  };
  items.push_back(flexible());
  std::weak_ptr<PKNFileListViewController> weak = self();
  auto operation = [weak](const char* name) {
    return [weak, name] {
      if (auto s = weak.lock()) s->runFileOperation(name, s->selectedFileInfoArray().value_or(std::vector<PKNFileInfoPtr>()));
    };
  };
  if (canPerformServicesOnFiles()) {
    if (canUploadFiles()) add(upload_button_);
    // The conversion buttons are made with the toolbar, from the managed
    // configuration as it is now.
    olvex_button_ = selectedFilesCanPerformService(KNFileServiceTypeOlvex)
                        ? makeToolbarItem("d_olvex", KNString::IDS_OLVEX_ACCESSIBILITY_LABEL(), "", operation("export"))
                        : nullptr;
    // A service that is not offered leaves its pointer null. add() skips it here, and
    // updateToolbarButtonStates() skips it later.
    dravo_button_ = selectedFilesCanPerformService(KNFileServiceTypeDravo)
                        ? makeToolbarItem("d_dravo", KNString::IDS_DRAVO_ACCESSIBILITY_LABEL(), "", operation("create"))
                        : nullptr;
    add(olvex_button_);
    add(dravo_button_);
  }
  // Moving and duplicating share one item, so either ability is enough to show it. The same pair
  // is tested again when the item is enabled.
  if (canMoveFiles() || canDuplicateFiles()) add(move_or_duplicate_button_);
  if (canRenameFile()) add(rename_button_);
  if (canDeleteFiles()) add(delete_button_);
  return items;
}

// This has to run again whenever the selection changes, as the states follow the number of
// selected rows. With two rows selected, rename and both conversions are disabled while delete is
// enabled.
void PKNFileListViewController::updateToolbarButtonStates() {
  if (!table_) return;
  // Outside editing the count is taken as 0, which disables every item below. exitEditMode()
  // relies on this when it calls here last.
  const std::size_t n = table_->editing() ? table_->IndexPathsForSelectedItems().size() : 0;
  // A disabled item is also taken out of accessibility, so a screen reader passes over it. Items
  // that were not made are skipped.
  auto set = [](const std::shared_ptr<platform::ui::BarButtonItem>& item, bool enabled) {
    if (!item) return;
    item->set_enabled(enabled);
    item->set_is_accessibility_element(enabled);
  };
  set(upload_button_, n >= 1 && n <= static_cast<std::size_t>(folivo::SVServicesConstants::servicesBatchUploadMaxCount) && canUploadFiles());
  set(olvex_button_, n == 1 && selectedFilesCanPerformService(KNFileServiceTypeOlvex));
  set(dravo_button_, n == 1 && selectedFilesCanPerformService(KNFileServiceTypeDravo));
  set(rename_button_, n == 1);
  set(delete_button_, n >= 1);
  set(move_or_duplicate_button_, n >= 1 && (canDuplicateFiles() || canMoveFiles()));
}

// A list that offers no edit mode throws here, before anything on the screen has changed. What
// follows is undone step by step in exitEditMode(), so a view hidden or shown in one needs its
// counterpart in the other.
void PKNFileListViewController::enterEditMode() {
  if (!wantsEditMode()) throw platform::dispatch::InvariantError("this file list offers no edit mode");
  if (search_controller_) {
    auto& bar = *search_controller_->search_bar();
    bar.set_user_interaction_enabled(false);
    bar.set_alpha(searchBarAlphaInactive);
  }
  if (source_switcher_button_) source_switcher_button_->set_hidden(true);
  if (source_switcher_chevron_) source_switcher_chevron_->set_hidden(true);
  if (edit_mode_prompt_label_) {
    edit_mode_prompt_label_->set_text(KNString::IDS_FILE_BROWSER_SELECT_FILES());
    edit_mode_prompt_label_->set_hidden(false);
  }
  if (right_bar_items_view_) right_bar_items_view_->set_hidden(true);
  if (cancel_button_) cancel_button_->set_hidden(false);
  platform::ui::View::Animate(bannerVisibilityChangeDuration, [this] { setBannersCollapsed(true); });
  platform::ui::TableView& table = tableView();
  table.HideRowActions(false);
  // Multiple selection is allowed before editing starts and withdrawn after it ends in
  // exitEditMode(), so the table does not enter editing in single selection.
  table.allows_multiple_selection_during_editing = true;
  table.SetEditing(true, true);
  // The flag changes before the back button is updated, here and in exitEditMode(), so that the
  // update can go by the new mode. Keep this order.
  editing_ = true;
  showBackButtonIfLeadingBack();
  // Entering again without leaving first keeps the observer already registered, so one
  // notification does not end edit mode twice. exitEditMode() cancels it, which makes it inactive
  // for the next entry.
  if (!dismiss_transient_ui_observer_.active()) {
    dismiss_transient_ui_observer_ = platform::dispatch::NotificationCenter::Default().AddObserver<PKNFileListViewController>(
        self(), PKNAppDelegateConstants::notificationDismissTransientUI(), nullptr, nullptr,
        [](PKNFileListViewController& screen, const platform::dispatch::Notification&) { screen.exitEditMode(); });
  }
  // The items are built anew at each entry. The states must be set after that, because the
  // conversion buttons may be new objects, and after SetEditing(), because the count is 0 while
  // the table is not editing.
  toolbar_items = arrayOfEditModeToolbarItems();
  updateToolbarButtonStates();
  if (platform::ui::NavigationController* navigation = navigation_controller()) {
    navigation->set_toolbar_hidden(false);
    // The bar shows the items it was last given: these are new.
    navigation->UpdateBars();
  }
}

// Without a table, or with one that is not editing, this does nothing, so callers may end edit
// mode without checking first and a second call has no effect.
void PKNFileListViewController::exitEditMode() {
  if (!table_ || !table_->editing()) return;
  if (source_switcher_button_) source_switcher_button_->set_hidden(false);
  if (source_switcher_chevron_) source_switcher_chevron_->set_hidden(false);
  if (edit_mode_prompt_label_) edit_mode_prompt_label_->set_hidden(true);
  if (right_bar_items_view_) right_bar_items_view_->set_hidden(false);
  if (cancel_button_) cancel_button_->set_hidden(true);
  if (search_controller_) {
    auto& bar = *search_controller_->search_bar();
    bar.set_user_interaction_enabled(true);
    bar.set_alpha(searchBarAlphaActive);
  }
  platform::ui::View::Animate(bannerVisibilityChangeDuration, [this] { setBannersCollapsed(false); });
  table_->SetEditing(false, true);
  editing_ = false;
  showBackButtonIfLeadingBack();
  table_->allows_multiple_selection_during_editing = false;
  // This can run inside the observer's own callback, since the notification ends edit mode by
  // calling this method.
  dismiss_transient_ui_observer_.Cancel();
  if (platform::ui::NavigationController* navigation = navigation_controller()) navigation->set_toolbar_hidden(true);
  // The table has stopped editing by now, so the count is 0 and the items are left disabled until
  // the next entry.
  updateToolbarButtonStates();
}

// ---- A row's actions

std::vector<std::shared_ptr<KNFileEditAction>> PKNFileListViewController::fileEditActionsForRowAtIndexPath(
    const IndexPath& path) {
  // The order of the pushes below is the order on the row: editActionsForRowAtIndexPath() keeps
  // the first ones inline and moves the rest to the More sheet. A path without a file gives an
  // empty list.
  std::vector<std::shared_ptr<KNFileEditAction>> actions;
  const PKNFileInfoPtr file = fileInfoForIndexPath(path);
  if (!file) return actions;
  std::weak_ptr<PKNFileListViewController> weak = self();
  // The action holds the file itself and not its index path, so it still reaches the right file if
  // the list has been reordered or reloaded before the tap. The screen is held weakly, and the
  // action does nothing once it is gone.
  auto tell = [weak, file](const char* operation) {
    return [weak, file, operation] {
      if (auto s = weak.lock()) s->runFileOperation(operation, {file});
    };
  };
  // Folders get neither action, and sharing also needs a share presenter.
  if (wantsOpenAndShareActions() && !file->isDirectory()) {
    actions.push_back(KNFileEditAction::editActionWithTitle(KNString::IDS_OPEN_STR(), false, tell("open")));
    if (sharePresenter())
      actions.push_back(KNFileEditAction::editActionWithTitle(KNString::IDS_SHARE_ACCESSIBILITY_LABEL(), false, tell("share")));
  }
  // Delete is the one action marked destructive. That gives it the destructive style, both on the
  // row and in the More sheet.
  if (file->canDelete()) actions.push_back(KNFileEditAction::editActionWithTitle(KNString::IDS_DELETE_ACCESSIBILITY_LABEL(), true, tell("delete")));
  if (file->canRename())
    actions.push_back(KNFileEditAction::editActionWithTitle(KNString::IDS_RENAME_ACCESSIBILITY_LABEL(), false, tell("rename")));
  if (file->fileTypeSupportedForService(KNFileServiceTypeOlvex))
    actions.push_back(KNFileEditAction::editActionWithTitle(KNString::IDS_OLVEX_COMMAND_LABEL(), false, tell("export")));
  if (file->fileTypeSupportedForService(KNFileServiceTypeDravo))
    actions.push_back(KNFileEditAction::editActionWithTitle(KNString::IDS_DRAVO_COMMAND_LABEL(), false, tell("create")));
  // Each file system that supports uploading and accepts this file adds an action of its own, told
  // apart by the display name in the title. Two such systems give two save actions, so the list's
  // length is not fixed.
  for (const auto& fs : KNFileSystemRegistry::shared().fileSystemInstances()) {
    if (!fs || !fs->supportsUploading() || !file->canUploadToFileSystem(*fs)) continue;
    const std::string title = replacingTokens(KNString::IDS_SAVE_TO_TREVIXDOTCOM_ACCESSIBILITY_LABEL(),
                                              {{kConnectorNamePlaceholder, fs->displayName()}});
    // The destination is held weakly, so a waiting row action does not keep a file system alive.
    // If it or the screen is gone at the tap, nothing is saved.
    const std::weak_ptr<KNFileSystemProtocol> destination = fs;
    actions.push_back(KNFileEditAction::editActionWithTitle(title, false, [weak, file, destination] {
      const auto s = weak.lock();
      const auto to = destination.lock();
      if (s && to) s->saveFileToFileSystem(file, to);
    }));
  }
  if (file->canMail()) actions.push_back(KNFileEditAction::editActionWithTitle(KNString::IDS_EMAILFILE_COMMAND_LABEL(), false, tell("mail")));
  if (file->canPrint())
    actions.push_back(KNFileEditAction::editActionWithTitle(KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL(), false, tell("print")));
  if (file->canDuplicate())
    actions.push_back(KNFileEditAction::editActionWithTitle(KNString::IDS_DUPLICATE_FILES_MENU(), false, tell("duplicate")));
  if (file->canMove()) actions.push_back(KNFileEditAction::editActionWithTitle(KNString::IDS_MOVE_FILES_MENU(), false, tell("move")));
  return actions;
}

// Both conditions must hold: a compact width and a localization other than "en". A compact screen
// in English still has three slots.
bool PKNFileListViewController::useCompactEditRowActions() const {
  return trait_collection().horizontal == platform::ui::SizeClass::kCompact && preferredLocalization() != "en";
}

std::vector<platform::ui::TableViewRowAction> PKNFileListViewController::editActionsForRowAtIndexPath(const IndexPath& path) {
  if (!isValidForTableView(path)) return {};
  const auto actions = fileEditActionsForRowAtIndexPath(path);
  const std::size_t limit = useCompactEditRowActions() ? 2 : 3;
  // When the actions don't fit, More takes one slot itself. With three slots, three actions all
  // stay inline, while five give two inline and three behind More. With two slots, three actions
  // give one inline and two behind More.
  const std::size_t inline_count = actions.size() > limit ? limit - 1 : actions.size();
  const platform::ui::Color colours[] = {actionColor0(), actionColor1(), actionColor2()};
  std::vector<platform::ui::TableViewRowAction> row_actions;
  for (std::size_t i = 0; i < inline_count; ++i) {
    const auto& action = actions[i];
    platform::ui::TableViewRowAction row;
    row.title = action->title();
    row.style = action->destructive() ? platform::ui::TableViewRowAction::Style::kDestructive
                                      : platform::ui::TableViewRowAction::Style::kNormal;
    // Colours go by position, not by a running count, so a destructive action uses up its place:
    // if Delete comes first, Rename behind it gets the second colour. Delete is given no colour
    // here and relies on its style.
    if (!action->destructive() && i < 3) row.background_color = colours[i];
    // The handler is copied out because the list of actions ends with this method. The index path
    // it receives is ignored, as the action already holds its file.
    row.handler = [handler = action->handler()](const IndexPath&) {
      if (handler) handler();
    };
    row_actions.push_back(std::move(row));
  }
  if (actions.size() > limit) {
    platform::ui::TableViewRowAction more;
    more.title = KNString::IDS_MORE_COMMAND_LABEL();
    more.background_color = actionColorMore();
    // The rest starts exactly where the inline actions stopped, so none is lost or shown twice.
    // The More handler keeps its own copy, since it runs long after this method has returned.
    std::vector<std::shared_ptr<KNFileEditAction>> rest(actions.begin() + static_cast<std::ptrdiff_t>(inline_count), actions.end());
    more.handler = [weak = std::weak_ptr<PKNFileListViewController>(self()), rest](const IndexPath& p) {
      if (auto s = weak.lock()) s->presentMoreSheet(p, rest);
    };
    row_actions.push_back(std::move(more));
  }
  return row_actions;
}

// The path serves just to place the sheet; what the entries act on was fixed when they were built.
// They keep the order they had on the row, with cancel added at the end.
void PKNFileListViewController::presentMoreSheet(const IndexPath& path, std::vector<std::shared_ptr<KNFileEditAction>> rest) {
  auto sheet = platform::ui::AlertController::Make("", "", platform::ui::AlertController::Style::kActionSheet);
  for (const auto& action : rest)
    sheet->AddAction({action->title(),
                      action->destructive() ? platform::ui::AlertAction::Style::kDestructive
                                            : platform::ui::AlertAction::Style::kDefault,
                      [handler = action->handler()](const platform::ui::AlertAction&) {
                        if (handler) handler();
                      }});
  sheet->AddAction({KNString::IDS_CANCEL_STR(), platform::ui::AlertAction::Style::kCancel, nullptr});
  sheet->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  if (auto* popover = sheet->popover_presentation_controller()) {
    // The popover points at the row's cell. If the table has no cell for the path, no source is
    // set and the sheet is still presented.
    if (platform::ui::ListCell* cell = table_->CellForItem(path)) {
      popover->set_source_view(cell->shared_from_this());
      popover->set_source_rect(cell->bounds());
    }
  }
  presentFromFrontmost(sheet);
}

}  // namespace app
