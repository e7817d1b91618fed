/*
 * Runs a grid of page thumbnails in which the user selects, turns, deletes and reorders the pages
 * of a document. The grid keeps its own selection as item indices, while edits go to the
 * document's view manager as page identities or positions. Each edit hands over a callback that
 * later replays the change on the grid when it is undone or redone. Turns asked for here pass
 * through a queue, animate first and then change the document; deletes and moves change the
 * document directly and then the grid. When the document refuses an edit, the grid drops its
 * selection and reloads.
 */
#include "app/docscreen/kn_page_thumbnails_view_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/docscreen/kn_page_thumbnails_constants.h"
#include "app/docscreen/kn_page_thumbnails_view_cell.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"

namespace app {

using platform::ui::GestureRecognizer;
using platform::ui::GestureState;
using platform::ui::IndexPath;
using Constants = KNPageThumbnailsConstants;
using morvane::pdf::transactions::TransactionInfo;

namespace {

constexpr double kQuarterTurn = std::numbers::pi / 2;

// The grid's own recognisers share their touches with the list view's.
class Simultaneous final : public GestureRecognizer::Delegate {
 public:
  bool ShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return true; }
};

// The delegate holds no state, so one object serves all of the recognisers, and the static pointer
// keeps it alive for the rest of the run.
std::shared_ptr<GestureRecognizer::Delegate> SharedSimultaneous() {
  static const auto delegate = std::make_shared<Simultaneous>();
  return delegate;
}

// The grid as the first responder: its keys go to the controller.
class PageGridView final : public platform::ui::CollectionView {
 public:
  using CollectionView::CollectionView;
  std::string DebugName() const override { return "PageGridView"; }
  bool CanBecomeFirstResponder() const override { return true; }
  // The handler is asked first; a key it does not take goes on to the list view's own handling.
  bool KeyPressed(const std::string& key) override {
    if (key_handler && key_handler(key)) return true;
    return CollectionView::KeyPressed(key);
  }
  std::function<bool(const std::string&)> key_handler;
  std::function<void()> size_changed;

 protected:
  // The base class goes first, so the callback, which refits the tiles and may reload, runs on a
  // view that has dealt with its new size.
  void BoundsSizeChanged() override {
    CollectionView::BoundsSizeChanged();
    if (size_changed) size_changed();
  }
};

// The grid has one section, so items 3 and 5 become {0, 3} and {0, 5}, in the order given.
std::vector<IndexPath> PathsOf(const std::vector<int>& items) {
  std::vector<IndexPath> paths;
  for (int item : items) paths.push_back({0, item});
  return paths;
}

}  // namespace

// The handler and the button targets need a shared pointer to the controller, which does not exist
// while its constructor runs. Create the controller here, or the buttons do nothing and the
// document has no handler for it.
std::shared_ptr<KNPageThumbnailsViewController> KNPageThumbnailsViewController::Make(
    std::weak_ptr<folivo::PKNDocControllerProtocol> controller) {
  auto grid = std::make_shared<KNPageThumbnailsViewController>(std::move(controller));
  grid->docViewHandler_ = folivo::registerDocViewHandler(grid, grid->docViewManager());
  // The buttons do what the keys do (Shift+R, R and Delete), on the
  // selection, each an undoable step.
  using Self = KNPageThumbnailsViewController;
  grid->rotateCCWButton_->SetTarget<Self>(grid, [](Self& self, platform::ui::BarButtonItem&) {
    if (!self.selected_.empty()) self.rotateQuarterTurns(-1);
  });
  grid->rotateCWButton_->SetTarget<Self>(grid, [](Self& self, platform::ui::BarButtonItem&) {
    if (!self.selected_.empty()) self.rotateQuarterTurns(1);
  });
  grid->deleteButton_->SetTarget<Self>(grid, [](Self& self, platform::ui::BarButtonItem&) { self.deleteSelection(); });
  return grid;
}

KNPageThumbnailsViewController::KNPageThumbnailsViewController(
    std::weak_ptr<folivo::PKNDocControllerProtocol> controller)
    : docController_(std::move(controller)), tileSize_(Constants::defaultTileSize()) {
  using platform::ui::BarButtonItem;
  // Buttons start disabled because nothing is selected yet; updateToolbarButtons enables them.
  const auto make = [](const std::string& label, const std::string& title) {
    auto item = std::make_shared<BarButtonItem>(title);
    item->set_accessibility_label(label);
    item->set_enabled(false);
    return item;
  };
  // No images of the buttons yet: the bar shows their names.
  rotateCCWButton_ = make(KNString::IDS_ROTATE_CCW_ACCESSIBILITY_LABEL(), KNString::IDS_ROTATE_CCW_ACCESSIBILITY_LABEL());
  rotateCWButton_ = make(KNString::IDS_ROTATE_CW_ACCESSIBILITY_LABEL(), KNString::IDS_ROTATE_CW_ACCESSIBILITY_LABEL());
  deleteButton_ = make(KNString::IDS_DELETE_STR(), KNString::IDS_DELETE_STR());
  const auto space = [] { return BarButtonItem::System(BarButtonItem::SystemItem::kFlexibleSpace); };
  toolBarItems_ = {space(), rotateCCWButton_, space(), rotateCWButton_, space(), deleteButton_, space()};
}

// The grid view is shared and can outlive the controller, so it is first told to stop asking it.
// The handler is owned here through a raw pointer, and the member is cleared before the delete so
// that nothing reached from the handler's destructor finds it half gone.
KNPageThumbnailsViewController::~KNPageThumbnailsViewController() {
  if (collection_) {
    collection_->set_data_source(nullptr);
    collection_->set_list_delegate(nullptr);
  }
  if (docViewHandler_) {
    folivo::PKNDocViewHandler* handler = docViewHandler_;
    docViewHandler_ = nullptr;
    delete handler;
  }
}

// Null once the document controller is gone, so callers check it at each use. The lock ends with
// this call and the raw pointer keeps nothing alive: fetch it again in a later callback instead of
// storing it.
folivo::KNDocViewManager* KNPageThumbnailsViewController::docViewManager() const {
  const auto controller = docController_.lock();
  return controller ? controller->docViewManager() : nullptr;
}

// ViewDidLoad casts the view back to PageGridView without a check, so the view made here has to
// stay of that type.
void KNPageThumbnailsViewController::LoadView() {
  auto grid = std::make_shared<PageGridView>();
  collection_ = grid;
  set_view(grid);
}

void KNPageThumbnailsViewController::ViewDidLoad() {
  const auto self = std::static_pointer_cast<KNPageThumbnailsViewController>(shared_from_this());
  auto& grid = static_cast<PageGridView&>(*collection_);
  // Sets the item size before the data source is attached below. The view may still have no size
  // here; the default tile then stands until size_changed fits it again.
  fitTileSize();
  grid.minimum_interitem_spacing = grid.minimum_line_spacing = Constants::minimumSpacing();
  grid.section_inset = {20, 20, 20, 20};
  // The list view's own selection is off; selected_ holds it instead and WillDisplayCell paints
  // it.
  grid.allows_selection = false;
  grid.set_background_color(Constants::backgroundColor());
  grid.set_accessibility_identifier(kGridIdentifier);
  grid.set_accessibility_label(KNString::IDS_SWITCHER_ENTRY_ORGANIZE_PAGES_TITLE());
  grid.RegisterCell(Constants::cellIdentifier(), [] { return std::make_shared<KNPageThumbnailsViewCell>(); });
  // The grid keeps these handlers and the controller keeps the grid, so a strong pointer in them
  // would make a cycle and neither would be freed.
  const std::weak_ptr<KNPageThumbnailsViewController> weak = self;
  grid.key_handler = [weak](const std::string& key) {
    const auto grid_now = weak.lock();
    return grid_now && grid_now->handleKey(key);
  };
  tap_ = std::make_shared<platform::ui::TapGestureRecognizer>();
  doubleTap_ = std::make_shared<platform::ui::TapGestureRecognizer>();
  doubleTap_->number_of_taps_required = 2;
  // Without this wait, a double tap meant to open a page would also toggle its selection.
  tap_->RequireToFail(doubleTap_);
  press_ = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  // A press held long enough to lift a page is no tap.
  tap_->RequireToFail(press_);
  doubleTap_->RequireToFail(press_);
  for (const std::shared_ptr<GestureRecognizer>& r :
       std::initializer_list<std::shared_ptr<GestureRecognizer>>{tap_, doubleTap_, press_}) {
    r->set_delegate(SharedSimultaneous());
    grid.AddGestureRecognizer(r);
  }
  tap_->AddTarget<KNPageThumbnailsViewController>(
      self, [](KNPageThumbnailsViewController& c, GestureRecognizer& g) { c.onTap(g); });
  doubleTap_->AddTarget<KNPageThumbnailsViewController>(
      self, [](KNPageThumbnailsViewController& c, GestureRecognizer& g) { c.onDoubleTap(g); });
  press_->AddTarget<KNPageThumbnailsViewController>(
      self, [](KNPageThumbnailsViewController& c, GestureRecognizer& g) { c.onLongPress(g); });
  grid.size_changed = [weak] {
    if (const auto grid_now = weak.lock()) grid_now->fitTileSize();
  };
  // Attached last, when the cell class, sizes and handlers are in place for the first questions
  // the grid asks.
  grid.set_data_source(self);
  grid.set_list_delegate(self);
}

void KNPageThumbnailsViewController::fitTileSize() {
  // Two columns always fit across the shorter side (the view's size is
  // known once it is in its window, and may change with it).
  const platform::ui::Rect b = collection_->bounds();
  // Room is counted for two tiles and three gaps. With a gap of 10, a tile of 100 by 150 and a
  // shorter side of 200, slack is 200 - 230 = -30; each tile gives up half, so the width is 85 and
  // the height 127.5 in the same proportion. With room to spare the default size stays.
  const double shorter = std::min(b.width(), b.height());
  const platform::ui::Size tile = Constants::defaultTileSize();
  const double slack = shorter - (3 * Constants::minimumSpacing() + 2 * tile.width);
  platform::ui::Size fitted = tile;
  if (shorter > 0 && slack < 0) {
    const double width = tile.width + slack / 2;
    fitted = {width, tile.height * width / tile.width};
  }
  // Both sizes are compared because tileSize_ starts at the default before the grid has been told
  // any size. The early return spares a reload for each change of bounds that leaves the tiles as
  // they are.
  if (fitted == tileSize_ && collection_->item_size == fitted) return;
  tileSize_ = fitted;
  collection_->item_size = tileSize_;
  collection_->ReloadData();
}

void KNPageThumbnailsViewController::ViewWillDisappear(bool) { rotationQueue_.flushQueue(); }

// ---- Data source

int KNPageThumbnailsViewController::NumberOfItems(platform::ui::CellListView&, int) {
  // With the document gone the grid is empty, which also makes selectItem refuse every index.
  folivo::KNDocViewManager* manager = docViewManager();
  return manager ? manager->getPageCount() : 0;
}

std::shared_ptr<platform::ui::ListCell> KNPageThumbnailsViewController::CellForItem(platform::ui::CellListView& list,
                                                                                    const IndexPath& path) {
  // The cell is dequeued before the document is checked, so the list view gets one even when there
  // is no document to fill it from.
  auto cell = std::static_pointer_cast<KNPageThumbnailsViewCell>(
      list.DequeueReusableCell(Constants::cellIdentifier(), path));
  folivo::KNDocViewManager* manager = docViewManager();
  if (!manager) return cell;
  // Twisting a page is editing it: only where the document lets pages be
  // changed (the toolbar's buttons remain).
  if (manager->IsOperationPermitted(0, 2, true)) {
    // The recogniser sits on the cell, not the grid, which is how onTwist learns which page is
    // being twisted.
    auto twist = std::make_shared<platform::ui::RotationGestureRecognizer>();
    twist->set_delegate(SharedSimultaneous());
    twist->AddTarget<KNPageThumbnailsViewController>(
        std::static_pointer_cast<KNPageThumbnailsViewController>(shared_from_this()),
        [](KNPageThumbnailsViewController& c, GestureRecognizer& g) { c.onTwist(g); });
    cell->setRotationRecognizer(twist);
  }
  // The controller goes in before the key, since setTileKey builds the views from it. The rotation
  // is cleared because a reused cell may still carry the turn of the page it showed before.
  cell->setDocController(docController_);
  cell->setRotation(0);
  const auto controller = docController_.lock();
  folivo::KNThumbnailManager* thumbnails = controller ? controller->thumbnailManager() : nullptr;
  const nqdoc::PageID page = manager->getPageID(path.item);
  // Without a thumbnail manager the key starts blank; the page and tile type are filled in either
  // way, so the cell knows which page it stands for.
  folivo::KNTileKey key;
  if (thumbnails) key = thumbnails->getThumbnailTileKey(page);
  key.mPageID = page;
  key.mTileType = folivo::kThumbnailTile;
  cell->setTileKey(key);
  return cell;
}

void KNPageThumbnailsViewController::WillDisplayCell(platform::ui::CellListView&, platform::ui::ListCell& cell,
                                                     const IndexPath& path) {
  // The selection is the grid's own (the list view knows only one).
  cell.set_selected(std::find(selected_.begin(), selected_.end(), path.item) != selected_.end());
}

bool KNPageThumbnailsViewController::CanMoveItem(platform::ui::CellListView&, const IndexPath&) { return !busy(); }

// Notes where the page was dropped and nothing more. The document is changed in dragEnded, which
// has the start from startDragIndex_.
void KNPageThumbnailsViewController::MoveItem(platform::ui::CellListView&, const IndexPath&, const IndexPath& to) {
  dropIndex_ = to.item;
}

// Null for an item that has no cell at the moment, such as one scrolled out of sight. Callers skip
// the drawing then but still count the item in the edit.
KNPageThumbnailsViewCell* KNPageThumbnailsViewController::cellAt(int item) const {
  return collection_ ? dynamic_cast<KNPageThumbnailsViewCell*>(collection_->CellForItem({0, item})) : nullptr;
}

// ---- Selection

bool KNPageThumbnailsViewController::selectItem(int item) {
  // Refused while busy, because a selection made in the middle of an edit could name positions
  // that are about to shift.
  if (busy() || item < 0 || item >= NumberOfItems(*collection_, 0)) return false;
  // After a turn or a move the pages stay selected, so the same edit can be repeated, but the next
  // page picked starts afresh. Turn pages 2 and 5, then tap 7 and 9: the tap on 7 drops 2 and 5,
  // and the tap on 9 adds to 7.
  if (nextNewSelectionClearsOldSelection_) {
    nextNewSelectionClearsOldSelection_ = false;
    deselectAll();
  }
  // Kept in the order of picking and without duplicates, so the size is the number of selected
  // pages, which the delete button's rule counts on. Code that needs page order has to sort a
  // copy.
  if (std::find(selected_.begin(), selected_.end(), item) == selected_.end()) selected_.push_back(item);
  if (KNPageThumbnailsViewCell* cell = cellAt(item)) cell->set_selected(true);
  updateToolbarButtons();
  return true;
}

bool KNPageThumbnailsViewController::deselectItem(int item) {
  if (busy()) return false;
  const auto it = std::find(selected_.begin(), selected_.end(), item);
  if (it == selected_.end()) return false;
  selected_.erase(it);
  if (KNPageThumbnailsViewCell* cell = cellAt(item)) cell->set_selected(false);
  updateToolbarButtons();
  return true;
}

// Does not ask busy(), unlike deselectItem: onLongPress calls it when a drag has already begun.
void KNPageThumbnailsViewController::deselectAll() {
  for (int item : std::vector<int>(selected_))
    if (KNPageThumbnailsViewCell* cell = cellAt(item)) cell->set_selected(false);
  selected_.clear();
  updateToolbarButtons();
}

// To be called after each change of selected_ or of the page count, since deleteSelection takes
// the delete button's state as its permission. With 4 pages, 3 selected enable it and 4 disable
// it.
void KNPageThumbnailsViewController::updateToolbarButtons() {
  const int n = static_cast<int>(selected_.size());
  folivo::KNDocViewManager* manager = docViewManager();
  const int pages = manager ? manager->getPageCount() : 0;
  rotateCCWButton_->set_enabled(n > 0);
  rotateCWButton_->set_enabled(n > 0);
  // The last pages can never all go.
  deleteButton_->set_enabled(n > 0 && n < pages);
}

// Pages behind a deleted, restored or moved one get new numbers while their cells stay as they
// are, so they are told to look again.
void KNPageThumbnailsViewController::postPageNumbersChanged() {
  platform::dispatch::NotificationCenter::Default().Post(Constants::notificationInvalidateThumbnailPageNumbers(), this);
}

// The way back when grid and document may disagree. The indices can no longer be relied on, so the
// selection goes, and CellForItem sets each cell's rotation back to 0.
void KNPageThumbnailsViewController::reloadFromDocument() {
  selected_.clear();
  if (collection_) collection_->ReloadData();
  updateToolbarButtons();
}

// ---- Turns

void KNPageThumbnailsViewController::animateTurn(const std::vector<KNPageThumbnailsViewCell*>& cells, double angle,
                                                 std::function<void()> completion) {
  // Cells may be freed while the animation runs, so the completion holds them weakly and passes
  // over those that are gone.
  std::vector<std::weak_ptr<KNPageThumbnailsViewCell>> held;
  for (KNPageThumbnailsViewCell* cell : cells) {
    // Added to what is there, so a turn that starts before the last one has reached the thumbnail
    // continues from it. It is set before the animation, and the layout inside the animation then
    // moves the cell from its old angle to the new one.
    cell->setRotation(cell->rotation() + angle);
    cell->setHiddenOrnaments(true);
    cell->setRotationInProgress(true);
    held.push_back(std::static_pointer_cast<KNPageThumbnailsViewCell>(cell->shared_from_this()));
  }
  // The layout block reads the caller's cells by reference and so has to run before Animate
  // returns; the completion runs later and owns what it uses.
  platform::ui::View::Animate(
      Constants::rotationAnimationDuration(),
      [&] {
        for (KNPageThumbnailsViewCell* cell : cells) {
          cell->SetNeedsLayout();
          cell->LayoutIfNeeded();
        }
      },
      [held, completion = std::move(completion)](bool) {
        for (const auto& weak : held)
          if (const auto cell = weak.lock()) {
            cell->rotationAnimationEnded();
            cell->setHiddenOrnaments(false);
          }
        // Runs even when there were no cells or all have gone, because the queue's callers release
        // the queue in it.
        if (completion) completion();
      });
}

void KNPageThumbnailsViewController::rotateQuarterTurns(int turns) {
  const std::weak_ptr<KNPageThumbnailsViewController> weak =
      std::static_pointer_cast<KNPageThumbnailsViewController>(shared_from_this());
  // The selection is read when the block's turn comes, not when the key was pressed. Each way out
  // has to reach blockFinished, or the turns waiting behind it would not start.
  rotationQueue_.queueBlock([weak, turns](KNAsyncBlockSerializer& queue) {
    const auto self = weak.lock();
    folivo::KNDocViewManager* manager = self ? self->docViewManager() : nullptr;
    if (!manager) return queue.blockFinished();
    std::vector<KNPageThumbnailsViewCell*> turned;
    std::vector<nqdoc::PageID> pages;
    // A selected page out of sight has no cell to animate but is still turned in the document.
    // Pages are held by identity, as positions may change before the animation ends.
    for (int item : self->selected_) {
      if (KNPageThumbnailsViewCell* cell = self->cellAt(item)) turned.push_back(cell);
      pages.push_back(manager->getPageID(item));
    }
    if (pages.empty()) return queue.blockFinished();
    self->animateTurn(turned, turns * kQuarterTurn, [weak, pages, turns] {
      // The queue is the grid's: gone with it.
      const auto grid = weak.lock();
      if (!grid) return;
      // The document is turned after the animation and before the queue moves on, so the next turn
      // starts from a document that has this one.
      grid->rotateDocumentPagesWithUndo(pages, turns);
      grid->rotationQueue_.blockFinished();
      grid->updateToolbarButtons();
    });
  });
}

void KNPageThumbnailsViewController::rotationGesture(GestureState state, double angle, const std::vector<int>& items) {
  // A release snaps to the nearest quarter: 100 degrees is 1.11 quarters and gives 1, 40 degrees
  // is 0.44 and gives 0, -50 degrees is -0.56 and gives -1. A cancelled twist leaves both values
  // at 0, which puts the page back.
  int turns = 0;
  double live = 0;
  if (state == GestureState::kEnded)
    turns = static_cast<int>(std::lround(angle / kQuarterTurn));
  else if (state != GestureState::kCancelled)
    live = angle;
  folivo::KNDocViewManager* manager = docViewManager();
  if (!manager) return;
  std::vector<nqdoc::PageID> pages;
  for (int item : items) {
    KNPageThumbnailsViewCell* cell = cellAt(item);
    if (!cell) continue;
    // On release this is already 0, but no layout is asked for, so the page still looks twisted
    // until animateTurn lays it out and moves it from there. Ornaments stay hidden and redraws
    // held until then too.
    cell->setTransientAdditionalRotation(live);
    if (state == GestureState::kBegan) {
      cell->setHiddenOrnaments(true);
      cell->setRotationInProgress(true);
    } else if (state == GestureState::kCancelled) {
      cell->setHiddenOrnaments(false);
      cell->setRotationInProgress(false);
    }
    if (state != GestureState::kEnded)
      cell->SetNeedsLayout();
    else
      pages.push_back(manager->getPageID(item));
  }
  if (state != GestureState::kEnded) return;
  // A twist released while a turn is on its way waits for it: the pages
  // are found again by identity when its turn comes.
  const std::weak_ptr<KNPageThumbnailsViewController> weak =
      std::static_pointer_cast<KNPageThumbnailsViewController>(shared_from_this());
  rotationQueue_.queueBlock([weak, pages, turns](KNAsyncBlockSerializer& queue) {
    const auto self = weak.lock();
    folivo::KNDocViewManager* now = self ? self->docViewManager() : nullptr;
    if (!now) return queue.blockFinished();
    std::vector<KNPageThumbnailsViewCell*> cells;
    std::vector<nqdoc::PageID> still;
    // Pages deleted in the meantime have a negative index and drop out; moved ones are found at
    // their new place.
    for (const nqdoc::PageID& page : pages) {
      const std::int32_t index = now->getPageIndex(page);
      if (index < 0) continue;
      still.push_back(page);
      if (KNPageThumbnailsViewCell* cell = self->cellAt(index)) {
        cell->setTransientAdditionalRotation(0);
        cells.push_back(cell);
      }
    }
    // Runs for 0 turns as well: a page twisted by 40 degrees glides back upright and gets its
    // ornaments back, and the document is left alone, so no empty undo step is made.
    self->animateTurn(cells, turns * kQuarterTurn, [weak, still, turns] {
      const auto grid = weak.lock();
      if (!grid) return;
      if (turns != 0 && !still.empty()) grid->rotateDocumentPagesWithUndo(still, turns);
      grid->rotationQueue_.blockFinished();
    });
  });
}

void KNPageThumbnailsViewController::rotateDocumentPagesWithUndo(const std::vector<nqdoc::PageID>& pages, int turns) {
  nextNewSelectionClearsOldSelection_ = true;
  folivo::KNDocViewManager* manager = docViewManager();
  if (!manager) return;
  // One callback is passed for both undo and redo and tells them apart by the phase. Turns become
  // degrees, so -1 is passed as -90.
  const folivo::KNPageEditCallback callback = rotationCallback(pages, turns);
  // Refused, the cells would stay turned on screen: they show the
  // document's pages again instead.
  if (!manager->rotatePages(pages, turns * 90, callback, callback)) reloadFromDocument();
}

// ---- Delete

void KNPageThumbnailsViewController::deleteSelection() {
  folivo::KNDocViewManager* manager = docViewManager();
  // The Delete key arrives here without going through the button, so the button's state is checked
  // again; it covers both an empty selection and one of all pages.
  if (busy() || !manager || !deleteButton_->enabled()) return;
  std::vector<int> items = selected_;
  // Sorted so that the callback can put the pages back in ascending positions. Identities are read
  // before the delete, while the indices still fit the document.
  std::sort(items.begin(), items.end());
  std::vector<nqdoc::PageID> pages;
  for (int item : items) pages.push_back(manager->getPageID(item));
  const folivo::KNPageEditCallback callback = deleteCallback(items);
  if (!manager->deletePages(pages, callback, callback)) {
    reloadFromDocument();
    return;
  }
  selected_.clear();
  const std::weak_ptr<KNPageThumbnailsViewController> weak =
      std::static_pointer_cast<KNPageThumbnailsViewController>(shared_from_this());
  // The document has lost the pages by now, so NumberOfItems gives the new count when the list
  // view compares it with the rows removed. Deleting from the grid first would leave the two out
  // of step.
  collection_->PerformBatchUpdates([&] { collection_->DeleteItems(PathsOf(items)); },
                                   [weak](bool) {
                                     if (const auto self = weak.lock()) self->updateToolbarButtons();
                                   });
  updateToolbarButtons();
  postPageNumbersChanged();
}

// ---- Reorder

void KNPageThumbnailsViewController::dragEnded(int end) {
  nextNewSelectionClearsOldSelection_ = true;
  // Taken and reset at once, so the drag is over whichever way the method leaves. A start equal to
  // end, from a drop in place or a cancelled press, makes no edit but still shows the number and
  // selects the page.
  const int start = startDragIndex_;
  startDragIndex_ = -1;
  folivo::KNDocViewManager* manager = docViewManager();
  if (start >= 0 && start != end && manager) {
    // Moving item 2 to 5 passes position 6, because the page itself still counts; moving 5 to 2
    // passes 2. The callback keeps the plain grid indices.
    const folivo::KNPageEditCallback callback = moveCallback(start, end);
    // The destination counts positions before the page is taken out.
    if (!manager->movePageRange(start, start, end > start ? end + 1 : end, callback, callback)) {
      reloadFromDocument();
      return;
    }
    // Only pages between the two places change number: 2 to 5 renumbers items 2, 3, 4 and 5.
    for (int item = std::min(start, end); item <= std::max(start, end); ++item)
      if (KNPageThumbnailsViewCell* cell = cellAt(item)) cell->updatePageNumber();
  }
  if (KNPageThumbnailsViewCell* cell = cellAt(end))
    if (cell->pageNumberView()) cell->pageNumberView()->set_hidden(false);
  // Set directly, not through selectItem, which would use up the flag set above; the next page
  // tapped is then selected alone.
  selected_ = {end};
  if (KNPageThumbnailsViewCell* cell = cellAt(end)) cell->set_selected(true);
  updateToolbarButtons();
}

// ---- Gestures and keys

void KNPageThumbnailsViewController::onTap(GestureRecognizer& tap) {
  if (tap.state() != GestureState::kEnded || !collection_) return;
  const auto path = collection_->IndexPathAt(tap.LocationIn(collection_.get()));
  if (!path) return;
  // Makes the grid take the keyboard, so Delete and R reach handleKey after a tap.
  collection_->BecomeFirstResponder();
  if (std::find(selected_.begin(), selected_.end(), path->item) != selected_.end())
    deselectItem(path->item);
  else
    selectItem(path->item);
}

void KNPageThumbnailsViewController::onDoubleTap(GestureRecognizer& tap) {
  if (tap.state() != GestureState::kEnded || !collection_ || busy()) return;
  const auto path = collection_->IndexPathAt(tap.LocationIn(collection_.get()));
  if (path && onShowPage) onShowPage(path->item);
}

void KNPageThumbnailsViewController::onLongPress(GestureRecognizer& press) {
  if (!collection_) return;
  const platform::ui::Point at = press.LocationIn(collection_.get());
  switch (press.state()) {
    case GestureState::kBegan: {
      const auto path = collection_->IndexPathAt(at);
      // If the list view does not lift the page, startDragIndex_ stays negative and the later
      // states of this press are ignored.
      if (!path || !collection_->BeginInteractiveMovement(*path)) return;
      startDragIndex_ = path->item;
      if (KNPageThumbnailsViewCell* cell = cellAt(path->item))
        if (cell->pageNumberView()) cell->pageNumberView()->set_hidden(true);
      deselectAll();
      break;
    }
    case GestureState::kChanged:
      if (startDragIndex_ >= 0) collection_->UpdateInteractiveMovement(at);
      break;
    case GestureState::kEnded:
      if (startDragIndex_ < 0) return;
      // Cleared first because EndInteractiveMovement reports a drop through MoveItem. If no report
      // comes, the start index stands in and dragEnded makes no edit.
      dropIndex_.reset();
      collection_->EndInteractiveMovement();
      dragEnded(dropIndex_.value_or(startDragIndex_));
      break;
    default:
      // A press that is cancelled or fails ends at its starting place, so the page number hidden
      // at the start comes back.
      if (startDragIndex_ < 0) return;
      collection_->CancelInteractiveMovement();
      dragEnded(startDragIndex_);
      break;
  }
}

void KNPageThumbnailsViewController::onTwist(GestureRecognizer& twist) {
  if (!collection_) return;
  for (platform::ui::ListCell* cell : collection_->VisibleCells())
    if (cell == twist.view()) {
      const auto* rotation = dynamic_cast<platform::ui::RotationGestureRecognizer*>(&twist);
      // The cell's position is read anew at each event, as the cell may stand for another item
      // than when the twist began.
      rotationGesture(twist.state(), rotation ? rotation->rotation() : 0, {cell->index_path().item});
      return;
    }
}

bool KNPageThumbnailsViewController::handleKey(const std::string& key) {
  if (key == "Delete" || key == "KP_Delete") {
    deleteSelection();
    return true;
  }
  if (key == "r" || key == "R") {
    // The key counts as handled even with nothing selected, so it does not travel on to the list
    // view.
    if (!selected_.empty()) rotateQuarterTurns(key == "r" ? 1 : -1);
    return true;
  }
  return false;
}

// ---- Undo and redo of the grid's edits

folivo::KNPageEditCallback KNPageThumbnailsViewController::deleteCallback(std::vector<int> items) {
  const std::weak_ptr<KNPageThumbnailsViewController> weak =
      std::static_pointer_cast<KNPageThumbnailsViewController>(shared_from_this());
  return [weak, items](const TransactionInfo& info) {
    const auto self = weak.lock();
    if (!self || !self->collection_) return;
    // The first delete is left out, since deleteSelection updates the grid itself. After an undo
    // or redo the document has already changed, so the grid merely follows: deleting items 1 and 3
    // and undoing inserts them at 1 and 3 again.
    if (info.phase != TransactionInfo::kAfterUndo && info.phase != TransactionInfo::kAfterRedo) return;
    self->selected_.clear();
    const bool undone = info.phase == TransactionInfo::kAfterUndo;
    self->collection_->PerformBatchUpdates(
        [&] {
          if (undone)
            self->collection_->InsertItems(PathsOf(items));
          else
            self->collection_->DeleteItems(PathsOf(items));
        },
        [weak](bool) {
          if (const auto grid = weak.lock()) grid->updateToolbarButtons();
        });
    self->updateToolbarButtons();
    self->postPageNumbersChanged();
  };
}

folivo::KNPageEditCallback KNPageThumbnailsViewController::rotationCallback(std::vector<nqdoc::PageID> pages, int turns) {
  const std::weak_ptr<KNPageThumbnailsViewController> weak =
      std::static_pointer_cast<KNPageThumbnailsViewController>(shared_from_this());
  return [weak, pages, turns](const TransactionInfo& info) {
    const auto self = weak.lock();
    if (!self) return;
    // For a turn of 1, redo animates +90 degrees and undo -90. Other phases leave the angle at 0
    // and end here, since the first turn was animated before the document changed.
    double angle = 0;
    if (info.phase == TransactionInfo::kAfterRedo) angle = turns * kQuarterTurn;
    if (info.phase == TransactionInfo::kAfterUndo) angle = -turns * kQuarterTurn;
    folivo::KNDocViewManager* manager = self->docViewManager();
    if (angle == 0 || !manager) return;
    std::vector<KNPageThumbnailsViewCell*> cells;
    for (const nqdoc::PageID& page : pages) {
      const std::int32_t index = manager->getPageIndex(page);
      if (index < 0) continue;
      if (KNPageThumbnailsViewCell* cell = self->cellAt(index)) cells.push_back(cell);
    }
    // The document already has the turn, so no completion is needed. This bypasses rotationQueue_,
    // and pages out of sight need no animation.
    if (!cells.empty()) self->animateTurn(cells, angle, nullptr);
  };
}

folivo::KNPageEditCallback KNPageThumbnailsViewController::moveCallback(int start, int end) {
  const std::weak_ptr<KNPageThumbnailsViewController> weak =
      std::static_pointer_cast<KNPageThumbnailsViewController>(shared_from_this());
  return [weak, start, end](const TransactionInfo& info) {
    const auto self = weak.lock();
    if (!self || !self->collection_) return;
    if (info.phase != TransactionInfo::kAfterUndo && info.phase != TransactionInfo::kAfterRedo) return;
    // The stored indices may name other pages once the move is replayed, so the selection is
    // dropped. For a move from 2 to 5, redo takes item 2 to 5 and undo takes item 5 back to 2.
    self->selected_.clear();
    if (info.phase == TransactionInfo::kAfterRedo)
      self->collection_->PerformBatchUpdates([&] { self->collection_->MoveItem({0, start}, {0, end}); });
    else
      self->collection_->PerformBatchUpdates([&] { self->collection_->MoveItem({0, end}, {0, start}); });
    self->updateToolbarButtons();
    self->postPageNumbersChanged();
  };
}

}  // namespace app
