// The file list's entries (sections, order, index, search filter), its
// loading through the folder's provider and the table's data source and
// delegate. The view, search and banners: pkn_file_list_view_controller_view.cpp;
// edit mode, bar buttons and row actions: pkn_file_list_view_controller_edit.cpp.
#include "app/browser/pkn_file_list_view_controller.h"

#include <algorithm>

#include "app/browser/directory_entry_cell_view.h"
#include "app/browser/file_entry_cell_view.h"
#include "app/files/kn_document_viewer.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/executor.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/print_operation.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace app {

using platform::ui::IndexPath;

namespace {

// Being noreturn, it may end a function that has to return a value, as in makeContentsProvider
// below.
[[noreturn]] void brokenInvariant(const std::string& what) { throw platform::dispatch::InvariantError(what); }

const char* const kEmptyCellIdentifier = "emptyCellView";

}  // namespace

// The section titles are read from collation_, so that member must stay declared before
// collation_section_titles_ in the class. Without a collation argument the current one is copied.
PKNFileListViewController::PKNFileListViewController(std::shared_ptr<PKNFolder> folder,
                                                     std::optional<std::string> source_name,
                                                     const KNFileListCollation* collation)
    : folder_(std::move(folder)),
      source_name_(std::move(source_name)),
      collation_(collation ? *collation : KNFileListCollation::current()),
      collation_section_titles_(collation_.sectionTitles()) {}

// Provider and table are cut off first, so that neither calls into a controller that is being
// destroyed. Both may still be null if nothing was loaded.
PKNFileListViewController::~PKNFileListViewController() {
  if (contents_provider_) contents_provider_->detach();
  if (table_) {
    table_->set_data_source(nullptr);
    table_->set_list_delegate(nullptr);
  }
}

// Works only while a shared_ptr owns the controller, so it must not be called from a constructor
// or the destructor.
std::shared_ptr<PKNFileListViewController> PKNFileListViewController::self() {
  return std::static_pointer_cast<PKNFileListViewController>(shared_from_this());
}

// Reached when a subclass does not override it; reloadFileList cannot work without a provider.
std::shared_ptr<PKNFolderContentsProviderBase> PKNFileListViewController::makeContentsProvider(
    std::shared_ptr<PKNFolder>, std::weak_ptr<PKNFolderContentsProviderDelegate>) {
  brokenInvariant("a file list must name its folder's contents provider");
}

void PKNFileListViewController::moveFiles(const std::vector<PKNFileInfoPtr>&) {
  brokenInvariant("this file list offers no moving");
}

// ---- Loading

void PKNFileListViewController::reloadFileList() {
  if (contents_provider_) contents_provider_->detach();
  // The provider may report before it is stored: the old one is already
  // detached, so only the new one's results come in.
  auto delegate = std::weak_ptr<PKNFolderContentsProviderDelegate>(
      std::shared_ptr<PKNFolderContentsProviderDelegate>(shared_from_this(), this));
  // The delegate shares the controller's ownership but points at its delegate base, and is passed
  // as weak so that a provider still loading does not keep a closed screen alive.
  contents_provider_ = makeContentsProvider(folder_, delegate);
}

// Takes in a finished load: title first, then the sections, the scroll position, the table and at
// last the selection. The sections have to be in place before the table is reloaded, because the
// data source methods read file_list_ directly.
void PKNFileListViewController::folderContentsProviderContentsAvailable(PKNFolderContentsProvider& provider,
                                                                       const std::vector<PKNFileInfoPtr>& contents) {
  folder_name_ = provider.folderName();
  set_title(folder_name_);
  showFolderInWindowTitle();
  tableView().set_accessibility_label(folder_name_);
  if (wantsIndex()) {
    // The index needs enough entries and also enough sections that are not empty. If the second
    // test fails, the sections just built are replaced by one sorted section, so many files under
    // a single letter give a plain list.
    showing_index_ = false;
    if (contents.size() >= minFilesToShowIndex()) {
      file_list_ = indexedFileListFromFlatList(contents);
      const auto non_empty = std::count_if(file_list_.begin(), file_list_.end(), [](const Section& s) { return !s.empty(); });
      if (static_cast<std::size_t>(non_empty) >= minSectionsToShowIndex()) showing_index_ = true;
    }
    if (!showing_index_) file_list_ = {sortedFileList(contents)};
  } else {
    // Without an index the provider's own order is kept and nothing is sorted here.
    file_list_ = {contents};
  }
  platform::ui::TableView& table = tableView();
  if (wantsScrollToTopOnContentsChange()) {
    // Scrolls back so that the header lies just above the visible part. With a header 50 high, an
    // offset of 300 becomes 50, while an offset of 20 stays and leaves the header partly in view.
    const double y = table.content_offset().y;
    const double h = table.table_header_view() ? table.table_header_view()->frame().height() : 0;
    table.SetContentOffset({0, y < h ? y : h}, false);
  }
  // During a search over an indexed list the table is not reloaded now. The flag notes that a
  // reload is owed and holds back the selection update below, which would otherwise work on rows
  // the table has not read yet.
  if (search_controller_ && search_controller_->active() && showing_index_) {
    reload_deferred_until_end_search_ = true;
  } else {
    reloadTable();
  }
  if (!reload_deferred_until_end_search_) updateSelectionAfterReload();
  // An empty folder shows its own label, not the no-results one.
  if (contents.empty()) applyBackground(Background::kEmptyFolder);
}

// Rows are counted after the search filter, but the folder's emptiness is judged on the unfiltered
// list. Three files with no match give the no-results background; no files at all give the
// empty-folder one.
void PKNFileListViewController::reloadTable() {
  platform::ui::TableView& table = tableView();
  table.ReloadData();
  bool any = false;
  for (int s = 0; s < NumberOfSections(table) && !any; ++s) any = table.NumberOfItems(s) > 0;
  const bool empty_folder = std::all_of(file_list_.begin(), file_list_.end(), [](const Section& s) { return s.empty(); });
  applyBackground(any ? Background::kNone : empty_folder ? Background::kEmptyFolder : Background::kNoResults);
}

void PKNFileListViewController::folderContentsProviderFailedToLoad(PKNFolderContentsProvider& provider,
                                                                  const platform::Error&) {
  // A screen that does not handle failures shows an empty folder.
  folderContentsProviderContentsAvailable(provider, {});
}

// ---- Entries

std::vector<PKNFileInfoPtr> PKNFileListViewController::sortedFileList(const std::vector<PKNFileInfoPtr>& entries) const {
  // Folders and files are sorted apart and then joined, so a folder "z" still comes before a file
  // "a.pdf".
  std::vector<PKNFileInfoPtr> folders, files;
  for (const auto& entry : entries) {
    if (!entry) brokenInvariant("a file list's entry must be a file information");
    (entry->isDirectory() ? folders : files).push_back(entry);
  }
  auto name = [](const PKNFileInfoPtr& entry) { return entry->name(); };
  std::vector<PKNFileInfoPtr> out = collation_.sorted(folders, name);
  const auto sorted_files = collation_.sorted(files, name);
  out.insert(out.end(), sorted_files.begin(), sorted_files.end());
  return out;
}

PKNFileListViewController::FileList PKNFileListViewController::indexedFileListFromFlatList(
    const std::vector<PKNFileInfoPtr>& entries) const {
  if (!wantsIndex()) return {entries};
  // One section for each collation title, empty ones included, so that a section's number is also
  // the number of its title.
  FileList sections(collation_section_titles_.size());
  // A collation without titles still gets one section. Otherwise the upper bound of the clamp
  // below would be -1, under its lower bound, which std::clamp does not allow.
  if (sections.empty()) sections.resize(1);
  for (const auto& entry : entries) {
    if (!entry) brokenInvariant("a file list's entry must be a file information");
    // With 27 sections an answer of -1 goes to section 0 and one of 40 to section 26, so no entry
    // is lost.
    const int section = std::clamp(collation_.sectionForName(entry->name()), 0, static_cast<int>(sections.size()) - 1);
    sections[section].push_back(entry);
  }
  for (auto& section : sections) section = sortedFileList(section);
  return sections;
}

PKNFileListViewController::Section PKNFileListViewController::arrayForSection(int section) const {
  // Throws on a bad section, so callers with an unchecked path test the section first. The result
  // is a copy holding the rows as shown, and row numbers in index paths refer to it, not to
  // file_list_. The filter runs anew on each call.
  if (section < 0 || section >= static_cast<int>(file_list_.size())) brokenInvariant("no such section in the file list");
  const Section& whole = file_list_[section];
  // The bar's text as it is now, not the remembered one.
  const std::string text = search_controller_ ? search_controller_->search_bar()->text() : std::string();
  if (text.empty()) return whole;
  const KNFileListSearch search(collation_, text);
  Section out;
  for (const auto& entry : whole) {
    if (!entry) brokenInvariant("a file list's entry must be a file information");
    if (search.matches(entry->searchableText())) out.push_back(entry);
  }
  return out;
}

// Gives null for a path outside the list, where arrayForSection would throw. A path can go stale
// when the search text changes, as that alone shortens a section.
PKNFileInfoPtr PKNFileListViewController::fileInfoForIndexPath(const IndexPath& path) const {
  if (path.section < 0 || path.section >= static_cast<int>(file_list_.size()) || path.item < 0) return nullptr;
  const Section section = arrayForSection(path.section);
  return path.item < static_cast<int>(section.size()) ? section[path.item] : nullptr;
}

PKNFileInfoPtr PKNFileListViewController::fileInfoForCell(const platform::ui::ListCell& cell) const {
  return fileInfoForIndexPath(cell.index_path());
}

// No value means that the list is not being edited or nothing is selected. Paths that no longer
// lead to an entry are left out, so the result can be shorter than the table's selection.
std::optional<std::vector<PKNFileInfoPtr>> PKNFileListViewController::selectedFileInfoArray() const {
  if (!table_ || !table_->editing()) return std::nullopt;
  const auto paths = table_->IndexPathsForSelectedItems();
  if (paths.empty()) return std::nullopt;
  std::vector<PKNFileInfoPtr> out;
  for (const IndexPath& path : paths)
    if (auto entry = fileInfoForIndexPath(path)) out.push_back(entry);
  return out;
}

bool PKNFileListViewController::canMoveFiles() const {
  const auto selected = selectedFileInfoArray();
  // With nothing selected there is no file that forbids moving, so the answer is yes.
  if (!selected) return true;
  return std::all_of(selected->begin(), selected->end(), [](const PKNFileInfoPtr& e) { return e->canMove(); });
}

void PKNFileListViewController::insertObjectAtIndex(const PKNFileInfoPtr& entry, std::size_t row) {
  if (file_list_.empty()) file_list_.emplace_back();
  // Suits a flat list: the result holds the first section alone. A row past the end appends, so
  // row 9 in a section of 3 becomes 3. The row counts in the unfiltered section, and the table is
  // not told of the change.
  Section section = file_list_[0];
  section.insert(section.begin() + static_cast<std::ptrdiff_t>(std::min(row, section.size())), entry);
  file_list_ = {section};
}

void PKNFileListViewController::removeObjectAtIndex(std::size_t row) {
  if (file_list_.empty()) return;
  // As with inserting, only the first section remains. A row past the end removes nothing.
  Section section = file_list_[0];
  if (row < section.size()) section.erase(section.begin() + static_cast<std::ptrdiff_t>(row));
  file_list_ = {section};
}

void PKNFileListViewController::insertObjectAtIndexPath(const PKNFileInfoPtr& entry, const IndexPath& path) {
  if (path.section < 0 || path.section >= static_cast<int>(file_list_.size())) brokenInvariant("no such section");
  Section& whole = file_list_[path.section];
  // A copy, so it still describes the rows on screen after the whole section is changed.
  const Section shown = arrayForSection(path.section);
  // The row of the filtered section, as a place in the whole one.
  std::size_t at = whole.size();
  // If the section holds a, b, c, d and the search shows b and d, row 1 means d and the entry goes
  // in at 3, before it. Row 2 is past the shown rows, so it goes after d, at 4. With no row shown
  // it goes to the end.
  if (path.item >= 0 && path.item < static_cast<int>(shown.size())) {
    at = static_cast<std::size_t>(std::find(whole.begin(), whole.end(), shown[path.item]) - whole.begin());
  } else if (!shown.empty()) {
    at = static_cast<std::size_t>(std::find(whole.begin(), whole.end(), shown.back()) - whole.begin()) + 1;
  }
  whole.insert(whole.begin() + static_cast<std::ptrdiff_t>(std::min(at, whole.size())), entry);
  reloadTable();
}

// A section out of range throws, whereas a row out of range is ignored.
void PKNFileListViewController::removeObjectAtIndexPath(const IndexPath& path, bool remove_section_if_empty) {
  if (path.section < 0 || path.section >= static_cast<int>(file_list_.size())) brokenInvariant("no such section");
  const Section shown = arrayForSection(path.section);
  if (path.item < 0 || path.item >= static_cast<int>(shown.size())) return;
  Section& whole = file_list_[path.section];
  // The entry is found by pointer, since its row in the filtered list may differ from its place in
  // the whole section.
  whole.erase(std::remove(whole.begin(), whole.end(), shown[path.item]), whole.end());
  const bool remove_section = remove_section_if_empty && whole.empty();
  // This ends the life of the section that whole refers to, so whether it was empty is worked out
  // beforehand and whole is not used again.
  if (remove_section) file_list_.erase(file_list_.begin() + path.section);
  platform::ui::TableView& table = tableView();
  if (remove_section) {
    // A section going away renumbers those after it: all are read again.
    reloadTable();
  } else {
    // The entry has already left file_list_, so when the table asks for the row count it gets one
    // that agrees with the deletion.
    table.PerformBatchUpdates([&] { table.DeleteItems({path}); });
  }
}

std::string PKNFileListViewController::titleForSelectedFiles(std::size_t count) {
  if (count == 0) return KNString::IDS_FILE_BROWSER_SELECT_FILES();
  if (count == 1) return replacingTokens(KNString::IDS_FILE_BROWSER_SINGLE_FILE_SELECTED(), {{"$NUM_FILES$", "1"}});
  const std::string number = std::to_string(count);
  return replacingTokens(KNString::IDS_FILE_BROWSER_MULTIPLE_FILES_SELECTED(), {{"$NUM_FILES$", number}});
}

bool PKNFileListViewController::isValidForTableView(const IndexPath& path) const {
  if (path.section < 0 || path.section >= static_cast<int>(file_list_.size()) || path.item < 0) return false;
  return path.item < static_cast<int>(arrayForSection(path.section).size());
}

// Refreshes the toolbar for the selection left after the reload, then makes the initial selection
// if the screen wants one. DidSelectItem is called here directly, so outside edit mode that entry
// opens as if tapped. The refresh control is stopped at the end, with or without an initial
// selection.
void PKNFileListViewController::updateSelectionAfterReload() {
  platform::ui::TableView& table = tableView();
  SelectionDidChange(table);
  if (wantsInitialSelection() && !file_list_.empty()) {
    const IndexPath path{0, static_cast<int>(intialSelectionIndex())};
    if (isValidForTableView(path)) {
      table.SelectItem(path, false);
      DidSelectItem(table, path);
      SelectionDidChange(table);
    }
  }
  if (platform::ui::RefreshControl* refresh = table.refresh_control()) refresh->EndRefreshing();
}

// ---- Table

int PKNFileListViewController::NumberOfSections(platform::ui::CellListView&) {
  return static_cast<int>(file_list_.size());
}

int PKNFileListViewController::NumberOfItems(platform::ui::CellListView&, int section) {
  return static_cast<int>(arrayForSection(section).size());
}

std::shared_ptr<platform::ui::ListCell> PKNFileListViewController::CellForItem(platform::ui::CellListView& list,
                                                                              const IndexPath& path) {
  std::shared_ptr<platform::ui::ListCell> cell;
  // The table may ask for a row it counted before the search text or the list changed; it then
  // gets an empty cell instead of a null entry.
  if (!isValidForTableView(path)) {
    cell = list.DequeueReusableCell(kEmptyCellIdentifier, path);
  } else {
    const PKNFileInfoPtr entry = fileInfoForIndexPath(path);
    if (entry->isDirectory()) {
      auto folder_cell = std::static_pointer_cast<DirectoryEntryCellView>(
          list.DequeueReusableCell(DirectoryEntryCellView::kReuseIdentifier, path));
      folder_cell->setFileInfo(entry);
      cell = folder_cell;
    } else {
      auto file_cell =
          std::static_pointer_cast<FileEntryCellView>(list.DequeueReusableCell(FileEntryCellView::kReuseIdentifier, path));
      file_cell->setFileInfo(entry);
      cell = file_cell;
    }
    if (auto identifier = entry->accessibilityIdentifier()) cell->set_accessibility_identifier(*identifier);
    if (cell->accessibility_identifier().empty()) cell->set_accessibility_identifier(entry->displayName());
  }
  return cell;
}

void PKNFileListViewController::DidSelectItem(platform::ui::CellListView& list, const IndexPath& path) {
  if (!isValidForTableView(path)) return;
  // In edit mode a tap only changes the count in the prompt. The table has the new row in its
  // selection already, so the number is read from there.
  if (list.editing()) {
    if (edit_mode_prompt_label_)
      edit_mode_prompt_label_->set_text(titleForSelectedFiles(list.IndexPathsForSelectedItems().size()));
    return;
  }
  const PKNFileInfoPtr entry = fileInfoForIndexPath(path);
  platform::ui::NavigationController* navigation = navigation_controller();
  if (entry->isDirectory()) {
    // The folder may open itself through the controller first, and selectWithDestination is tried
    // only if it declines. Without a navigation controller nothing happens.
    if (navigation && !entry->selectFolderWithController(*navigation)) entry->selectWithDestination(*navigation);
    return;
  }
  openFile(entry);
}

void PKNFileListViewController::openFile(const PKNFileInfoPtr& file) {
  platform::ui::NavigationController* navigation = navigation_controller();
  // The file gets the first chance to handle its opening. The document viewer takes over when it
  // declines or when there is no navigation controller.
  if (navigation && file->selectWithDestination(*navigation)) return;
  KNDocumentViewer::shared().loadAndOpenDocWithFileInfo(file, 0);
}

void PKNFileListViewController::DidDeselectItem(platform::ui::CellListView& list, const IndexPath&) {
  if (list.editing() && edit_mode_prompt_label_)
    edit_mode_prompt_label_->set_text(titleForSelectedFiles(list.IndexPathsForSelectedItems().size()));
}

void PKNFileListViewController::SelectionDidChange(platform::ui::CellListView& list) {
  if (&list != table_.get()) brokenInvariant("a selection notice of another table");
  updateToolbarButtonStates();
}

void PKNFileListViewController::DidActivateItem(platform::ui::CellListView& list, const IndexPath& path) {
  // Activating a row while editing must not open it; otherwise it takes the same path as a
  // selection.
  if (list.editing()) return;
  DidSelectItem(list, path);
}

void PKNFileListViewController::DeleteRequested(platform::ui::CellListView& list) {
  // Entries that cannot be deleted are dropped without a message: of three selected with one
  // undeletable, two go on. If none is left, no operation starts.
  std::vector<PKNFileInfoPtr> files;
  for (const IndexPath& path : list.IndexPathsForSelectedItems())
    if (auto entry = fileInfoForIndexPath(path); entry && entry->canDelete()) files.push_back(entry);
  if (!files.empty()) runFileOperation("delete", files);
}

std::vector<std::string> PKNFileListViewController::sectionIndexTitles() const {
  // Hidden during a search, when the sections hold only matches and a letter could lead to an
  // empty one.
  if (!showing_index_ || (search_controller_ && search_controller_->active()) || !search_text_.empty()) return {};
  std::vector<std::string> titles;
  // The magnifier leads to the search bar.
  if (wantsSearch()) titles.emplace_back(platform::ui::SectionIndexView::kSearchEntry);
  const auto& letters = collation_.sectionIndexTitles();
  titles.insert(titles.end(), letters.begin(), letters.end());
  return titles;
}

int PKNFileListViewController::sectionForSectionIndexTitle(const std::string&, int index) {
  if (!showing_index_) brokenInvariant("an index question while no index is shown");
  if (index < 0) brokenInvariant("a negative index position");
  // The magnifier takes position 0 and moves the letters by one: position 3 asks the collation for
  // letter 2, or for letter 3 on a screen without search. Position 0 scrolls to the top and
  // returns -1, as it belongs to no section.
  if (wantsSearch()) {
    if (index == 0) {
      platform::ui::TableView& table = tableView();
      if (table.table_header_view()) table.ScrollRectToVisible(table.table_header_view()->frame(), false);
      table.SetContentOffset({0, 0}, false);
      return -1;
    }
    --index;
  }
  return collation_.sectionForSectionIndexTitleAtIndex(index);
}

std::optional<std::string> PKNFileListViewController::titleForHeaderInSection(int section) const {
  if ((search_controller_ && search_controller_->active()) || !search_text_.empty() || !showing_index_)
    return std::nullopt;
  // Empty sections stay in the list to keep the numbering, so their headers are left out here.
  if (section < 0 || section >= static_cast<int>(file_list_.size()) || arrayForSection(section).empty())
    return std::nullopt;
  // Covers the single section made for a collation that has no titles.
  if (section >= static_cast<int>(collation_section_titles_.size())) return std::nullopt;
  return collation_section_titles_[section];
}

}  // namespace app
