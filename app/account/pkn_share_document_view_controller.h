// The small sheet that asks what to share of a document with comments or
// form fields: the document as saved (option 0) or a flattened copy
// (option 1), each a row with its icon, title and description. A row's
// choice is reported at once to analytics and handed to the caller once
// the sheet has closed; Cancel hands (false, 0) at once. Both rows are as
// high as the longer description needs at the sheet's width.
//
// Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/cell_list_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace app {

struct PKNShareDocumentViewControllerConstants {
  static constexpr double controllerWidth = 540;
  static constexpr double controllerHeight = 330;
  static constexpr double labelVerticalPadding = 15;
  static constexpr double titleLabelHeight = 21;
  static constexpr double paddingBetweenViews = 4;
  static constexpr double detailTextViewLeftPadding = 84;
  static constexpr double detailTextViewRightPadding = 14;
  static constexpr double detailTextViewFontSize = 14;
  static constexpr double cellContentDelta = 1;
};

class PKNShareDocOptionCellView : public platform::ui::ListCell {
 public:
  static constexpr const char* kReuseIdentifier = "myShareDocCellView";
  static platform::ui::Color docOptionDetailTextColor() { return platform::ui::Color::Gray(0.6); }

  PKNShareDocOptionCellView();
  std::string DebugName() const override { return "PKNShareDocOptionCellView"; }
  platform::ui::View& iconView() { return *icon_view_; }
  platform::ui::Label& docOptionLabel() { return *doc_option_label_; }
  platform::ui::Label& docOptionDetailTextView() { return *detail_; }
  void setHighlighted(bool highlighted);
  void set_selected(bool selected) override {
    ListCell::set_selected(selected);
    setHighlighted(selected);
  }
  void LayoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::View> icon_view_;
  std::shared_ptr<platform::ui::Label> doc_option_label_, detail_;
};

class PKNShareDocumentViewController : public platform::ui::ViewController,
                                       public platform::ui::CellListView::DataSource,
                                       public platform::ui::CellListView::Delegate {
 public:
  using Completion = std::function<void(bool share, unsigned option)>;
  static constexpr unsigned optionOriginal = 0;
  static constexpr unsigned optionFlattenedCopy = 1;

  // Presents the sheet in its own navigation at its size over the
  // front-most screen; the path is not used (callers pass none).
  static std::shared_ptr<PKNShareDocumentViewController> presentViewControllerWithFilePath(
      const std::optional<std::string>& path, Completion completion);
  static std::shared_ptr<PKNShareDocumentViewController> make(Completion completion);
  ~PKNShareDocumentViewController() override;

  platform::ui::TableView& shareOptionsTableView();
  // Both rows' height for the view's current width.
  double rowHeight();
  void cancel();

  void LoadView() override;
  void ViewDidLoad() override;
  int NumberOfItems(platform::ui::CellListView&, int) override { return 2; }
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;

 private:
  PKNShareDocumentViewController() = default;
  Completion completion_;
  std::shared_ptr<platform::ui::TableView> table_;
};

}  // namespace app
