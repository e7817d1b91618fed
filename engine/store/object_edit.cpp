// The in-place edits of a handle's value: every write of the store ends in
// one of them. A value record is never changed once installed: an edit
// makes a new record in the owner's arena and installs it for the current
// version, so that moving back to an earlier version finds the old one.
#include <cstring>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"
#include "engine/store/object.h"
#include "engine/store/object_list.h"

namespace morvane::pdf::store {

namespace {

void RequireKind(const ObjectValue& value, ObjectKind kind) {
  if (value.kind != kind) throw mvk::corrupt_data();
}

}  // namespace

mvk::transient_heap& Object::Arena() const {
  // The shared null node belongs to no object: writing into it would change
  // every absent value of the process. The null object that stands for a
  // missing number has no store: a write there would be lost unseen.
  if (!node_ || node_ == NullVersioner::Node() || !node_->owner() || !node_->owner()->store())
    throw mvk::corrupt_data();
  return node_->list()->arena();
}

void Object::InstallValue(const ObjectValue* record) const {
  Arena();  // refuses the shared null node
  node_->InstallValue(record);
  MarkModified();
}

void Object::ReplaceInteger(std::int32_t value) const {
  RequireKind(GetValue(), ObjectKind::kInteger);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kInteger);
  record->integer = value;
  InstallValue(record);
}

void Object::ReplaceInteger64(std::int64_t value) const {
  const ObjectKind kind = GetKind();
  if (kind != ObjectKind::kInteger && kind != ObjectKind::kInteger64) throw mvk::corrupt_data();
  // A cell of its own: earlier versions keep theirs.
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kInteger64);
  record->integer64 = NewInteger64Cell(Arena(), value);
  InstallValue(record);
}

void Object::ReplaceReal(double value) const {
  const ObjectKind kind = GetKind();
  if (kind != ObjectKind::kReal && kind != ObjectKind::kInteger) throw mvk::corrupt_data();
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kReal);
  record->real = value;
  InstallValue(record);
}

void Object::ReplaceBoolean(bool value) const {
  RequireKind(GetValue(), ObjectKind::kBoolean);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kBoolean);
  record->boolean = value ? 1 : 0;
  InstallValue(record);
}

void Object::ReplaceName(std::string_view name) const {
  RequireKind(GetValue(), ObjectKind::kName);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kName);
  record->bytes = ByteStringData::Copy(Arena(), name);
  InstallValue(record);
}

void Object::ReplaceString(const void* bytes, std::size_t length) const {
  if (!bytes && length != 0) throw mvk::corrupt_data();
  const ObjectValue& old = GetValue();
  RequireKind(old, ObjectKind::kString);
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kString);
  record->bytes = ByteStringData::Copy(
      Arena(), std::string_view(static_cast<const char*>(bytes), bytes ? length : 0));
  // The writer writes it back in the form the file used.
  record->bytes->form = old.bytes->form;
  InstallValue(record);
}

void Object::ReplaceWithReference(ObjectReference reference) const {
  ObjectValue* record = ObjectValue::New(Arena(), ObjectKind::kReference);
  record->reference = NewReferenceCell(Arena(), reference);
  InstallValue(record);
}

}  // namespace morvane::pdf::store
