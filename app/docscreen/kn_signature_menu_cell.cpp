/*
 * Builds a cell that can serve as the create row or the picture row: label, picture and delete
 * button exist from the start, and the menu hides or reveals what its case needs. A new cell is in
 * the create state, with its delete button hidden.
 */
#include "app/docscreen/kn_signature_menu_cell.h"

#include "app/strings/kn_string.h"
#include "app/tools/pkn_app_delegate_constants.h"

namespace app {

KNSignatureMenuCell::KNSignatureMenuCell()
    : image_view_(std::make_shared<platform::ui::ImageView>()),
      delete_button_(std::make_shared<platform::ui::Button>()) {
  menuItemLabel().set_text(KNString::IDS_CREATE_SIGNATURE_STR());
  menuItemLabel().set_text_color(PKNAppDelegateConstants::buttonTextColor());
  image_view_->set_content_mode(platform::ui::ContentMode::kScaleAspectFit);
  image_view_->set_accessibility_label(KNString::IDS_SIGNATURE_ACCESSIBILITY_LABEL());
  delete_button_->SetTitle("\u2715");
  delete_button_->SetTitleColor({1, 0.23, 0.19, 1});
  delete_button_->set_accessibility_label(KNString::IDS_DELETE_STR());
  delete_button_->set_hidden(true);
  // The row itself takes the keyboard's focus, first, before its delete
  // button: Return or Space on it creates or places as a click does.
  set_is_accessibility_element(true);
  set_accessibility_label(KNString::IDS_CREATE_SIGNATURE_STR());
  AddSubview(image_view_);
  AddSubview(delete_button_);
}

void KNSignatureMenuCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  constexpr double kInset = 12, kDeleteWidth = 44;
  const platform::ui::Rect b = bounds();
  // Three insets are taken off the width: left edge, gap and right edge. In a row of 260 by 100
  // the picture gets x 12, width 260 - 36 - 44 = 180 and height 76; the button starts at 260 - 12
  // - 44 = 204, 12 past the picture, and at y 50 - 22 = 28.
  image_view_->set_frame({kInset, kInset, b.width() - 3 * kInset - kDeleteWidth, b.height() - 2 * kInset});
  delete_button_->set_frame({b.width() - kInset - kDeleteWidth, b.MidY() - kDeleteWidth / 2, kDeleteWidth, kDeleteWidth});
}

}  // namespace app
