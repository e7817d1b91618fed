#include "engine/document/structure_element.h"

#include "engine/document/document.h"
#include "engine/document/structure_node.h"
#include "engine/foundation/base/exceptions.h"

namespace mvk::pdf {

using morvane::pdf::store::Dictionary;

structure_node structure_element::parent() const {
  const Dictionary p = dictionary_.GetDictionary("P");
  const std::optional<morvane::pdf::store::Object> type = p.GetOptionalName("Type");
  if (type && type->GetBytes() == "StructTreeRoot") {
    std::optional<structure_tree_root> root = find_structure_tree_root(*document_);
    if (!root) throw corrupt_data();
    return structure_node(std::move(*root));
  }
  return structure_node(structure_element(*document_, p, visited_));
}

structure_content::structure_content(document& owner, structure_element element,
                                     std::int32_t page_index, std::int32_t mcid)
    : document_(&owner), element_(std::move(element)), page_index_(page_index), mcid_(mcid) {
  if (page_index < 0 || mcid < 0) throw corrupt_data();
}

std::optional<structure_tree_root> find_structure_tree_root(document& owner) {
  const Dictionary catalog = owner.store().GetRoot();
  const std::optional<Dictionary> mark_info = catalog.GetOptionalDictionary("MarkInfo");
  if (!mark_info || !mark_info->GetBool("Marked", false)) return std::nullopt;
  std::optional<Dictionary> root = catalog.GetOptionalDictionary("StructTreeRoot");
  if (!root) return std::nullopt;
  return structure_tree_root(owner, std::move(*root));
}

}  // namespace mvk::pdf
