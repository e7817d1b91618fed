// The view-mode menu: a small popover from the viewing mode's view-mode
// button with the three ways of laying pages out (continuous, single page,
// reflowed text; the current one checked) and the night-mode switch.
// Continuous and single page switch at once and keep the menu open;
// reflow closes it and opens the reflow container, which switches the
// mode itself. While a screen reader runs the mode rows are gone (its
// users stay in single page) and a change of its status closes the menu.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dispatch/observation.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace app {

class PKNDocumentViewControllerReader;

class PKNDocumentModeMenuViewController final : public platform::ui::ViewController,
                                                public platform::ui::CellListView::DataSource,
                                                public platform::ui::CellListView::Delegate,
                                                public platform::ui::PopoverPresentationController::Delegate {
 public:
  static constexpr float tableViewCellBaseWidth = 200;
  static constexpr float minWidth = 320;
  static constexpr float maxWidth = 600;
  static constexpr float fontSize = 17;
  static constexpr float defaultTableViewCellWidth = 320;
  static constexpr char kViewModeCell[] = "viewModeCell";
  static constexpr char kNightModeCell[] = "nightModeCell";

  // Made and presented from the front-most controller, animated.
  static std::shared_ptr<PKNDocumentModeMenuViewController> presentViewControllerFrom(
      const std::shared_ptr<platform::ui::BarButtonItem>& item,
      const std::shared_ptr<PKNDocumentViewControllerReader>& screen);
  static std::shared_ptr<PKNDocumentModeMenuViewController> initWithDocController(
      const std::shared_ptr<PKNDocumentViewControllerReader>& screen,
      const std::shared_ptr<platform::ui::BarButtonItem>& item);

  void LoadView() override;
  void ViewDidLoad() override;

  // ---- Table
  int NumberOfSections(platform::ui::CellListView&) override { return 2; }
  int NumberOfItems(platform::ui::CellListView&, int section) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;
  // ---- Popover: it stays a popover on narrow screens too.
  platform::ui::PresentationStyle AdaptivePresentationStyle(const platform::ui::TraitCollection&) override {
    return platform::ui::PresentationStyle::kPopover;
  }

  // The night-mode switch flipped.
  void switchChanged(bool on);
  // The preferred size: the widest label plus 200, within 320 and 600, as
  // high as the rows.
  void resizeTableViewInPopover();

  // ---- What the tests look at
  platform::ui::TableView& menuTableView();
  std::int32_t viewModeIndex() const { return viewModeIndex_; }
  // A row's checkmark and night switch (the cell on screen, else none).
  static bool isChecked(const platform::ui::ListCell& cell);
  static platform::ui::Switch* nightSwitchOf(platform::ui::ListCell& cell);

 private:
  PKNDocumentModeMenuViewController() = default;
  void presentReflowContainer();

  std::shared_ptr<platform::ui::TableView> menuTableView_;
  std::int32_t viewModeIndex_ = -1;
  std::weak_ptr<PKNDocumentViewControllerReader> docController_;
  platform::dispatch::Observation screen_reader_;
};

}  // namespace app
