// The signature menu's one row: the create label, or the stored
// signature's picture with a delete button beside it. The row is a stop
// of the keyboard's focus of its own (named by what it does), before the
// delete button.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace app {

class KNSignatureMenuCell final : public platform::ui::TableViewCell {
 public:
  KNSignatureMenuCell();
  std::string DebugName() const override { return "KNSignatureMenuCell"; }
  void LayoutSubviews() override;

  platform::ui::Label& menuItemLabel() { return text_label(); }
  platform::ui::ImageView& signatureImageView() { return *image_view_; }
  platform::ui::Button& deleteButton() { return *delete_button_; }

 private:
  std::shared_ptr<platform::ui::ImageView> image_view_;
  std::shared_ptr<platform::ui::Button> delete_button_;
};

}  // namespace app
