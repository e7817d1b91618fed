// The page grid: every page of the open document as a thumbnail. The user
// selects pages and turns them a quarter turn either way or deletes them
// with the toolbar's buttons (or the keys R and Delete), twists one with two
// fingers, or lifts one with a long press and drops it elsewhere; a double
// click shows the page in the reader. Each edit goes to the document at once
// as an undoable step of the view manager; the grid animates it and follows
// that step's later undo and redo through the callbacks it hands in.
//
// The grid acts on each edit's answer: an edit the document refused leaves
// the grid reloaded from the document, so it always shows the document's
// pages. Turns, by button or by twist, go through one queue, so a turn
// starts only once the one before has reached the document.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/docscreen/kn_async_block_serializer.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "viewer/ui/pkn_doc_view_handler.h"

namespace app {

class KNPageThumbnailsViewCell;

class KNPageThumbnailsViewController final : public platform::ui::ViewController,
                                             public platform::ui::CellListView::DataSource,
                                             public platform::ui::CellListView::Delegate,
                                             public folivo::KNDocViewHandlerProtocol {
 public:
  // The toolbar's buttons, by accessibility identifier.
  static constexpr char kRotateCCWButton[] = "Organize_RotateCCWButton";
  static constexpr char kRotateCWButton[] = "Organize_RotateCWButton";
  static constexpr char kDeleteButton[] = "Organize_DeleteButton";
  static constexpr char kGridIdentifier[] = "Organize_PageGrid";

  // Made and registered with the controller's view manager.
  static std::shared_ptr<KNPageThumbnailsViewController> Make(std::weak_ptr<folivo::PKNDocControllerProtocol> controller);
  explicit KNPageThumbnailsViewController(std::weak_ptr<folivo::PKNDocControllerProtocol> controller);
  ~KNPageThumbnailsViewController() override;

  // Flexible space, rotate counter-clockwise, space, rotate clockwise,
  // space, delete, space.
  const std::vector<std::shared_ptr<platform::ui::BarButtonItem>>& toolBarItems() const { return toolBarItems_; }
  platform::ui::BarButtonItem& rotateCCWButton() const { return *rotateCCWButton_; }
  platform::ui::BarButtonItem& rotateCWButton() const { return *rotateCWButton_; }
  platform::ui::BarButtonItem& deleteButton() const { return *deleteButton_; }
  // A toolbar turn or a twist is on its way to the document.
  bool busy() const { return rotationQueue_.busy(); }
  platform::ui::CollectionView* collectionView() const { return collection_.get(); }
  platform::ui::Size tileSize() const { return tileSize_; }

  // A double click on a page: the reader shows it (the index).
  std::function<void(std::int32_t index)> onShowPage;

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillDisappear(bool animated) override;

  // ---- Data source
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView&,
                                                      const platform::ui::IndexPath& path) override;
  // Lifting a page: not while busy.
  bool CanMoveItem(platform::ui::CellListView&, const platform::ui::IndexPath&) override;
  void MoveItem(platform::ui::CellListView&, const platform::ui::IndexPath& from,
                const platform::ui::IndexPath& to) override;
  void WillDisplayCell(platform::ui::CellListView&, platform::ui::ListCell& cell,
                       const platform::ui::IndexPath& path) override;

  // ---- The user's selection, in the order it was made
  // False while busy (and for an item the grid lacks).
  bool selectItem(int item);
  bool deselectItem(int item);
  void deselectAll();
  const std::vector<int>& selectedItems() const { return selected_; }

  // ---- Actions
  void rotateQuarterTurns(int turns);
  void deleteSelection();
  // A two-finger twist of an item's cell: the live angle while it lasts,
  // whole quarter turns (halves away from zero) when it ends.
  void rotationGesture(platform::ui::GestureState state, double angle, const std::vector<int>& items);
  // Delete, R (a clockwise turn) on the selection.
  bool handleKey(const std::string& key);

  void handlerWillBeDestroyed() override { docViewHandler_ = nullptr; }

 private:
  folivo::KNDocViewManager* docViewManager() const;
  void fitTileSize();
  KNPageThumbnailsViewCell* cellAt(int item) const;
  void updateToolbarButtons();
  void postPageNumbersChanged();
  // The grid shows the document's pages again, nothing selected.
  void reloadFromDocument();
  void rotateDocumentPagesWithUndo(const std::vector<nqdoc::PageID>& pages, int turns);
  // Cells of the pages turned on screen by angle, animated.
  void animateTurn(const std::vector<KNPageThumbnailsViewCell*>& cells, double angle,
                   std::function<void()> completion);
  void onTap(platform::ui::GestureRecognizer& tap);
  void onDoubleTap(platform::ui::GestureRecognizer& tap);
  void onLongPress(platform::ui::GestureRecognizer& press);
  void onTwist(platform::ui::GestureRecognizer& twist);
  void dragEnded(int end);
  // The edit callbacks: each holds the grid weakly.
  folivo::KNPageEditCallback deleteCallback(std::vector<int> items);
  folivo::KNPageEditCallback rotationCallback(std::vector<nqdoc::PageID> pages, int turns);
  folivo::KNPageEditCallback moveCallback(int start, int end);

  bool nextNewSelectionClearsOldSelection_ = false;
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems_;
  std::shared_ptr<platform::ui::CollectionView> collection_;
  std::weak_ptr<folivo::PKNDocControllerProtocol> docController_;
  folivo::PKNDocViewHandler* docViewHandler_ = nullptr;
  std::shared_ptr<platform::ui::BarButtonItem> rotateCCWButton_, rotateCWButton_, deleteButton_;
  int startDragIndex_ = -1;
  std::optional<int> dropIndex_;
  KNAsyncBlockSerializer rotationQueue_;
  platform::ui::Size tileSize_;
  std::vector<int> selected_;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tap_, doubleTap_;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> press_;
};

}  // namespace app
