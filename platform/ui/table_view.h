// TableView: one column of rows of the delegate's heights (row_height
// unless it says otherwise), sections one after another. CollectionView
// with a flow layout: items of item_size (or the delegate's) left to right
// in rows with spacing, wrapped at the width, sections one after another
// within their insets.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/cell_list_view.h"
#include "platform/ui/label.h"

namespace platform::ui {

class TableViewCell : public ListCell {
 public:
  explicit TableViewCell(const Rect& frame = {});
  std::string DebugName() const override { return "TableViewCell"; }
  Label& text_label() { return *text_label_; }
  void set_selected(bool selected) override;
  void LayoutSubviews() override;
  void PrepareForReuse() override { text_label_->set_text(""); }

 private:
  std::shared_ptr<Label> text_label_;
};

class TableView : public CellListView {
 public:
  using CellListView::CellListView;
  std::string DebugName() const override { return "TableView"; }
  // The rows' height; kAutomaticDimension lets the table choose (44).
  static constexpr double kAutomaticDimension = -1;
  static constexpr double kDefaultRowHeight = 44;
  double row_height = kDefaultRowHeight;
  // A row's height; null: row_height for all.
  std::function<double(const IndexPath&)> height_for_row;

 protected:
  void ComputeLayout(double width, std::vector<std::vector<Rect>>& frames, Size& content) override;
};

class CollectionView : public CellListView {
 public:
  using CellListView::CellListView;
  std::string DebugName() const override { return "CollectionView"; }
  Size item_size = {50, 50};
  std::function<Size(const IndexPath&)> size_for_item;
  double minimum_interitem_spacing = 10;
  double minimum_line_spacing = 10;
  EdgeInsets section_inset;

 protected:
  void ComputeLayout(double width, std::vector<std::vector<Rect>>& frames, Size& content) override;
};

}  // namespace platform::ui
