// The identity of an indirect object, {object number, generation}: what a
// reference value holds and what the store resolves.
#pragma once

#include <cstdint>

namespace morvane::pdf::store {

struct ObjectReference {
  std::int32_t number = 0;
  std::int32_t generation = 0;

  bool operator==(const ObjectReference&) const = default;
};

}  // namespace morvane::pdf::store
