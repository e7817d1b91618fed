// The security handler of an opened document: whether the document may be
// read, the reader's permissions, and the decrypter of each indirect object.
// The store chooses and keeps one per document when the document layer
// authenticates.
#pragma once

#include <cstdint>

#include "engine/foundation/base/transient_heap.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::security {

class Decrypter;

// The permission word of a reader who may do everything (every bit but 1
// and 2).
inline constexpr std::int32_t kAllPermissions = -4;

class SecurityHandler {
 public:
  virtual ~SecurityHandler() = default;

  // Whether the password given was accepted.
  virtual bool IsAuthorized() const = 0;
  // The permission word (bit 1 is the lowest, as in the PDF standard).
  virtual std::int32_t GetPermissions() const = 0;
  // The decrypter of an object, placed in the heap of the parser reading it;
  // null when nothing is encrypted.
  virtual Decrypter* MakeDecrypter(store::ObjectReference object, mvk::transient_heap& heap) = 0;
};

}  // namespace morvane::pdf::security
