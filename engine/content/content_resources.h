// Resource look-ups of the content layer: a named resource of a category
// (XObject, ExtGState, Properties, ColorSpace, ...) in a content record's
// resources.
#pragma once

#include <optional>
#include <string_view>

#include "engine/store/dictionary.h"

namespace morvane::pdf::content {

// The resource as a dictionary; empty when there are no resources, the
// category is missing, or the resource is missing or null. A resource of
// another kind is mvk::corrupt_data.
std::optional<store::Dictionary> FindResourceAsDictionary(
    const std::optional<store::Dictionary>& resources, std::string_view category,
    std::string_view name);

// The same, where the resource must be there: a missing resources
// dictionary, category or entry is mvk::corrupt_data.
store::Dictionary GetResourceAsDictionary(const std::optional<store::Dictionary>& resources,
                                          std::string_view category, std::string_view name);

}  // namespace morvane::pdf::content
