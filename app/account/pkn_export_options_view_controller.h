// The export options sheet: the target formats the service offers (the
// first one chosen), the language of text recognition (the stored one,
// changed in the language list pushed from here), and Convert. It waits,
// under an overlay that leaves Cancel usable, for the lists the services
// layer posts; Convert closes the sheet and then calls back once with the
// chosen format's file extension and the stored language. Cancel calls
// nothing.
//
// A format's extension is the text in the parentheses ending its display
// string ("Word Document (*.docx)", "Word Document (docx)"); a format
// without one is not offered, and without any format Convert is disabled.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/pkn_export_locale_view_controller.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "services/cloud/ui/kn_export_options_presenting.h"
#include "viewer/ui/pkn_progress_view_controller.h"

namespace folivo {

class PKNExportOptionsViewController : public platform::ui::ViewController,
                                       public platform::ui::CellListView::DataSource,
                                       public platform::ui::CellListView::Delegate,
                                       public PKNProgressCancelRequestProtocol,
                                       public KNExportOptionsSheet {
 public:
  using Completion = KNExportOptionsPresenting::Completion;
  enum Section { kFormatsSection = 0, kLanguageSection = 1, kConvertSection = 2 };

  // Made and presented, as the root of its own navigation, from the
  // frontmost controller.
  static std::shared_ptr<PKNExportOptionsViewController> presentWithLocales(const std::vector<std::string>& locales,
                                                                            const std::vector<std::string>& filenames,
                                                                            Completion completion);
  static std::shared_ptr<PKNExportOptionsViewController> initWithLocales(const std::vector<std::string>& locales,
                                                                         const std::vector<std::string>& filenames,
                                                                         Completion completion);
  ~PKNExportOptionsViewController() override;

  // The file extension a format's display string names, if any.
  static std::optional<std::string> extensionOfFormat(const std::string& format);

  std::size_t numFiles() const { return num_files_; }
  const std::vector<std::string>& formats() const { return formats_; }
  std::size_t formatIndex() const { return format_index_; }
  // None while no format is offered.
  std::optional<std::string> format() const;
  bool exportOptionsPending() const { return pending_; }
  const std::shared_ptr<PKNExportLocaleViewController>& detailsViewController() const { return details_; }
  const std::shared_ptr<PKNProgressViewController>& progressViewController() const { return progress_; }
  platform::ui::TableView& optionsTableView();
  // The format section's header.
  std::string formatsHeader() const;

  void exportOptionsReceived(const platform::dispatch::Notification& note);
  void convert();
  void cancel();
  void dismissProgressView();

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidAppear(bool animated) override;

  // ---- DataSource and Delegate
  int NumberOfSections(platform::ui::CellListView&) override;
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;

  // ---- KNExportOptionsSheet
  void pushErrorPage(const std::string& title, std::function<void()> network_available) override;

 private:
  PKNExportOptionsViewController() = default;

  std::size_t num_files_ = 0;
  Completion completion_;
  std::vector<std::string> formats_;
  std::size_t format_index_ = 0;
  bool pending_ = true;
  std::shared_ptr<PKNExportLocaleViewController> details_;
  std::shared_ptr<PKNProgressViewController> progress_;
  std::shared_ptr<platform::ui::TableView> table_;
  platform::dispatch::Observation options_received_;
};

}  // namespace folivo
