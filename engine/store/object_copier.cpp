#include "engine/store/object_copier.h"

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"
#include "engine/foundation/data_io/unowned_memory_data_store.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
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

// A copy of bytes in the arena, with the store that reads them.
mvk::unowned_memory_data_store* HoldInArena(mvk::transient_heap& arena, const void* data,
                                            std::size_t length) {
  auto* bytes = static_cast<std::uint8_t*>(arena.allocate_bytes(length ? length : 1));
  if (length) std::memcpy(bytes, data, length);
  return arena.create<mvk::unowned_memory_data_store>(bytes, length);
}

mvk::unowned_memory_data_store* HoldInArena(mvk::transient_heap& arena,
                                            mvk::unowned_memory_data_store& data) {
  const mvk::data_block block = data.get_block(0);
  return HoldInArena(arena, block.data, block.length);
}

// A stream's data as its file stores them (still encoded), held in the
// arena. They end at the end of the file, so the file's size bounds them.
mvk::unowned_memory_data_store* HoldStoredDataInArena(mvk::transient_heap& arena,
                                                      const Dictionary& stream) {
  std::vector<std::uint8_t> bytes;
  const mvk::owned_data_block_stream data = stream.OpenRawStream();
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block())
    bytes.insert(bytes.end(), block.data, block.data + block.length);
  return HoldInArena(arena, bytes.data(), bytes.size());
}

// A byte count as the parser would have read it: an integer, 64-bit only
// when it must be.
void AppendLength(ObjectList& list, std::uint64_t length) {
  if (length <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    list.AppendInteger(static_cast<std::int32_t>(length));
  else
    list.AppendInteger64(static_cast<std::int64_t>(length));
}

bool IsLengthKey(const ObjectValue& value) {
  return value.kind == ObjectKind::kName && value.bytes->view() == "Length";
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
  RequireUnencrypted(value.indirect_object());
  return FreeStandingCopy(store, value, value.IsIndirect());
}

Object ObjectCopier::CloneIndirect(Store& store, const Object& value) {
  if (!value.IsIndirect()) throw mvk::unimplemented();
  return FreeStandingCopy(store, value, true);
}

Object ObjectCopier::FreeStandingCopy(Store& store, const Object& value, bool keep_identity) {
  mvk::check_stack_depth();
  const IndirectObject* source = value.indirect_object();
  const ObjectReference identity = keep_identity ? source->reference() : ObjectReference{};
  std::shared_ptr<IndirectObject> copy = MakeFreeStanding(&store, identity);
  if (keep_identity && source->decrypter())
    copy->set_decrypter(store.MakeDecrypter(identity, copy->arena()));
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
  AppendCopy(copy->top_level(), *copy, value.GetValue(), false, &value);
  target_.AddCreatedObject(std::move(copy));
}

void ObjectCopier::AppendCopy(ObjectList& list, IndirectObject& target, const ObjectValue& value,
                              bool top_level, const Object* stream) {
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
      list.AppendContainer(CopyContainer(*value.container, target, stream),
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
      const Object source = Object::FromIndirectObject(object->store(), object);
      AppendCopy(copy->top_level(), *copy, source.GetValue(), false, &source);
      copy->set_loading(false);
      list.AppendInMemoryObject(std::move(copy));
      return;
    }
    default:
      list.AppendNull();
      return;
  }
}

ContainerImpl* ObjectCopier::CopyContainer(ContainerImpl& source, IndirectObject& target,
                                           const Object* stream) {
  mvk::transient_heap& arena = target.arena();
  ContainerImpl* copy = ContainerImpl::NewInMemory(arena, &target);
  if (mvk::unowned_memory_data_store* data =
          source.HasReplacedData() ? source.FindReplacedData() : nullptr) {
    copy->SetReplacedData(EditVersion(target), HoldInArena(arena, *data));
  } else if (mvk::unowned_memory_data_store* data = source.copied_data()) {
    copy->set_copied_data(HoldInArena(arena, *data));
  } else if (source.HasStream() && remap_) {
    // The target cannot read the source's file: the data go along as the
    // file stores them, to be decoded as they would be there. Only an
    // indirect object's own value has data.
    if (!stream || stream->GetValue().container != &source) throw mvk::corrupt_data();
    copy->set_copied_data(HoldStoredDataInArena(arena, stream->AsDictionary()));
  }
  // Within the store, a copied stream reads the same bytes of the file.
  if (!remap_) copy->set_stream_position(source.stream_position());

  // Data copied from a file are exactly the stream's bytes, whatever the
  // source's Length said: the copy's Length is their count.
  const bool replace_length = copy->copied_data() != nullptr;
  const std::uint64_t length = replace_length ? copy->copied_data()->length() : 0;
  bool length_written = false;
  // A copy of the list: loading referenced objects must not pull it away.
  const ObjectList::ElementList elements = source.elements().GetElements();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (replace_length && i % 2 == 1 && IsLengthKey(*elements[i - 1]->GetCurrentValue())) {
      AppendLength(copy->elements(), length);
      length_written = true;
      continue;
    }
    AppendCopy(copy->elements(), target, *elements[i]->GetCurrentValue(), false);
  }
  if (replace_length && !length_written) {
    copy->elements().AppendByteString(ByteStringData::Copy(arena, "Length"), true);
    AppendLength(copy->elements(), length);
  }
  return copy;
}

}  // namespace morvane::pdf::store
