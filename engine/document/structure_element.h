// Positions in a tagged document's logical structure, as the structure
// walkers hold them: the structure tree root, a structure element, and a
// marked-content sequence on a page that belongs to an element. Each holds
// its document, its dictionary, and the set of objects the walk that made
// it has visited (so that a walk over a cyclic tree can stop).
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "engine/store/dictionary.h"

namespace mvk::pdf {

class document;
class structure_node;

// {object number, generation} pairs packed into one word.
using structure_visited_set = std::unordered_set<std::uint64_t>;

class structure_tree_root {
 public:
  structure_tree_root(document& owner, morvane::pdf::store::Dictionary dictionary,
                      structure_visited_set visited = {})
      : document_(&owner), dictionary_(std::move(dictionary)), visited_(std::move(visited)) {}

  document& owner() const { return *document_; }
  const morvane::pdf::store::Dictionary& dictionary() const { return dictionary_; }
  const structure_visited_set& visited() const { return visited_; }

 private:
  document* document_;
  morvane::pdf::store::Dictionary dictionary_;
  structure_visited_set visited_;
};

class structure_element {
 public:
  structure_element(document& owner, morvane::pdf::store::Dictionary dictionary,
                    structure_visited_set visited = {})
      : document_(&owner), dictionary_(std::move(dictionary)), visited_(std::move(visited)) {}

  document& owner() const { return *document_; }
  const morvane::pdf::store::Dictionary& dictionary() const { return dictionary_; }
  const structure_visited_set& visited() const { return visited_; }

  // The element's parent, from its required P dictionary: the tree root when
  // P's Type is "StructTreeRoot" (mvk::corrupt_data when the document has
  // no structure tree), else the element P.
  structure_node parent() const;

 private:
  document* document_;
  morvane::pdf::store::Dictionary dictionary_;
  structure_visited_set visited_;
};

class structure_content {
 public:
  // A negative page index or marked-content identifier is mvk::corrupt_data.
  structure_content(document& owner, structure_element element, std::int32_t page_index,
                    std::int32_t mcid);

  document& owner() const { return *document_; }
  // The element the marked content belongs to.
  const structure_element& element() const { return element_; }
  std::int32_t page_index() const { return page_index_; }
  std::int32_t mcid() const { return mcid_; }

 private:
  document* document_;
  structure_element element_;
  std::int32_t page_index_;
  std::int32_t mcid_;
};

// The document's structure tree root, present only when the catalog's
// MarkInfo has Marked true and a StructTreeRoot exists.
std::optional<structure_tree_root> find_structure_tree_root(document& owner);

}  // namespace mvk::pdf
