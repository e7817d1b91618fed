#include "engine/store/object_copier.h"

#include <cstring>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/foundation/data_io/unowned_memory_data_store.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_list.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

namespace {

// Objects of encrypted files hold decrypted strings whose writing back is
// the security handler's business: not copied.
void RequireUnencrypted(const IndirectObject* object) {
  if (object && object->decrypter()) throw mvk::unimplemented();
}

// Objects that are not versioned keep everything under version 0.
std::uint64_t EditVersion(const IndirectObject& object) {
  return object.outside_cache() ? 0 : object.CurrentVersion();
}

std::shared_ptr<IndirectObject> MakeFreeStanding(Store* store, ObjectReference identity) {
  std::shared_ptr<IndirectObject> object = MakeSharedIndirectObject(store, identity);
  object->set_outside_cache(true);
  return object;
}

}  // namespace

ObjectCopier::ObjectCopier(Store& source, Store& target)
    : source_(source), target_(target), remap_(true) {}

ObjectCopier::ObjectCopier(Store& store) : source_(store), target_(store), remap_(false) {}

Object ObjectCopier::CopyToFreeStanding(Store& store, const Object& value) {
  mvk::check_stack_depth();
  RequireUnencrypted(value.indirect_object());
  const ObjectReference identity =
      value.IsIndirect() ? value.indirect_object()->reference() : ObjectReference{};
  std::shared_ptr<IndirectObject> copy = MakeFreeStanding(&store, identity);
  copy->set_loading(true);
  ObjectCopier copier(store);
  copier.AppendCopy(copy->top_level(), *copy, value.GetValue(), true);
  copy->set_loading(false);
  return Object::FromIndirectObject(&store, copy);
}

std::optional<ObjectReference> ObjectCopier::CopyObject(ObjectReference source) {
  std::optional<ObjectReference> copy = Remap(source);
  CopyPending();
  return copy;
}

ObjectReference ObjectCopier::CopyValue(const Object& value) {
  const std::int32_t number = target_.NewObjectNumber();
  CreateCopy(number, value);
  CopyPending();
  return {number, 0};
}

void ObjectCopier::MapReference(ObjectReference from, ObjectReference to) { map_[from] = to; }

std::optional<ObjectReference> ObjectCopier::Remap(ObjectReference source) {
  auto found = map_.find(source);
  if (found != map_.end()) return found->second;
  if (source_.GetObject(source).IsNull()) return map_[source] = std::nullopt;
  const std::int32_t number = target_.NewObjectNumber();
  pending_.emplace_back(source, number);
  return map_[source] = ObjectReference{number, 0};
}

void ObjectCopier::CopyPending() {
  // A queue, not recursion: chains of references can be as long as the file.
  while (!pending_.empty()) {
    const auto [source, number] = pending_.front();
    pending_.pop_front();
    CreateCopy(number, source_.GetObject(source));
  }
}

void ObjectCopier::CreateCopy(std::int32_t number, const Object& value) {
  mvk::check_stack_depth();
  RequireUnencrypted(value.indirect_object());
  std::shared_ptr<IndirectObject> copy = MakeSharedIndirectObject(&target_, {number, 0});
  AppendCopy(copy->top_level(), *copy, value.GetValue(), false);
  target_.AddCreatedObject(std::move(copy));
}

void ObjectCopier::AppendCopy(ObjectList& list, IndirectObject& target, const ObjectValue& value,
                              bool top_level) {
  mvk::transient_heap& arena = target.arena();
  switch (value.kind) {
    case ObjectKind::kBoolean:
      list.AppendBoolean(value.boolean != 0);
      return;
    case ObjectKind::kInteger:
      list.AppendInteger(value.integer);
      return;
    case ObjectKind::kReal:
      list.AppendReal(value.real);
      return;
    case ObjectKind::kInteger64:
      list.AppendInteger64(*value.integer64);
      return;
    case ObjectKind::kName:
    case ObjectKind::kString: {
      ByteStringData* bytes = ByteStringData::Copy(arena, value.bytes->view());
      if (!top_level) bytes->form = value.bytes->form;
      list.AppendByteString(bytes, value.kind == ObjectKind::kName);
      return;
    }
    case ObjectKind::kArray:
    case ObjectKind::kDictionary:
      // The copy recurses as deep as the source's direct containers nest.
      mvk::check_stack_depth();
      list.AppendContainer(CopyContainer(*value.container, target),
                           value.kind == ObjectKind::kDictionary);
      return;
    case ObjectKind::kReference:
      if (!remap_) {
        if (top_level)
          list.AppendNull();
        else
          list.AppendReference(*value.reference);
      } else if (std::optional<ObjectReference> copy = Remap(*value.reference)) {
        list.AppendReference(*copy);
      } else {
        list.AppendNull();
      }
      return;
    case ObjectKind::kInMemoryObject: {
      const std::shared_ptr<IndirectObject>& object = *value.object;
      if (!remap_) {
        if (top_level)
          list.AppendNull();
        else
          list.AppendInMemoryObject(object);
        return;
      }
      // An object of another store cannot be shared: its store may go first.
      mvk::check_stack_depth();
      RequireUnencrypted(object.get());
      std::shared_ptr<IndirectObject> copy = MakeFreeStanding(&target_, object->reference());
      copy->set_loading(true);
      AppendCopy(copy->top_level(), *copy, *object->GetValueNode()->GetCurrentValue(), false);
      copy->set_loading(false);
      list.AppendInMemoryObject(std::move(copy));
      return;
    }
    default:
      list.AppendNull();
      return;
  }
}

ContainerImpl* ObjectCopier::CopyContainer(ContainerImpl& source, IndirectObject& target) {
  mvk::transient_heap& arena = target.arena();
  ContainerImpl* copy = ContainerImpl::NewInMemory(arena, &target);
  if (mvk::unowned_memory_data_store* data =
          source.HasReplacedData() ? source.FindReplacedData() : nullptr) {
    const mvk::data_block block = data->get_block(0);
    auto* bytes = static_cast<std::uint8_t*>(arena.allocate_bytes(block.length ? block.length : 1));
    if (block.length) std::memcpy(bytes, block.data, block.length);
    copy->SetReplacedData(EditVersion(target),
                          arena.create<mvk::unowned_memory_data_store>(bytes, block.length));
  } else if (source.HasStream() && remap_) {
    // The data are in the source's file, which the target cannot read.
    throw mvk::unimplemented();
  }
  // Within the store, a copied stream reads the same bytes of the file.
  if (!remap_) copy->set_stream_position(source.stream_position());

  // A copy of the list: loading referenced objects must not pull it away.
  const ObjectList::ElementList elements = source.elements().GetElements();
  for (ObjectImpl* node : elements)
    AppendCopy(copy->elements(), target, *node->GetCurrentValue(), false);
  return copy;
}

}  // namespace morvane::pdf::store
