#include "engine/store/indirect_object.h"

#include "engine/foundation/base/engine_heap.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

IndirectObject::IndirectObject(Store* store, ObjectReference identity, bool no_log)
    : arena_(kArenaBlockSize, kArenaLargeThreshold),
      store_(store),
      top_level_(arena_, this),
      number_(identity.number),
      generation_(identity.generation),
      no_log_(no_log) {}

IndirectObject::~IndirectObject() {
  // Records of the owner-keyed log name this object by address.
  if (has_owner_log_records_ && store_) store_->GetChangeLog().ForgetOwner(this);
}

std::uint64_t IndirectObject::CurrentVersion() const {
  return store_ ? store_->GetCurrentVersion() : 0;
}

std::shared_ptr<IndirectObject> MakeSharedIndirectObject(Store* store, ObjectReference identity,
                                                         bool no_log) {
  return std::allocate_shared<IndirectObject>(mvk::allocator<IndirectObject>(), store, identity,
                                              no_log);
}

std::shared_ptr<IndirectObject> NullIndirectObject() {
  std::shared_ptr<IndirectObject> object = MakeSharedIndirectObject(nullptr, {});
  object->top_level().AppendNull();
  return object;
}

}  // namespace morvane::pdf::store
