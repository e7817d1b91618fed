// The signature button's menu: a popover pointing down at the button with
// one row. Without a stored signature the row offers to create one; with
// one it shows the signature's picture (a tap places it) and a delete
// button, which asks first. The row, then the delete button, take the
// keyboard's focus; Return or Space act as a click. The menu closes itself
// before it runs the block of the choice (create, place, delete: once the
// user has answered the question); a tap outside runs none. When the
// picture comes back empty the row turns into the create row. Main loop
// only.
#pragma once

#include <functional>
#include <memory>

#include "app/docscreen/kn_signature_thumbnail_source.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace app {

class KNSignatureMenuCell;

class KNSignatureMenu final : public platform::ui::ViewController,
                              public platform::ui::CellListView::DataSource,
                              public platform::ui::CellListView::Delegate,
                              public platform::ui::PopoverPresentationController::Delegate {
 public:
  static constexpr double preferredPopoverWidth = 260;
  static constexpr double minimumPopoverInset = 20;
  static constexpr char kCreateIdentifier[] = "CreateSignature";
  static constexpr char kPlaceIdentifier[] = "PlaceSignature";
  static platform::ui::Color vectorPenColor() { return {0, 0, 0, 1}; }

  // A menu whose pictures come from the source (none: the saved row stays
  // without a picture).
  static std::shared_ptr<KNSignatureMenu> signatureMenu(std::shared_ptr<KNSignatureThumbnailSource> source);

  void setCreateSignatureBlock(std::function<void()> block) { create_ = std::move(block); }
  void setPlaceSignatureBlock(std::function<void()> block) { place_ = std::move(block); }
  void setDeleteSignatureBlock(std::function<void()> block) { delete_ = std::move(block); }
  bool hasSavedSignature() const { return has_saved_signature_; }

  // Through the frontmost presenting controller, without animation.
  void presentFromBarButtonItem(const std::shared_ptr<platform::ui::BarButtonItem>& item, bool hasSavedSignature);
  // 260 points wide, or the key window's width less 40 where 260 does not
  // leave 20 on each side; as high as the table's content.
  void setupMenu();
  // Closes the menu, then asks whether to delete the signature (Delete,
  // Cancel): Delete runs the delete block, Cancel nothing.
  void deleteButtonPressed();
  platform::ui::TableView& tableView();

  void LoadView() override;
  void ViewDidLoad() override;
  int NumberOfItems(platform::ui::CellListView&, int section) override { return 1; }
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;
  // A popover on compact screens too.
  platform::ui::PresentationStyle AdaptivePresentationStyle(const platform::ui::TraitCollection&) override {
    return platform::ui::PresentationStyle::kPopover;
  }

 private:
  explicit KNSignatureMenu(std::shared_ptr<KNSignatureThumbnailSource> source) : source_(std::move(source)) {}
  void dismissThen(bool animated, const std::function<void()>& block);

  std::shared_ptr<KNSignatureThumbnailSource> source_;
  bool has_saved_signature_ = false;
  std::function<void()> create_, place_, delete_;
  std::shared_ptr<platform::ui::TableView> table_;
};

}  // namespace app
