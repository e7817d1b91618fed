// The paragraph editor's popovers.
#include "viewer/textedit/pv_pdf_edit_property_picker_handler.h"

#include <utility>

namespace folivo {

PVPDFEditPropertyPickerHandler::PVPDFEditPropertyPickerHandler(PDFEditPickerServices services)
    : services_(std::move(services)) {}

void PVPDFEditPropertyPickerHandler::pickColor() {
  const std::shared_ptr<platform::ui::View> anchor =
      services_.colorAnchor ? services_.colorAnchor() : nullptr;
  if (!anchor) return;
  dismissPopover();
  presented_ = std::make_shared<PVColorPicker>(this, 1);
  if (services_.present) services_.present(presented_, anchor);
}

void PVPDFEditPropertyPickerHandler::dismissPopover() {
  if (!presented_) return;
  // The popover's content may be what called (a swatch's tap): it is kept
  // until the next popover, so that the call returns into a live view.
  dismissed_ = std::move(presented_);
  presented_.reset();
  if (services_.dismiss) services_.dismiss(dismissed_);
}

void PVPDFEditPropertyPickerHandler::colorChanged(const platform::ui::Color& color) {
  dismissPopover();
  if (services_.applyFontColor) services_.applyFontColor(color.red, color.green, color.blue);
}

void PVPDFEditPropertyPickerHandler::didSelectFont(const std::string& name) {
  dismissPopover();
  if (services_.didSelectFont) services_.didSelectFont(name);
}

}  // namespace folivo
