#include "engine/document/page_structure.h"

#include "engine/document/document.h"
#include "engine/document/structure_node.h"
#include "engine/document/tree_find.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"

namespace mvk::pdf {

using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;

page_structure::page_structure(document& owner, std::int32_t page_index, bool untagged_too)
    : document_(&owner), untagged_too_(untagged_too) {
  const std::optional<structure_tree_root> root = get_structure_tree_root();
  if (!root) return;
  morvane::pdf::store::Store& store = owner.store();
  const Dictionary page = store.GetPageDictionary(page_index);
  const Object struct_parents = page.Get("StructParents");
  const std::optional<Dictionary> parent_tree =
      root->dictionary().GetOptionalDictionary("ParentTree");

  std::unordered_set<std::uint64_t> visited;
  std::unordered_set<std::uint64_t> direct;
  pending_map pending;
  if (!struct_parents.IsNull() && parent_tree) {
    const std::optional<Object> value =
        morvane::pdf::document::NumberTreeFind(*parent_tree, struct_parents.GetInteger());
    if (!value) throw corrupt_data();
    if (value->GetKind() == ObjectKind::kDictionary) {
      add_direct(*value, direct, visited, pending);
    } else if (value->GetKind() == ObjectKind::kArray) {
      const Array elements = value->AsArray();
      for (std::size_t i = 0; i < elements.size(); ++i)
        add_direct(elements.Get(i), direct, visited, pending);
    } else {
      throw corrupt_data();
    }
  }
  const std::optional<Array> annotations = page.GetOptionalArray("Annots");
  if (parent_tree && annotations) {
    for (std::size_t i = 0; i < annotations->size(); ++i) {
      const Object annotation = annotations->Get(i);
      if (annotation.GetKind() != ObjectKind::kDictionary) continue;
      const Object key = annotation.AsDictionary().Get("StructParent");
      if (key.IsNull()) continue;
      const std::optional<Object> value =
          morvane::pdf::document::NumberTreeFind(*parent_tree, key.GetInteger());
      if (value && value->GetKind() == ObjectKind::kDictionary)
        add_direct(*value, direct, visited, pending);
    }
  }

  for (auto& [element_reference, children] : pending) {
    const Dictionary dictionary =
        store.GetObject(unpack_reference(element_reference)).AsDictionary();
    const structure_element element(owner, dictionary);
    const bool owns_content = direct.contains(element_reference);
    std::set<std::uint64_t> positions;
    const std::uint64_t count = element.kid_count();
    for (std::uint64_t i = 0; i < count; ++i) {
      try {
        const structure_node kid = element.kid(i);
        if (const structure_content* content = kid.content()) {
          if (content->page_index() == page_index) positions.insert(i);
        } else if (const structure_element* child = kid.element()) {
          const std::uint64_t child_reference = pack_reference(child->reference());
          if (children.erase(child_reference)) {
            positions.insert(i);
            if (children.empty() && !owns_content) break;
          }
        } else if (kid.object_reference()) {
          positions.insert(i);
        }
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        // A kid that cannot be read is not part of the page's view.
      }
    }
    kid_map_[element_reference] = std::move(positions);
  }
}

std::optional<std::set<std::uint64_t>> page_structure::find_kid_positions(
    morvane::pdf::store::ObjectReference reference) const {
  const auto found = kid_map_.find(pack_reference(reference));
  if (found == kid_map_.end()) return std::nullopt;
  return found->second;
}

void page_structure::add_direct(const Object& element, std::unordered_set<std::uint64_t>& direct,
                                std::unordered_set<std::uint64_t>& visited, pending_map& pending) {
  if (element.GetKind() != ObjectKind::kDictionary) return;
  if (element.IsIndirect())
    direct.insert(pack_reference(structure_reference(element.AsDictionary())));
  add_ancestor_path(element, visited, pending);
}

void page_structure::add_ancestor_path(const Object& element,
                                       std::unordered_set<std::uint64_t>& visited,
                                       pending_map& pending) {
  if (element.GetKind() != ObjectKind::kDictionary) return;
  const Dictionary dictionary = element.AsDictionary();
  if (dictionary.IsIndirect() &&
      !visited.insert(pack_reference(structure_reference(dictionary))).second)
    return;
  const std::vector<std::uint64_t> path = structure_element(*document_, dictionary).ancestry();
  for (std::size_t i = 0; i + 1 < path.size(); ++i) pending[path[i]].insert(path[i + 1]);
  pending.try_emplace(path.back());
}

}  // namespace mvk::pdf
