/*
 * Runs the export options sheet: a table with the formats, a language row and a Convert row. It
 * opens with no rows while pending_ is set; a notification with the formats fills the table,
 * clears the flag and takes the progress view away. The chosen format is an index into formats_,
 * while the language lives in KNPrefs, where the pushed language list writes it. Convert dismisses
 * the sheet first and then passes the extension and the stored language to the completion.
 */
#include "app/account/pkn_export_options_view_controller.h"

#include <algorithm>
#include <any>
#include <cctype>

#include "app/account/pkn_export_options_cell.h"
#include "app/account/pkn_services_network_error_web_view_controller.h"
#include "app/strings/kn_string.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "services/cloud/ui/pkn_export_options_view_controller_constants.h"
#include "services/workflows/kn_drv_services_manager.h"
#include "viewer/core/kn_prefs.h"

namespace folivo {

namespace {

using app::KNString;
using Keys = PKNExportOptionsViewControllerConstants;

// One identifier for each kind of row: a recycled cell keeps the Kind it was built with, so the
// rows must not share a pool.
constexpr const char* kFormatCell = "exportformatOptionTableViewCell";
constexpr const char* kLanguageCell = "recognizeTextInCell";
constexpr const char* kConvertCell = "convertButtonCell";

}  // namespace

// Turns a display text into a bare extension: "Word (*.docx)", "Word (.docx)" and "Word (docx)"
// all give "docx", while "Word" and "Word (docx) file" give nothing. The list filter and convert()
// both use it, so a format that is listed can also be converted.
std::optional<std::string> PKNExportOptionsViewController::extensionOfFormat(const std::string& format) {
  // The last parenthesised part, at the end of the string.
  std::size_t end = format.find_last_not_of(" \t");
  // The npos test has to come first: for an empty or blank text there is no last character to
  // index.
  if (end == std::string::npos || format[end] != ')') return std::nullopt;
  // Searching backwards finds the nearest "(", so "Excel (old) (xls)" gives "xls". Nested brackets
  // such as "X (a(b))" leave "b)", which the character test below rejects.
  const std::size_t open = format.rfind('(', end);
  if (open == std::string::npos) return std::nullopt;
  // In "Word (*.docx)" the brackets are at 5 and 12, so six characters from index 6 are taken:
  // "*.docx".
  std::string inner = format.substr(open + 1, end - open - 1);
  if (inner.rfind("*.", 0) == 0)
    inner.erase(0, 2);
  else if (inner.rfind('.', 0) == 0)
    inner.erase(0, 1);
  // Together with the next test this admits 1 to 16 letters or digits and so keeps dots, blanks
  // and path separators out: "docx" passes, "tar.gz" does not.
  if (inner.empty() || inner.size() > 16) return std::nullopt;
  if (!std::all_of(inner.begin(), inner.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return inner;
}

// Wraps the sheet in a navigation controller, which it needs to push the language list and the
// error page. The sheet itself is returned, not the wrapper.
std::shared_ptr<PKNExportOptionsViewController> PKNExportOptionsViewController::presentWithLocales(
    const std::vector<std::string>& locales, const std::vector<std::string>& filenames, Completion completion) {
  auto controller = initWithLocales(locales, filenames, std::move(completion));
  auto navigation = std::make_shared<platform::ui::NavigationController>(controller);
  navigation->modal_presentation_style = platform::ui::PresentationStyle::kFormSheet;
  navigation->set_preferred_content_size({Keys::baseModalViewWidth, Keys::modalViewHeight});
  pods::frontmostPresentViewController(navigation, true, __FILE__, __LINE__, true);
  return controller;
}

std::shared_ptr<PKNExportOptionsViewController> PKNExportOptionsViewController::initWithLocales(
    const std::vector<std::string>& locales, const std::vector<std::string>& filenames, Completion completion) {
  std::shared_ptr<PKNExportOptionsViewController> controller(new PKNExportOptionsViewController());
  controller->num_files_ = filenames.size();
  controller->completion_ = std::move(completion);
  // Made now and not on the first push, so its own observer is already listening when the
  // service's lists arrive.
  controller->details_ = PKNExportLocaleViewController::initWithStyle(locales);
  // Subscribes before the view exists, so formats that arrive early are kept in formats_ and shown
  // once the table is loaded.
  controller->options_received_ = platform::dispatch::NotificationCenter::Default().AddObserver<
      PKNExportOptionsViewController>(
      controller, KNDRVServicesManagerConstants::notificationExportOptionsReceived(), nullptr, nullptr,
      [](PKNExportOptionsViewController& self, const platform::dispatch::Notification& note) {
        self.exportOptionsReceived(note);
      });
  return controller;
}

// Something else may still hold the table when the sheet goes, so the table is told to forget it.
// table_ is null if the view was never loaded.
PKNExportOptionsViewController::~PKNExportOptionsViewController() {
  if (table_) {
    table_->set_data_source(nullptr);
    table_->set_list_delegate(nullptr);
  }
}

// Gives nothing when the index is outside the list, which is the case for any index while the list
// is empty.
std::optional<std::string> PKNExportOptionsViewController::format() const {
  if (format_index_ >= formats_.size()) return std::nullopt;
  return formats_[format_index_];
}

// view() makes LoadView run if needed; until then table_ is null.
platform::ui::TableView& PKNExportOptionsViewController::optionsTableView() {
  view();
  return *table_;
}

// For 0 or 1 files the singular title is used; for 3 files "$NUM_FILES$" in the plural title is
// replaced by "3".
std::string PKNExportOptionsViewController::formatsHeader() const {
  if (num_files_ < 2) return KNString::IDS_EXPORT_DOCUMENT_TITLE();
  const std::string count = std::to_string(num_files_);
  return app::replacingTokens(KNString::IDS_EXPORT_DOCUMENTS_TITLE(), {{"$NUM_FILES$", count}});
}

void PKNExportOptionsViewController::LoadView() {
  table_ = std::make_shared<platform::ui::TableView>();
  table_->set_accessibility_label(KNString::IDS_OLVEX_COMMAND_LABEL());
  table_->set_background_color(platform::ui::Color::Gray(0.95));
  set_view(table_);
}

void PKNExportOptionsViewController::ViewDidLoad() {
  set_preferred_content_size({Keys::baseModalViewWidth, Keys::modalViewHeight});
  auto self = std::static_pointer_cast<PKNExportOptionsViewController>(shared_from_this());
  table_->RegisterCell(kFormatCell, [] { return std::make_shared<PKNExportOptionsCell>(PKNExportOptionsCell::Kind::kChoice); });
  table_->RegisterCell(kLanguageCell, [] { return std::make_shared<PKNExportOptionsCell>(PKNExportOptionsCell::Kind::kValue); });
  table_->RegisterCell(kConvertCell, [] { return std::make_shared<PKNExportOptionsCell>(PKNExportOptionsCell::Kind::kButton); });
  table_->set_data_source(self);
  table_->set_list_delegate(self);
  std::weak_ptr<PKNExportOptionsViewController> weak = self;
  // The table stores this function and the sheet owns the table, so a strong pointer here would
  // keep both alive for good. The Convert section has no header.
  table_->title_for_header = [weak](int section) -> std::optional<std::string> {
    auto controller = weak.lock();
    if (!controller) return std::nullopt;
    if (section == kFormatsSection) return controller->formatsHeader();
    if (section == kLanguageSection) return KNString::IDS_RECOGNIZE_SCANNED_TEXT_IN_TITLE();
    return std::nullopt;
  };
  set_title(KNString::IDS_OLVEX_COMMAND_LABEL());
  auto cancel_item = std::make_shared<platform::ui::BarButtonItem>(
      KNString::IDS_CANCEL_STR(), [weak](platform::ui::BarButtonItem&) {
        if (auto controller = weak.lock()) controller->cancel();
      });
  cancel_item->set_accessibility_label(KNString::IDS_CANCEL_STR());
  cancel_item->set_answers_escape(true);
  navigation_item().right_items = {cancel_item};
}

void PKNExportOptionsViewController::ViewWillAppear(bool) {
  // Back from the language list: it shows the language chosen there.
  if (table_) table_->ReloadData();
}

void PKNExportOptionsViewController::ViewDidAppear(bool) {
  // Progress is shown only while the formats are still missing. progress_ stays set after it has
  // been dismissed, so coming back from the language list does not open a second one.
  if (!progress_ && pending_) {
    auto self = std::static_pointer_cast<PKNExportOptionsViewController>(shared_from_this());
    progress_ = PKNProgressViewController::initWithController(self, view()->weak_from_this());
    progress_->showProgressViewShowingBackground(true, 0);
  }
  table_->ReloadData();
}

// Formats of the wrong type, or none at all, leave the current list and choice as they are. The
// language list reads its own part of the same notification.
void PKNExportOptionsViewController::exportOptionsReceived(const platform::dispatch::Notification& note) {
  const auto found = note.user_info.find(Keys::exportOptionsFormatsKey);
  if (found != note.user_info.end()) {
    if (const auto* formats = std::any_cast<std::vector<std::string>>(&found->second)) {
      formats_.clear();
      for (const std::string& format : *formats)
        if (extensionOfFormat(format)) formats_.push_back(format);
      // The old index referred to the old list, so the choice goes back to the first row.
      format_index_ = 0;
      // Must change before the reload below, because NumberOfSections answers 0 while it is set.
      pending_ = false;
    }
  }
  // The notification can come before the view is loaded, when there is no table yet.
  if (table_) table_->ReloadData();
  dismissProgressView();
}

void PKNExportOptionsViewController::dismissProgressView() {
  if (progress_) progress_->dismissProgressView();
}

// Closes the sheet without calling the completion, so the opener gets no format.
void PKNExportOptionsViewController::cancel() {
  if (auto* navigation = navigation_controller())
    navigation->Dismiss(true);
  else
    Dismiss(true);
}

void PKNExportOptionsViewController::convert() {
  const std::optional<std::string> chosen = format();
  const std::optional<std::string> extension = chosen ? extensionOfFormat(*chosen) : std::nullopt;
  // Without a chosen format the sheet stays open and nothing is called.
  if (!extension) return;
  std::weak_ptr<PKNExportOptionsViewController> weak =
      std::static_pointer_cast<PKNExportOptionsViewController>(shared_from_this());
  // Runs after the dismissal. The extension is copied in now, while the language is read from the
  // preferences at the moment of the call. The locked pointer keeps the controller alive while the
  // completion runs; if the controller is already gone, nothing is called.
  const auto done = [weak, extension] {
    auto self = weak.lock();
    if (!self || !self->completion_) return;
    // Once only: a second Convert before the sheet is gone calls nothing.
    Completion completion = std::move(self->completion_);
    // A moved-from std::function is in an unspecified state, so the explicit null is what makes
    // the test above reliable.
    self->completion_ = nullptr;
    completion(*extension, KNPrefs::shared().get_exportLocale());
  };
  if (auto* navigation = navigation_controller())
    navigation->Dismiss(true, done);
  else
    Dismiss(true, done);
}

// No sections at all until the formats are in, so neither the headers nor an early Convert row can
// appear; afterwards formats, language and Convert.
int PKNExportOptionsViewController::NumberOfSections(platform::ui::CellListView&) { return pending_ ? 0 : 3; }

int PKNExportOptionsViewController::NumberOfItems(platform::ui::CellListView&, int section) {
  if (pending_) return 0;
  return section == kFormatsSection ? static_cast<int>(formats_.size()) : 1;
}

std::shared_ptr<platform::ui::ListCell> PKNExportOptionsViewController::CellForItem(
    platform::ui::CellListView& list, const platform::ui::IndexPath& path) {
  if (path.section == kFormatsSection) {
    auto cell = std::static_pointer_cast<PKNExportOptionsCell>(list.DequeueReusableCell(kFormatCell, path));
    const auto row = static_cast<std::size_t>(path.item);
    // A row past the end of the list gives an empty text instead of an out-of-range read.
    cell->setText(row < formats_.size() ? formats_[row] : "");
    cell->setChecked(row == format_index_);
    return cell;
  }
  if (path.section == kLanguageSection) {
    auto cell = std::static_pointer_cast<PKNExportOptionsCell>(list.DequeueReusableCell(kLanguageCell, path));
    cell->setText(KNString::IDS_RECOGNIZE_SCANNED_TEXT_IN_TITLE());
    // The stored language is read each time the cell is filled, which is why the reload in
    // ViewWillAppear is enough to show a new choice.
    cell->setValue(PKNExportLocaleViewController::displayNameForLocale(KNPrefs::shared().get_exportLocale()));
    return cell;
  }
  auto cell = std::static_pointer_cast<PKNExportOptionsCell>(list.DequeueReusableCell(kConvertCell, path));
  cell->setText(KNString::IDS_EXPORT_BUTTON_TITLE());
  // Follows format(): if the service sent no usable format, the Convert row is shown dimmed.
  cell->setEnabled(format().has_value());
  return cell;
}

void PKNExportOptionsViewController::DidSelectItem(platform::ui::CellListView& list,
                                                   const platform::ui::IndexPath& path) {
  list.DeselectItem(path);
  if (path.section == kFormatsSection) {
    const auto row = static_cast<std::size_t>(path.item);
    // A tap on the format already chosen changes nothing; formats work as a single choice and
    // cannot be switched off.
    if (row >= formats_.size() || row == format_index_) return;
    // The old index is kept before it is overwritten, because its row still has to lose the tick.
    // Either cell may be missing from the list, and then the row gets its state when CellForItem
    // fills it.
    const std::size_t old = format_index_;
    format_index_ = row;
    if (auto* cell = dynamic_cast<PKNExportOptionsCell*>(list.CellForItem(path))) cell->setChecked(true);
    if (auto* cell = dynamic_cast<PKNExportOptionsCell*>(list.CellForItem({kFormatsSection, static_cast<int>(old)})))
      cell->setChecked(false);
    return;
  }
  if (path.section == kLanguageSection) {
    // The same list controller is pushed each time, so it shows the languages received so far.
    // Without a navigation controller the tap does nothing.
    if (auto* navigation = navigation_controller()) navigation->Push(details_, true);
    return;
  }
  if (path.section == kConvertSection) convert();
}

// Puts the error page on top of the sheet within the same navigation controller and passes the
// callback on to it. Without a navigation controller no page is shown and the callback is dropped
// unused.
void PKNExportOptionsViewController::pushErrorPage(const std::string& title, std::function<void()> network_available) {
  if (auto* navigation = navigation_controller())
    app::PKNServicesNetworkErrorWebViewController::pushErrorPageOntoNavigationController(*navigation, title,
                                                                                    std::move(network_available));
}

}  // namespace folivo
