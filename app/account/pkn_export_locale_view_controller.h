// The language list of the export options sheet: the languages in which
// the conversion service recognises scanned text, the stored one checked.
// A tap stores the tapped language as the user's choice ("exportLocale");
// the list stays until the user goes back. Cancel closes the whole sheet.
// A newer list from the service replaces the one it opened with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/observation.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace folivo {

class PKNExportLocaleViewController : public PKNBaseUITableViewController,
                                      public platform::ui::CellListView::DataSource,
                                      public platform::ui::CellListView::Delegate {
 public:
  static std::shared_ptr<PKNExportLocaleViewController> initWithStyle(std::vector<std::string> locales);

  const std::vector<std::string>& locales() const { return locales_; }
  // The stored language's row (identifiers compared without regard to
  // case or "_" and "-"), 0 when it is not in the list.
  std::size_t localeIndex() const;
  // A language identifier's name for people ("fr-fr": French (France)).
  static std::string displayNameForLocale(const std::string& locale);
  // The same identifier written two ways ("pt_BR", "pt-br").
  static bool sameLocale(const std::string& a, const std::string& b);

  void ViewDidLoad() override;
  // While the list is up, files handed over by other apps wait.
  void ViewWillAppear(bool animated) override;
  void ViewDidDisappear(bool animated) override;
  void cancel();

  // ---- DataSource and Delegate
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;

 private:
  PKNExportLocaleViewController() = default;
  std::vector<std::string> locales_;
  platform::dispatch::Observation options_received_;
};

}  // namespace folivo
