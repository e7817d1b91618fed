// PVPDFEditPropertyPickerHandler: presents the toolbar's two popovers, the
// colour picker and the font picker, for the paragraph-edit tool and hands
// the user's choice back to its formatting commands, dismissing the popover
// first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"
#include "viewer/comments/pv_color_picker.h"
#include "viewer/textedit/pv_font_family_picker.h"

namespace folivo {

struct PDFEditPickerServices {
  // Shows the view in a popover at the anchor (the toolbar's item); none
  // when the toolbar has no such item.
  std::function<void(const std::shared_ptr<platform::ui::View>& content,
                     const std::shared_ptr<platform::ui::View>& anchor)>
      present;
  std::function<void(const std::shared_ptr<platform::ui::View>& content)> dismiss;
  std::function<std::shared_ptr<platform::ui::View>()> colorAnchor;
  std::function<void(double red, double green, double blue)> applyFontColor;
  std::function<void(const std::string& name)> didSelectFont;
};

class PVPDFEditPropertyPickerHandler : public PVCommentsPropertiesProtocol {
 public:
  explicit PVPDFEditPropertyPickerHandler(PDFEditPickerServices services);

  // The colour picker at the toolbar's colour item; nothing without one.
  void pickColor();
  void dismissPopover();
  const std::shared_ptr<platform::ui::View>& popoverController() const { return presented_; }

  void colorChanged(const platform::ui::Color& color) override;
  void didSelectFont(const std::string& name);

 private:
  PDFEditPickerServices services_;
  std::shared_ptr<platform::ui::View> presented_;
  std::shared_ptr<platform::ui::View> dismissed_;
};

}  // namespace folivo
