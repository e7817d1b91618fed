// The tool switcher: the list that slides in beside the current screen,
// one row per available tool of the list the root screen hands it, then an
// empty gap that pushes the last two rows (My Account and Help) to the
// bottom edge. It filters and lays out the list, marks the active tool,
// tells its delegate what was chosen and reports the tap to analytics; it
// knows nothing of what a tool does. Dividers in the list get no row: the
// tool before one draws a separator line.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "app/shell/kn_tool_switcher_cells.h"
#include "app/tools/kn_tool.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace app {

class KNToolSwitcherViewControllerDelegate {
 public:
  virtual ~KNToolSwitcherViewControllerDelegate() = default;
  // The tool active now, or null.
  virtual const KNTool* activeTool() = 0;
  virtual void toolChosen(const KNTool& tool) = 0;
  virtual void myAccountChosen() = 0;
  virtual void helpChosen() = 0;
};

class KNToolSwitcherViewControllerConstants {
 public:
  // 50 points above and below on a pad, none elsewhere.
  static platform::ui::EdgeInsets insets();
};

// The switcher's table: its content inset is always the switcher's own.
class KNToolSwitcherTableView : public platform::ui::TableView {
 public:
  using TableView::TableView;
  std::string DebugName() const override { return "KNToolSwitcherTableView"; }
  // Whatever is asked, the switcher's insets.
  void setContentInset(const platform::ui::EdgeInsets& ignored);
};

class KNToolSwitcherViewController : public platform::ui::ViewController {
 public:
  static constexpr long hiddenItem() { return -1; }
  static constexpr double kRowHeight = 50;

  KNToolSwitcherViewController();
  ~KNToolSwitcherViewController() override;
  void LoadView() override;
  void ViewDidLoad() override;

  // Held weakly.
  void setDelegate(std::shared_ptr<KNToolSwitcherViewControllerDelegate> delegate) { delegate_ = delegate; }
  // Rebuilds the rows from the list (dividers included) and reloads.
  void updateWithTools(const std::vector<const KNTool*>& tools);

  const std::vector<const KNTool*>& activeTools() const { return active_tools_; }
  long numberOfRows() const { return number_of_rows_; }
  // The rows of the gap, My Account and Help; hiddenItem before any update.
  const std::array<long, 3>& bottomItemsRowOffsets() const { return bottom_offsets_; }

  long numberOfToolRows() const;
  bool rowIsTool(long row) const { return row < numberOfToolRows(); }
  bool rowIsGap(long row) const { return row == bottom_offsets_[0]; }
  bool rowIsMyAccount(long row) const { return row == bottom_offsets_[1]; }
  bool rowIsHelp(long row) const { return row == bottom_offsets_[2]; }
  // The row's tool or null; show_border (when given) tells whether a
  // divider follows it. Rows past the list give null and leave it alone.
  const KNTool* toolForRow(long row, bool* show_border) const;

  // The table's questions.
  double heightForRow(long row);
  std::shared_ptr<platform::ui::ListCell> cellForRow(long row);
  void didSelectRow(long row);

  KNToolSwitcherTableView& tableView() { view(); return *table_; }

 private:
  class Adapter;
  std::weak_ptr<KNToolSwitcherViewControllerDelegate> delegate_;
  std::vector<const KNTool*> active_tools_;
  long number_of_rows_ = 0;
  std::array<long, 3> bottom_offsets_{hiddenItem(), hiddenItem(), hiddenItem()};
  std::shared_ptr<KNToolSwitcherTableView> table_;
  std::shared_ptr<Adapter> adapter_;
};

}  // namespace app
