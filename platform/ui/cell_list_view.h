// What table and collection views share: cells for index paths laid out
// by the subclass, made only for what is visible and reused as they scroll
// away (a reuse pool per identifier), selection by tap, batch updates, and
// reordering by drag (a long press lifts a cell, the drag moves it, the
// lift's end drops it and tells the data source).
//
// Editing with multiple selection (a list's select mode): a tap toggles
// its row; outside it a tap selects one row. With the pointer, Ctrl
// toggles a row and Shift selects the rows from the anchor (the last row
// chosen) to the one clicked, as desktop lists do; with keyboard
// navigation on, Up and Down move the selection (Shift+Up and Shift+Down
// extend it), Return opens the row (the delegate's DidActivateItem) and
// Delete asks the delegate to delete the selection.
//
// Batch updates: inside PerformBatchUpdates the caller changes its data
// and says what it changed (InsertItems, DeleteItems, MoveItem); the counts
// are then checked against the data source. Counts that do not add up are
// reported and the view reloads everything, rather than showing rows of
// data that no longer exist.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"

namespace platform::ui {

struct IndexPath {
  int section = 0;
  int item = 0;
  auto operator<=>(const IndexPath&) const = default;
};

class ListCell : public View {
 public:
  using View::View;
  std::string DebugName() const override { return "ListCell"; }
  // A row the list chooses when it is tapped, read as one.
  bool TakesKeyboardFocus() const override;
  const std::string& reuse_identifier() const { return reuse_identifier_; }
  const IndexPath& index_path() const { return index_path_; }
  bool selected() const { return selected_; }
  virtual void set_selected(bool selected);
  // Before a cell is handed out again.
  virtual void PrepareForReuse() {}
  // Where the table's line under this cell starts and ends (none: the
  // table's inset).
  const std::optional<EdgeInsets>& separator_inset() const { return separator_inset_; }
  void set_separator_inset(std::optional<EdgeInsets> inset) { separator_inset_ = inset; }

 private:
  friend class CellListView;
  std::optional<EdgeInsets> separator_inset_;
  std::string reuse_identifier_;
  IndexPath index_path_;
  bool selected_ = false;
};

class CellListView : public ScrollView {
 public:
  class DataSource {
   public:
    virtual ~DataSource() = default;
    virtual int NumberOfSections(CellListView&) { return 1; }
    virtual int NumberOfItems(CellListView&, int section) = 0;
    // A cell from DequeueReusableCell, filled in for the index path.
    virtual std::shared_ptr<ListCell> CellForItem(CellListView&, const IndexPath& path) = 0;
    virtual bool CanMoveItem(CellListView&, const IndexPath&) { return false; }
    virtual void MoveItem(CellListView&, const IndexPath& from, const IndexPath& to) {}
  };
  class Delegate : public ScrollView::Delegate {
   public:
    virtual void DidSelectItem(CellListView&, const IndexPath&) {}
    virtual void DidDeselectItem(CellListView&, const IndexPath&) {}
    virtual void WillDisplayCell(CellListView&, ListCell&, const IndexPath&) {}
    virtual void DidEndDisplayingCell(CellListView&, ListCell&, const IndexPath&) {}
    // After any change of the selected rows, by the user or in code.
    virtual void SelectionDidChange(CellListView&) {}
    // Return on the selected row (keyboard navigation).
    virtual void DidActivateItem(CellListView&, const IndexPath&) {}
    // Delete with rows selected (keyboard navigation).
    virtual void DeleteRequested(CellListView&) {}
  };

  explicit CellListView(const Rect& frame = {});
  void DidMoveToWindow() override;

  void set_data_source(std::shared_ptr<DataSource> source);
  DataSource* data_source() const { return data_source_.lock().get(); }
  void set_list_delegate(std::shared_ptr<Delegate> delegate);
  Delegate* list_delegate() const { return list_delegate_.lock().get(); }

  // Cells of an identifier come from the factory.
  void RegisterCell(const std::string& identifier, std::function<std::shared_ptr<ListCell>()> factory);
  // A cell from the pool, or a new one (InvariantError for an identifier
  // never registered).
  std::shared_ptr<ListCell> DequeueReusableCell(const std::string& identifier, const IndexPath& path);
  int cells_made() const { return cells_made_; }
  int cells_reused() const { return cells_reused_; }

  void ReloadData();
  int NumberOfSections() const { return static_cast<int>(counts_.size()); }
  int NumberOfItems(int section) const;
  // The item's frame in the content.
  Rect RectForItem(const IndexPath& path) const;
  // The item at a point of the content (bounds space), if any.
  std::optional<IndexPath> IndexPathAt(Point point) const;
  // Visible cells in index order.
  std::vector<ListCell*> VisibleCells() const;
  ListCell* CellForItem(const IndexPath& path) const;
  void ScrollToItem(const IndexPath& path, bool animated);
  // Where the keyboard's focus goes from a row for Up, Down, Home or End
  // (the window moves it so in a list without keyboard navigation: a
  // menu's rows, a popover's): the row before or after, or the first or
  // the last, that takes the focus itself or holds a view that does (a
  // row of a switch: the switch), scrolled into view; null when there is
  // none that way.
  View* FocusableRowNear(const ListCell& row, const std::string& key);

  // ---- Selection
  bool allows_selection = true;
  std::optional<IndexPath> selected_index_path() const { return selected_; }
  void SelectItem(const IndexPath& path, bool scroll);
  void DeselectItem(const IndexPath& path);
  bool IsItemSelected(const IndexPath& path) const;
  // Every selected row in index order (one at most outside multiple
  // selection).
  std::vector<IndexPath> IndexPathsForSelectedItems() const;
  // What a right click (or the Menu key) does before a row's actions show,
  // as desktop lists do: an unselected row becomes the whole selection (the
  // delegate told as Down tells it), a selected one keeps the selection.
  void SelectForActions(const IndexPath& path);

  // ---- Editing
  bool editing() const { return editing_; }
  // Leaving editing clears a multiple selection.
  virtual void SetEditing(bool editing, bool animated);
  bool allows_multiple_selection_during_editing = false;
  bool multiple_selection() const { return editing_ && allows_multiple_selection_during_editing; }
  // Up, Down, Return and Delete move through the rows, open and delete;
  // a tap on a row makes the list the first responder for them.
  bool keyboard_navigation = false;
  bool CanBecomeFirstResponder() const override { return keyboard_navigation; }
  bool KeyPressed(const std::string& key) override;

  // ---- Batch updates
  void PerformBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = nullptr);
  void InsertItems(const std::vector<IndexPath>& paths);
  void DeleteItems(const std::vector<IndexPath>& paths);
  void MoveItem(const IndexPath& from, const IndexPath& to);
  void ReloadItems(const std::vector<IndexPath>& paths);

  // ---- Reordering
  bool BeginInteractiveMovement(const IndexPath& path);
  void UpdateInteractiveMovement(Point content_point);
  void EndInteractiveMovement();
  void CancelInteractiveMovement();
  bool reorder_by_long_press = false;
  // Whether a long press at that point (in the list's bounds) is the
  // subclass's while the list is not reordering, and what it does then.
  virtual bool TakesLongPressAt(Point point) const { return false; }
  virtual void LongPressedAt(Point point) {}

  void LayoutSubviews() override;

 protected:
  // The subclass's layout: every item's frame (sections in order, items in
  // order, each section's frames ascending in y), and the content size.
  virtual void ComputeLayout(double width, std::vector<std::vector<Rect>>& frames, Size& content) = 0;
  void InvalidateLayout() { layout_valid_ = false; SetNeedsLayout(); }
  // Whether a tap at the content point may select the row there (not on
  // what a subclass shows over the rows).
  virtual bool ShouldSelectAt(Point content_point) const { return true; }
  void NotifySelectionChanged();
  // The row as the only one selected.
  void SelectAlone(const IndexPath& path, bool scroll);
  void BoundsSizeChanged() override { InvalidateLayout(); }

 private:
  void EnsureLayout();
  void ReadCounts();
  void Recycle(const IndexPath& path);
  // Where an item is shown while another is moved, and which item a place
  // shows (each the other's inverse; the identity when nothing is moved).
  IndexPath PlaceOf(const IndexPath& item) const;
  IndexPath ItemShownIn(const IndexPath& place) const;
  void OnTap(GestureRecognizer& tap);
  void OnLongPress(GestureRecognizer& press);

  std::weak_ptr<DataSource> data_source_;
  std::weak_ptr<Delegate> list_delegate_;
  std::map<std::string, std::function<std::shared_ptr<ListCell>()>> factories_;
  std::map<std::string, std::vector<std::shared_ptr<ListCell>>> pool_;
  std::map<IndexPath, std::shared_ptr<ListCell>> visible_;
  std::vector<int> counts_;
  bool counts_read_ = false;
  std::vector<std::vector<Rect>> frames_;
  bool layout_valid_ = false;
  double layout_width_ = -1;
  std::optional<IndexPath> selected_;
  // The rows of a multiple selection (selected_ is then its anchor).
  std::set<IndexPath> multi_selected_;
  bool editing_ = false;
  int cells_made_ = 0;
  int cells_reused_ = 0;
  // Batch updates in progress.
  int batch_depth_ = 0;
  std::map<int, long> batch_delta_;
  std::vector<int> batch_counts_before_;
  // The row whose cell had the keyboard's focus when it was recycled: the
  // focus goes to the row's new cell once laid out, not with the old cell
  // to whatever row it shows next.
  std::optional<IndexPath> focus_row_;
  void KeepFocusOnItsRow();
  // Reordering in progress.
  std::optional<IndexPath> moving_from_;
  std::optional<IndexPath> moving_to_;
  std::shared_ptr<TapGestureRecognizer> tap_;
  std::shared_ptr<LongPressGestureRecognizer> press_;
  // Lets press_ begin only while reorder_by_long_press is on, or where the
  // subclass takes the press.
  std::shared_ptr<GestureRecognizer::Delegate> press_gate_;
};

}  // namespace platform::ui
