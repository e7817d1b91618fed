// The base screen of every file list: the entries of one folder of one
// storage source (the Documents folder, the recent files, a cloud folder,
// the outbox, the move dialog's chooser). Its provider lists the folder;
// the screen keeps the entries as sections (one for a flat list; one per
// letter of the collation, empty ones included, for an indexed list),
// sorted folders first in the locale's order, filtered by the search text
// (case and accents ignored), and shows them in a table of 68-point rows
// with headers, the letter index and the search bar. A row opens its file
// or folder; edit mode selects several for the bottom toolbar's
// operations; a row's actions open beside it (a swipe) or as a menu (a
// right click, the Menu key). Subclasses change it only through the hooks
// whose names begin with "wants" and the few others below.
//
// Main loop only; observers and blocks hold the screen weakly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browser/kn_file_edit_action.h"
#include "app/browser/kn_file_list_collation.h"
#include "app/browser/kn_right_bar_items_view.h"
#include "app/files/pkn_file_info.h"
#include "app/files/pkn_folder.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {
class PrintOperation;
}

namespace app {

class KNFileSystemProtocol;

class PKNFileListViewController : public platform::ui::ViewController,
                                  public virtual KNToolsAwareProtocol,
                                  public PKNFolderContentsProviderDelegate,
                                  public platform::ui::CellListView::DataSource,
                                  public platform::ui::CellListView::Delegate,
                                  public platform::ui::SearchController::Delegate,
                                  public platform::ui::SearchBar::Delegate {
 public:
  using Section = std::vector<PKNFileInfoPtr>;
  using FileList = std::vector<Section>;

  // ---- Class constants
  static constexpr std::size_t minFilesForIndex = 12;
  static constexpr std::size_t minSectionsForIndex = 2;
  static constexpr double fontSize = 17;
  static constexpr double searchBarAlphaActive = 1.0;
  static constexpr double searchBarAlphaInactive = 0.2;
  static constexpr double bannerChangeDuration = 0.25;
  static constexpr double bannerVisibilityChangeDuration = 0.1;
  static platform::ui::Color actionColor0();
  static platform::ui::Color actionColor1();
  static platform::ui::Color actionColor2();
  static platform::ui::Color actionColorMore();
  static std::string notificationBannerWillAppear() { return "PKNFileListViewController.notificationBannerWillAppear"; }
  static std::string notificationTopBannerRemoval() { return "PKNFileListViewController.notificationTopBannerRemoval"; }
  static std::string notificationBottomBannerRemoval() {
    return "PKNFileListViewController.notificationBottomBannerRemoval";
  }
  static constexpr const char* inputValidationErrorDomain = "org.folivo.View.FileList.InputValidation";
  static constexpr long inputValidationErrorCode_General = 1;

  // A source name with characters gives the screen its top bar. The
  // collation is the process's current one unless a test gives its own.
  explicit PKNFileListViewController(std::shared_ptr<PKNFolder> folder, std::optional<std::string> source_name = {},
                                     const KNFileListCollation* collation = nullptr);
  ~PKNFileListViewController() override;

  // ---- Hooks
  // The folder's provider, made for this screen (the base has none: a
  // broken invariant).
  virtual std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate);
  virtual bool wantsIndex() const { return false; }
  virtual bool wantsSearch() const { return false; }
  virtual bool wantsEditMode() const { return false; }
  virtual bool wantsScrollToTopOnContentsChange() const { return false; }
  virtual bool wantsInitialSelection() const { return false; }
  virtual std::size_t intialSelectionIndex() const { return 0; }
  virtual std::optional<std::string> emptyListText() const { return std::nullopt; }
  virtual bool wantsScanPromotion() const { return false; }
  // Whether a file's row offers Open and Share before its other actions
  // (a list of files that are not on this computer until opened).
  virtual bool wantsOpenAndShareActions() const { return false; }
  virtual std::size_t minFilesToShowIndex() const { return minFilesForIndex; }
  virtual std::size_t minSectionsToShowIndex() const { return minSectionsForIndex; }
  // Moving needs a destination chooser of the subclass's (a broken
  // invariant in the base).
  virtual void moveFiles(const std::vector<PKNFileInfoPtr>& files);

  // ---- Loading
  virtual void reloadFileList();
  void folderContentsProviderContentsAvailable(PKNFolderContentsProvider& provider,
                                               const std::vector<PKNFileInfoPtr>& contents) override;
  // A screen without its own handling shows the empty list with its label.
  void folderContentsProviderFailedToLoad(PKNFolderContentsProvider& provider, const platform::Error& error) override;

  // ---- Entries
  const std::shared_ptr<PKNFolder>& folder() const { return folder_; }
  const FileList& fileList() const { return file_list_; }
  const std::string& folderName() const { return folder_name_; }
  // While the list shows, the window's title names its folder.
  void showFolderInWindowTitle();
  bool showingIndex() const { return showing_index_; }
  bool reloadDeferredUntilEndSearch() const { return reload_deferred_until_end_search_; }
  const std::vector<std::string>& collationSectionTitles() const { return collation_section_titles_; }
  // The section's entries after the search filter (the section must exist).
  Section arrayForSection(int section) const;
  PKNFileInfoPtr fileInfoForIndexPath(const platform::ui::IndexPath& path) const;
  PKNFileInfoPtr fileInfoForCell(const platform::ui::ListCell& cell) const;
  // None while not editing or nothing is selected.
  std::optional<std::vector<PKNFileInfoPtr>> selectedFileInfoArray() const;
  bool canMoveFiles() const;
  std::vector<PKNFileInfoPtr> sortedFileList(const std::vector<PKNFileInfoPtr>& entries) const;
  FileList indexedFileListFromFlatList(const std::vector<PKNFileInfoPtr>& entries) const;
  // A flat list's one section, without a reload.
  void insertObjectAtIndex(const PKNFileInfoPtr& entry, std::size_t row);
  void removeObjectAtIndex(std::size_t row);
  // Rows of the filtered section: the entry goes in before the one shown
  // at that row (after the last one shown past them), and the removal
  // takes the entry shown there, so that entries the search hides stay.
  void insertObjectAtIndexPath(const PKNFileInfoPtr& entry, const platform::ui::IndexPath& path);
  void removeObjectAtIndexPath(const platform::ui::IndexPath& path, bool remove_section_if_empty);
  static std::string titleForSelectedFiles(std::size_t count);
  void updateSelectionAfterReload();
  // The section and row exist in the data source now.
  bool isValidForTableView(const platform::ui::IndexPath& path) const;

  // ---- View
  platform::ui::TableView& tableView();
  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;
  void ViewDidDisappear(bool animated) override;
  void TraitCollectionDidChange(const platform::ui::TraitCollection& previous) override;
  // The bar above the list the browser shows (none without a source name).
  const std::shared_ptr<platform::ui::View>& topBarView() const { return top_bar_view_; }
  // The tool screens' side: the same bar, for the browser's navigation.
  std::shared_ptr<platform::ui::View> topBarView() override {
    view();
    return top_bar_view_;
  }
  platform::ui::Button* toolSwitcherButton() const { return tool_switcher_button_.get(); }
  platform::ui::Button* sourceSwitcherButton() const { return source_switcher_button_.get(); }
  // Back, beside the tools, on a source's list that leads back to where
  // the user came from (none: no Back; hidden while editing).
  platform::ui::Button* backButton() const { return back_button_.get(); }
  void setBackAction(std::function<void()> back);
  platform::ui::View* sourceSwitcherChevron() const { return source_switcher_chevron_.get(); }
  platform::ui::Label* editModePromptLabel() const { return edit_mode_prompt_label_.get(); }
  platform::ui::Button* cancelButton() const { return cancel_button_.get(); }
  KNRightBarItemsView* rightBarItemsView() const { return right_bar_items_view_.get(); }
  void setSwitcherLabel(const std::string& label);
  // The name the source button reads (none: the screen has no top bar).
  const std::optional<std::string>& sourceName() const { return source_name_; }
  // What the source button does: the browser opens its source switcher
  // from the button and its chevron. None installed: nothing.
  using SourceSwitcherPresenter = std::function<void(platform::ui::View* button, platform::ui::View* chevron)>;
  static void setSourceSwitcherPresenter(SourceSwitcherPresenter presenter);
  // Opens the switcher from this screen's button (a screen in a window only).
  void showSourceSwitcher();
  // The empty-folder or no-results label over the table, when shown.
  platform::ui::Label* backgroundLabel() const;
  // What the table's background shows now: none, the empty folder's
  // label or the no-results label.
  enum class Background { kNone, kEmptyFolder, kNoResults };
  Background background() const { return background_; }

  // ---- Search
  platform::ui::SearchController* searchController() const { return search_controller_.get(); }
  const std::string& searchText() const { return search_text_; }
  // The search field in view at the list's top, with the focus (Ctrl+F).
  void beginSearch();
  void WillPresentSearchController(platform::ui::SearchController&) override;
  void WillDismissSearchController(platform::ui::SearchController&) override;
  void DidDismissSearchController(platform::ui::SearchController&) override;
  void SearchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
  void SearchBarCancelButtonClicked(platform::ui::SearchBar&) override;

  // ---- Banners and pull to refresh
  platform::ui::View* topBannerView() const { return top_banner_view_.get(); }
  platform::ui::View* bottomBannerView() const { return bottom_banner_view_.get(); }
  void setTopBannerView(std::shared_ptr<platform::ui::View> banner);
  void setBottomBannerView(std::shared_ptr<platform::ui::View> banner);
  // Whether the banner slots are collapsed (searching, editing).
  bool bannersCollapsed() const { return banners_collapsed_; }
  bool wantsPullToRefresh() const { return wants_pull_to_refresh_; }
  void setWantsPullToRefresh(bool wants);
  virtual void userRefresh();
  // How many times the screen opened the source switcher by itself.
  int autoShownSourceSwitcherCount() const { return auto_shown_source_switcher_; }

  // ---- Edit mode, bar buttons and toolbar
  void setupRightBarItems();
  virtual std::vector<std::shared_ptr<platform::ui::View>> compactRightBarItems();
  virtual std::vector<std::shared_ptr<platform::ui::View>> regularRightBarItems();
  const std::shared_ptr<platform::ui::Button>& createFolderButton();
  const std::shared_ptr<platform::ui::Button>& selectButton();
  const std::shared_ptr<platform::ui::Button>& overflowButton();
  virtual void enterEditMode();
  virtual void exitEditMode();
  bool isEditing() const { return editing_; }
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> arrayOfEditModeToolbarItems();
  void updateToolbarButtonStates();
  const std::shared_ptr<platform::ui::BarButtonItem>& uploadButton() const { return upload_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& olvexButton() const { return olvex_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& dravoButton() const { return dravo_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& moveOrDuplicateButton() const { return move_or_duplicate_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& renameButton() const { return rename_button_; }
  const std::shared_ptr<platform::ui::BarButtonItem>& deleteButton() const { return delete_button_; }
  void overflow(platform::ui::View* sender);
  void selectItems() { enterEditMode(); }
  void cancel() { exitEditMode(); }
  // Abilities the toolbar asks (subclasses narrow them).
  virtual bool canPerformServicesOnFiles() const { return true; }
  virtual bool canUploadFiles() const;
  virtual bool selectedFilesCanPerformService(KNFileServiceType service) const;
  virtual bool canDuplicateFiles() const;
  virtual bool canRenameFile() const { return true; }
  virtual bool canDeleteFiles() const { return true; }

  // ---- Uploads to other storage (pkn_file_list_view_controller_uploads.cpp)
  // The registered back ends, in order, that take uploads and that every
  // file accepts (no files: every one that takes uploads).
  std::vector<std::shared_ptr<KNFileSystemProtocol>> eligibleUploadFileSystemsForFiles(
      const std::vector<PKNFileInfoPtr>& files) const;
  // The toolbar's upload: a sheet of the eligible back ends of the selection.
  void uploadButtonTapped();
  // The store's uploads go to its services workflow; any other back end's
  // are outbox tasks, told by a toast. completion at once.
  void queueUploadFiles(const std::vector<PKNFileInfoPtr>& files,
                        const std::shared_ptr<KNFileSystemProtocol>& destination, std::function<void()> completion);
  // The save-to row action: tracked, then queued.
  void saveFileToFileSystem(const PKNFileInfoPtr& file, const std::shared_ptr<KNFileSystemProtocol>& destination);

  // ---- A row's actions
  virtual std::vector<std::shared_ptr<KNFileEditAction>> fileEditActionsForRowAtIndexPath(
      const platform::ui::IndexPath& path);
  std::vector<platform::ui::TableViewRowAction> editActionsForRowAtIndexPath(const platform::ui::IndexPath& path);
  // A compact width with a first localisation other than English.
  bool useCompactEditRowActions() const;
  bool currentlyEditingRow() const { return currently_editing_row_; }
  // Where the bar buttons, the toolbar and the row actions send their
  // operation ("createFolder", "rename", "delete", "duplicate", "move",
  // "moveOrDuplicate", "export", "create", "mail", "print", "open",
  // "share", and "upload" that other screens take): performFileOperation, unless this is set (it then takes them
  // instead, as a test does that only counts them).
  std::function<void(const std::string& operation, const std::vector<PKNFileInfoPtr>& files)> on_file_operation;
  virtual void performFileOperation(const std::string& operation, const std::vector<PKNFileInfoPtr>& files);

  // ---- Conversions, mail and print of files
  // (pkn_file_list_view_controller_services.cpp)
  // The conversion workflows the app installs at start: the export of
  // files (Olvex) and the creation of a PDF from one file (Dravo), each
  // with a completion once the request is queued. None installed: the
  // actions do nothing.
  struct ConversionServices {
    std::function<void(const std::vector<PKNFileInfoPtr>& files, std::function<void()> completion)> olvex;
    std::function<void(const std::string& path, const std::optional<std::string>& asset_id,
                       const std::optional<std::string>& source, std::function<void()> completion)>
        dravo;
    // The creation of a PDF from a file the service reads where it is
    // stored (one that answers vrcAssetSpec): its PDF lands beside it.
    std::function<void(const PKNFileInfoPtr& file)> dravo_stored;
  };
  static void installConversionServices(ConversionServices services);
  static const ConversionServices& conversionServices();
  // The app's share menu for a file, from the view (installed at start;
  // none: rows offer no Share).
  using SharePresenter = std::function<void(const PKNFileInfoPtr& file, const std::shared_ptr<platform::ui::View>& from)>;
  static void installSharePresenter(SharePresenter presenter);
  static const SharePresenter& sharePresenter();
  // The file's back end offers the service and the file's type suits it.
  bool canPerformService(KNFileServiceType service, const PKNFileInfo& file) const;
  // The toolbar's export and creation for the selection (the creation
  // takes its first file, a cloud-store copy with its asset and source);
  // both leave edit mode once the request is queued.
  void exportButtonTapped();
  void createButtonTapped();
  // A row's export, creation (by the file's path alone), mail and print.
  virtual void exportFile(const PKNFileInfoPtr& file);
  virtual void convertFile(const PKNFileInfoPtr& file);
  virtual void mailFile(const PKNFileInfoPtr& file);
  virtual void printFile(const PKNFileInfoPtr& file);
  // The share menu of the file, from its row when shown.
  virtual void shareFile(const PKNFileInfoPtr& file);
  // The print job under way (none once it finished).
  platform::ui::PrintOperation* printOperation() const { return print_.get(); }
  // Tests: print jobs write this PDF file instead of showing the dialog
  // (empty: the dialog).
  static void setPrintExportForTesting(std::string path);

  // ---- File management: the dialogs, their checks of typed names and
  // the confirmations (pkn_file_list_view_controller_actions.cpp)
  // The new-folder dialog over the front-most screen.
  void presentAddFolderUI();
  // Makes the folder the dialog asked for (a list that shows the button
  // supplies it; the base's is a broken invariant).
  virtual void addFolderWithName(const std::string& name);
  void renameButtonTapped();
  // The rename dialog, its text the file's name without its extension.
  void renameFile(const PKNFileInfoPtr& file);
  // The rename itself, once the dialog checked the name.
  virtual void renameFile(const PKNFileInfoPtr& file, const std::string& new_name, std::function<void()> completion);
  // The name the rename dialog hands on for what was typed: a file keeps
  // its extension (lower-cased) unless the typed name ends in it already,
  // in any case.
  static std::string nameWithKeptExtension(const PKNFileInfo& file, const std::string& typed);
  // The toolbar's sheet for the selection; a row's alert for one file.
  void deleteButtonTapped();
  static std::pair<std::string, std::string> deleteQuestion(const std::vector<PKNFileInfoPtr>& files);
  void deleteFile(const PKNFileInfoPtr& file);
  // Trashes each entry that may be deleted; an entry whose place keeps no
  // trash is offered for deleting for good (a second alert; only its
  // yes removes it). A list of a service's files deletes on the service.
  virtual void deleteFiles(const std::vector<PKNFileInfoPtr>& files);
  void duplicateFiles(const std::vector<PKNFileInfoPtr>& files);
  void moveOrDuplicateButtonTapped();
  // The error of a rejected name: the alert's title and message.
  static platform::Error inputValidationError(const std::string& title, const std::string& message);
  // The alert that explains a rejected name; its OK runs again.
  void presentValidationError(const platform::Error& error, std::function<void()> again);
  // The analytics events the operations send (the browser's sink).
  static void trackEvent(const std::string& event);

  // ---- Table
  int NumberOfSections(platform::ui::CellListView&) override;
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView&,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView&, const platform::ui::IndexPath& path) override;
  void DidDeselectItem(platform::ui::CellListView&, const platform::ui::IndexPath& path) override;
  void SelectionDidChange(platform::ui::CellListView&) override;
  void DidActivateItem(platform::ui::CellListView&, const platform::ui::IndexPath& path) override;
  void DeleteRequested(platform::ui::CellListView&) override;
  std::vector<std::string> sectionIndexTitles() const;
  int sectionForSectionIndexTitle(const std::string& title, int index);
  std::optional<std::string> titleForHeaderInSection(int section) const;

  // The first localisation of the app's texts ("en" unless a test says).
  static std::string preferredLocalization();
  static void setPreferredLocalizationForTesting(std::optional<std::string> localization);

 protected:
  // What a tap on a file (and a row's Open) does: the entry opens itself,
  // else the viewer opens it.
  virtual void openFile(const PKNFileInfoPtr& file);
  // Over the front-most controller of the screen's window.
  void presentFromFrontmost(const std::shared_ptr<platform::ui::ViewController>& controller);
  // The operation as the screen's hook or performFileOperation takes it.
  void runFileOperation(const std::string& operation, const std::vector<PKNFileInfoPtr>& files);
  std::shared_ptr<PKNFileListViewController> self();
  void askToDeleteForGood(std::vector<PKNFileInfoPtr> files);

 private:
  void applyBackground(Background background);
  // Reloads the table and shows the label its rows call for.
  void reloadTable();
  void setupTopBar(const std::string& source_name);
  void showBackButtonIfLeadingBack();
  void setUpSearchController();
  void setupPullToRefresh();
  void layoutContainers();
  void transitionBanner(std::shared_ptr<platform::ui::View> old_banner, std::shared_ptr<platform::ui::View> new_banner,
                        const std::shared_ptr<platform::ui::View>& container);
  void setBannersCollapsed(bool collapsed);
  void showEducationalsAndPromotionsIfAppropriate();
  void autoShowSourceSwitcherIfAppropriate();
  // Whether the switcher is to open by itself now: never yet, on a list in
  // the window with nothing presented over it.
  bool sourceSwitcherDueByItself();
  void makeToolbarButtons();
  void runRowActions(const platform::ui::IndexPath& path, const std::vector<std::shared_ptr<KNFileEditAction>>& actions);
  void presentMoreSheet(const platform::ui::IndexPath& path, std::vector<std::shared_ptr<KNFileEditAction>> rest);

  std::shared_ptr<PKNFolder> folder_;
  std::optional<std::string> source_name_;
  const KNFileListCollation& collation_;
  std::vector<std::string> collation_section_titles_;
  FileList file_list_;
  std::shared_ptr<PKNFolderContentsProviderBase> contents_provider_;
  std::string folder_name_;
  bool shown_ = false;
  std::string window_subject_;
  bool showing_index_ = false;
  bool reload_deferred_until_end_search_ = false;
  std::string search_text_;
  Background background_ = Background::kNone;

  std::shared_ptr<platform::ui::TableView> table_;
  std::shared_ptr<platform::ui::Label> background_label_;
  std::shared_ptr<platform::ui::View> top_banner_container_, table_container_, bottom_banner_container_;
  std::shared_ptr<platform::ui::View> top_banner_view_, bottom_banner_view_;
  bool banners_collapsed_ = false;
  std::shared_ptr<platform::ui::SearchController> search_controller_;
  bool wants_pull_to_refresh_ = false;
  bool view_did_appear_called_ = false;
  int auto_shown_source_switcher_ = 0;

  std::shared_ptr<platform::ui::View> top_bar_view_;
  std::shared_ptr<platform::ui::Button> tool_switcher_button_, back_button_, source_switcher_button_, cancel_button_;
  std::function<void()> back_action_;
  std::shared_ptr<platform::ui::View> source_switcher_chevron_;
  std::shared_ptr<platform::ui::Label> edit_mode_prompt_label_;
  std::shared_ptr<KNRightBarItemsView> right_bar_items_view_;
  std::string switcher_label_;
  std::shared_ptr<platform::ui::Button> create_folder_button_, select_button_, overflow_button_;
  std::shared_ptr<platform::ui::BarButtonItem> upload_button_, olvex_button_, dravo_button_, move_or_duplicate_button_,
      rename_button_, delete_button_;
  bool editing_ = false;
  bool currently_editing_row_ = false;
  platform::dispatch::Observation dismiss_transient_ui_observer_;
  std::vector<platform::dispatch::Observation> observers_;
  std::unique_ptr<platform::ui::PrintOperation> print_;
};

}  // namespace app
