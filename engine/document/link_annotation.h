// mvk::pdf::link_annotation: a link annotation that the structure tree points
// at through an object reference, and the structure element that owns it,
// found through the annotation's StructParent key in the structure tree's
// ParentTree.
#pragma once

#include <optional>

#include "engine/document/structure_element.h"
#include "engine/store/dictionary.h"

namespace mvk::pdf {

class document;

// True when Type is absent or "Annot" and Subtype is "Link"; a Type or
// Subtype that is not a name is mvk::corrupt_data.
bool is_link_annotation(const morvane::pdf::store::Dictionary& annotation);

// The structure element that owns an annotation: its StructParent looked up
// in the ParentTree. Empty when the annotation has no StructParent (or a
// negative one), the document has no StructTreeRoot or ParentTree, or the
// entry is missing or is not a dictionary; a StructParent that is not an
// integer, or a StructTreeRoot or ParentTree of the wrong kind, is
// mvk::corrupt_data.
std::optional<structure_element> find_annotation_parent_element(
    document& owner, const morvane::pdf::store::Dictionary& annotation);

class link_annotation {
 public:
  // mvk::corrupt_data unless the dictionary is a link annotation.
  link_annotation(document& owner, morvane::pdf::store::Dictionary annotation);

  document& owner() const { return *document_; }
  const morvane::pdf::store::Dictionary& dictionary() const { return dictionary_; }

  // The owning element; mvk::corrupt_data when it cannot be found.
  structure_element parent() const;

 private:
  document* document_;
  morvane::pdf::store::Dictionary dictionary_;
};

}  // namespace mvk::pdf
