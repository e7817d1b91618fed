// The shared null node: one process-wide node holding a null value, built
// on first use in its own arena and released at library teardown. It is
// the answer for an absent key, a reference whose generation does not match
// and an empty indirect-object pointer; its value record is also the marker
// of a node deleted in a version.
#pragma once

#include "engine/foundation/base/transient_heap.h"
#include "engine/store/object_impl.h"
#include "engine/store/object_value.h"

namespace morvane::pdf::store {

class NullVersioner {
 public:
  NullVersioner();
  NullVersioner(const NullVersioner&) = delete;
  NullVersioner& operator=(const NullVersioner&) = delete;

  static ObjectImpl* Node();
  // The node's value record, also the deleted marker.
  static const ObjectValue* Value();

 private:
  mvk::transient_heap heap_;
  ObjectImpl* node_;
  const ObjectValue* value_;
};

}  // namespace morvane::pdf::store
