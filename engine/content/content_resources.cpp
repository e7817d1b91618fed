/*
 * Looks up a named resource in two steps, category and then name, where any missing link means
 * absence. The required form runs the optional one and turns absence into mvk::corrupt_data.
 */
#include "engine/content/content_resources.h"

#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::content {

std::optional<store::Dictionary> FindResourceAsDictionary(
    const std::optional<store::Dictionary>& resources, std::string_view category,
    std::string_view name) {
  if (!resources) return std::nullopt;
  // A category of the wrong kind throws here instead of counting as missing.
  const std::optional<store::Dictionary> entries = resources->GetOptionalDictionary(category);
  if (!entries) return std::nullopt;
  return entries->GetOptionalDictionary(name);
}

store::Dictionary GetResourceAsDictionary(const std::optional<store::Dictionary>& resources,
                                          std::string_view category, std::string_view name) {
  std::optional<store::Dictionary> resource = FindResourceAsDictionary(resources, category, name);
  if (!resource) throw mvk::corrupt_data();
  return *resource;
}

}  // namespace morvane::pdf::content
