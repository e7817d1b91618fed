#include "engine/store/store.h"

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"

namespace morvane::pdf::store {

Store::Store() = default;

Store::~Store() = default;

ObjectImplPtr Store::ResolveReference(ObjectReference reference) {
  // A load can recurse (an object stream is itself an object).
  mvk::check_stack_depth();
  std::shared_ptr<IndirectObject> object = GetIndirectObject(reference, true);
  if (object->generation() != reference.generation) return ObjectImplPtr::Null(this);
  return ObjectImplPtr::FromIndirectObject(this, object);
}

Object Store::GetObject(ObjectReference reference) {
  return Object(ResolveReference(reference), &GetMorvaneContext());
}

std::shared_ptr<IndirectObject> Store::GetIndirectObject(ObjectReference reference, bool touch) {
  return object_cache_.GetOrBuild(reference.number, touch,
                                  [&] { return LoadIndirectObject(reference); });
}

std::shared_ptr<IndirectObject> Store::GetCachedIndirectObject(const IndirectObject* object) {
  if (object->outside_cache()) return nullptr;
  std::shared_ptr<IndirectObject> cached = object_cache_.Find(object->number(), false);
  return cached.get() == object ? cached : nullptr;
}

std::shared_ptr<IndirectObject> Store::LoadIndirectObject(ObjectReference reference) {
  if (reference.number < 0) mvk::throw_overflow_error();
  if (loader_) {
    std::shared_ptr<IndirectObject> object = loader_(*this, reference);
    if (object) return object;
  }
  return NullIndirectObject();
}

security::Decrypter* Store::MakeDecrypter(ObjectReference reference, mvk::transient_heap& arena) {
  (void)reference;
  (void)arena;
  return nullptr;
}

std::shared_ptr<IndirectObject> Store::CreateIndirectObject(ObjectReference reference,
                                                            ObjectKind kind) {
  if (std::shared_ptr<IndirectObject> found = object_cache_.Find(reference.number, true))
    return found;
  std::shared_ptr<IndirectObject> object = MakeSharedIndirectObject(this, reference);
  ObjectList& list = object->top_level();
  mvk::transient_heap& arena = object->arena();
  switch (kind) {
    case ObjectKind::kBoolean:
      list.AppendBoolean(false);
      break;
    case ObjectKind::kInteger:
      list.AppendInteger(0);
      break;
    case ObjectKind::kReal:
      list.AppendReal(0);
      break;
    case ObjectKind::kName:
    case ObjectKind::kString:
      list.AppendByteString(ByteStringData::Copy(arena, {}), kind == ObjectKind::kName);
      break;
    case ObjectKind::kArray:
    case ObjectKind::kDictionary: {
      const IdentityRecord identity{static_cast<std::uint64_t>(NextSerial()), -1};
      list.AppendContainer(ContainerImpl::NewInHeap(arena, object.get(), identity),
                           kind == ObjectKind::kDictionary);
      break;
    }
    case ObjectKind::kInteger64:
      list.AppendInteger64(0);
      break;
    default:
      list.AppendNull();
      break;
  }
  return AddCreatedObject(std::move(object));
}

std::shared_ptr<IndirectObject> Store::AddCreatedObject(std::shared_ptr<IndirectObject> object) {
  NoteObjectNumber(object->number());
  std::shared_ptr<IndirectObject> cached = object_cache_.Insert(object->number(), object);
  // Another thread may have made or loaded the number meanwhile: that one
  // stays, unchanged.
  if (cached.get() != object.get()) return cached;
  cached->set_state(IndirectObject::kCreated);
  modified_ = true;
  change_log_.Promote(cached);
  return cached;
}

}  // namespace morvane::pdf::store
