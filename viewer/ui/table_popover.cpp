/*
 * Builds a table of texts for a popover and turns row taps into a list of chosen indices. The byte
 * per entry in entry_selected_ is the record of the choice: the factory fills it from the
 * defaults, taps change it, and cells are painted from it whenever they are built. The table
 * itself is created when the view loads, with the controller as its data source and delegate. A
 * tap updates the bytes first, then reports the selection, and in single mode finally asks for
 * dismissal.
 */
#include "viewer/ui/table_popover.h"

#include <algorithm>

#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/path.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/localized_string.h"

namespace folivo {
namespace {

using platform::ui::Color;

// A popover row: the entry's text, an optional image before it and the
// checkmark at the trailing edge.
class TablePopoverCell final : public platform::ui::TableViewCell {
 public:
  std::string DebugName() const override { return "TablePopoverCell"; }
  // Draw reads the flag, so a change needs a redraw to show.
  void setChecked(bool checked) {
    checked_ = checked;
    SetNeedsDisplay();
  }
  bool checked() const { return checked_; }
  std::shared_ptr<View> image_view = std::make_shared<View>();

  TablePopoverCell() {
    image_view->set_hidden(true);
    image_view->set_content_mode(platform::ui::ContentMode::kScaleAspectFit);
    AddSubview(image_view);
  }
  void LayoutSubviews() override {
    TableViewCell::LayoutSubviews();
    // With an image the text starts at 16 + 32 + 8 = 56, past the image and a gap; without one it
    // starts at 16. The 40 points kept free at the trailing edge hold the checkmark, which begins
    // 30 from that edge.
    const double inset = image_view->hidden() ? 16 : 16 + 32 + 8;
    text_label().set_frame(bounds().Inset({0, inset, 0, 16 + 24}));
    image_view->set_frame({16, bounds().MidY() - 16, 32, 32});
  }
  // CellForItem shows the image view just for rows that have an image, so a reused cell must drop
  // the old one here. The checked flag needs no reset, as CellForItem sets it for each row.
  void PrepareForReuse() override {
    TableViewCell::PrepareForReuse();
    image_view->set_hidden(true);
    image_view->set_contents({});
  }
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override {
    if (!checked_) return;
    const double x = bounds().MaxX() - 30, y = bounds().MidY();
    // A closed outline of six points, filled rather than stroked; it spans 15 points across, from
    // 30 to 15 before the trailing edge.
    platform::ui::Path tick;
    tick.MoveTo({x, y});
    tick.LineTo({x + 5, y + 6});
    tick.LineTo({x + 15, y - 7});
    tick.LineTo({x + 13, y - 8});
    tick.LineTo({x + 5, y + 3});
    tick.LineTo({x + 2, y - 1});
    tick.Close();
    context.FillPath(tick, utils::selectedChoiceTextColor());
  }

 private:
  bool checked_ = false;
};

}  // namespace

// Another kind of table cell gets the colour and the hint but no checkmark.
void setCheckedAndBlue(platform::ui::TableViewCell& cell, bool checked) {
  if (auto* row = dynamic_cast<TablePopoverCell*>(&cell)) row->setChecked(checked);
  cell.text_label().set_text_color(checked ? utils::selectedChoiceTextColor() : Color::Black());
  cell.set_accessibility_hint(checked ? "selected" : "");
}

std::shared_ptr<TablePopover> TablePopover::initPopoverWithEntries(
    std::vector<std::string> entries, std::optional<std::vector<std::string>> images, bool multipleSelectionsAllowed,
    const std::vector<std::size_t>& defaultSelectedItems, ResultBlock resultBlock, DismissBlock dismissBlock) {
  // The constructor is private, which rules out make_shared; shared ownership is required because
  // LoadView and DidSelectItem call shared_from_this.
  std::shared_ptr<TablePopover> popover(new TablePopover);
  popover->entries_ = std::move(entries);
  popover->images_ = std::move(images);
  popover->multiple_ = multipleSelectionsAllowed;
  popover->result_block_ = std::move(resultBlock);
  popover->dismiss_block_ = std::move(dismissBlock);
  // Sized from the member, since the parameter has been moved from by now.
  popover->entry_selected_.assign(popover->entries_.size(), 0);
  // Single mode does not narrow the defaults: {0, 3} marks both entries until the first tap
  // replaces them.
  for (const std::size_t index : defaultSelectedItems)
    if (index < popover->entry_selected_.size()) popover->entry_selected_[index] = 1;
  const double screen_height = platform::ui::Screen::Main().bounds().size.height;
  const double fitting = static_cast<double>(popover->entries_.size()) * platform::ui::TableView::kDefaultRowHeight;
  popover->set_preferred_content_size({kWidth, std::min(fitting, screen_height)});
  return popover;
}

platform::ui::TableView& TablePopover::tableView() {
  // Asking for the view makes it load if it has not yet, and LoadView sets table_; without this
  // the pointer could still be null.
  view();
  return *table_;
}

void TablePopover::LoadView() {
  table_ = std::make_shared<platform::ui::TableView>();
  table_->RegisterCell(kReuseIdentifier, [] { return std::make_shared<TablePopoverCell>(); });
  const std::shared_ptr<TablePopover> self = std::static_pointer_cast<TablePopover>(shared_from_this());
  // These pointers share the controller's own reference count while pointing at its base parts, so
  // no second owner would delete it.
  table_->set_data_source(std::shared_ptr<DataSource>(self, static_cast<DataSource*>(this)));
  table_->set_list_delegate(std::shared_ptr<Delegate>(self, static_cast<Delegate*>(this)));
  set_view(table_);
}

int TablePopover::NumberOfItems(platform::ui::CellListView&, int) { return static_cast<int>(entries_.size()); }

std::shared_ptr<platform::ui::ListCell> TablePopover::CellForItem(platform::ui::CellListView& list,
                                                                  const platform::ui::IndexPath& path) {
  // The cast holds because LoadView registers this cell type under the identifier.
  auto cell = std::static_pointer_cast<TablePopoverCell>(list.DequeueReusableCell(kReuseIdentifier, path));
  const std::size_t row = static_cast<std::size_t>(path.item);
  cell->text_label().set_text(entries_[row]);
  cell->text_label().set_font(platform::ui::Font::Bold(kFontSize));
  cell->set_accessibility_label(entries_[row]);
  // The image list may be shorter than the entries; rows past its end show text alone.
  if (images_ && row < images_->size()) {
    if (const platform::files::ResourceBundle* bundle = viewerResourceBundle()) {
      cell->image_view->set_contents(pods::imageNamed((*images_)[row], bundle->folder()));
      // An image that could not be found leaves the view hidden, so the text keeps its narrow
      // inset.
      cell->image_view->set_hidden(cell->image_view->contents().empty());
    }
  }
  setCheckedAndBlue(*cell, entry_selected_[row] != 0);
  return cell;
}

void TablePopover::DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) {
  const std::size_t row = static_cast<std::size_t>(path.item);
  if (row >= entry_selected_.size()) return;
  if (multiple_) {
    // Drops the table's own selection, leaving the byte as the sole mark of a chosen row.
    list.DeselectItem(path);
    entry_selected_[row] = entry_selected_[row] ? 0 : 1;
    // A null cell is skipped by the cast; the row then gets its look from its byte when
    // CellForItem builds it.
    if (auto* cell = dynamic_cast<platform::ui::TableViewCell*>(list.CellForItem(path)))
      setCheckedAndBlue(*cell, entry_selected_[row] != 0);
  } else {
    std::fill(entry_selected_.begin(), entry_selected_.end(), 0);
    entry_selected_[row] = 1;
  }
  // A block may release the last outside reference to the popover; this one keeps the members
  // valid until the method returns.
  const std::shared_ptr<platform::ui::ViewController> keep = shared_from_this();
  if (result_block_) {
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < entry_selected_.size(); ++i)
      if (entry_selected_[i]) selected.push_back(i);
    // In multiple mode the list can be empty: with just entry 2 chosen, tapping it again reports
    // no indices.
    result_block_(selected);
  }
  if (dismiss_block_ && !multiple_) dismiss_block_(*this);
}

}  // namespace folivo
