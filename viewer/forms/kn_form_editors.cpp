#include "viewer/forms/kn_form_editors.h"

#include "viewer/forms/kn_text_field.h"
#include "viewer/forms/kn_text_view.h"
#include "viewer/forms/kn_ui_text_field.h"

void installFormEditors() {
  KNTextField::setEditorFactory([](folivo::forms::EditorClass editorClass, const platform::ui::Rect& frame,
                                   KNPoint hitPoint, KNTextField* field, bool required) -> folivo::KNPlatformView {
    if (editorClass == folivo::forms::EditorClass::kTextField)
      return KNUITextField::initWithFrame(frame, hitPoint, field, required);
    // Multi-line and comb fields keep the headless editor until theirs come.
    return std::make_shared<KNHeadlessTextEditor>(editorClass, frame, hitPoint, field, required);
  });
}

void removeFormEditors() { KNTextField::setEditorFactory(nullptr); }
