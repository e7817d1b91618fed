#include "engine/document/structure_role_map.h"

#include <vector>

#include "engine/document/document.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"

namespace mvk::pdf {

using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Object;
using morvane::pdf::store::ObjectKind;

namespace {

std::string NameText(const Object& name) {
  const std::string_view bytes = name.GetBytes();
  return std::string(bytes.substr(0, bytes.find('\0')));
}

}  // namespace

std::optional<structure_role> structure_role_map::lookup(std::string_view type) const {
  const Object value = role_map_.Get(type);
  switch (value.GetKind()) {
    case ObjectKind::kNull:
      return std::nullopt;
    case ObjectKind::kName:
      return structure_role{NameText(value), structure_namespace::default_namespace(*document_)};
    case ObjectKind::kArray: {
      const Array pair = value.AsArray();
      if (pair.size() != 2) throw corrupt_data();
      return structure_role{NameText(pair.GetName(0)),
                            structure_namespace(*document_, pair.GetDictionary(1))};
    }
    default:
      throw corrupt_data();
  }
}

structure_namespace structure_role_map::own_namespace() const {
  if (namespace_dictionary_) return structure_namespace(*document_, *namespace_dictionary_);
  return structure_namespace::default_namespace(*document_);
}

std::optional<structure_role> structure_role_map::resolve(std::string_view type,
                                                          bool follow) const {
  std::optional<structure_role> first = lookup(type);
  if (!follow) return first;
  std::vector<structure_role> visited{{std::string(type), own_namespace()}};
  std::optional<structure_role> current = first;
  std::optional<structure_role> result = first;
  while (current) {
    for (const structure_role& seen : visited)
      if (seen == *current) return result;
    visited.push_back(*current);
    result = current;
    const std::optional<structure_role_map> next = get_namespace_role_map(current->ns);
    current = next ? next->lookup(current->name) : std::nullopt;
  }
  return result;
}

structure_role_map make_structure_role_map(document& owner, const Dictionary* namespace_dictionary,
                                           const Dictionary& role_map) {
  std::optional<Dictionary> ns;
  if (namespace_dictionary) ns = *namespace_dictionary;
  return structure_role_map(owner, std::move(ns), role_map);
}

std::optional<structure_role_map> get_namespace_role_map(const structure_namespace& ns) {
  if (const std::optional<Dictionary>& dictionary = ns.dictionary()) {
    const std::optional<Dictionary> role_map = dictionary->GetOptionalDictionary("RoleMapNS");
    if (!role_map) return std::nullopt;
    return make_structure_role_map(ns.owner(), &*dictionary, *role_map);
  }
  const std::optional<Dictionary> root =
      ns.owner().store().GetRoot().GetOptionalDictionary("StructTreeRoot");
  if (!root) return std::nullopt;
  const std::optional<Dictionary> role_map = root->GetOptionalDictionary("RoleMap");
  if (!role_map) return std::nullopt;
  return make_structure_role_map(ns.owner(), nullptr, *role_map);
}

}  // namespace mvk::pdf
