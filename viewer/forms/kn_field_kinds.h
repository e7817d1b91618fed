// The factory of field objects by field type ("FT"): the kinds' create
// functions. Each kind adds its own line to makeFieldOfKind.
#pragma once

#include <memory>

#include "docapi/uft/string.h"
#include "viewer/forms/kn_field.h"

// The field object of the type's kind, not yet initialised; null for a
// type no kind makes (yet).
std::shared_ptr<KNField> makeFieldOfKind(const uft::String& type, std::shared_ptr<nqdoc::Field> field,
                                         const KNPoint& point, folivo::KNDocViewManager* viewManager,
                                         KNWidgetHandler* widgetHandler);
