/*
 * Ties each kind of form field to the view class that edits it, through three factory lambdas
 * handed to static setters. The lambdas capture nothing, so what an editor depends on arrives with
 * the call: frame, field, required flag and, for text and choice fields, the hit point. Installing
 * and removing touch the same three setters.
 */
#include "viewer/forms/kn_form_editors.h"

#include "viewer/forms/kn_button_field.h"
#include "viewer/forms/kn_choice_field.h"
#include "viewer/forms/kn_text_field.h"
#include "viewer/forms/kn_ui_button_view.h"
#include "viewer/forms/kn_ui_comb_view.h"
#include "viewer/forms/kn_ui_combo_view.h"
#include "viewer/forms/kn_ui_list_view.h"
#include "viewer/forms/kn_ui_text_field.h"
#include "viewer/forms/kn_ui_text_view.h"

void installFormEditors() {
  KNTextField::setEditorFactory([](folivo::forms::EditorClass editorClass, const platform::ui::Rect& frame,
                                   KNPoint hitPoint, KNTextField* field, bool required) -> folivo::KNPlatformView {
    if (editorClass == folivo::forms::EditorClass::kTextField)
      return KNUITextField::initWithFrame(frame, hitPoint, field, required);
    if (editorClass == folivo::forms::EditorClass::kTextView)
      return KNUITextView::initWithFrame(frame, hitPoint, field, required);
    // Reached by any class other than the two tested above, so a new EditorClass value would open
    // a comb view until it gets its own branch.
    return KNUICombView::initWithFrame(frame, hitPoint, field, required);
  });
  KNChoiceField::setEditorFactory([](bool combo, const platform::ui::Rect& frame, KNPoint hitPoint,
                                     KNChoiceField* field, bool required) -> folivo::KNPlatformView {
    if (combo) return KNUIComboView::initWithFrame(frame, hitPoint, field, required);
    return KNUIListView::initWithFrame(frame, hitPoint, field, required);
  });
  KNButtonField::setEditorFactory([](const platform::ui::Rect& frame, KNButtonField* field,
                                     bool required) -> folivo::KNPlatformView {
    return KNUIButtonView::initWithFrame(frame, field, required);
  });
}

void removeFormEditors() {
  // Clears the same three factories that installFormEditors sets; a field class added there needs
  // its reset here too.
  KNTextField::setEditorFactory(nullptr);
  KNChoiceField::setEditorFactory(nullptr);
  KNButtonField::setEditorFactory(nullptr);
}
