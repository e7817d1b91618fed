// A Dropbox account's row of the My Account screen: the account's name.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace app {

class PKNServicesAccountDropboxCellView : public platform::ui::ListCell {
 public:
  PKNServicesAccountDropboxCellView();
  std::string DebugName() const override { return "PKNServicesAccountDropboxCellView"; }
  platform::ui::Label& dropboxSourceNameLabel() { return *label_; }
  // The tablet's separator line under the row; null on a phone.
  platform::ui::View* separator() const { return separator_.get(); }
  void AddSeparator(double table_width);
  void PrepareForReuse() override;
  void LayoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::Label> label_;
  std::shared_ptr<platform::ui::View> separator_;
};

}  // namespace app
