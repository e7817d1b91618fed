// mvk::pdf::structure_node: one position of a walk over a tagged document's
// logical structure: nothing yet, the structure tree root, an element,
// marked content on a page, or an object reference to an annotation. The
// walkers ask a node what it holds and what its parent is.
#pragma once

#include <typeinfo>
#include <variant>

#include "engine/document/structure_element.h"
#include "engine/document/structure_object_reference.h"

namespace mvk::pdf {

class structure_node {
 public:
  using value_type = std::variant<std::monostate, structure_tree_root, structure_element,
                                  structure_content, structure_object_reference>;

  structure_node() = default;
  explicit structure_node(structure_tree_root root) : value_(std::move(root)) {}
  explicit structure_node(structure_element element) : value_(std::move(element)) {}
  explicit structure_node(structure_content content) : value_(std::move(content)) {}
  explicit structure_node(structure_object_reference reference) : value_(std::move(reference)) {}

  const value_type& value() const { return value_; }

  // The type of the alternative held (std::monostate for a blank node).
  const std::type_info& type() const;
  // The same, looking through an object reference to its target.
  const std::type_info& target_type() const;

  // The parent: of an element its P, of content its element, of an object
  // reference the element that owns the target. std::runtime_error for a
  // blank node ("uninitialized structure_node") and for the tree root
  // ("parent does not exist for StructTreeRoot").
  structure_node parent() const;

  // The alternative held, or null.
  const structure_object_reference* object_reference() const {
    return std::get_if<structure_object_reference>(&value_);
  }
  const structure_element* element() const { return std::get_if<structure_element>(&value_); }
  const structure_content* content() const { return std::get_if<structure_content>(&value_); }

  // Copies of the element or content held; std::bad_variant_access when the
  // node holds anything else (an object reference included).
  structure_element get_element() const { return std::get<structure_element>(value_); }
  structure_content get_content() const { return std::get<structure_content>(value_); }

 private:
  value_type value_;
};

}  // namespace mvk::pdf
