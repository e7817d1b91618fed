/*
 * Builds a form sheet with two rows, lets the user pick how to share a document, and passes the
 * choice back through one completion. A constant table supplies the title, description and image
 * of the rows, and its order must match the option numbers in the header. The screen is the
 * table's data source and delegate: it fills the cells, computes one height for both rows and
 * handles the tap. A tap and Cancel both take the stored completion out before using it, so
 * whichever comes first is the only one to report.
 */
#include "app/account/pkn_share_document_view_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace app {

namespace ui = platform::ui;
using Constants = PKNShareDocumentViewControllerConstants;

namespace {

// One row's content. The texts are held as function pointers, so each string is fetched when a row
// is filled or measured, not once at program start.
struct Option {
  std::string (*title)();
  std::string (*description)();
  const char* image;
};
// The index here is the row number and also the option reported: 0 is optionOriginal, 1 is
// optionFlattenedCopy. Reordering the entries without changing those constants would show one
// choice and report the other.
const Option kOptions[] = {
    {&KNString::IDS_SHARE_ORIGINAL_DOC, &KNString::IDS_SHARE_ORIGINAL_DOC_DESC, "d_shareoriginal"},
    {&KNString::IDS_SHARE_FLATTENED_COPY, &KNString::IDS_SHARE_FLATTENED_COPY_DESC, "d_shareflat"},
};

// Measures with a throwaway label that must have the same font and unlimited line count as the
// cell's detail label; if the two differ, the rows come out too low or too high for their text.
double descriptionHeight(const std::string& text, double width) {
  ui::Label measure;
  measure.set_font(ui::Font::System(Constants::detailTextViewFontSize));
  measure.set_number_of_lines(0);
  measure.set_text(text);
  // A view narrower than the side paddings would give a negative width, so it is raised to 0. The
  // height is left unbounded so that the text's full need comes back.
  return measure.SizeThatFits({std::max(0.0, width), std::numeric_limits<double>::max()}).height;
}

}  // namespace

// ---- Cell

PKNShareDocOptionCellView::PKNShareDocOptionCellView()
    : icon_view_(std::make_shared<ui::View>()),
      doc_option_label_(std::make_shared<ui::Label>()),
      detail_(std::make_shared<ui::Label>()) {
  set_background_color(ui::Color::White());
  icon_view_->set_content_mode(ui::ContentMode::kScaleAspectFit);
  doc_option_label_->set_font(ui::Font::System(17));
  detail_->set_font(ui::Font::System(Constants::detailTextViewFontSize));
  detail_->set_number_of_lines(0);
  detail_->set_text_color(docOptionDetailTextColor());
  AddSubview(icon_view_);
  AddSubview(doc_option_label_);
  AddSubview(detail_);
  // The whole cell is one accessibility element acting as a button; CellForItem gives it a label
  // joining title and description.
  set_is_accessibility_element(true);
  set_accessibility_traits(kAccessibilityTraitButton);
}

// Sets both states in full, so a reused cell returns to its plain colours when passed false.
// set_selected also goes through here, which makes a selected row look the same as a highlighted
// one.
void PKNShareDocOptionCellView::setHighlighted(bool highlighted) {
  set_background_color(highlighted ? PKNAppDelegateConstants::buttonIconColor() : ui::Color::White());
  detail_->set_text_color(highlighted ? ui::Color::White() : docOptionDetailTextColor());
}

void PKNShareDocOptionCellView::LayoutSubviews() {
  const ui::Rect b = bounds();
  const double text_x = Constants::detailTextViewLeftPadding;
  const double text_w = std::max(0.0, b.width() - text_x - Constants::detailTextViewRightPadding);
  icon_view_->set_frame({20, Constants::labelVerticalPadding, 48, 48});
  doc_option_label_->set_frame({text_x, Constants::labelVerticalPadding, text_w, Constants::titleLabelHeight});
  // With the present constants the detail starts at 15 + 21 + 4 = 40. In a row 90 high it gets 90
  // - 40 - 15 = 35. rowHeight adds up the same constants, so a change to this layout must be made
  // there too.
  const double detail_y = Constants::labelVerticalPadding + Constants::titleLabelHeight + Constants::paddingBetweenViews;
  detail_->set_frame({text_x, detail_y, text_w, std::max(0.0, b.height() - detail_y - Constants::labelVerticalPadding)});
}

// ---- Screen

std::shared_ptr<PKNShareDocumentViewController> PKNShareDocumentViewController::make(Completion completion) {
  std::shared_ptr<PKNShareDocumentViewController> screen(new PKNShareDocumentViewController);
  screen->completion_ = std::move(completion);
  screen->set_title(KNString::IDS_SHARE_FILE_LABEL());
  screen->navigation_item().title = KNString::IDS_SHARE_FILE_LABEL();
  // The screen owns its navigation item and so the button; a strong capture in the button's action
  // would form a cycle and keep the screen alive.
  std::weak_ptr<PKNShareDocumentViewController> weak = screen;
  auto cancel = std::make_shared<ui::BarButtonItem>(KNString::IDS_CANCEL_STR(), [weak](ui::BarButtonItem&) {
    if (auto s = weak.lock()) s->cancel();
  });
  cancel->set_accessibility_identifier("ShareDocumentCancel");
  cancel->set_answers_escape(true);
  screen->navigation_item().right_items = {cancel};
  return screen;
}

std::shared_ptr<PKNShareDocumentViewController> PKNShareDocumentViewController::presentViewControllerWithFilePath(
    const std::optional<std::string>&, Completion completion) {
  auto screen = make(std::move(completion));
  auto navigation = std::make_shared<ui::NavigationController>(screen);
  navigation->modal_presentation_style = ui::PresentationStyle::kFormSheet;
  navigation->set_preferred_content_size({Constants::controllerWidth, Constants::controllerHeight});
  pods::frontmostPresentViewController(navigation, true, __FILE__, __LINE__, true);
  return screen;
}

PKNShareDocumentViewController::~PKNShareDocumentViewController() {
  // The table exists only once LoadView has run, so a screen destroyed before that has nothing to
  // detach. Otherwise the table may outlive the screen through another owner and must not keep
  // pointing at it.
  if (table_) {
    table_->set_data_source(nullptr);
    table_->set_list_delegate(nullptr);
  }
}

void PKNShareDocumentViewController::LoadView() {
  auto root = std::make_shared<ui::View>(ui::Rect(0, 0, Constants::controllerWidth, Constants::controllerHeight));
  root->set_background_color(ui::Color::White());
  table_ = std::make_shared<ui::TableView>(root->bounds());
  table_->PinEdges();
  table_->set_accessibility_identifier("ShareDocumentOptions");
  table_->set_accessibility_label(KNString::IDS_SHARE_CHOOSE_FORMAT());
  root->AddSubview(table_);
  set_view(root);
}

void PKNShareDocumentViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  // Needs the screen to be owned by a shared_ptr already, which make ensures: the constructor is
  // private. The pointers handed to the table share that ownership count.
  auto me = std::static_pointer_cast<PKNShareDocumentViewController>(shared_from_this());
  table_->set_data_source(std::shared_ptr<ui::CellListView::DataSource>(me, this));
  table_->set_list_delegate(std::shared_ptr<ui::CellListView::Delegate>(me, this));
  table_->RegisterCell(PKNShareDocOptionCellView::kReuseIdentifier, [] { return std::make_shared<PKNShareDocOptionCellView>(); });
  table_->title_for_header = [](int) -> std::optional<std::string> { return KNString::IDS_SHARE_CHOOSE_FORMAT(); };
  std::weak_ptr<PKNShareDocumentViewController> weak = me;
  // The table belongs to the screen and stores this function, so it holds the screen weakly and
  // answers 0 once the screen is gone.
  table_->height_for_row = [weak](const ui::IndexPath&) {
    auto s = weak.lock();
    return s ? s->rowHeight() : 0.0;
  };
}

ui::TableView& PKNShareDocumentViewController::shareOptionsTableView() {
  // Called for its effect: LoadView creates table_, so the view has to be asked for before the
  // pointer is dereferenced.
  view();
  return *table_;
}

// Takes the taller description, rounds it up and adds the fixed parts. At a width of 540 the text
// gets 540 - 84 - 14 = 442; if the taller one needs 33.4, the row is 34 + 30 + 21 + 4 + 1 = 90.
double PKNShareDocumentViewController::rowHeight() {
  const double width =
      view()->bounds().width() - Constants::detailTextViewLeftPadding - Constants::detailTextViewRightPadding;
  double tallest = 0;
  for (const Option& option : kOptions) tallest = std::max(tallest, descriptionHeight(option.description(), width));
  return std::ceil(tallest) + 2 * Constants::labelVerticalPadding + Constants::titleLabelHeight +
         Constants::paddingBetweenViews + Constants::cellContentDelta;
}

std::shared_ptr<ui::ListCell> PKNShareDocumentViewController::CellForItem(ui::CellListView& list, const ui::IndexPath& path) {
  auto cell = std::static_pointer_cast<PKNShareDocOptionCellView>(list.DequeueReusableCell(PKNShareDocOptionCellView::kReuseIdentifier, path));
  // Any item other than 1 falls back to the first entry, which keeps the index inside the table.
  // DidSelectItem applies the same test, so the row shown and the option reported agree.
  const Option& option = kOptions[path.item == 1 ? 1 : 0];
  cell->docOptionLabel().set_text(option.title());
  cell->docOptionDetailTextView().set_text(option.description());
  if (const auto image = PKNFileInfoUtils::imageNamed(option.image)) {
    // Template mode draws the image's shape in the tint colour set next, in place of its own
    // colours.
    cell->iconView().set_contents(image->WithRenderingMode(ui::ImageRenderingMode::kAlwaysTemplate));
    cell->iconView().set_tint_color(PKNAppDelegateConstants::buttonIconColor());
  }
  cell->set_accessibility_label(option.title() + ", " + option.description());
  cell->set_accessibility_identifier(option.image);
  return cell;
}

void PKNShareDocumentViewController::DidSelectItem(ui::CellListView& list, const ui::IndexPath& path) {
  list.DeselectItem(path);
  const unsigned option = path.item == 1 ? optionFlattenedCopy : optionOriginal;
  if (auto analytics = KNZFKAnalytics::shared())
    analytics->trackEvent(option == optionFlattenedCopy ? KNZFKAnalytics::SHARE_FLATTENED_COPY_TAPPED()
                                                        : KNZFKAnalytics::SHARE_ORIGINAL_DOCUMENT_TAPPED(),
                          std::nullopt);
  // Emptying the member first means that a second tap or a Cancel during the closing animation
  // finds no completion and reports nothing.
  Completion completion = std::exchange(completion_, nullptr);
  ui::ViewController* navigation = navigation_controller();
  // When presented inside a navigation controller, that is what must be dismissed; a screen from
  // make shown on its own dismisses itself.
  ui::ViewController& presented = navigation ? *navigation : *this;
  // Completion and option are captured by value, so this callback does not depend on the screen
  // still existing when the dismissal ends.
  presented.Dismiss(true, [completion, option] {
    if (completion) completion(true, option);
  });
}

void PKNShareDocumentViewController::cancel() {
  Completion completion = std::exchange(completion_, nullptr);
  ui::ViewController* navigation = navigation_controller();
  (navigation ? *navigation : static_cast<ui::ViewController&>(*this)).Dismiss(true);
  // Runs right after the dismissal is started, without waiting for its end, so the caller may
  // still have the sheet on screen at this point.
  if (completion) completion(false, 0);
}

}  // namespace app
