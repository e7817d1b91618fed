// mvk::pdf::page_structure: which kids of which structure elements lead to
// one page's content. Built bottom-up from the page's entries in the
// structure tree's ParentTree (StructParents of the page, StructParent of
// its annotations): every element named there, and every element on its
// path up to the root, gets the positions of its kids that are the page's
// marked content, an element on such a path, or an object reference. A
// root opened with that map (get_structure_tree_root) then shows exactly
// the page's part of the tree, kids in K order.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/document/structure_element.h"

namespace mvk::pdf {

class page_structure {
 public:
  // No page restriction: the whole tree.
  explicit page_structure(document& owner) : document_(&owner) {}
  // The view of the page at a zero-based index. Nothing is restricted when
  // the document is not tagged (untagged_too unset) or the page names
  // nothing in the ParentTree. Throws for a page the document does not have, a
  // StructParents missing from the ParentTree or naming something other
  // than an element or an array (mvk::corrupt_data), and an element whose
  // path to the root cannot be made (a P chain that loops or does not
  // reach the root, a direct element on it). A kid that cannot be read is
  // left out of the view; an annotation whose StructParent is not in the
  // ParentTree is passed over.
  // untagged_too: the tree is read whatever MarkInfo says (for printing
  // it; see read_structure_tree_root).
  page_structure(document& owner, std::int32_t page_index, bool untagged_too = false);

  std::optional<structure_tree_root> get_structure_tree_root() const {
    return untagged_too_ ? read_structure_tree_root(*document_, kid_map_)
                         : find_structure_tree_root(*document_, kid_map_);
  }
  // The positions recorded for the element (or root) with the reference.
  std::optional<std::set<std::uint64_t>> find_kid_positions(
      morvane::pdf::store::ObjectReference reference) const;
  const element_kid_map& kid_map() const { return kid_map_; }

 private:
  using pending_map = std::unordered_map<std::uint64_t, std::unordered_set<std::uint64_t>>;

  // Records the path from the root down to the element.
  void add_ancestor_path(const morvane::pdf::store::Object& element,
                         std::unordered_set<std::uint64_t>& visited, pending_map& pending);
  // Adds the element (when it is one) as named directly, with its path.
  void add_direct(const morvane::pdf::store::Object& element,
                  std::unordered_set<std::uint64_t>& direct,
                  std::unordered_set<std::uint64_t>& visited, pending_map& pending);

  document* document_;
  bool untagged_too_ = false;
  element_kid_map kid_map_;
};

}  // namespace mvk::pdf
