/*
 * Shows a scan's pages as a grid and turns presses into page moves. OnPress drives the collection
 * view's interactive movement, the grid answers a drop through MoveItem, and MoveItem passes the
 * change to the session. ViewDidLoad creates that session, so moves need a loaded view. Done or
 * Cancel ends the session first and then tells the delegate, which is held weakly.
 */
#include "pods/scan/ui/scan_organize_view_controller.h"

#include <algorithm>

#include "platform/ui/gesture_recognizer.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/ui/scan_appearance.h"
#include "pods/scan/ui/scan_thumbnail_stack.h"

namespace pods {

namespace ui = platform::ui;
using OrganizeScreen = ZFKSOrganizeViewControllerImpl;

namespace {

// A grid cell holding the scan's organise tile, read as its page number.
class OrganizeGridCell : public ui::ListCell {
 public:
  OrganizeGridCell() : tile_(std::make_shared<ZFKScanOrganizeViewCell>()) {
    AddSubview(tile_);
    // The cell is one accessibility element, so a screen reader meets a single image with a number
    // and not the parts of the tile.
    set_is_accessibility_element(true);
    set_accessibility_traits(ui::View::kAccessibilityTraitImage);
  }
  std::string DebugName() const override { return "OrganizeGridCell"; }
  ZFKScanOrganizeViewCell& tile() { return *tile_; }
  // Layout is forced before the label is read, so the number comes from a finished tile. A tile
  // without a number label is named by its place counted from one: index 0 reads "1".
  void Fill(const std::shared_ptr<ZFKScanDocument>& document, std::size_t index) {
    tile_->setDocument(document, index);
    tile_->SetNeedsLayout();
    tile_->LayoutIfNeeded();
    set_accessibility_label(tile_->pageNumber ? tile_->pageNumber->text() : std::to_string(index + 1));
  }
  // A cell may be reused after its tile was lifted; without the reset another page would appear as
  // being dragged.
  void PrepareForReuse() override {
    tile_->prepareForReuse();
    tile_->setIsDragging(false);
  }
  void LayoutSubviews() override { tile_->set_frame(bounds()); }

 private:
  std::shared_ptr<ZFKScanOrganizeViewCell> tile_;
};

}  // namespace

// The screen's view: its layout pass is the screen's.
class ZFKSOrganizeViewControllerImpl::RootView : public ui::View {
 public:
  // A plain pointer, because the screen owns this view: a shared one pointing back would keep both
  // alive forever.
  explicit RootView(OrganizeScreen* owner) : owner_(owner) {}
  std::string DebugName() const override { return "ZFKSOrganizeView"; }
  void LayoutSubviews() override { owner_->viewWillLayoutSubviews(); }

 private:
  OrganizeScreen* owner_;
};

std::shared_ptr<OrganizeScreen> OrganizeScreen::constructWithDocument(
    std::shared_ptr<ZFKScanDocument> document, std::weak_ptr<ZFKSOrganizeViewControllerDelegate> delegate) {
  std::shared_ptr<OrganizeScreen> screen(new OrganizeScreen());
  screen->document_ = std::move(document);
  screen->delegate_ = std::move(delegate);
  return screen;
}

// Any shortfall is split between the two columns. For a shorter side of 300 the room is 300 − 370
// = −70, so each tile loses 35: width 120, height 235 × 120 / 155 ≈ 181.9. The floor of 1 keeps
// the width positive on tiny bounds, and spare room never enlarges a tile.
ui::Size OrganizeScreen::FittedTileSize(ui::Size bounds) {
  ui::Size tile = defaultTileSize;
  const double shorter = std::min(bounds.width, bounds.height);
  const double room = shorter - (3 * minimumSpacing + 2 * tile.width);
  if (room < 0 && tile.width > 0) {
    const double width = std::max(1.0, tile.width + room / 2);
    tile = {width, tile.height * width / tile.width};
  }
  return tile;
}

void OrganizeScreen::LoadView() {
  auto root = std::make_shared<RootView>(this);
  root->set_background_color(ZFKSAppearance::COLOR_BACKGROUNG_LIGHT_GRAY());
  collection_ = std::make_shared<ui::CollectionView>();
  collection_->minimum_line_spacing = minimumSpacing;
  collection_->minimum_interitem_spacing = minimumSpacing;
  collection_->section_inset = ui::EdgeInsets{minimumSpacing, minimumSpacing, minimumSpacing, minimumSpacing};
  collection_->set_accessibility_label(ZFKScanStrings::STR_REORDER_ACCESSIBILITY());
  nav_bar_ = std::make_shared<ui::BarView>();
  cancel_button_ = std::make_shared<ui::BarButtonItem>(ZFKScanStrings::STR_CANCEL_BUTTON_TITLE());
  done_button_ = std::make_shared<ui::BarButtonItem>(ZFKScanStrings::STR_REVIEW_DONE_TITLE());
  nav_bar_->SetItems(ZFKScanStrings::STR_ORGANIZE_TITLE(), {cancel_button_}, {done_button_});
  root->AddSubview(collection_);
  root->AddSubview(nav_bar_);
  set_view(root);
}

void OrganizeScreen::ViewDidLoad() {
  ViewController::ViewDidLoad();
  const auto self = std::static_pointer_cast<OrganizeScreen>(ViewController::shared_from_this());
  // Creating the session puts the document into its transaction. Without a document there is no
  // session: moves are ignored, while Done and Cancel still reach the delegate.
  if (document_) session_ = std::make_unique<ZFKSOrganizeSession>(document_);
  pages_were_moved_ = false;
  cancel_button_->SetTarget<OrganizeScreen>(self, [](OrganizeScreen& screen, ui::BarButtonItem&) { screen.doCancel(); });
  done_button_->SetTarget<OrganizeScreen>(self, [](OrganizeScreen& screen, ui::BarButtonItem&) { screen.doDone(); });
  // Tiles lift almost at the first touch.
  auto press = std::make_shared<ui::LongPressGestureRecognizer>();
  press->minimum_press_duration = kMinimumPressDuration;
  press->AddTarget<OrganizeScreen>(self, [](OrganizeScreen& screen, ui::GestureRecognizer& g) { screen.OnPress(g); });
  collection_->AddGestureRecognizer(press);
  // CellForItem casts what it dequeues without a check, so this identifier must keep producing
  // OrganizeGridCell.
  collection_->RegisterCell(ZFKScanOrganizeViewCell::reuseIdentifier, [] { return std::make_shared<OrganizeGridCell>(); });
  collection_->set_list_delegate(self);
  collection_->set_data_source(self);
}

// Runs on each layout pass of the root view. An empty size leaves the last tile size in place, and
// the grid's height stops at zero when the view is shorter than the bar.
void OrganizeScreen::viewWillLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  // Fitted once the view has its size (and again when it changes).
  if (b.width() > 0 && b.height() > 0) {
    tile_size_ = FittedTileSize(b.size);
    collection_->item_size = tile_size_;
  }
  nav_bar_->set_frame(ui::Rect(0, 0, b.width(), ui::BarView::kHeight));
  collection_->set_frame(ui::Rect(0, ui::BarView::kHeight, b.width(), std::max(0.0, b.height() - ui::BarView::kHeight)));
}

int OrganizeScreen::NumberOfItems(ui::CellListView&, int) {
  return document_ ? static_cast<int>(document_->pages().size()) : 0;
}

std::shared_ptr<ui::ListCell> OrganizeScreen::CellForItem(ui::CellListView& list, const ui::IndexPath& path) {
  auto cell = std::static_pointer_cast<OrganizeGridCell>(list.DequeueReusableCell(ZFKScanOrganizeViewCell::reuseIdentifier, path));
  // The tile is filled from the document's current order, so reloading a place is enough to show
  // the page that has moved there.
  cell->Fill(document_, static_cast<std::size_t>(path.item));
  return cell;
}

// The session takes the place to insert before, counted while the page is still in the list. With
// four pages, 0 to 3 becomes move(0, 4) and the page ends last; 3 to 0 becomes move(3, 0). The
// flag is set when the session accepts a move and is not cleared by later ones, even if they
// restore the order.
void OrganizeScreen::MoveItem(ui::CellListView&, const ui::IndexPath& from, const ui::IndexPath& to) {
  if (!session_ || from.item < 0 || to.item < 0) return;
  const auto f = static_cast<std::size_t>(from.item), t = static_cast<std::size_t>(to.item);
  // Before the page after the target when moving down, so it ends at t.
  if (session_->move(f, f < t ? t + 1 : t)) pages_were_moved_ = true;
}

// dragging_ is set only when the press began on a tile and the grid agreed to lift it. Ends and
// cancellations without it are ignored, so a press on empty space leaves the tiles alone.
void OrganizeScreen::OnPress(ui::GestureRecognizer& press) {
  const ui::Point point = press.LocationIn(collection_.get());
  switch (press.state()) {
    case ui::GestureState::kBegan:
      if (auto path = collection_->IndexPathAt(point); path && collection_->BeginInteractiveMovement(*path)) {
        dragging_ = true;
        dragBegan(static_cast<std::size_t>(path->item));
      }
      break;
    case ui::GestureState::kChanged:
      collection_->UpdateInteractiveMovement(point);
      break;
    case ui::GestureState::kEnded: {
      if (!dragging_) break;
      dragging_ = false;
      const auto target = collection_->IndexPathAt(point);
      collection_->EndInteractiveMovement();
      // This index only chooses which tiles are refreshed; the move itself has gone through
      // MoveItem. A drop outside the tiles passes the starting place.
      dragEnded(target ? static_cast<std::size_t>(target->item) : start_drag_index_);
      break;
    }
    case ui::GestureState::kCancelled:
    case ui::GestureState::kFailed:
      if (!dragging_) break;
      dragging_ = false;
      collection_->CancelInteractiveMovement();
      // The same index for both ends refreshes just the lifted tile.
      dragEnded(start_drag_index_);
      break;
    default:
      break;
  }
}

void OrganizeScreen::dragBegan(std::size_t index) {
  start_drag_index_ = index;
  // The grid may have no cell for this place; the cast then gives null and there is no look to
  // change.
  if (auto* cell = dynamic_cast<OrganizeGridCell*>(collection_->CellForItem({0, static_cast<int>(index)})))
    cell->tile().setIsDragging(true);
}

void OrganizeScreen::dragEnded(std::size_t index) {
  // The tiles between the two places show their new numbers, and the
  // lifted one loses its dragging look.
  const std::size_t count = document_ ? document_->pages().size() : 0;
  // Taking the smaller and larger place makes the direction irrelevant: 3 to 1 and 1 to 3 both
  // reload 1, 2 and 3. The upper end is held to the last page, and with no pages the loop below
  // doesn't run.
  const std::size_t low = std::min(start_drag_index_, index), high = std::min(std::max(start_drag_index_, index), count ? count - 1 : 0);
  std::vector<ui::IndexPath> paths;
  for (std::size_t i = low; i <= high && i < count; ++i) paths.push_back({0, static_cast<int>(i)});
  collection_->PerformBatchUpdates([&] { collection_->ReloadItems(paths); });
}

// The session ends before the delegate is told, because the delegate may close the screen; by then
// the document has left its transaction.
void OrganizeScreen::doDone() {
  if (session_) (void)session_->done();
  if (auto delegate = delegate_.lock()) delegate->organizeViewControllerComplete(*this, false);
}

void OrganizeScreen::doCancel() {
  // Puts the opening order back before the delegate hears of the cancel, so it already finds the
  // document restored.
  if (session_) session_->cancel();
  if (auto delegate = delegate_.lock()) delegate->organizeViewControllerComplete(*this, true);
}

}  // namespace pods
