// TablePopover: a small table shown in a popover to pick one or several
// of a list of texts, each with an optional image of the viewer bundle.
// It reports the chosen indices (ascending) through the result block and,
// for single selection, asks its owner to dismiss it through the dismiss
// block; it never dismisses itself. A chosen row shows a checkmark and the
// selected-choice text colour (setCheckedAndBlue).
//
// Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace folivo {

// A row's checked look: a checkmark and the selected-choice colour, or
// none and black.
void setCheckedAndBlue(platform::ui::TableViewCell& cell, bool checked);

class TablePopover : public platform::ui::ViewController,
                     public platform::ui::CellListView::DataSource,
                     public platform::ui::CellListView::Delegate {
 public:
  using ResultBlock = std::function<void(const std::vector<std::size_t>& selected)>;
  using DismissBlock = std::function<void(TablePopover& popover)>;
  static constexpr const char* kReuseIdentifier = "TablePopoverCell";
  static constexpr double kWidth = 320;
  static constexpr double kFontSize = 18;

  // Default indices not below the number of entries are ignored; a
  // repeated one selects its entry once.
  static std::shared_ptr<TablePopover> initPopoverWithEntries(
      std::vector<std::string> entries, std::optional<std::vector<std::string>> images, bool multipleSelectionsAllowed,
      const std::vector<std::size_t>& defaultSelectedItems, ResultBlock resultBlock, DismissBlock dismissBlock);

  const std::vector<std::string>& entries() const { return entries_; }
  const std::optional<std::vector<std::string>>& images() const { return images_; }
  // One byte an entry, 1 when it is selected.
  const std::vector<std::uint8_t>& entrySelected() const { return entry_selected_; }
  bool multipleSelectionsAllowed() const { return multiple_; }
  platform::ui::TableView& tableView();

  void LoadView() override;
  // ---- DataSource
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  // ---- Delegate
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;

 private:
  TablePopover() = default;

  std::vector<std::string> entries_;
  std::optional<std::vector<std::string>> images_;
  std::vector<std::uint8_t> entry_selected_;
  bool multiple_ = false;
  ResultBlock result_block_;
  DismissBlock dismiss_block_;
  std::shared_ptr<platform::ui::TableView> table_;
};

}  // namespace folivo
