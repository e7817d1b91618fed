#include "engine/document/link_annotation.h"

#include "engine/document/document.h"
#include "engine/document/tree_find.h"
#include "engine/foundation/base/exceptions.h"

namespace mvk::pdf {

using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;

bool is_link_annotation(const Dictionary& annotation) {
  const std::optional<Object> type = annotation.GetOptionalName("Type");
  if (type && type->GetBytes() != "Annot") return false;
  const std::optional<Object> subtype = annotation.GetOptionalName("Subtype");
  return subtype && subtype->GetBytes() == "Link";
}

std::optional<structure_element> find_annotation_parent_element(document& owner,
                                                                const Dictionary& annotation) {
  const std::int32_t key = annotation.GetInteger("StructParent", -1);
  if (key < 0) return std::nullopt;
  const std::optional<Dictionary> root =
      owner.store().GetRoot().GetOptionalDictionary("StructTreeRoot");
  if (!root) return std::nullopt;
  const std::optional<Dictionary> parent_tree = root->GetOptionalDictionary("ParentTree");
  if (!parent_tree) return std::nullopt;
  const std::optional<Object> value = morvane::pdf::document::NumberTreeFind(*parent_tree, key);
  if (!value || value->GetKind() != morvane::pdf::store::ObjectKind::kDictionary)
    return std::nullopt;
  return structure_element(owner, value->AsDictionary());
}

link_annotation::link_annotation(document& owner, Dictionary annotation)
    : document_(&owner), dictionary_(std::move(annotation)) {
  if (!is_link_annotation(dictionary_)) throw corrupt_data();
}

structure_element link_annotation::parent() const {
  std::optional<structure_element> element =
      find_annotation_parent_element(*document_, dictionary_);
  if (!element) throw corrupt_data();
  return std::move(*element);
}

}  // namespace mvk::pdf
