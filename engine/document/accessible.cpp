/*
 * Decides what a structure element counts as, by mapping its type through the document's role map
 * and comparing the result with fixed names. The ancestor searches share one climb through the
 * parents, which maps each element's type before testing it. The role map is read at construction,
 * and the results of walking it are kept between calls.
 */
#include "engine/document/accessible.h"

#include <array>

#include "engine/document/page_structure.h"
#include "engine/foundation/base/cycle_guard.h"

namespace mvk::aaa {

bool is_heading_type(std::string_view type) { return heading_level(type).has_value(); }

bool is_link_type(std::string_view type) { return type == "Link" || type == "Reference"; }

bool is_figure_type(std::string_view type) {
  return type == "Figure" || type == "Image" || type == "InlineShape";
}

std::optional<std::string> heading_level(std::string_view type) {
  if (type == "H") return "0";
  // Accepts one digit from 1 to 6, so "H3" gives "3" while "H0", "H7" and "H10" give nothing.
  if (type.size() == 2 && type[0] == 'H' && type[1] >= '1' && type[1] <= '6')
    return std::string(1, type[1]);
  return std::nullopt;
}

make_accessible::make_accessible(mvk::pdf::document& owner) : document_(&owner) {
  // The role map of whatever tree the file holds: an element reached in a
  // file not marked as tagged maps its type as in a tagged one.
  const std::optional<mvk::pdf::structure_tree_root> root =
      mvk::pdf::read_structure_tree_root(owner);
  // Without a root role_map_ stays empty, and types are then compared under their own names.
  if (root) role_map_ = root->role_map();
}

std::optional<std::string> make_accessible::map_role(std::string_view type) const {
  if (!role_map_) return std::nullopt;
  const std::optional<mvk::pdf::structure_role> role = role_map_->resolve(type, true, &resolved_);
  // Nothing found means the map has no entry, which differs from having no map: the name stands
  // for itself.
  return role ? role->name : std::string(type);
}

std::string make_accessible::mapped_type(const mvk::pdf::structure_element& element) const {
  std::string type = element.type();
  if (std::optional<std::string> mapped = map_role(type)) return std::move(*mapped);
  return type;
}

std::optional<mvk::pdf::structure_element> make_accessible::find_ancestor(
    const mvk::pdf::structure_node& node, bool (*test)(std::string_view)) const {
  std::int64_t guard = kCycleGuardSteps;
  // Starts at the parent, so the node itself is never tested. For marked content the first
  // candidate is the element that holds it.
  mvk::pdf::structure_node current = node.parent();
  for (;;) {
    const mvk::pdf::structure_element* element = current.element();
    // A parent that is no element ends the climb.
    if (!element) return std::nullopt;
    if (test(mapped_type(*element))) return *element;
    // Bounds the climb, which would otherwise never end when parents form a loop.
    decrement_cycle_guard(guard);
    current = current.parent();
  }
}

std::optional<mvk::pdf::structure_element> make_accessible::find_heading_ancestor(
    const mvk::pdf::structure_node& node) const {
  return find_ancestor(node, is_heading_type);
}

std::optional<mvk::pdf::structure_element> make_accessible::find_link_ancestor(
    const mvk::pdf::structure_node& node) const {
  return find_ancestor(node, is_link_type);
}

std::optional<mvk::pdf::structure_element> make_accessible::find_figure_ancestor(
    const mvk::pdf::structure_node& node) const {
  return find_ancestor(node, is_figure_type);
}

std::optional<std::string> make_accessible::find_heading_level(
    const mvk::pdf::structure_node& node) const {
  const std::optional<mvk::pdf::structure_element> heading = find_heading_ancestor(node);
  if (!heading) return std::nullopt;
  // The element still carries its unmapped type, so it is mapped again: Heading1 mapped to H1
  // gives "1".
  return heading_level(mapped_type(*heading));
}

}  // namespace mvk::aaa
