// The form fields of pages about to be deleted: a widget that lies on one
// of them (listed in its Annots, or naming it as P) is taken out of the
// field tree (its parent's Kids, or the form's Fields) and out of the
// calculation order, which goes when it is left empty; so that the
// interactive form names no widget of a page the document no longer has. A
// field whose widgets all went stays, with its value, as an empty node.
// The field manager's deleteFieldsForPages is the way in.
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
