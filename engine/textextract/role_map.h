// Role maps of tagged documents: every structure type, the document's own
// included, mapped to one of the 49 standard structure types through the
// structure tree root's RoleMap. The map is built once per catalog version
// and kept in the document's caches; structure elements ask it for their
// standard type.
//
// RoleMap entries are taken in dictionary order, and each resolves by
// following RoleMap values until a name the map already holds: a standard
// name (a RoleMap entry of a standard name remaps it) or an entry taken
// before. A cycle, or a name that is neither, leaves the entry unmapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/pdf/representation_cache.h"
#include "engine/store/dictionary.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::textextract {

class StandardRoleMap {
 public:
  // The standard names mapped to themselves, then the catalog's
  // StructTreeRoot RoleMap (when both are present). A RoleMap value that is
  // not a direct name, or a StructTreeRoot or RoleMap that is not a
  // dictionary, is mvk::corrupt_data. Resolved chains are remembered, so
  // that building stays near-linear in the RoleMap's size.
  explicit StandardRoleMap(const store::Dictionary& catalog);

  // The standard type a type maps to (one of the standard names, which
  // live as long as the program), or null.
  const char* Find(std::string_view type) const;
  std::size_t size() const { return map_.size(); }
  // What the map accounts for in the document's caches.
  std::uint64_t MemorySize() const { return 48 + 48 * map_.size() + 8; }

 private:
  std::map<std::string, const char*, std::less<>> map_;
};

// The document's role maps by catalog version: an appendage of its caches.
using RoleMapRepresentationCache =
    document::DLRepresentationCache<StandardRoleMap, store::Dictionary>;

// The document's role map for its current catalog, from its caches.
std::shared_ptr<StandardRoleMap> GetStandardRoleMap(mvk::pdf::document& document);

// The standard type of a structure element: its S (a required name, else
// mvk::corrupt_data) through the role map; null when S is not mapped.
const char* LookUpStandardRole(mvk::pdf::document& document, const store::Dictionary& element);

}  // namespace morvane::pdf::textextract
