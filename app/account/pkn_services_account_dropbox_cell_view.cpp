// The Dropbox account row.
#include "app/account/pkn_services_account_dropbox_cell_view.h"

#include "pods/building-blocks/ui/ui_categories.h"

namespace app {

// Shows one label with an optional line below it; AddSeparator places the line by fixed numbers,
// and LayoutSubviews later fits both to the row's real size.
PKNServicesAccountDropboxCellView::PKNServicesAccountDropboxCellView()
    : label_(std::make_shared<platform::ui::Label>()) {
  AddSubview(label_);
}

void PKNServicesAccountDropboxCellView::AddSeparator(double table_width) {
  // A repeated call replaces the line instead of stacking a second one.
  if (separator_) separator_->RemoveFromSuperview();
  // x: the left inset; y: the row's height less the line's.
  separator_ = pods::viewWithBackgroundColor(pods::colorFromHexRGB(0xF1F1F1));
  separator_->set_frame({15, 39, table_width - 15, 1});
  AddSubview(separator_);
}

// Only the text is cleared; the separator stays with the reused row.
void PKNServicesAccountDropboxCellView::PrepareForReuse() { label_->set_text(""); }

void PKNServicesAccountDropboxCellView::LayoutSubviews() {
  ListCell::LayoutSubviews();
  // Insets of 15 on both sides; a row narrower than 30 gets width 0, not a negative one.
  label_->set_frame({15, 0, std::max(0.0, bounds().width() - 30), bounds().height()});
  if (separator_) separator_->set_frame({15, bounds().height() - 1, std::max(0.0, bounds().width() - 15), 1});
}

}  // namespace app
