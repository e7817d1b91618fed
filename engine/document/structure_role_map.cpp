#include "engine/document/structure_role_map.h"

#include <functional>
#include <unordered_map>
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
  return role_of(role_map_.Get(type));
}

std::optional<structure_role> structure_role_map::lookup(std::string_view type,
                                                         structure_role_memo& memo) const {
  auto [at, added] = memo.names_.try_emplace(role_map_.node());
  structure_role_memo::names& names = at->second;
  if (added) {
    names.dictionary = role_map_;
    try {
      for (auto entry = role_map_.begin(); entry != role_map_.end(); ++entry) {
        const auto [name, value] = *entry;
        names.values.try_emplace(std::string(name), value.node());
      }
      names.complete = true;
    } catch (const corrupt_data&) {
      // The names before the fault answer; the others go to Get.
    }
  }
  const auto found = names.values.find(std::string(type));
  if (found == names.values.end())
    return names.complete ? std::nullopt : lookup(type);
  return role_of(Object::FromElement(role_map_, found->second, true, role_map_.context()));
}

std::optional<structure_role> structure_role_map::role_of(const Object& value) const {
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

std::size_t structure_role_hash::operator()(const structure_role& role) const {
  const std::optional<Dictionary>& dictionary = role.ns.dictionary();
  const void* node = dictionary ? dictionary->node() : nullptr;
  return std::hash<std::string>()(role.name) ^ (std::hash<const void*>()(node) << 1);
}

std::optional<structure_role> structure_role_map::resolve(std::string_view type, bool follow,
                                                          structure_role_memo* memo) const {
  if (!follow) return lookup(type);
  structure_role_memo own;
  structure_role_memo& known = memo ? *memo : own;
  // The walk so far, the type itself first, with where each pair stands in
  // it: a set, not a scan, so that a chain of n names costs n lookups.
  std::vector<structure_role> path{{std::string(type), own_namespace()}};
  if (const auto was = known.resolved_.find(path.front()); was != known.resolved_.end())
    return was->second;
  std::optional<structure_role> current = lookup(type, known);
  std::unordered_map<structure_role, std::size_t, structure_role_hash> place{{path.front(), 0}};
  // What each pair of the path resolves to, once the walk has ended.
  std::vector<std::optional<structure_role>> results;
  for (;;) {
    if (!current) {
      // The last pair maps to nothing; all before it resolve to it.
      results.assign(path.size() - 1, path.back());
      results.emplace_back();
      break;
    }
    if (const auto was = known.resolved_.find(*current); was != known.resolved_.end()) {
      // The rest of the chain was walked before: it ends where it ended.
      results.assign(path.size(), was->second ? *was->second : *current);
      break;
    }
    if (const auto seen = place.find(*current); seen != place.end()) {
      // Back to pair j: each pair of the loop resolves to the one before it
      // in the loop, pair j and all before it to the last one.
      const std::size_t j = seen->second;
      results.assign(j + 1, path.back());
      for (std::size_t i = j + 1; i < path.size(); ++i) results.push_back(path[i - 1]);
      break;
    }
    place.emplace(*current, path.size());
    path.push_back(*current);
    const std::optional<structure_role_map> next = get_namespace_role_map(current->ns);
    current = next ? next->lookup(current->name, known) : std::nullopt;
  }
  if (memo)
    for (std::size_t i = 0; i < path.size(); ++i) known.resolved_.emplace(path[i], results[i]);
  return results.front();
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
