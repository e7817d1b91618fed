// A row of the portfolio and attachments screen: the entry's icon (a
// folder, the way up, or the file's kind) and its name.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/cell_list_view.h"
#include "platform/ui/label.h"

namespace app {

class PKNPortfolioTableViewCell final : public platform::ui::ListCell {
 public:
  static constexpr const char* kReuseIdentifier = "portfolioTableViewCellIdentifier";

  PKNPortfolioTableViewCell();
  std::string DebugName() const override { return "PKNPortfolioTableViewCell"; }

  platform::ui::Label& cellText() { return *cell_text_; }
  platform::ui::ImageView& cellImage() { return *cell_image_; }

  void set_selected(bool selected) override;
  void LayoutSubviews() override;
  void PrepareForReuse() override;

 private:
  std::shared_ptr<platform::ui::Label> cell_text_;
  std::shared_ptr<platform::ui::ImageView> cell_image_;
};

}  // namespace app
