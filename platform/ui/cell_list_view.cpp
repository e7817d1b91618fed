/*
 * Shows a list through cells for just the items on screen. ReadCounts caches the item counts,
 * EnsureLayout keeps a frame for each item, and LayoutSubviews makes cells for the frames that
 * meet the bounds; Recycle puts the others in a pool that DequeueReusableCell draws from. Layout,
 * selection and keys work from the cached counts, so a change of the data has to be followed by
 * ReloadData or a batch update. SelectItem and DeselectItem only mark items, and their callers
 * tell the delegate. During a reorder PlaceOf and ItemShownIn shift the rows on screen, while the
 * data source moves the item only at the drop.
 */
#include "platform/ui/cell_list_view.h"

#include <algorithm>
#include <iterator>

#include "platform/dispatch/executor.h"
#include "platform/ui/window.h"

namespace platform::ui {

bool ListCell::TakesKeyboardFocus() const {
  // A row that only holds controls (a panel of buttons) is passed over for them.
  const auto* list = dynamic_cast<const CellListView*>(superview());
  // False as well for a cell that is in no list, where the cast gives null.
  return list && list->allows_selection && is_accessibility_element();
}

void ListCell::set_selected(bool selected) {
  selected_ = selected;
  SetNeedsDisplay();
}

namespace {

// Reordering's long press begins only in a list that reorders by it, or
// where a subclass takes it (a row's menu). A long press that begins takes
// the touch from the view under it, so anywhere else a press held a moment
// on a control inside the list (a button of a footer's panel, a slow
// click) would end in nothing.
class ReorderPressGate final : public GestureRecognizer::Delegate {
 public:
  // A plain reference, because the list owns the gate: a shared pointer back to the list would
  // keep both alive for good.
  explicit ReorderPressGate(const CellListView& list) : list_(list) {}
  bool ShouldBegin(GestureRecognizer& press) override {
    return list_.reorder_by_long_press || list_.TakesLongPressAt(press.LocationIn(&list_));
  }

 private:
  const CellListView& list_;
};

}  // namespace

CellListView::CellListView(const Rect& frame)
    : ScrollView(frame),
      tap_(std::make_shared<TapGestureRecognizer>()),
      press_(std::make_shared<LongPressGestureRecognizer>()),
      press_gate_(std::make_shared<ReorderPressGate>(*this)) {
  press_->set_delegate(press_gate_);
}

void CellListView::DidMoveToWindow() {
  ScrollView::DidMoveToWindow();
  // The recognizers are wired here because shared_from_this can't be used in the constructor. The
  // tap having a view marks that as done, so moving to another window doesn't add the targets
  // twice.
  if (!tap_->view()) {
    auto self = std::static_pointer_cast<CellListView>(shared_from_this());
    tap_->AddTarget<CellListView>(self, [](CellListView& v, GestureRecognizer& g) { v.OnTap(g); });
    press_->AddTarget<CellListView>(self, [](CellListView& v, GestureRecognizer& g) { v.OnLongPress(g); });
    // A control inside a row keeps its touch when the list recognizes a tap as well.
    tap_->cancels_touches_in_view = false;
    AddGestureRecognizer(tap_);
    AddGestureRecognizer(press_);
  }
}

void CellListView::set_data_source(std::shared_ptr<DataSource> source) {
  data_source_ = source;
  ReloadData();
}

void CellListView::set_list_delegate(std::shared_ptr<Delegate> delegate) {
  list_delegate_ = delegate;
  // The scroll view gets the same object, so one delegate hears of both scrolling and the list.
  set_delegate(delegate);
}

void CellListView::RegisterCell(const std::string& identifier, std::function<std::shared_ptr<ListCell>()> factory) {
  factories_[identifier] = std::move(factory);
}

// Takes the cell recycled last under this identifier, or has the registered factory make one when
// the pool is empty. RegisterCell must have run for the identifier by then, otherwise this throws.
std::shared_ptr<ListCell> CellListView::DequeueReusableCell(const std::string& identifier, const IndexPath& path) {
  auto& pool = pool_[identifier];
  std::shared_ptr<ListCell> cell;
  if (!pool.empty()) {
    cell = pool.back();
    pool.pop_back();
    ++cells_reused_;
    dispatch::RunReportingErrors("cell reuse", [&] { cell->PrepareForReuse(); });
  } else {
    auto factory = factories_.find(identifier);
    if (factory == factories_.end())
      throw dispatch::InvariantError("no cell is registered for the identifier \"" + identifier + "\"");
    cell = factory->second();
    if (!cell) throw dispatch::InvariantError("the factory of \"" + identifier + "\" made no cell");
    ++cells_made_;
  }
  // Recycle files the cell under this name, so it returns to the pool it can be reused from.
  cell->reuse_identifier_ = identifier;
  cell->index_path_ = path;
  return cell;
}

void CellListView::ReadCounts() {
  counts_.clear();
  DataSource* source = data_source();
  if (!source) return;
  dispatch::RunReportingErrors("list data source", [&] {
    // Negative counts are taken as zero. With no data source the list is left with no sections.
    const int sections = std::max(0, source->NumberOfSections(*this));
    for (int s = 0; s < sections; ++s) counts_.push_back(std::max(0, source->NumberOfItems(*this, s)));
  });
}

void CellListView::ReloadData() {
  // Loops over a copy, since Recycle erases from visible_.
  for (const auto& [path, cell] : std::map(visible_)) Recycle(path);
  // Both kinds of selection go without a word to the delegate: the old paths may name other items
  // now.
  if (selected_) selected_.reset();
  multi_selected_.clear();
  ReadCounts();
  InvalidateLayout();
}

int CellListView::NumberOfItems(int section) const {
  // An unknown section has zero items, so callers can ask about any section number.
  return section >= 0 && section < NumberOfSections() ? counts_[section] : 0;
}

void CellListView::EnsureLayout() {
  // The frames depend on the width alone, so scrolling or a change of height reuses them.
  if (layout_valid_ && layout_width_ == bounds().width()) return;
  frames_.clear();
  Size content;
  ComputeLayout(bounds().width(), frames_, content);
  // Marked valid before the content size is set, so that a call back into here from there finds
  // the layout ready.
  layout_valid_ = true;
  layout_width_ = bounds().width();
  set_content_size(content);
}

Rect CellListView::RectForItem(const IndexPath& path) const {
  // The layout is made on demand, even for a const question, so callers needn't wait for a layout
  // pass.
  const_cast<CellListView*>(this)->EnsureLayout();
  if (path.section < 0 || path.section >= static_cast<int>(frames_.size())) return {};
  const auto& section = frames_[path.section];
  // A path out of range gives an empty rectangle, which ScrollToItem takes as nowhere to scroll
  // to.
  if (path.item < 0 || path.item >= static_cast<int>(section.size())) return {};
  return section[path.item];
}

std::optional<IndexPath> CellListView::IndexPathAt(Point point) const {
  const_cast<CellListView*>(this)->EnsureLayout();
  for (int s = 0; s < static_cast<int>(frames_.size()); ++s) {
    const auto& section = frames_[s];
    // Frames ascend in y: look only at those whose rows can hold the point.
    auto it = std::lower_bound(section.begin(), section.end(), point.y,
                               [](const Rect& r, double y) { return r.MaxY() <= y; });
    // With rows 44 high and y 100 the search skips the frames ending at 44 and 88 and starts at
    // the one from 88 to 132. It goes on from there because the items of a grid row share their y.
    for (; it != section.end() && it->MinY() <= point.y; ++it)
      if (it->Contains(point)) return IndexPath{s, static_cast<int>(it - section.begin())};
  }
  return std::nullopt;
}

std::vector<ListCell*> CellListView::VisibleCells() const {
  std::vector<ListCell*> out;
  for (const auto& [path, cell] : visible_) out.push_back(cell.get());
  return out;
}

ListCell* CellListView::CellForItem(const IndexPath& path) const {
  auto it = visible_.find(path);
  // Null means the item has no cell now, not that it doesn't exist.
  return it == visible_.end() ? nullptr : it->second.get();
}

void CellListView::ScrollToItem(const IndexPath& path, bool animated) {
  const Rect r = RectForItem(path);
  if (!r.IsEmpty()) ScrollRectToVisible(r, animated);
}

// The path is still read after its entry is erased, so callers must not pass a reference to a key
// of visible_ itself; those here loop over copies.
void CellListView::Recycle(const IndexPath& path) {
  auto it = visible_.find(path);
  if (it == visible_.end()) return;
  // Holds the cell through the erase and the removal from its superview, until the pool takes it.
  std::shared_ptr<ListCell> cell = it->second;
  // Looked up while the cell is still in the window. The first row noted stays until
  // KeepFocusOnItsRow has dealt with it.
  if (Window* w = window(); w && !focus_row_)
    if (View* focused = w->focused_view(); focused && (focused == cell.get() || focused->IsDescendantOf(cell.get())))
      focus_row_ = path;
  // Erased before the delegate is told, so a CellForItem for this path from inside that call gives
  // null.
  visible_.erase(it);
  cell->RemoveFromSuperview();
  if (Delegate* d = list_delegate())
    dispatch::RunReportingErrors("list delegate", [&] { d->DidEndDisplayingCell(*this, *cell, path); });
  // Cleared before pooling, so that the cell doesn't come back highlighted for another item.
  cell->set_selected(false);
  pool_[cell->reuse_identifier()].push_back(std::move(cell));
}

namespace {

// The row, when it takes the focus, else its first view that does.
View* FocusStopIn(View& view) {
  // A hidden, transparent or disabled view rules out everything inside it too.
  if (view.hidden() || view.alpha() <= 0 || !view.user_interaction_enabled()) return nullptr;
  if (view.TakesKeyboardFocus()) return &view;
  for (const auto& subview : view.subviews())
    if (View* found = FocusStopIn(*subview)) return found;
  return nullptr;
}

}  // namespace

// Ends what Recycle began: when a row's cell was replaced, the focus moves to the cell that shows
// the row now. It runs after the layout has made the new cells, as before that CellForItem would
// find none.
void CellListView::KeepFocusOnItsRow() {
  if (!focus_row_) return;
  const IndexPath row = *focus_row_;
  focus_row_.reset();
  Window* w = window();
  if (!w) return;
  ListCell* cell = CellForItem(row);
  View* focused = w->focused_view();
  if (cell) {
    if (View* stop = FocusStopIn(*cell)) w->RefocusRow(stop);
    return;
  }
  // Not shown now: a focus the old cell took to another row goes.
  for (const auto& [path, shown] : visible_)
    if (focused && (focused == shown.get() || focused->IsDescendantOf(shown.get()))) w->RefocusRow(nullptr);
}

void CellListView::LayoutSubviews() {
  // For a list laid out before any reload filled the counts; it is tried once.
  if (!counts_read_) {
    counts_read_ = true;
    if (counts_.empty()) ReadCounts();
  }
  EnsureLayout();
  // The bounds move with the scroll offset, so they can be compared directly with the item frames.
  const Rect visible = bounds();
  // The items on screen now (while one is moved, those whose places are).
  std::vector<IndexPath> wanted;
  for (int s = 0; s < static_cast<int>(frames_.size()); ++s) {
    const auto& section = frames_[s];
    auto it = std::lower_bound(section.begin(), section.end(), visible.MinY(),
                               [](const Rect& r, double y) { return r.MaxY() <= y; });
    for (; it != section.end() && it->MinY() < visible.MaxY(); ++it)
      if (it->Intersects(visible)) wanted.push_back(ItemShownIn({s, static_cast<int>(it - section.begin())}));
  }
  // A move in progress puts the items out of order, and the binary search below needs them sorted.
  std::sort(wanted.begin(), wanted.end());
  // The moved item keeps its cell even when its place has scrolled away, because that cell is
  // under the pointer.
  for (const auto& [path, cell] : std::map(visible_))
    if (!std::binary_search(wanted.begin(), wanted.end(), path) && moving_from_ != path) Recycle(path);
  DataSource* source = data_source();
  for (const IndexPath& path : wanted) {
    auto it = visible_.find(path);
    if (it == visible_.end()) {
      if (!source) break;
      std::shared_ptr<ListCell> cell;
      dispatch::RunReportingErrors("list data source", [&] { cell = source->CellForItem(*this, path); });
      // An item without a cell leaves its place empty and is asked for again at the next layout.
      if (!cell) continue;
      // Set here as well, since the data source may return a cell that wasn't dequeued for this
      // path.
      cell->index_path_ = path;
      cell->set_selected(IsItemSelected(path));
      if (Delegate* d = list_delegate())
        dispatch::RunReportingErrors("list delegate", [&] { d->WillDisplayCell(*this, *cell, path); });
      // Entered in the map before it is inserted as a view, because its neighbours are found from
      // its position there.
      it = visible_.emplace(path, cell).first;
      // Beneath the scroll indicators and anything added on top, among the
      // other cells in the rows' order (a screen reader reads the views in
      // their order: each new cell at the bottom read the rows backwards):
      // before the next row's cell, else after the previous one's, never
      // beside the cell being moved, which lies on top.
      const auto& views = subviews();
      const auto place = [&](auto neighbour) {
        return neighbour->first == moving_from_ ? views.end()
                                                : std::find(views.begin(), views.end(), neighbour->second);
      };
      std::size_t index = 0;
      if (const auto next = std::next(it); next != visible_.end() && place(next) != views.end())
        index = static_cast<std::size_t>(place(next) - views.begin());
      else if (it != visible_.begin() && place(std::prev(it)) != views.end())
        index = static_cast<std::size_t>(place(std::prev(it)) - views.begin()) + 1;
      InsertSubview(cell, index);
    }
    // The moved cell follows the pointer.
    if (path != moving_from_) it->second->set_frame(RectForItem(PlaceOf(path)));
  }
  KeepFocusOnItsRow();
}

// ---- Selection

void CellListView::SelectItem(const IndexPath& path, bool scroll) {
  // A path outside the cached counts is ignored.
  if (path.section < 0 || path.section >= NumberOfSections() || path.item < 0 || path.item >= NumberOfItems(path.section))
    return;
  if (multiple_selection()) {
    multi_selected_.insert(path);
    // In a multiple selection selected_ is the anchor, from which Shift ranges and the arrow keys
    // start.
    selected_ = path;
  } else {
    if (selected_ && *selected_ != path) DeselectItem(*selected_);
    selected_ = path;
  }
  // Only an item on screen has a cell to mark; for the others LayoutSubviews sets the mark when it
  // makes the cell.
  if (ListCell* cell = CellForItem(path)) cell->set_selected(true);
  if (scroll) ScrollToItem(path, false);
}

void CellListView::DeselectItem(const IndexPath& path) {
  if (multiple_selection()) {
    if (!multi_selected_.erase(path)) return;
  } else if (selected_ != path) {
    return;
  }
  // In a multiple selection the anchor stays even when its own row is deselected.
  if (selected_ == path && !multiple_selection()) selected_.reset();
  if (ListCell* cell = CellForItem(path)) cell->set_selected(false);
}

bool CellListView::IsItemSelected(const IndexPath& path) const {
  // The anchor alone doesn't count as selected in a multiple selection.
  return multiple_selection() ? multi_selected_.count(path) > 0 : selected_ == path;
}

std::vector<IndexPath> CellListView::IndexPathsForSelectedItems() const {
  if (multiple_selection()) return {multi_selected_.begin(), multi_selected_.end()};
  if (selected_) return {*selected_};
  return {};
}

void CellListView::SetEditing(bool editing, bool animated) {
  if (editing_ == editing) return;
  // Noted before the set is cleared. The delegate hears of the change only when a multiple
  // selection was dropped, and after editing_ has its new value.
  const bool had_multiple = !multi_selected_.empty();
  for (const IndexPath& path : std::set(multi_selected_))
    if (ListCell* cell = CellForItem(path)) cell->set_selected(false);
  multi_selected_.clear();
  if (selected_) {
    if (ListCell* cell = CellForItem(*selected_)) cell->set_selected(false);
    selected_.reset();
  }
  editing_ = editing;
  SetNeedsLayout();
  if (had_multiple) NotifySelectionChanged();
}

// Selecting a row chooses nothing (Return or a click does): only in a
// multiple selection is the delegate told, as a click tells it.
void CellListView::SelectAlone(const IndexPath& path, bool scroll) {
  Delegate* d = list_delegate();
  // The paths come as a copy, so deselecting them doesn't disturb the loop.
  for (const IndexPath& p : IndexPathsForSelectedItems()) {
    DeselectItem(p);
    if (d && multiple_selection()) dispatch::RunReportingErrors("list delegate", [&] { d->DidDeselectItem(*this, p); });
  }
  SelectItem(path, scroll);
  if (d && multiple_selection()) dispatch::RunReportingErrors("list delegate", [&] { d->DidSelectItem(*this, path); });
  NotifySelectionChanged();
}

void CellListView::SelectForActions(const IndexPath& path) {
  // A row already selected is left as it is, so an action asked for on one of several selected
  // rows still applies to them all.
  if (!allows_selection || IsItemSelected(path)) return;
  if (path.section < 0 || path.section >= NumberOfSections() || path.item < 0 || path.item >= NumberOfItems(path.section))
    return;
  SelectAlone(path, false);
}

void CellListView::NotifySelectionChanged() {
  if (Delegate* d = list_delegate())
    dispatch::RunReportingErrors("list delegate", [&] { d->SelectionDidChange(*this); });
}

void CellListView::OnTap(GestureRecognizer& tap) {
  if (!allows_selection || tap.state() != GestureState::kEnded) return;
  const Point at = tap.LocationIn(this);
  if (!ShouldSelectAt(at)) return;
  const auto path = IndexPathAt(at);
  if (!path) return;
  if (keyboard_navigation && !IsFirstResponder()) BecomeFirstResponder();
  Delegate* d = list_delegate();
  const unsigned modifiers = window() ? window()->pointer_modifiers() : 0;
  if (multiple_selection()) {
    // Shift adds a range and drops nothing outside it. With the anchor at item 3 of a five-item
    // section 0 and a click on item 1 of section 1, it covers items 3 and 4, then 0 and 1.
    if ((modifiers & Window::kPointerModifierShift) && selected_) {
      // From the anchor to the row clicked, in index order.
      const IndexPath anchor = *selected_;
      const IndexPath from = std::min(anchor, *path), to = std::max(anchor, *path);
      for (int s = from.section; s <= to.section; ++s) {
        const int first = s == from.section ? from.item : 0;
        const int last = s == to.section ? to.item : NumberOfItems(s) - 1;
        for (int i = first; i <= last; ++i) {
          const IndexPath p{s, i};
          // The delegate is told only of rows that were not selected before.
          if (IsItemSelected(p)) continue;
          SelectItem(p, false);
          if (d) dispatch::RunReportingErrors("list delegate", [&] { d->DidSelectItem(*this, p); });
        }
      }
      // SelectItem moved the anchor along; it is put back so that the next Shift click starts from
      // the same row.
      selected_ = anchor;
    } else if (IsItemSelected(*path)) {
      DeselectItem(*path);
      // The clicked row becomes the anchor although it is no longer selected.
      selected_ = *path;
      if (d) dispatch::RunReportingErrors("list delegate", [&] { d->DidDeselectItem(*this, *path); });
    } else {
      SelectItem(*path, false);
      if (d) dispatch::RunReportingErrors("list delegate", [&] { d->DidSelectItem(*this, *path); });
    }
    NotifySelectionChanged();
    return;
  }
  // In a single selection, Control with a click on the selected row is how a click clears it.
  if ((modifiers & Window::kPointerModifierControl) && selected_ == *path) {
    DeselectItem(*path);
    if (d) dispatch::RunReportingErrors("list delegate", [&] { d->DidDeselectItem(*this, *path); });
    NotifySelectionChanged();
    return;
  }
  if (selected_ && *selected_ != *path) {
    // Copied because DeselectItem empties selected_, and the delegate is still to be given the
    // path.
    const IndexPath old = *selected_;
    DeselectItem(old);
    if (d) dispatch::RunReportingErrors("list delegate", [&] { d->DidDeselectItem(*this, old); });
  }
  // A tap on the row already selected comes through here too, so the delegate is told of it again.
  SelectItem(*path, false);
  if (d) dispatch::RunReportingErrors("list delegate", [&] { d->DidSelectItem(*this, *path); });
  NotifySelectionChanged();
}

// Tries the rows in the key's direction one by one until one has a view that takes the focus. Any
// other key gives no rows and so null.
View* CellListView::FocusableRowNear(const ListCell& row, const std::string& key) {
  // Every row in index order, across sections.
  std::vector<IndexPath> paths;
  for (int s = 0; s < NumberOfSections(); ++s)
    for (int i = 0; i < NumberOfItems(s); ++i) paths.push_back({s, i});
  const auto at = std::find(paths.begin(), paths.end(), row.index_path());
  if (at == paths.end()) return nullptr;
  std::vector<IndexPath> way;
  // From row 2 of rows 0 to 4, Down tries 3, 4; Up 1, 0; Home 0, 1; End 4, 3. A reverse iterator
  // made from a position starts at the element before it.
  if (key == "Down") way.assign(at + 1, paths.end());
  else if (key == "Up") way.assign(std::make_reverse_iterator(at), paths.rend());
  else if (key == "Home") way.assign(paths.begin(), at);
  else if (key == "End") way.assign(paths.rbegin(), std::make_reverse_iterator(at + 1));
  for (const IndexPath& path : way) {
    // A row off screen has no cell, so it is scrolled to and laid out before it can be asked. This
    // may recycle the starting row's cell, whose path was therefore read beforehand.
    ScrollToItem(path, false);
    LayoutIfNeeded();
    if (ListCell* cell = CellForItem(path))
      if (View* stop = FocusStopIn(*cell)) return stop;
  }
  return nullptr;
}

bool CellListView::KeyPressed(const std::string& key) {
  if (!keyboard_navigation) return ScrollView::KeyPressed(key);
  Delegate* d = list_delegate();
  const bool up = key == "Up" || key == "Shift+Up", down = key == "Down" || key == "Shift+Down";
  if (up || down) {
    // The row after (or before) the anchor, across sections.
    std::optional<IndexPath> next;
    // With no anchor, either arrow starts at the first item there is.
    if (!selected_) {
      for (int s = 0; s < NumberOfSections() && !next; ++s)
        if (NumberOfItems(s) > 0) next = IndexPath{s, 0};
    } else if (down) {
      IndexPath p = *selected_;
      // Steps past the end of a section into the next and over empty ones: after item 2 of a
      // three-item section, item 3 fails the test and item 0 of the next section is tried.
      for (++p.item; p.section < NumberOfSections(); ++p.section, p.item = 0)
        if (p.item < NumberOfItems(p.section)) { next = p; break; }
    } else {
      IndexPath p = *selected_;
      for (--p.item; p.section >= 0;) {
        if (p.item >= 0 && p.item < NumberOfItems(p.section)) { next = p; break; }
        // An empty section gives item -1, which fails the test above, so the walk goes on to the
        // section before.
        if (--p.section >= 0) p.item = NumberOfItems(p.section) - 1;
      }
    }
    // At either end the key is still taken, so it doesn't scroll the list instead.
    if (!next) return true;
    const bool extend = key.rfind("Shift+", 0) == 0 && multiple_selection();
    if (extend) {
      // This moves the anchor to the new row too, so repeated Shift arrows keep going from there.
      SelectItem(*next, true);
      if (d) dispatch::RunReportingErrors("list delegate", [&] { d->DidSelectItem(*this, *next); });
      NotifySelectionChanged();
    } else {
      SelectAlone(*next, true);
    }
    return true;
  }
  if (key == "Return") {
    if (selected_ && d) {
      const IndexPath p = *selected_;
      dispatch::RunReportingErrors("list delegate", [&] { d->DidActivateItem(*this, p); });
    }
    return true;
  }
  if (key == "Delete") {
    // The list removes nothing itself: the delegate decides, changes the data and reports it back.
    if (!IndexPathsForSelectedItems().empty() && d)
      dispatch::RunReportingErrors("list delegate", [&] { d->DeleteRequested(*this); });
    return true;
  }
  return ScrollView::KeyPressed(key);
}

// ---- Batch updates

void CellListView::PerformBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
  // Only the outermost call notes the starting counts and does the work after the updates; nested
  // ones just add to the same tally.
  if (batch_depth_++ == 0) {
    batch_delta_.clear();
    batch_counts_before_ = counts_;
  }
  dispatch::RunReportingErrors("batch updates", updates);
  if (--batch_depth_ > 0) return;
  // Asks the data source anew, so its data must have changed by the time the updates return.
  ReadCounts();
  // The tally covers items only, so a changed number of sections counts as a mismatch.
  bool consistent = counts_.size() == batch_counts_before_.size();
  for (std::size_t s = 0; consistent && s < counts_.size(); ++s) {
    // With 5 items before, 2 inserted and 1 deleted, the tally is +1 and the source must now say
    // 6.
    const long expected = batch_counts_before_[s] + (batch_delta_.count(static_cast<int>(s)) ? batch_delta_[static_cast<int>(s)] : 0);
    consistent = expected == counts_[s];
  }
  if (!consistent) {
    // A mismatch is reported but not fatal: the steps below are the same either way, and the
    // completion is given false.
    dispatch::ReportTaskError(
        "batch updates", std::make_exception_ptr(dispatch::InvariantError(
                             "the item counts after the updates do not match the counts before plus the inserted "
                             "minus the deleted items; everything is reloaded")));
  }
  // Cells are made again for what is visible (their index paths moved).
  for (const auto& [path, cell] : std::map(visible_)) Recycle(path);
  // Selected paths are not shifted with their items; those beyond the new counts are dropped.
  if (selected_ && (selected_->section >= NumberOfSections() || selected_->item >= NumberOfItems(selected_->section)))
    selected_.reset();
  std::erase_if(multi_selected_, [this](const IndexPath& p) {
    return p.section >= NumberOfSections() || p.item >= NumberOfItems(p.section);
  });
  InvalidateLayout();
  if (completion) {
    auto self = std::static_pointer_cast<CellListView>(shared_from_this());
    // Posted to the main loop, so the completion runs after this call has returned.
    dispatch::MainLoop::Main().PostFor(self, [completion, consistent](CellListView&) { completion(consistent); },
                                       "batch updates completion");
  }
}

void CellListView::InsertItems(const std::vector<IndexPath>& paths) {
  for (const IndexPath& p : paths) ++batch_delta_[p.section];
  if (batch_depth_ == 0) PerformBatchUpdates([] {});
}

void CellListView::DeleteItems(const std::vector<IndexPath>& paths) {
  for (const IndexPath& p : paths) --batch_delta_[p.section];
  if (batch_depth_ == 0) PerformBatchUpdates([] {});
}

void CellListView::MoveItem(const IndexPath& from, const IndexPath& to) {
  --batch_delta_[from.section];
  ++batch_delta_[to.section];
  if (batch_depth_ == 0) PerformBatchUpdates([] {});
}

void CellListView::ReloadItems(const std::vector<IndexPath>& paths) {
  // Paths without a cell are passed over. The item frames are kept, so a reloaded item gets a new
  // cell of the same size.
  for (const IndexPath& p : paths) Recycle(p);
  SetNeedsLayout();
}

// ---- Reordering

bool CellListView::BeginInteractiveMovement(const IndexPath& path) {
  DataSource* source = data_source();
  // One item at a time: a second move is refused until the first ends or is cancelled.
  if (!source || moving_from_) return false;
  bool can = false;
  dispatch::RunReportingErrors("list data source", [&] { can = source->CanMoveItem(*this, path); });
  if (!can) return false;
  // Source and target start equal, so a drop without any movement changes nothing.
  moving_from_ = moving_to_ = path;
  if (ListCell* cell = CellForItem(path)) {
    cell->set_alpha(0.8);
    BringSubviewToFront(cell);
  }
  return true;
}

void CellListView::UpdateInteractiveMovement(Point content_point) {
  if (!moving_from_) return;
  if (ListCell* cell = CellForItem(*moving_from_)) cell->set_center(content_point);
  // The target is looked up in the frames of the resting layout, which don't shift during the
  // move. Over a gap the last target stays, and a layout is asked for only when the target
  // changes.
  if (auto target = IndexPathAt(content_point); target && target != moving_to_) {
    moving_to_ = target;
    SetNeedsLayout();
  }
}

// While an item is moved within its section, the others stand as they will
// after the drop: the place it left is closed and one is opened where it
// is held, so the grid never shows a hole.
IndexPath CellListView::PlaceOf(const IndexPath& item) const {
  if (!moving_from_ || !moving_to_ || moving_from_->section != moving_to_->section ||
      item.section != moving_from_->section)
    return item;
  // Moving item 1 to 3 among items 0 to 4: item 1 stands at 3, 2 at 1 and 3 at 2, while 0 and 4
  // stay.
  const int from = moving_from_->item, to = moving_to_->item, i = item.item;
  if (i == from) return *moving_to_;
  if (from < to && i > from && i <= to) return {item.section, i - 1};
  if (to < from && i >= to && i < from) return {item.section, i + 1};
  return item;
}

// The inverse of PlaceOf, and to be changed together with it: in the same move place 1 shows item
// 2, place 2 item 3 and place 3 item 1. LayoutSubviews picks the items by this and positions them
// by PlaceOf.
IndexPath CellListView::ItemShownIn(const IndexPath& place) const {
  if (!moving_from_ || !moving_to_ || moving_from_->section != moving_to_->section ||
      place.section != moving_from_->section)
    return place;
  const int from = moving_from_->item, to = moving_to_->item, p = place.item;
  if (p == to) return *moving_from_;
  if (from < to && p >= from && p < to) return {place.section, p + 1};
  if (to < from && p > to && p <= from) return {place.section, p - 1};
  return place;
}

void CellListView::EndInteractiveMovement() {
  if (!moving_from_) return;
  const IndexPath from = *moving_from_, to = *moving_to_;
  // Ended before the data source is called, so a layout from here on uses the plain places again.
  moving_from_.reset();
  moving_to_.reset();
  if (ListCell* cell = CellForItem(from)) cell->set_alpha(1);
  if (from != to) {
    if (DataSource* source = data_source())
      dispatch::RunReportingErrors("list data source", [&] { source->MoveItem(*this, from, to); });
    PerformBatchUpdates([&] { MoveItem(from, to); });
    if (selected_ == from) selected_ = to;
  } else {
    // Dropped where it began: the layout takes the cell from the pointer back to its frame.
    SetNeedsLayout();
  }
}

void CellListView::CancelInteractiveMovement() {
  if (!moving_from_) return;
  if (ListCell* cell = CellForItem(*moving_from_)) cell->set_alpha(1);
  moving_from_.reset();
  moving_to_.reset();
  // The data source was not told of the move, so a layout is enough to put the rows back.
  SetNeedsLayout();
}

void CellListView::OnLongPress(GestureRecognizer& press) {
  const Point p = press.LocationIn(this);
  if (!reorder_by_long_press) {
    // Handed on once a press, when it begins; its later states are ignored here.
    if (press.state() == GestureState::kBegan) LongPressedAt(p);
    return;
  }
  switch (press.state()) {
    case GestureState::kBegan:
      // When the press is on no item, or the item can't be moved, no move starts and the later
      // states do nothing.
      if (auto path = IndexPathAt(p)) BeginInteractiveMovement(*path);
      break;
    case GestureState::kChanged: UpdateInteractiveMovement(p); break;
    case GestureState::kEnded: EndInteractiveMovement(); break;
    default: CancelInteractiveMovement(); break;
  }
}

}  // namespace platform::ui
