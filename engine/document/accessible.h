// The engine side of a page's accessible elements: the record that carries
// one element (its structure node, role, texts and area), and the
// per-document context that answers what a structure type means after
// role mapping and whether a node lies inside a heading (of which level),
// a link or a figure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/document/structure_node.h"
#include "engine/document/structure_role_map.h"

namespace mvk::aaa {

// Roles, as the platform's accessibility services number them.
enum accessible_role : std::int32_t {
  kNoRole = 0,
  kListRole = 33,
  kGraphicRole = 40,
  kStaticTextRole = 41,
  kEditableTextRole = 42,
  kPushButtonRole = 43,
  kCheckButtonRole = 44,
  kRadioButtonRole = 45,
  kComboBoxRole = 46,
};

struct accessible_rect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct accessible {
  // Marked content, not yet given a role.
  explicit accessible(const mvk::pdf::structure_content& content) : m_node(content) {}
  // Static text outside the structure tree.
  accessible(std::string text, const accessible_rect& rect)
      : m_role(kStaticTextRole), m_screen_text(std::move(text)), m_rect(rect) {}

  mvk::pdf::structure_node m_node;
  std::int32_t m_role = kNoRole;
  std::string m_screen_text;
  std::string m_spoken_text;
  std::string m_value;
  accessible_rect m_rect;
};

// Exact comparisons of a (mapped) structure type.
bool is_heading_type(std::string_view type);
bool is_link_type(std::string_view type);
bool is_figure_type(std::string_view type);
// "0" for H, "1" to "6" for H1 to H6; nothing for any other type.
std::optional<std::string> heading_level(std::string_view type);

class make_accessible {
 public:
  // Reads the structure tree root's role map once (mvk::corrupt_data from
  // opening the root passes).
  explicit make_accessible(mvk::pdf::document& owner);

  // The type a name maps to through the role map, chains followed; the
  // name itself when the map has no entry; nothing without a role map.
  // What a chain's walk found is kept, so that the elements of a tree over
  // a long chain map in time linear in the chain.
  std::optional<std::string> map_role(std::string_view type) const;

  // The nearest proper ancestor that is a heading (link, figure) by its
  // mapped type; none when the climb reaches the root. A P chain that
  // loops or runs past 999 steps is mvk::corrupt_data.
  std::optional<mvk::pdf::structure_element> find_heading_ancestor(
      const mvk::pdf::structure_node& node) const;
  std::optional<mvk::pdf::structure_element> find_link_ancestor(
      const mvk::pdf::structure_node& node) const;
  std::optional<mvk::pdf::structure_element> find_figure_ancestor(
      const mvk::pdf::structure_node& node) const;
  // The level of the heading the node lies in.
  std::optional<std::string> find_heading_level(const mvk::pdf::structure_node& node) const;

 private:
  // An element's S, mapped when the map maps it.
  std::string mapped_type(const mvk::pdf::structure_element& element) const;
  std::optional<mvk::pdf::structure_element> find_ancestor(const mvk::pdf::structure_node& node,
                                                           bool (*test)(std::string_view)) const;

  mvk::pdf::document* document_;
  std::optional<mvk::pdf::structure_role_map> role_map_;
  // Filled by map_role, under the engine's lock as the document it reads.
  mutable mvk::pdf::structure_role_memo resolved_;
};

}  // namespace mvk::aaa
