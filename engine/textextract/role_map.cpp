#include "engine/textextract/role_map.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/document/document.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::textextract {
namespace {

// In the order the map is seeded.
constexpr const char* kStandardStructureTypes[] = {
    "Document", "Part",    "Art",   "Sect",      "Div",     "BlockQuote", "Caption",
    "TOC",      "TOCI",    "Index", "NonStruct", "Private", "P",          "H",
    "H1",       "H2",      "H3",    "H4",        "H5",      "H6",         "L",
    "Lbl",      "LI",      "LBody", "Table",     "TR",      "TH",         "TD",
    "THead",    "TBody",   "TFoot", "Span",      "Quote",   "Note",       "Reference",
    "BibEntry", "Code",    "Link",  "Annot",     "Ruby",    "RB",         "RT",
    "RP",       "Warichu", "WT",    "WP",        "Figure",  "Formula",    "Form",
};
static_assert(std::size(kStandardStructureTypes) == 49);

}  // namespace

StandardRoleMap::StandardRoleMap(const store::Dictionary& catalog) {
  for (const char* name : kStandardStructureTypes) map_.emplace(name, name);
  const std::optional<store::Dictionary> tree = catalog.GetOptionalDictionary("StructTreeRoot");
  if (!tree) return;
  const std::optional<store::Dictionary> roles = tree->GetOptionalDictionary("RoleMap");
  if (!roles) return;

  // The entries once, in dictionary order, with an index by key (the first
  // of a key, as look-ups find it): a RoleMap of many entries is not
  // searched from the start for every step.
  std::vector<std::pair<std::string, store::Object>> entries;
  for (const auto& [key, value] : *roles) entries.emplace_back(std::string(key), value);
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].first, i);

  // Where the RoleMap chain from a name not in the map ends: the first name
  // the map held when it was followed (empty: it leads nowhere, or round).
  // A map entry met on the way keeps the chain's end, unless the end
  // itself is remapped later, which only a standard name can be: that
  // forgets every remembered chain.
  std::unordered_map<std::string, std::optional<std::string>> ends;
  std::vector<std::string> path;
  std::unordered_set<std::string> on_path;
  const auto resolve = [&](std::string current) -> const char* {
    path.clear();
    on_path.clear();
    std::optional<std::string> end;
    for (;;) {
      if (map_.count(current)) {
        end = current;
        break;
      }
      if (const auto known = ends.find(current); known != ends.end()) {
        end = known->second;
        break;
      }
      // Round to a name of this walk: a cycle of types maps none of them.
      if (!on_path.insert(current).second) break;
      path.push_back(current);
      const auto found = index.find(current);
      if (found == index.end()) break;
      store::Object next = entries[found->second].second;
      if (next.GetKind() == store::ObjectKind::kReference) next = roles->Get(current);
      if (next.IsNull()) break;
      current = std::string(next.AsName().GetBytes());
    }
    for (const std::string& name : path) ends[name] = end;
    return end ? map_.find(*end)->second : nullptr;
  };

  for (const auto& [type, value] : entries) {
    // Not resolved: a reference as a value fails as any other non-name.
    const char* standard = resolve(std::string(value.AsName().GetBytes()));
    if (!standard) continue;
    const auto [entry, inserted] = map_.insert_or_assign(type, standard);
    (void)entry;
    if (!inserted) ends.clear();
  }
}

const char* StandardRoleMap::Find(std::string_view type) const {
  const auto found = map_.find(type);
  return found == map_.end() ? nullptr : found->second;
}

std::shared_ptr<StandardRoleMap> GetStandardRoleMap(mvk::pdf::document& document) {
  RoleMapRepresentationCache& cache =
      document.caches().appendages().get_or_create<RoleMapRepresentationCache>([] {
        return std::make_unique<mvk::appendage_detail::node<RoleMapRepresentationCache>>(
            [](const store::Dictionary& catalog) {
              return mvk::make_engine_unique<StandardRoleMap>(catalog);
            });
      });
  const store::Dictionary catalog = document.store().GetRoot();
  const store::IdentityRecord identity = store::ObjectImpl::CurrentVersionSlot(catalog.payload());
  return cache.GetRepresentation({identity.position, identity.tag}, catalog);
}

const char* LookUpStandardRole(mvk::pdf::document& document, const store::Dictionary& element) {
  const std::shared_ptr<StandardRoleMap> map = GetStandardRoleMap(document);
  return map->Find(element.GetName("S").GetBytes());
}

}  // namespace morvane::pdf::textextract
