/*
 * Turns sections and rows into frames and places everything a table shows around its cells:
 * headers, separators, the index, the refresh control and a row's action buttons. ComputeLayout
 * stacks the rows and records where the headers go; LayoutSubviews reads that on each pass and
 * positions the views, reusing lines and labels from pools. Row actions come from
 * edit_actions_for_row and appear either as buttons on a row opened by a swipe or as a sheet from
 * a long press, a context click or the Menu key. CollectionView's layout, which wraps items into
 * lines, stands at the end.
 */
#include "platform/ui/table_view.h"

#include <algorithm>

#include "platform/dispatch/executor.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

TableViewCell::TableViewCell(const Rect& frame) : ListCell(frame), text_label_(std::make_shared<Label>()) {
  set_background_color(Color::White());
  AddSubview(text_label_);
}

// Each call sets the background, so a colour given to the cell from outside lasts only until the
// next one.
void TableViewCell::set_selected(bool selected) {
  ListCell::set_selected(selected);
  set_background_color(selected ? Color::Gray(0.85) : Color::White());
}

void TableViewCell::LayoutSubviews() { text_label_->set_frame(bounds().Inset({0, 16, 0, 16})); }

TableView::TableView(const Rect& frame) : CellListView(frame), index_view_(std::make_shared<SectionIndexView>()) {
  // LayoutSubviews shows the index once it has titles.
  index_view_->set_hidden(true);
  index_view_->set_accessibility_label("");
  AddSubview(index_view_);
}

namespace {

// A row's swipe is told apart while the rows scroll, not instead of it.
class SwipeBesideScroll final : public GestureRecognizer::Delegate {
 public:
  bool ShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return true; }
};

}  // namespace

void TableView::DidMoveToWindow() {
  CellListView::DidMoveToWindow();
  // The recognizers are added once; a later move to another window finds them set and leaves here.
  if (swipe_left_) return;
  // This can't be done in the constructor, where no shared_ptr owns the table yet and
  // shared_from_this would fail.
  auto self = std::static_pointer_cast<TableView>(shared_from_this());
  swipe_left_ = std::make_shared<SwipeGestureRecognizer>();
  swipe_left_->direction = SwipeGestureRecognizer::kLeft;
  swipe_right_ = std::make_shared<SwipeGestureRecognizer>();
  swipe_right_->direction = SwipeGestureRecognizer::kRight;
  static const auto beside = std::make_shared<SwipeBesideScroll>();
  for (const auto& swipe : {swipe_left_, swipe_right_}) {
    swipe->set_delegate(beside);
    swipe->AddTarget<TableView>(self, [](TableView& t, GestureRecognizer& g) { t.OnSwipe(g); });
    AddGestureRecognizer(swipe);
  }
  // The table owns the index view, so a strong pointer in its callback would form a cycle and keep
  // both alive.
  index_view_->on_choose = [weak = std::weak_ptr<TableView>(self)](int index, const std::string& title) {
    auto table = weak.lock();
    if (!table || !table->section_for_index_title) return;
    // A negative answer, or none because the callback failed, leaves the rows where they are.
    int section = -1;
    dispatch::RunReportingErrors("section index", [&] { section = table->section_for_index_title(title, index); });
    if (section >= 0) table->ScrollToSection(section, false);
  };
}

// Stacks the header view, then each section's header and rows, from one running y. With a header
// view 50 high, section headers of 28 and two rows of 44, the first header lies at y 50, the rows
// at 78 and 122, and the next section starts at 166.
void TableView::ComputeLayout(double width, std::vector<std::vector<Rect>>& frames, Size& content) {
  double y = table_header_view_ ? table_header_view_->frame().height() : 0;
  const int sections = NumberOfSections();
  // Both lists are indexed by section. An empty rectangle stands for a section without a header,
  // and LayoutSubviews and ScrollToSection test for it.
  header_rects_.assign(sections, Rect());
  header_titles_.assign(sections, std::string());
  for (int s = 0; s < sections; ++s) {
    std::optional<std::string> title;
    if (title_for_header) dispatch::RunReportingErrors("table headers", [&] { title = title_for_header(s); });
    if (title && !title->empty()) {
      header_rects_[s] = Rect(0, y, width, section_header_height);
      header_titles_[s] = *title;
      y += section_header_height;
    }
    const int count = NumberOfItems(s);
    std::vector<Rect> section;
    section.reserve(count);
    for (int i = 0; i < count; ++i) {
      // height_for_row wins over row_height, and its negative answers count as 0. Without it, a
      // negative row_height asks for kDefaultRowHeight, while 0 is taken as it is.
      const double h = height_for_row ? std::max(0.0, height_for_row({s, i}))
                                      : row_height < 0 ? kDefaultRowHeight : row_height;
      section.emplace_back(0, y, width, h);
      y += h;
    }
    // A section without rows still adds its empty list, so that positions in frames match section
    // numbers.
    frames.push_back(std::move(section));
  }
  std::vector<std::string> index;
  if (section_index_titles) dispatch::RunReportingErrors("section index", [&] { index = section_index_titles(); });
  // set_titles forgets the entry last chosen and resets the label, so unchanged titles are left
  // alone on a new layout.
  if (index != index_view_->titles()) index_view_->set_titles(std::move(index));
  content = {width, y};
}

Rect TableView::RectForHeaderInSection(int section) const {
  RectForItem({0, 0});  // lays out when needed
  return section >= 0 && section < static_cast<int>(header_rects_.size()) ? header_rects_[section] : Rect();
}

// Labels are handed out in section order, so the titles come from top to bottom, as of the last
// layout.
std::vector<std::string> TableView::VisibleHeaderTitles() const {
  std::vector<std::string> out;
  for (const auto& label : header_labels_)
    if (!label->hidden()) out.push_back(label->text());
  return out;
}

void TableView::set_table_header_view(std::shared_ptr<View> view) {
  if (table_header_view_) table_header_view_->RemoveFromSuperview();
  table_header_view_ = std::move(view);
  if (table_header_view_) AddSubview(table_header_view_);
  // The rows start below this view, so its height shifts all their frames and they have to be
  // computed again. Null just takes the old view away.
  InvalidateLayout();
}

void TableView::set_refresh_control(std::shared_ptr<RefreshControl> control) {
  if (refresh_control_) refresh_control_->RemoveFromSuperview();
  refresh_control_ = std::move(control);
  // Goes behind the other subviews. It lies above the top of the content and moves no row, so
  // placing the subviews again is enough.
  if (refresh_control_) InsertSubview(refresh_control_, 0);
  SetNeedsLayout();
}

void TableView::ScrollToSection(int section, bool animated) {
  Rect target = RectForHeaderInSection(section);
  // A section without a header is reached by its first row; one with neither doesn't scroll.
  if (target.IsEmpty()) target = RectForItem({section, 0});
  if (target.IsEmpty()) return;
  // Stops the last page at the end of the content: 2000 of content in a height of 480 allows 1520
  // at most, so a section at 1800 scrolls to 1520. Content shorter than the view gives 0.
  const double max_y = std::max(0.0, content_size().height - bounds().height());
  SetContentOffset({content_offset().x, std::clamp(target.MinY(), 0.0, max_y)}, animated);
}

// Places the decorations after the base class has placed the cells, since the separators take
// their frames from them. The order below is also the stacking order: each group is brought to the
// front over the one before, ending with the open row's buttons. The bounds move with the scroll
// offset, so the visible rectangle is in content coordinates, like the rows.
void TableView::LayoutSubviews() {
  CellListView::LayoutSubviews();
  const Rect visible = bounds();
  if (table_header_view_)
    table_header_view_->set_frame({0, 0, visible.width(), table_header_view_->frame().height()});
  // The lines first: headers, the index and an open row's buttons lie over them.
  std::size_t lines = 0;
  if (separator_style_ == SeparatorStyle::kSingleLine) {
    for (ListCell* cell : VisibleCells()) {
      // The pool grows only when more rows are visible than ever before; lines left over are
      // hidden after the loop, not removed.
      if (lines == separators_.size()) {
        auto line = std::make_shared<View>();
        // Lets touches pass through to the row under the line.
        line->set_user_interaction_enabled(false);
        separators_.push_back(line);
      }
      const auto& line = separators_[lines++];
      if (line->superview() != this) AddSubview(line);
      // A cell's own inset replaces the table's, even when it is zero.
      const EdgeInsets inset = cell->separator_inset().value_or(separator_inset_);
      const Rect row = cell->frame();
      line->set_background_color(separator_color_);
      // The line lies inside the row, along its bottom edge. A row 320 wide with a left inset of
      // 16 gets a line at x 16, 304 wide; insets wider than the row give 0, not a negative width.
      line->set_frame({row.MinX() + inset.left, row.MaxY() - kSeparatorThickness,
                       std::max(0.0, row.width() - inset.left - inset.right), kSeparatorThickness});
      line->set_hidden(false);
      BringSubviewToFront(line.get());
    }
  }
  for (std::size_t i = lines; i < separators_.size(); ++i) separators_[i]->set_hidden(true);
  std::size_t used = 0;
  for (std::size_t s = 0; s < header_rects_.size(); ++s) {
    const Rect& r = header_rects_[s];
    // Headers keep their place in the content and scroll away with their rows; only those in view
    // take a label.
    if (r.IsEmpty() || !r.Intersects(visible)) continue;
    if (used == header_labels_.size()) {
      auto label = std::make_shared<Label>();
      label->set_font(Font::Bold(15));
      label->set_background_color(Color::Gray(0.96));
      header_labels_.push_back(label);
    }
    const auto& label = header_labels_[used++];
    if (label->superview() != this) AddSubview(label);
    label->set_hidden(false);
    // A label's new text lays its superview out again: only a change.
    if (label->text() != header_titles_[s]) label->set_text(header_titles_[s]);
    label->set_accessibility_label(header_titles_[s]);
    // Indents the title by 16, in line with the text of the cells.
    label->set_frame(r.Inset({0, 16, 0, 0}));
    BringSubviewToFront(label.get());
  }
  for (std::size_t i = used; i < header_labels_.size(); ++i) header_labels_[i]->set_hidden(true);
  const bool index_shown = !index_view_->titles().empty();
  index_view_->set_hidden(!index_shown);
  if (index_shown) {
    // Starting from the visible top on each pass holds the index still while the rows scroll under
    // it.
    index_view_->set_frame({visible.MaxX() - SectionIndexView::kWidth, visible.MinY(), SectionIndexView::kWidth,
                            visible.height()});
    BringSubviewToFront(index_view_.get());
  }
  if (refresh_control_) {
    // The frame ends at y 0, just above the content, so the control comes into view only when the
    // rows are pulled down past their top.
    refresh_control_->set_frame({0, -RefreshControl::kHeight, visible.width(), RefreshControl::kHeight});
    // Pulled far enough past the top while the finger is down.
    if (is_dragging() && visible.MinY() <= -RefreshControl::kPullDistance) refresh_control_->Trigger();
  }
  if (actions_view_ && actions_row_) {
    // Looked up on each pass, so the buttons follow their row when its frame changes. They keep
    // their total width and end at the row's right edge.
    const Rect row = RectForItem(*actions_row_);
    const double width = actions_view_->frame().width();
    actions_view_->set_frame({row.MaxX() - width, row.MinY(), width, row.height()});
    BringSubviewToFront(actions_view_.get());
  }
}

void TableView::set_separator_style(SeparatorStyle style) {
  separator_style_ = style;
  // LayoutSubviews does the rest: with a style other than kSingleLine it uses no line, and its
  // clean-up loop hides the whole pool.
  SetNeedsLayout();
}

void TableView::set_separator_color(const Color& color) {
  separator_color_ = color;
  SetNeedsLayout();
}

void TableView::set_separator_inset(const EdgeInsets& inset) {
  separator_inset_ = inset;
  SetNeedsLayout();
}

std::vector<Rect> TableView::VisibleSeparatorFrames() const {
  std::vector<Rect> frames;
  for (const auto& line : separators_)
    if (!line->hidden()) frames.push_back(line->frame());
  // The pool follows the order of VisibleCells, which need not run from top to bottom.
  std::sort(frames.begin(), frames.end(), [](const Rect& a, const Rect& b) { return a.MinY() < b.MinY(); });
  return frames;
}

bool TableView::ShouldSelectAt(Point content_point) const {
  if (actions_row_) {
    // The open row's buttons take their own taps; a touch elsewhere
    // closes the row and selects nothing.
    if (actions_view_ && actions_view_->frame().Contains(content_point)) return false;
    // The query is const, but closing the row changes the table, hence the cast.
    const_cast<TableView*>(this)->HideRowActions(true);
    return false;
  }
  // A shown index keeps the rightmost strip for itself: with the right edge at 320 and kWidth 24,
  // a touch at x 290 selects a row and one at 300 doesn't.
  return index_view_->hidden() || content_point.x < bounds().MaxX() - SectionIndexView::kWidth;
}

// ---- A row's actions

bool TableView::ShowRowActions(const IndexPath& path) {
  // Paths outside the table are turned away before they reach the callback.
  if (path.section < 0 || path.section >= NumberOfSections() || path.item < 0 || path.item >= NumberOfItems(path.section))
    return false;
  std::vector<TableViewRowAction> actions;
  if (edit_actions_for_row) dispatch::RunReportingErrors("row actions", [&] { actions = edit_actions_for_row(path); });
  // Leaves before anything changes, so a row already open stays open when this one has no actions.
  if (actions.empty()) return false;
  // Only one row is open at a time. This has to come before the new state is stored, because it
  // clears that state and reports the path it finds there as ended.
  HideRowActions(false);
  actions_row_ = path;
  shown_actions_ = actions;
  if (will_begin_editing_row) dispatch::RunReportingErrors("row actions", [&] { will_begin_editing_row(path); });
  actions_view_ = std::make_shared<View>();
  actions_view_->set_clips_to_bounds(true);
  // The first action at the row's edge, the others before it.
  std::vector<double> widths;
  double total = 0;
  const Font font(15);
  for (const auto& action : actions) {
    // Room for the title and 30 of padding, but at least 74: a title 30 wide gives 74, one 60 wide
    // gives 90.
    widths.push_back(std::max(74.0, font.Width(action.title) + 30));
    total += widths.back();
  }
  // Buttons are placed from right to left. Widths of 74 and 90 make a total of 164, so the first
  // action lies at x 90 and the second at x 0.
  double x = total;
  auto self = std::static_pointer_cast<TableView>(shared_from_this());
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const auto& action = actions[i];
    x -= widths[i];
    auto button = std::make_shared<Button>(Rect(x, 0, widths[i], RectForItem(path).height()));
    button->SetTitle(action.title);
    button->SetTitleColor(Color::White());
    button->set_font(font);
    // A destructive action takes the destructive colour even if it has a background colour of its
    // own.
    button->set_background_color(action.style == TableViewRowAction::Style::kDestructive
                                     ? TableViewRowAction::DestructiveColor()
                                     : action.background_color.value_or(TableViewRowAction::NormalColor()));
    button->set_accessibility_label(action.title);
    button->AddAction(ControlEvent::kTouchUpInside, [weak = std::weak_ptr<TableView>(self), path, i](Control&) {
      auto table = weak.lock();
      // The list is emptied when the row closes, so the captured index is checked again at the
      // tap.
      if (!table || i >= table->shown_actions_.size()) return;
      // A copy, because RunRowAction closes the row first, which clears shown_actions_; a
      // reference would dangle by the time the handler runs.
      const TableViewRowAction chosen = table->shown_actions_[i];
      table->RunRowAction(path, chosen);
    });
    actions_view_->AddSubview(button);
  }
  // Only the size matters here; the next layout moves the view to its row.
  actions_view_->set_frame({0, 0, total, RectForItem(path).height()});
  AddSubview(actions_view_);
  SetNeedsLayout();
  return true;
}

// Closes the row before running the handler, so did_end_editing_row comes first and the handler
// finds no row open.
void TableView::RunRowAction(const IndexPath& path, const TableViewRowAction& action) {
  HideRowActions(true);
  if (action.handler) dispatch::RunReportingErrors("row action", [&] { action.handler(path); });
}

void TableView::HideRowActions(bool) {
  // Without an open row nothing happens, so did_end_editing_row runs once for each row that was
  // opened.
  if (!actions_row_) return;
  // Copied before the reset, since the callback below still needs it. All state is cleared by
  // then, so a callback that opens another row isn't undone here.
  const IndexPath path = *actions_row_;
  actions_row_.reset();
  shown_actions_.clear();
  if (actions_view_) actions_view_->RemoveFromSuperview();
  actions_view_.reset();
  if (did_end_editing_row) dispatch::RunReportingErrors("row actions", [&] { did_end_editing_row(path); });
  SetNeedsLayout();
}

std::vector<std::shared_ptr<View>> TableView::RowActionButtons() const {
  if (!actions_view_) return {};
  return actions_view_->subviews();
}

// Answers false when no row is open or no shown action has this title; among equal titles the
// first one wins.
bool TableView::TriggerRowAction(const std::string& title) {
  if (!actions_row_) return false;
  for (const auto& action : shown_actions_) {
    if (action.title != title) continue;
    const TableViewRowAction chosen = action;
    RunRowAction(*actions_row_, chosen);
    return true;
  }
  return false;
}

// Offers the actions that a swipe would show, but in a sheet, so it needs a view controller to
// present it. Without actions or a presenter it returns false and leaves an open row as it was.
bool TableView::ShowRowActionsMenu(const IndexPath& path) {
  if (path.section < 0 || path.section >= NumberOfSections() || path.item < 0 || path.item >= NumberOfItems(path.section))
    return false;
  std::vector<TableViewRowAction> actions;
  if (edit_actions_for_row) dispatch::RunReportingErrors("row actions", [&] { actions = edit_actions_for_row(path); });
  ViewController* presenter = FrontmostPresenter(window());
  if (actions.empty() || !presenter) return false;
  HideRowActions(false);
  auto sheet = AlertController::Make("", "", AlertController::Style::kActionSheet);
  for (const auto& action : actions) {
    // Each entry keeps its own copy of the handler and the path, as the choice is made after this
    // method has returned and its local list is gone.
    sheet->AddAction({action.title,
                      action.style == TableViewRowAction::Style::kDestructive ? AlertAction::Style::kDestructive
                                                                              : AlertAction::Style::kDefault,
                      [handler = action.handler, path](const AlertAction&) {
                        if (handler) handler(path);
                      }});
  }
  sheet->AddAction({row_actions_cancel_title, AlertAction::Style::kCancel, nullptr});
  sheet->modal_presentation_style = PresentationStyle::kPopover;
  // The row is scrolled into view and laid out at once, so that it has a cell for the popover to
  // point at.
  ScrollToItem(path, false);
  LayoutIfNeeded();
  if (PopoverPresentationController* popover = sheet->popover_presentation_controller()) {
    if (ListCell* cell = CellForItem(path)) {
      popover->set_source_view(std::static_pointer_cast<View>(cell->shared_from_this()));
      popover->set_source_rect(cell->bounds());
    } else {
      // Without a cell, the popover points at the row's rectangle in the table.
      popover->set_source_view(std::static_pointer_cast<View>(shared_from_this()));
      popover->set_source_rect(RectForItem(path));
    }
  }
  presenter->Present(sheet, true);
  return true;
}

// Accepts a press only on a row that has actions. To find out, it asks edit_actions_for_row, which
// is asked again when the menu is built, so one long press calls it twice.
bool TableView::TakesLongPressAt(Point point) const {
  if (!row_actions_by_long_press || editing() || !edit_actions_for_row) return false;
  const auto path = IndexPathAt(point);
  if (!path) return false;
  std::vector<TableViewRowAction> actions;
  dispatch::RunReportingErrors("row actions", [&] { actions = edit_actions_for_row(*path); });
  return !actions.empty();
}

void TableView::LongPressedAt(Point point) { ContextClicked(point); }

bool TableView::ContextClicked(Point point) {
  const auto path = IndexPathAt(point);
  if (!path) return false;
  // Runs before the menu is tried, so it takes effect even on a row without actions.
  SelectForActions(*path);
  return ShowRowActionsMenu(*path);
}

bool TableView::KeyPressed(const std::string& key) {
  if (key == "Menu" && keyboard_navigation) {
    if (const auto path = selected_index_path()) {
      SelectForActions(*path);
      ShowRowActionsMenu(*path);
    }
    // The key counts as handled even when no row is selected or no menu appears.
    return true;
  }
  if (key == "F5" && refresh_control_ && keyboard_navigation) {
    refresh_control_->Trigger();
    return true;
  }
  // Escape is taken only while a row is open; otherwise the base class gets it.
  if (key == "Escape" && actions_row_) {
    HideRowActions(true);
    return true;
  }
  return CellListView::KeyPressed(key);
}

void TableView::OnSwipe(GestureRecognizer& swipe) {
  // Acting on the end state alone makes each swipe count once.
  if (swipe.state() != GestureState::kEnded) return;
  // Both recognizers call this method and are told apart by address: right closes the open row,
  // left opens the one under the swipe.
  if (&swipe == swipe_right_.get()) {
    HideRowActions(true);
    return;
  }
  if (editing()) return;
  if (const auto path = IndexPathAt(swipe.LocationIn(this))) ShowRowActions(*path);
}

// Fills lines from left to right and wraps when an item would pass the right inset. In a width of
// 320 with side insets of 10, spacing of 10 and items 100 wide, items start at x 10 and 120; a
// third at 230 would end at 330, past 310, so it starts the next line.
void CollectionView::ComputeLayout(double width, std::vector<std::vector<Rect>>& frames, Size& content) {
  double y = 0;
  for (int s = 0; s < NumberOfSections(); ++s) {
    const int count = NumberOfItems(s);
    std::vector<Rect> section;
    section.reserve(count);
    y += section_inset.top;
    const double left = section_inset.left, right = width - section_inset.right;
    double x = left, row_height = 0;
    for (int i = 0; i < count; ++i) {
      Size size = size_for_item ? size_for_item({s, i}) : item_size;
      // An item is never wider than its line. The inner max keeps the upper limit from going below
      // 0 when the insets exceed the width, since std::clamp needs its limits in order.
      size = {std::clamp(size.width, 0.0, std::max(0.0, right - left)), std::max(0.0, size.height)};
      // The first item of a line never wraps, so no empty line is made.
      if (x > left && x + size.width > right) {  // wrap
        y += row_height + minimum_line_spacing;
        x = left;
        row_height = 0;
      }
      section.emplace_back(x, y, size.width, size.height);
      x += size.width + minimum_interitem_spacing;
      // The tallest item sets the line's height; the others are aligned to its top.
      row_height = std::max(row_height, size.height);
    }
    // Adds the last line, which no wrap has counted, without line spacing after it. A section
    // without items takes just its top and bottom insets.
    y += row_height + section_inset.bottom;
    frames.push_back(std::move(section));
  }
  content = {width, y};
}

}  // namespace platform::ui
