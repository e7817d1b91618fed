/*
 * The constructor sets both pointers once and the accessors hand out those same addresses, so
 * comparing a node with Node() is enough to recognise the shared null.
 */
#include "engine/store/null_versioner.h"

#include "engine/foundation/base/wrap_global.h"

namespace morvane::pdf::store {

MVK_REGISTER_GLOBAL(NullVersioner);

NullVersioner::NullVersioner() : heap_(4096, 1024) {
  value_ = ObjectValue::New(heap_, ObjectKind::kNull);
  node_ = heap_.create<ObjectImpl>(nullptr);
  node_->SetValueUncached(0, nullptr, value_);
}

ObjectImpl* NullVersioner::Node() { return mvk::wrap_global<NullVersioner>::get().node_; }

const ObjectValue* NullVersioner::Value() { return mvk::wrap_global<NullVersioner>::get().value_; }

}  // namespace morvane::pdf::store
