// The rows of the export options sheet and its language list: a text with
// a checkmark when chosen; a text with a value on its right and a
// disclosure sign (the language row); or a filled button (Convert), which
// looks dimmed and takes no tap while disabled.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/table_view.h"

namespace folivo {

class PKNExportOptionsCell : public platform::ui::TableViewCell {
 public:
  enum class Kind { kChoice, kValue, kButton };
  explicit PKNExportOptionsCell(Kind kind);
  std::string DebugName() const override { return "PKNExportOptionsCell"; }

  Kind kind() const { return kind_; }
  void setText(const std::string& text);
  void setChecked(bool checked);
  bool checked() const { return checked_; }
  void setValue(const std::string& value);
  const std::string& value() const { return value_label_->text(); }
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }

  void set_selected(bool selected) override;
  void LayoutSubviews() override;
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;
  void PrepareForReuse() override;

 private:
  void UpdateAccessibility();

  Kind kind_;
  bool checked_ = false;
  bool enabled_ = true;
  std::shared_ptr<platform::ui::Label> value_label_;
};

}  // namespace folivo
