/*
 * Drives the popover handler with callbacks that write to one shared log, so the final comparison
 * checks the order of presenting, dismissing and applying as well as the calls themselves.
 */
#include "viewer/textedit/pv_pdf_edit_property_picker_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui_test_support.h"

namespace folivo {
namespace {

TEST(PDFEditPropertyPicker, AColourChoiceDismissesThePickerBeforeItIsApplied) {
  platform::ui::testing::ManualMainLoop main;
  std::vector<std::string> log;
  std::shared_ptr<platform::ui::View> anchor;
  PDFEditPickerServices services;
  services.present = [&](const auto& content, const auto&) { log.push_back("present " + content->DebugName()); };
  services.dismiss = [&](const auto&) { log.push_back("dismiss"); };
  // Captures the variable by reference: it is null for the first pickColor and set before the
  // second.
  services.colorAnchor = [&] { return anchor; };
  services.applyFontColor = [&](double r, double g, double b) {
    log.push_back("colour " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
  };
  services.didSelectFont = [&](const std::string& name) { log.push_back("font " + name); };
  PVPDFEditPropertyPickerHandler picker(services);
  // No colour item: nothing presented; nothing to dismiss.
  picker.pickColor();
  picker.dismissPopover();
  EXPECT_TRUE(log.empty());

  anchor = std::make_shared<platform::ui::View>();
  picker.pickColor();
  ASSERT_TRUE(picker.popoverController());
  auto* colors = static_cast<PVColorPicker*>(picker.popoverController().get());
  EXPECT_EQ(colors->pickerType(), 1);
  ASSERT_EQ(colors->buttons().size(), PVColorPicker::swatches().size());
  EXPECT_EQ(colors->buttons()[1]->accessibility_label(), "Red");
  // The tap dismisses the picker from inside its own button's action. The handler still holds the
  // dismissed view, so the raw pointer and the button outlive the call.
  colors->buttons()[1]->SendActions(platform::ui::ControlEvent::kTouchUpInside);
  EXPECT_FALSE(picker.popoverController());
  // No popover is up any more, so the choice is passed on without a second "dismiss" in the log.
  picker.didSelectFont("NimbusSans-Bold");
  EXPECT_EQ(log, (std::vector<std::string>{"present PVColorPicker", "dismiss",
                                           "colour 1.000000 0.000000 0.000000", "font NimbusSans-Bold"}));
}

}  // namespace
}  // namespace folivo
