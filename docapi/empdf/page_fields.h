// The form fields of pages about to be deleted: a widget that lies on one
// of them (listed in its Annots, or naming it as P) is taken out of the
// field tree, and a field left without kids goes with it, so that the
// interactive form names no widget of a page the document no longer has.
#pragma once

#include <vector>

#include "engine/store/object_reference.h"

namespace morvane::pdf::store {
class Store;
}

namespace empdf {

// The whole field tree is read and checked first (a loop or a malformed
// Fields or Kids is mvk::corrupt_data with nothing changed). Answers the
// number of widgets removed.
int deleteFieldsForPages(morvane::pdf::store::Store& store,
                         const std::vector<morvane::pdf::store::ObjectReference>& pages);

}  // namespace empdf
