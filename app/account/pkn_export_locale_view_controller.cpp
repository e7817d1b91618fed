/*
 * Shows a table of language identifiers and ticks the one stored in the preferences. The
 * controller keeps no selection of its own: localeIndex works it out from KNPrefs whenever a cell
 * is filled or a row is tapped. The list is given at creation and replaced whenever a notification
 * brings a new one, whether or not the view is loaded. Comparison and name lookup both go through
 * one normalised spelling, so variants of an identifier count as the same language.
 */
#include "app/account/pkn_export_locale_view_controller.h"

#include <algorithm>
#include <any>
#include <cctype>
#include <map>

#include "app/account/pkn_export_options_cell.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "services/cloud/ui/pkn_export_options_view_controller_constants.h"
#include "viewer/ui/pkn_base_ui.h"
#include "services/workflows/kn_drv_services_manager.h"
#include "viewer/core/kn_prefs.h"

namespace folivo {

namespace {

// Registration in ViewDidLoad and dequeuing in CellForItem have to use this same identifier.
constexpr const char* kLocaleCell = "exportLocaleCellView";

// Lower-cases the identifier and turns "_" into "-": "pt_BR" becomes "pt-br". The cast to unsigned
// char matters because std::tolower is undefined for negative values, which a plain char may hold.
std::string Normalised(const std::string& locale) {
  std::string out;
  for (const char c : locale) out += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Subscribes at creation rather than in ViewDidLoad, so a list that arrives before the table is
// first shown is not lost.
std::shared_ptr<PKNExportLocaleViewController> PKNExportLocaleViewController::initWithStyle(
    std::vector<std::string> locales) {
  std::shared_ptr<PKNExportLocaleViewController> controller(new PKNExportLocaleViewController());
  controller->locales_ = std::move(locales);
  controller->set_title(app::KNString::IDS_RECOGNIZE_SCANNED_TEXT_IN_TITLE());
  // The controller owns this item through its navigation item, so the handler holds the controller
  // weakly to avoid a cycle.
  auto cancel = std::make_shared<platform::ui::BarButtonItem>(
      app::KNString::IDS_CANCEL_STR(), [weak = std::weak_ptr(controller)](platform::ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->cancel();
      });
  cancel->set_accessibility_label(app::KNString::IDS_CANCEL_STR());
  cancel->set_answers_escape(true);
  controller->navigation_item().right_items = {cancel};
  controller->options_received_ = platform::dispatch::NotificationCenter::Default().AddObserver<
      PKNExportLocaleViewController>(
      controller, KNDRVServicesManagerConstants::notificationExportOptionsReceived(), nullptr, nullptr,
      [](PKNExportLocaleViewController& self, const platform::dispatch::Notification& note) {
        // A notification without the locales key, or with a value of another type, leaves the
        // current list alone. The pointer form of any_cast returns null on a type mismatch instead
        // of throwing.
        const auto found = note.user_info.find(PKNExportOptionsViewControllerConstants::exportOptionsLocalesKey);
        if (found == note.user_info.end()) return;
        const auto* locales = std::any_cast<std::vector<std::string>>(&found->second);
        if (!locales) return;
        self.locales_ = *locales;
        // A view that is not loaded yet needs no reload: ViewDidLoad ends with one and picks up
        // the list as it is then.
        if (self.is_view_loaded()) self.tableView().ReloadData();
      });
  return controller;
}

bool PKNExportLocaleViewController::sameLocale(const std::string& a, const std::string& b) {
  return Normalised(a) == Normalised(b);
}

// The first match wins: with the list {"de-de", "fr-fr"} and "fr_FR" stored the result is 1. An
// empty list also gives 0, so the result is not proof that such a row exists.
std::size_t PKNExportLocaleViewController::localeIndex() const {
  const std::string stored = KNPrefs::shared().get_exportLocale();
  const auto found = std::find_if(locales_.begin(), locales_.end(),
                                  [&stored](const std::string& locale) { return sameLocale(locale, stored); });
  return found == locales_.end() ? 0 : static_cast<std::size_t>(found - locales_.begin());
}

// The table's keys must be in the form Normalised produces, or the lookup misses them. "pt_BR" is
// looked up as "pt-br" and gives "Portuguese (Brazil)"; an identifier that is not in the table
// comes back exactly as it was passed in.
std::string PKNExportLocaleViewController::displayNameForLocale(const std::string& locale) {
  static const std::map<std::string, std::string> kNames = {
      {"da-dk", "Danish"},          {"de-de", "German"},         {"en-gb", "English (UK)"},
      {"en-us", "English (US)"},    {"es-es", "Spanish"},        {"fi-fi", "Finnish"},
      {"fr-fr", "French"},          {"it-it", "Italian"},        {"ja-jp", "Japanese"},
      {"nb-no", "Norwegian Bokmål"}, {"nl-nl", "Dutch"},          {"pt-br", "Portuguese (Brazil)"},
      {"sv-se", "Swedish"}};
  const auto found = kNames.find(Normalised(locale));
  return found == kNames.end() ? locale : found->second;
}

void PKNExportLocaleViewController::ViewWillAppear(bool animated) {
  PKNBaseUITableViewController::ViewWillAppear(animated);
  // Begins before the list is visible and ends after it has gone. The two calls form a pair on the
  // same controller, so a change to one of these overrides has to keep the other in step.
  PKNPreventExternalOpen::beginFor(shared_from_this());
}

void PKNExportLocaleViewController::ViewDidDisappear(bool animated) {
  PKNBaseUITableViewController::ViewDidDisappear(animated);
  PKNPreventExternalOpen::endFor(this);
}

void PKNExportLocaleViewController::ViewDidLoad() {
  PKNBaseUITableViewController::ViewDidLoad();
  auto self = std::static_pointer_cast<PKNExportLocaleViewController>(shared_from_this());
  platform::ui::TableView& table = tableView();
  // The cell type is registered before the data source is set and the table reloaded, because
  // filling the table dequeues cells under this identifier.
  table.RegisterCell(kLocaleCell, [] { return std::make_shared<PKNExportOptionsCell>(PKNExportOptionsCell::Kind::kChoice); });
  table.set_data_source(self);
  table.set_list_delegate(self);
  table.set_accessibility_label(app::KNString::IDS_RECOGNIZE_SCANNED_TEXT_IN_TITLE());
  table.ReloadData();
}

// Dismisses the navigation controller, and with it the sheet underneath, rather than going back
// one step. Outside a navigation controller it does nothing.
void PKNExportLocaleViewController::cancel() {
  if (auto* navigation = navigation_controller()) navigation->Dismiss(true);
}

int PKNExportLocaleViewController::NumberOfItems(platform::ui::CellListView&, int) {
  return static_cast<int>(locales_.size());
}

std::shared_ptr<platform::ui::ListCell> PKNExportLocaleViewController::CellForItem(platform::ui::CellListView& list,
                                                                                   const platform::ui::IndexPath& path) {
  auto cell = std::static_pointer_cast<PKNExportOptionsCell>(list.DequeueReusableCell(kLocaleCell, path));
  const auto row = static_cast<std::size_t>(path.item);
  // A row past the end of the list gives an empty text instead of an out-of-range read.
  cell->setText(row < locales_.size() ? displayNameForLocale(locales_[row]) : "");
  // Set for unticked rows too, since a dequeued cell may have served another row before.
  cell->setChecked(row == localeIndex());
  return cell;
}

void PKNExportLocaleViewController::DidSelectItem(platform::ui::CellListView& list,
                                                  const platform::ui::IndexPath& path) {
  list.DeselectItem(path);
  const auto row = static_cast<std::size_t>(path.item);
  // The old row must be read before the preference is written. Afterwards localeIndex would return
  // the new row, and the tick on the old one could not be found and cleared.
  const std::size_t old = localeIndex();
  if (row >= locales_.size() || row == old) return;
  KNPrefs::shared().set_exportLocale(locales_[row]);
  // The two affected cells are changed in place without a reload. If the list has no cell for a
  // row, the cast gives null and the row gets its tick state when CellForItem next fills it.
  if (auto* cell = dynamic_cast<PKNExportOptionsCell*>(list.CellForItem(path))) cell->setChecked(true);
  if (auto* cell = dynamic_cast<PKNExportOptionsCell*>(list.CellForItem({path.section, static_cast<int>(old)})))
    cell->setChecked(false);
}

}  // namespace folivo
