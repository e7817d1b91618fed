#include "viewer/forms/kn_field_kinds.h"

#include "viewer/forms/kn_button_field.h"
#include "viewer/forms/kn_choice_field.h"
#include "viewer/forms/kn_text_field.h"

std::shared_ptr<KNField> makeFieldOfKind(const uft::String& type, std::shared_ptr<nqdoc::Field> field,
                                         const KNPoint& point, folivo::KNDocViewManager* viewManager,
                                         KNWidgetHandler* widgetHandler) {
  // "Tx" (text fields), "Ch" (choices) and "Btn" (buttons) are made here by
  // their kinds' create functions once those kinds exist.
  if (type.view() == "Tx") return KNTextField::create(std::move(field), point, viewManager, widgetHandler);
  if (type.view() == "Ch") return KNChoiceField::create(std::move(field), point, viewManager, widgetHandler);
  if (type.view() == "Btn") return KNButtonField::create(std::move(field), point, viewManager, widgetHandler);
  (void)field;
  (void)point;
  (void)viewManager;
  (void)widgetHandler;
  return nullptr;
}
