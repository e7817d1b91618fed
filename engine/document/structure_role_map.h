// Role maps of tagged PDF: how a document's own structure types map onto
// standard ones, through the structure tree root's RoleMap (PDF 1.7) or a
// namespace's RoleMapNS (PDF 2.0, where a mapping may lead into another
// namespace). resolve follows the chain of mappings across namespaces and
// stops quietly when it comes back to a pair it has seen; each pair of a
// chain is looked up once, so that a long chain resolves in time linear in
// its length, and a memo lets many resolves over one chain share its walk.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Hashes a role as its == compares it: the name and the namespace
// dictionary's identity.
struct structure_role_hash {
  std::size_t operator()(const structure_role& role) const;
};

// What resolves with follow share: each role-map dictionary's names, read
// once (a dictionary's own lookup scans its entries, so that n steps over a
// map of n names would cost n squared), and what resolve gave for every
// {name, namespace} pair its walks passed (a later walk that meets one of
// them stops there). A memo serves the resolves of one role map (its
// namespace's own map) in one document, under the engine's lock.
class structure_role_memo {
 private:
  friend class structure_role_map;

  // A dictionary's names: the value node of each name's first entry, as
  // its Get finds it. complete: the whole dictionary was well formed, so
  // that a name not here is absent (else Get decides, and fails as it
  // does).
  struct names {
    morvane::pdf::store::Dictionary dictionary;  // keeps the nodes alive
    std::unordered_map<std::string, morvane::pdf::store::ObjectImpl*> values;
    bool complete = false;
  };

  std::unordered_map<structure_role, std::optional<structure_role>, structure_role_hash> resolved_;
  std::unordered_map<const void*, names> names_;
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
  // earlier {name, namespace} pair; without, one step. With a memo, what
  // earlier walks found is used and what this one finds is added.
  std::optional<structure_role> resolve(std::string_view type, bool follow,
                                        structure_role_memo* memo = nullptr) const;

  // This map's own namespace.
  structure_namespace own_namespace() const;

 private:
  // lookup through the memo's names of this map's dictionary.
  std::optional<structure_role> lookup(std::string_view type, structure_role_memo& memo) const;
  // The role a role-map value gives.
  std::optional<structure_role> role_of(const morvane::pdf::store::Object& value) const;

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
