// TableView: one column of rows of the delegate's heights (row_height
// unless it says otherwise), sections one after another, each under its
// header when it has a title; a header view above the first section (a
// search bar) that scrolls with the rows; an index of the sections beside
// them; and a row's actions: swiped open beside the row (a swipe to the
// left), or, on a desktop, a right click, the Menu key or (where asked) a
// long press shows them as a popover menu at the row. CollectionView
// with a flow layout: items of item_size (or the delegate's) left to right
// in rows with spacing, wrapped at the width, sections one after another
// within their insets.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/cell_list_view.h"
#include "platform/ui/label.h"
#include "platform/ui/refresh_control.h"
#include "platform/ui/section_index_view.h"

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

// One of a row's actions: the red destructive style or the normal one with
// its background colour (none: the style's grey).
struct TableViewRowAction {
  enum class Style { kDestructive, kNormal };
  Style style = Style::kNormal;
  std::string title;
  std::optional<Color> background_color;
  std::function<void(const IndexPath&)> handler;
  static Color DestructiveColor() { return Color::Rgb(1, 59 / 255.0, 48 / 255.0); }
  static Color NormalColor() { return Color::Gray(0.78); }
};

class TableView : public CellListView {
 public:
  explicit TableView(const Rect& frame = {});
  std::string DebugName() const override { return "TableView"; }
  void DidMoveToWindow() override;
  void LayoutSubviews() override;

  // ---- Headers and the index
  // A section's header title; none or empty: no header.
  std::function<std::optional<std::string>(int section)> title_for_header;
  static constexpr double kSectionHeaderHeight = 28;
  double section_header_height = kSectionHeaderHeight;
  // The header's frame in the content (empty: none).
  Rect RectForHeaderInSection(int section) const;
  // The header titles on screen, top to bottom.
  std::vector<std::string> VisibleHeaderTitles() const;
  // Above the first section, its own height, scrolled with the rows.
  void set_table_header_view(std::shared_ptr<View> view);
  View* table_header_view() const { return table_header_view_.get(); }
  // The index entries (none: no index), asked again at each reload.
  std::function<std::vector<std::string>()> section_index_titles;
  // The section an entry leads to; -1: none (the answer scrolled itself).
  std::function<int(const std::string& title, int index)> section_for_index_title;
  SectionIndexView& section_index_view() { return *index_view_; }
  // Scrolls the section's header (else its first row) to the top.
  void ScrollToSection(int section, bool animated);

  // ---- Pull to refresh (none: the rows do not refresh)
  void set_refresh_control(std::shared_ptr<RefreshControl> control);
  RefreshControl* refresh_control() const { return refresh_control_.get(); }

  // ---- A row's actions
  std::function<std::vector<TableViewRowAction>(const IndexPath&)> edit_actions_for_row;
  std::function<void(const IndexPath&)> will_begin_editing_row;
  std::function<void(const IndexPath&)> did_end_editing_row;
  // Opens the row's actions beside it (what a swipe does); false when it
  // has none.
  bool ShowRowActions(const IndexPath& path);
  // The same actions as a popover menu at the row (a right click, the
  // Menu key); false when the row has none or no controller can present.
  bool ShowRowActionsMenu(const IndexPath& path);
  // Closes the open row (its actions beside it).
  void HideRowActions(bool animated);
  std::optional<IndexPath> row_with_actions_shown() const { return actions_row_; }
  // The buttons of the open row, in order.
  std::vector<std::shared_ptr<View>> RowActionButtons() const;
  // Chooses the open row's action of that title as a tap would.
  bool TriggerRowAction(const std::string& title);
  // The popover menu's last entry.
  std::string row_actions_cancel_title = "Cancel";
  // A long press on a row that has actions shows them as the menu too
  // (while not editing); off, a long press is a slow tap.
  bool row_actions_by_long_press = false;
  bool TakesLongPressAt(Point point) const override;
  void LongPressedAt(Point point) override;
  bool ContextClicked(Point point) override;
  bool KeyPressed(const std::string& key) override;
  // The rows' height; kAutomaticDimension lets the table choose (44).
  static constexpr double kAutomaticDimension = -1;
  static constexpr double kDefaultRowHeight = 44;
  double row_height = kDefaultRowHeight;
  // A row's height; null: row_height for all.
  std::function<double(const IndexPath&)> height_for_row;

  // ---- Separators: a line along each row's bottom edge, from the inset's
  // left to the width less its right (a cell's own inset wins). Tables
  // draw none unless asked.
  enum class SeparatorStyle { kNone, kSingleLine };
  static constexpr double kSeparatorThickness = 1;
  SeparatorStyle separator_style() const { return separator_style_; }
  void set_separator_style(SeparatorStyle style);
  const Color& separator_color() const { return separator_color_; }
  void set_separator_color(const Color& color);
  const EdgeInsets& separator_inset() const { return separator_inset_; }
  void set_separator_inset(const EdgeInsets& inset);
  // The lines on screen, in the content's coordinates, top to bottom.
  std::vector<Rect> VisibleSeparatorFrames() const;

 protected:
  void ComputeLayout(double width, std::vector<std::vector<Rect>>& frames, Size& content) override;
  bool ShouldSelectAt(Point content_point) const override;

 private:
  void RunRowAction(const IndexPath& path, const TableViewRowAction& action);
  void OnSwipe(GestureRecognizer& swipe);

  std::vector<Rect> header_rects_;
  std::vector<std::string> header_titles_;
  std::vector<std::shared_ptr<Label>> header_labels_;
  SeparatorStyle separator_style_ = SeparatorStyle::kNone;
  Color separator_color_ = Color::Gray(0.78);
  EdgeInsets separator_inset_{0, 15, 0, 0};
  std::vector<std::shared_ptr<View>> separators_;
  std::shared_ptr<View> table_header_view_;
  std::shared_ptr<RefreshControl> refresh_control_;
  std::shared_ptr<SectionIndexView> index_view_;
  std::optional<IndexPath> actions_row_;
  std::vector<TableViewRowAction> shown_actions_;
  std::shared_ptr<View> actions_view_;
  std::shared_ptr<SwipeGestureRecognizer> swipe_left_;
  std::shared_ptr<SwipeGestureRecognizer> swipe_right_;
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
