/*
 * Shows a page's four cleaning choices in a table and writes the tapped one back to the document.
 * Loading the view fills the option list, connects the table to the screen and then computes the
 * popover size, which depends on both the options and a presenter. Cells get their check mark by
 * comparing the page's stored level and grey flag with the options, so the document decides what
 * is checked when a cell is filled. A tap moves the mark on the cells directly, applies the choice
 * to the document and last informs the delegate. The row number ties these steps together: it
 * indexes the options and is also cast to the enum that selects what is stored.
 */
#include "pods/scan/ui/scan_image_cleaning_view_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/button.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/path.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_screen_actions.h"
#include "pods/scan/scan_strings.h"

namespace pods {

namespace ui = platform::ui;
using CleaningScreen = ZFKSImageCleaningViewControllerImpl;

namespace {

// Used both to draw the labels and to measure them for the popover's width; the two must agree or
// the width would be worked out for text of another size.
constexpr double kCleaningFontSize = 17;
constexpr double kCleaningIconSide = 28;

// The check mark, drawn in the tint colour (no font needed for it).
class CleaningCheckMark : public ui::View {
 public:
  std::string DebugName() const override { return "CleaningCheckMark"; }
  // The points are fractions of the bounds, so the mark scales with its frame. In a 16 by 16 view
  // at the origin it runs from (2.4, 8) down to (6.4, 12) and up to (13.6, 4).
  void Draw(ui::DrawContext& context, const ui::Rect&) override {
    const ui::Rect b = bounds();
    ui::Path tick;
    tick.MoveTo({b.MinX() + 0.15 * b.width(), b.MidY()});
    tick.LineTo({b.MinX() + 0.4 * b.width(), b.MinY() + 0.75 * b.height()});
    tick.LineTo({b.MinX() + 0.85 * b.width(), b.MinY() + 0.25 * b.height()});
    ui::StrokeStyle style;
    style.width = 2;
    style.cap = ui::LineCap::kRound;
    style.join = ui::LineJoin::kRound;
    context.StrokePath(tick, tint_color(), style);
  }
};

// A row: the icon, the text, a check mark at the end when it is the
// page's choice. Read as one element named by its text.
class CleaningOptionCell : public ui::ListCell {
 public:
  CleaningOptionCell() {
    icon_ = std::make_shared<ui::ImageView>();
    icon_->set_content_mode(ui::ContentMode::kCenter);
    text_ = std::make_shared<ui::Label>();
    text_->set_font(ui::Font::System(kCleaningFontSize));
    check_ = std::make_shared<CleaningCheckMark>();
    check_->set_hidden(true);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (const auto& view : {std::static_pointer_cast<ui::View>(icon_), std::static_pointer_cast<ui::View>(text_),
                             std::static_pointer_cast<ui::View>(check_)})
      AddSubview(view);
    set_is_accessibility_element(true);
    set_background_color(ui::Color::White());
  }
  std::string DebugName() const override { return "CleaningOptionCell"; }
  // Sets every part that varies by row, including an unchecked mark, because a reused cell still
  // carries the contents of its previous row.
  void Fill(const ZFKSCleaningOption& option, bool checked) {
    icon_->set_image(option.icon);
    text_->set_text(option.label);
    set_accessibility_label(option.label);
    setChecked(checked);
  }
  void setChecked(bool checked) { check_->set_hidden(!checked); }
  bool checked() const { return !check_->hidden(); }
  const ui::Label& text() const { return *text_; }
  // No selection highlight: the check mark shows the choice.
  void set_selected(bool) override {}
  // In a cell 220 wide and 44 high the icon sits at x 15, y 8, the check mark at x 189, y 14, and
  // the text starts at 58 and is 122 wide. The text thus ends at 180, short of the mark. The 40
  // held back on the right covers the mark, its margin and that gap, and the lower bound of 0
  // keeps a very narrow cell from giving a negative width.
  void LayoutSubviews() override {
    const ui::Rect b = bounds();
    const double h = b.height();
    icon_->set_frame(ui::Rect(15, (h - kCleaningIconSide) / 2, kCleaningIconSide, kCleaningIconSide));
    check_->set_frame(ui::Rect(b.width() - 15 - 16, (h - 16) / 2, 16, 16));
    const double x = 15 + kCleaningIconSide + 15;
    text_->set_frame(ui::Rect(x, 0, std::max(0.0, b.width() - x - 40), h));
  }

 private:
  std::shared_ptr<ui::ImageView> icon_;
  std::shared_ptr<ui::Label> text_;
  std::shared_ptr<CleaningCheckMark> check_;
};

}  // namespace

ZFKSCleaningOption ZFKSCleaningOption::initWithIconName(const std::string& icon_name, std::string label,
                                                        long clean_level, bool gray_scaled,
                                                        std::string analytic_label) {
  ZFKSCleaningOption option;
  // Without a bundle the icon stays a default image and the row still gets its text and values.
  if (const auto& bundle = ZFKScanResources::bundle()) option.icon = imageNamed(icon_name, bundle->folder());
  option.label = std::move(label);
  option.cleanLevel = clean_level;
  option.grayscale = gray_scaled;
  option.analyticLabel = std::move(analytic_label);
  return option;
}

std::shared_ptr<CleaningScreen> CleaningScreen::constructWithDocument(std::shared_ptr<ZFKScanDocument> document, std::size_t page_index,
                                                      std::weak_ptr<ZFKSImageCleaningViewControllerDelegate> delegate) {
  // The constructor is private, so make_shared can't be used here. The screen must be owned by a
  // shared_ptr in any case, since ViewDidLoad calls shared_from_this.
  std::shared_ptr<CleaningScreen> screen(new CleaningScreen());
  screen->delegate_ = std::move(delegate);
  screen->document_ = std::move(document);
  screen->page_index_ = page_index;
  return screen;
}

void CleaningScreen::LoadView() {
  table_ = std::make_shared<ui::TableView>();
  table_->set_background_color(ui::Color::White());
  set_view(table_);
}

void CleaningScreen::ViewDidLoad() {
  ViewController::ViewDidLoad();
  // In the order of ZFKSCleanOption, which stores each choice.
  options_ = {
      ZFKSCleaningOption::initWithIconName("R7_ScanOriginalPhoto", ZFKScanStrings::STR_CLEAN_OPTION_ORIGINAL(), 0,
                                           false, ZFKScanAnalytics::MANUALCLEAN_ORIGINAL),
      ZFKSCleaningOption::initWithIconName("R7_ScanAutoColor", ZFKScanStrings::STR_CLEAN_OPTION_COLOR(), 2, false,
                                           ZFKScanAnalytics::MANUALCLEAN_AUTOCOLOR),
      ZFKSCleaningOption::initWithIconName("R7_ScanGrayscale", ZFKScanStrings::STR_CLEAN_OPTION_BLACKWHITE(), 2, true,
                                           ZFKScanAnalytics::MANUALCLEAN_GRAYSCALE),
      ZFKSCleaningOption::initWithIconName("R7_ScanWhiteboard", ZFKScanStrings::STR_CLEAN_OPTION_WHITEBOARD(), 6,
                                           false, ZFKScanAnalytics::MANUALCLEAN_WHITEBOARD),
  };
  table_->RegisterCell(kCellIdentifier, [] { return std::make_shared<CleaningOptionCell>(); });
  const auto self = std::static_pointer_cast<CleaningScreen>(ViewController::shared_from_this());
  table_->set_data_source(self);
  table_->set_list_delegate(self);
  // Has to follow the filling of options_, as an empty list yields the inherited size. It runs
  // once per load, so a presenter that appears later does not change the result.
  set_preferred_content_size(preferredContentSize());
}

// With a widest text of 130.7, rows 44 high and enough room, the height is 4 * 44 = 176 and the
// width 130 + 2 * 44 + 30 = 248. A widest text of 80 gives 198, which is raised to 220.
ui::Size CleaningScreen::preferredContentSize() {
  double widest = 0;
  const ui::Font font = ui::Font::System(kCleaningFontSize);
  for (const ZFKSCleaningOption& option : options_) widest = std::max(widest, font.Width(option.label));
  widest = std::floor(widest);
  ViewController* presenter = presenting_view_controller();
  if (!presenter || !table_ || options_.empty()) return preferred_content_size();
  const double available = presenter->view()->bounds().height();
  const double height = std::min(available, table_->row_height * static_cast<double>(options_.size()));
  // Height divided by the row count is one row's share, counted twice for the icon and the check
  // mark. When the presenter's height caps the list, this share shrinks too.
  const double width = widest + 2 * height / static_cast<double>(options_.size()) + 30;
  return {std::max(width, kMinimumWidth), height};
}

std::optional<int> CleaningScreen::StoredOption() const {
  if (!document_) return std::nullopt;
  const std::vector<ScanPagePtr> pages = document_->pages();
  if (page_index_ >= pages.size() || !pages[page_index_]->operations()) return std::nullopt;
  const auto cleaning = pages[page_index_]->operations()->clean();
  // A page without cleaning data counts as level 0 and not grey, which selects the first row. A
  // missing document, page or operations object gives no row at all.
  const unsigned long long level = cleaning ? cleaning->cleaningLevel.get() : 0;
  const bool gray = cleaning && cleaning->grayscale.get();
  for (std::size_t i = 0; i < options_.size(); ++i)
    if (static_cast<unsigned long long>(options_[i].cleanLevel) == level && options_[i].grayscale == gray)
      return static_cast<int>(i);
  return std::nullopt;
}

int CleaningScreen::NumberOfItems(ui::CellListView&, int) { return static_cast<int>(options_.size()); }

std::shared_ptr<ui::ListCell> CleaningScreen::CellForItem(ui::CellListView& list, const ui::IndexPath& path) {
  auto cell = std::static_pointer_cast<CleaningOptionCell>(list.DequeueReusableCell(kCellIdentifier, path));
  // An empty result equals no row number, so no cell is checked when nothing matches.
  const bool checked = StoredOption() == path.item;
  if (checked) checked_index_ = path.item;
  cell->Fill(options_.at(static_cast<std::size_t>(path.item)), checked);
  return cell;
}

void CleaningScreen::DidSelectItem(ui::CellListView& list, const ui::IndexPath& path) {
  if (path.item < 0 || static_cast<std::size_t>(path.item) >= options_.size()) return;
  // Unchecking comes before checking so that tapping the checked row leaves it checked. If the
  // list has no cell for the old row the cast gives null and the step is skipped; CellForItem sets
  // the mark from the stored choice when it next fills that row.
  if (checked_index_)
    if (auto* old = dynamic_cast<CleaningOptionCell*>(list.CellForItem({0, *checked_index_}))) old->setChecked(false);
  if (auto* cell = dynamic_cast<CleaningOptionCell*>(list.CellForItem(path))) cell->setChecked(true);
  checked_index_ = path.item;
  // Stored and saved (its answer is not looked at) and tracked, then told.
  if (document_) (void)ZFKSApplyCleanOption(*document_, page_index_, static_cast<ZFKSCleanOption>(path.item));
  // The delegate is held weakly, so the call is skipped once it is gone. It comes last so that the
  // delegate finds the choice already applied.
  if (auto delegate = delegate_.lock()) delegate->imageCleanControllerCleanUpdatedForPageIndex(*this, page_index_);
}

}  // namespace pods
