// Role maps of tagged PDF: how a document's own structure types map onto
// standard ones, through the structure tree root's RoleMap (PDF 1.7) or a
// namespace's RoleMapNS (PDF 2.0, where a mapping may lead into another
// namespace). resolve follows the chain of mappings across namespaces and
// stops quietly when it comes back to a pair it has seen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/document/structure_namespace.h"
#include "engine/store/dictionary.h"

namespace mvk::pdf {

class document;

// One step of a role map: a structure type name and its namespace.
struct structure_role {
  std::string name;
  structure_namespace ns;

  bool operator==(const structure_role&) const = default;
};

class structure_role_map {
 public:
  structure_role_map(document& owner,
                     std::optional<morvane::pdf::store::Dictionary> namespace_dictionary,
                     morvane::pdf::store::Dictionary role_map)
      : document_(&owner),
        namespace_dictionary_(std::move(namespace_dictionary)),
        role_map_(std::move(role_map)) {}

  // The mapping of the type in this map: a name maps into the default
  // namespace, an array [name namespace-dictionary] into that namespace;
  // absent or null gives nothing; anything else (an array of another size or
  // shape, a number) is mvk::corrupt_data.
  std::optional<structure_role> lookup(std::string_view type) const;
  // With follow, the last mapping of the chain that does not repeat an
  // earlier {name, namespace} pair; without, one step.
  std::optional<structure_role> resolve(std::string_view type, bool follow) const;

  // This map's own namespace.
  structure_namespace own_namespace() const;

 private:
  document* document_;
  std::optional<morvane::pdf::store::Dictionary> namespace_dictionary_;
  morvane::pdf::store::Dictionary role_map_;
};

// A role map over a RoleMap or RoleMapNS dictionary; namespace_dictionary is
// the namespace whose RoleMapNS it is (null for RoleMap).
structure_role_map make_structure_role_map(
    document& owner, const morvane::pdf::store::Dictionary* namespace_dictionary,
    const morvane::pdf::store::Dictionary& role_map);

// The role map of a namespace: its RoleMapNS, or for the default namespace
// the structure tree root's RoleMap; empty when there is none.
std::optional<structure_role_map> get_namespace_role_map(const structure_namespace& ns);

}  // namespace mvk::pdf
