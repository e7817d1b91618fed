// PKNBaseUITableViewController: the base of the viewer's table screens, a
// controller whose view is a table. Like every screen of the viewer it
// closes itself, without animation, on force-dismiss-modals when it was
// set up to allow it (dismissOnForceDismissUIElement); on loading, a table
// left at the automatic row height gets the default of 44 points (an
// explicit height stays). The constants fix the metrics and colours of the
// screens built on it.
//
// Main loop only.
#pragma once

#include <memory>
#include <string>

#include "platform/dispatch/observation.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace folivo {

class PKNBaseUITableViewControllerConstants {
 public:
  // The height given to headers and footers that take no room.
  static float zeroHeightForHeaderFooter() { return 1e-9f; }
  static float tableViewSeparatorHeight() { return 1; }
  static platform::ui::Color tableViewSeparatorColor() {
    return platform::ui::Color::Rgb(200 / 255.0, 199 / 255.0, 204 / 255.0);
  }
  static float cellHeight() { return 68; }
  static platform::ui::Color cellSelectedColor();
  static float defaultRowHeight() { return 44; }
};

class PKNBaseUITableViewController : public platform::ui::ViewController {
 public:
  // The table's row height before it loads (the automatic value unless
  // the screen sets its own).
  explicit PKNBaseUITableViewController(double row_height = platform::ui::TableView::kAutomaticDimension)
      : initial_row_height_(row_height) {}

  bool dismissOnForceDismissUIElement = false;
  platform::ui::TableView& tableView() {
    view();
    return *table_;
  }

  void LoadView() override;
  void ViewDidLoad() override;
  // Dismisses without animation when allowed; otherwise nothing.
  virtual void forceDismiss();

 private:
  double initial_row_height_;
  std::shared_ptr<platform::ui::TableView> table_;
  platform::dispatch::Observation force_dismiss_;
};

}  // namespace folivo
