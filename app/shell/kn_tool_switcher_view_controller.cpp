/*
 * Turns a list of tools into the rows of a table, and taps on those rows into delegate calls and
 * analytics events. updateWithTools filters the list and fixes the row count and the offsets of
 * the three rows below the tools; the height, cell and selection methods then work from that
 * state. The table reaches them through an adapter and a height callback, which both hold a plain
 * pointer to the controller. Loading the view resets the count and offsets, so it comes before the
 * first update.
 */
#include "app/shell/kn_tool_switcher_view_controller.h"

#include <algorithm>

#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "pods/building-blocks/invariant.h"
#include "viewer/ui/pv_analytics.h"

namespace app {

namespace bbui = platform::ui;

bbui::EdgeInsets KNToolSwitcherViewControllerConstants::insets() {
  if (KNTool::deviceIsPad()) return {50, 0, 50, 0};
  return {};
}

void KNToolSwitcherTableView::setContentInset(const bbui::EdgeInsets&) {
  set_content_inset(KNToolSwitcherViewControllerConstants::insets());
}

// The table's data source and delegate, passing each question on.
class KNToolSwitcherViewController::Adapter final : public bbui::CellListView::DataSource,
                                                   public bbui::CellListView::Delegate {
 public:
  // A plain pointer: the adapter must not be asked anything once the controller is gone.
  explicit Adapter(KNToolSwitcherViewController* owner) : owner_(owner) {}
  int NumberOfItems(bbui::CellListView&, int) override { return static_cast<int>(owner_->numberOfRows()); }
  std::shared_ptr<bbui::ListCell> CellForItem(bbui::CellListView&, const bbui::IndexPath& path) override {
    return owner_->cellForRow(path.item);
  }
  void DidSelectItem(bbui::CellListView&, const bbui::IndexPath& path) override { owner_->didSelectRow(path.item); }

 private:
  KNToolSwitcherViewController* owner_;
};

KNToolSwitcherViewController::KNToolSwitcherViewController() : adapter_(std::make_shared<Adapter>(this)) {}

// The table is shared and can outlive the controller, while the adapter and the height callback
// point back to it, so both are detached. table_ is null when the view was never loaded.
KNToolSwitcherViewController::~KNToolSwitcherViewController() {
  if (table_) {
    table_->set_data_source(nullptr);
    table_->set_list_delegate(nullptr);
    table_->height_for_row = nullptr;
  }
}

void KNToolSwitcherViewController::LoadView() {
  table_ = std::make_shared<KNToolSwitcherTableView>();
  table_->row_height = kRowHeight;
  table_->RegisterCell(KNToolSwitcherToolCell::kReuseIdentifier, [] { return std::make_shared<KNToolSwitcherToolCell>(); });
  table_->RegisterCell(KNToolSwitcherCommandCell::kReuseIdentifier,
                       [] { return std::make_shared<KNToolSwitcherCommandCell>(); });
  table_->set_data_source(adapter_);
  table_->set_list_delegate(adapter_);
  table_->height_for_row = [this](const bbui::IndexPath& path) { return heightForRow(path.item); };
  set_view(table_);
}

void KNToolSwitcherViewController::ViewDidLoad() {
  table_->set_accessibility_identifier("ToolsList");
  table_->set_accessibility_label(KNString::IDS_SWITCHER_BUTTON_ACCESSIBILITY_LABEL());
  // The empty insets are ignored: on a pad this still sets 50 above and below.
  table_->setContentInset({});
  // The gap's height follows the table's: a change of its size lays the
  // rows out again (the table recomputes every row's height then).
  number_of_rows_ = 0;
  bottom_offsets_ = {hiddenItem(), hiddenItem(), hiddenItem()};
}

// Tools are told apart by address and kept as plain pointers, so they must outlive their place in
// the list. Row numbers hold only until the next call, since the filter can shift them.
void KNToolSwitcherViewController::updateWithTools(const std::vector<const KNTool*>& tools) {
  active_tools_.clear();
  // A service tool shows only while its managed switch is on.
  const KNEMMFeatureTrevix* trevix = KNEMMFeatureTrevix::installed();
  for (const KNTool* tool : tools) {
    if (!tool) continue;
    // Without an installed feature set trevix is null and the service counts as off.
    if (tool == &KNTool::olvex() && !(trevix && trevix->olvexIsEnabled())) continue;
    if (tool == &KNTool::dravo() && !(trevix && trevix->dravoIsEnabled())) continue;
    if (tool->supportedOnThisDevice()) active_tools_.push_back(tool);
  }
  number_of_rows_ = numberOfToolRows();
  // The offsets come from the running count: with 5 tools the gap is row 5, My Account 6 and Help
  // 7, and the count ends at 8.
  bottom_offsets_[0] = number_of_rows_++;
  bottom_offsets_[1] = number_of_rows_++;  // My Account is always there.
  bottom_offsets_[2] = number_of_rows_++;
  tableView().ReloadData();
}

long KNToolSwitcherViewController::numberOfToolRows() const {
  return std::count_if(active_tools_.begin(), active_tools_.end(),
                       [](const KNTool* tool) { return tool != &KNTool::divider(); });
}

// Walks the filtered list and moves the target one further for each divider met. In Home, divider,
// Comment, row 1 starts with target 1, the divider at index 1 makes it 2, and index 2 gives
// Comment.
const KNTool* KNToolSwitcherViewController::toolForRow(long row, bool* show_border) const {
  if (row < 0) return nullptr;
  long target = row;
  for (std::size_t i = 0; i < active_tools_.size(); ++i) {
    if (active_tools_[i] == &KNTool::divider()) {
      ++target;
    } else if (static_cast<long>(i) == target) {
      // A tool that ends the list has nothing after it: no line.
      if (show_border) show_border[0] = i + 1 < active_tools_.size() && active_tools_[i + 1] == &KNTool::divider();
      return active_tools_[i];
    }
  }
  return nullptr;
}

double KNToolSwitcherViewController::heightForRow(long row) {
  auto& table = tableView();
  if (!rowIsGap(row)) return table.row_height;
  const bbui::EdgeInsets inset = table.content_inset();
  // The gap gets what the other rows and the insets leave. On a pad 768 high with 8 tools there
  // are 11 rows: 768 - 10 * 50 - 100 = 168.
  const double h = table.frame().height() - (number_of_rows_ - 1) * table.row_height - inset.top - inset.bottom;
  // Asking for the gap's height also switches scrolling. Exactly 0 still fits and does not scroll;
  // a negative height means the rows overflow, and 0 is returned for it.
  table.scroll_enabled = h < 0;
  return std::max(h, 0.0);
}

std::shared_ptr<bbui::ListCell> KNToolSwitcherViewController::cellForRow(long row) {
  auto& table = tableView();
  const bbui::IndexPath path{0, static_cast<int>(row)};
  std::shared_ptr<bbui::ListCell> result;
  if (rowIsTool(row)) {
    auto cell = std::dynamic_pointer_cast<KNToolSwitcherToolCell>(
        table.DequeueReusableCell(KNToolSwitcherToolCell::kReuseIdentifier, path));
    pods::CheckInvariant(cell != nullptr, "a tool row's cell is not a tool cell");
    // Cells are reused, so what another tool's row set, the hidden state of the border included,
    // is written again here.
    cell->set_background_color(bbui::Color::Clear());
    bool border = false;
    const KNTool* tool = toolForRow(row, &border);
    pods::CheckInvariant(tool != nullptr, "a tool row without a tool");
    const auto delegate = delegate_.lock();
    // Null when the delegate is gone or no tool is active; it then equals no row's tool, and the
    // plain image is used.
    const KNTool* active = delegate ? delegate->activeTool() : nullptr;
    if (KNShellServices::shared().runningUIAutomation()) cell->checkmark = tool == active;
    cell->toolImageView().set_image(tool == active ? tool->toolSwitcherSelectedImage() : tool->toolSwitcherImage());
    cell->toolImageView().set_tint_color(tool->color());
    const std::string name = tool->name().value_or("");
    cell->toolLabel().set_text(name);
    cell->updateBadgeText(tool->badgeText());
    cell->set_accessibility_identifier(tool->accessibilityIdentifier().value_or(""));
    cell->set_is_accessibility_element(true);
    cell->set_accessibility_label(name);
    cell->border().set_hidden(!border);
    result = cell;
  } else {
    auto cell = std::dynamic_pointer_cast<KNToolSwitcherCommandCell>(
        table.DequeueReusableCell(KNToolSwitcherCommandCell::kReuseIdentifier, path));
    pods::CheckInvariant(cell != nullptr, "a command row's cell is not a command cell");
    cell->set_background_color(bbui::Color::Clear());
    cell->label().set_text("");
    cell->border().set_hidden(row == number_of_rows_ - 1);
    // A reused cell may have been the gap, which turns both of these off.
    cell->set_user_interaction_enabled(true);
    cell->set_is_accessibility_element(true);
    if (rowIsGap(row)) {
      cell->border().set_hidden(true);
      cell->set_user_interaction_enabled(false);
      cell->set_is_accessibility_element(false);
      cell->set_accessibility_identifier("");
    } else if (rowIsMyAccount(row)) {
      cell->label().set_text(KNString::IDS_MY_ACCOUNT_TITLE());
      cell->set_accessibility_identifier("MyAccount");
    } else if (rowIsHelp(row)) {
      cell->label().set_text(KNString::IDS_HELP_COMMAND_LABEL());
      cell->set_accessibility_identifier("Help");
    } else {
      pods::BrokenInvariant("a tool switcher row that is none of tool, gap, account and help");
    }
    cell->set_accessibility_label(cell->label().text());
    result = cell;
  }
  return result;
}

void KNToolSwitcherViewController::didSelectRow(long row) {
  // The locked pointer keeps the delegate alive through its own callback. Without a delegate the
  // tap is still reported.
  const auto delegate = delegate_.lock();
  if (rowIsTool(row)) {
    const KNTool* tool = toolForRow(row, nullptr);
    pods::CheckInvariant(tool != nullptr, "a tool row without a tool");
    if (delegate) delegate->toolChosen(*tool);
    folivo::PVAnalytics::shared().trackEvent(tool->analyticsStringForTapEvent());
  } else if (rowIsMyAccount(row)) {
    if (delegate) delegate->myAccountChosen();
    folivo::PVAnalytics::shared().trackEvent("Tools:My Account Tapped");
  } else if (rowIsHelp(row)) {
    if (delegate) delegate->helpChosen();
    folivo::PVAnalytics::shared().trackEvent("Tools:Help Tapped");
  } else {
    // The gap ends here too; cellForRow turns off user interaction for its cell.
    pods::BrokenInvariant("a tool switcher row that is none of tool, account and help was chosen");
  }
}

}  // namespace app
