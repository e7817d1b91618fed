/*
 * Gives typed access to a dictionary whose keys and values alternate in one element list. The
 * typed getters go through Get, which follows references and falls back to a side object, and then
 * convert the result; GetUnresolved and GetImageEntry do their own lookups without that fallback.
 * An absent key and a null value look the same to callers: the optional getters turn both into
 * nullopt and the defaulted ones into the default. Changes are made through SetInteger, which
 * edits an existing value in place or adds a new record.
 */
#include "engine/store/dictionary.h"

#include <memory>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"

namespace morvane::pdf::store {

ContainerImpl& Dictionary::payload() const {
  const ObjectValue& value = GetValue();
  if (value.kind != ObjectKind::kDictionary) throw mvk::corrupt_data();
  return *value.container;
}

Object Dictionary::Get(std::string_view key) const {
  const ObjectValue& value = GetValue();
  ObjectImpl* node = ContainerImpl::FindValueNode(value, key);
  Object result(ObjectImplPtr::FromNodeResolved(*this, node), context());
  // An absent key and a null value both lead here, so a side object is consulted only when the
  // dictionary itself gives nothing; a value found in the list wins over it.
  if (result.IsNull()) {
    if (std::shared_ptr<IndirectObject> side = ContainerImpl::FindSideObject(*value.container, key))
      return Object(ObjectImplPtr::FromIndirectObject(side->store(), side), context());
  }
  return result;
}

// Leaves a reference as it is instead of following it, and never looks at side objects.
Object Dictionary::GetUnresolved(std::string_view key) const {
  ObjectImpl* node = ContainerImpl::FindValueNode(GetValue(), key);
  return Object(ObjectImplPtr::FromSiblingNode(*this, node), context());
}

Object Dictionary::GetRequired(std::string_view key) const {
  Object value = Get(key);
  if (value.IsNull()) throw mvk::corrupt_data();
  return value;
}

Dictionary Dictionary::GetDictionary(std::string_view key) const { return Get(key).AsDictionary(); }

Array Dictionary::GetArray(std::string_view key) const { return Get(key).AsArray(); }

Object Dictionary::GetName(std::string_view key) const { return Get(key).AsName(); }

Object Dictionary::GetString(std::string_view key) const { return Get(key).AsString(); }

std::int32_t Dictionary::GetRequiredInteger(std::string_view key) const {
  return Get(key).GetInteger();
}

std::int64_t Dictionary::GetRequiredInteger64(std::string_view key) const {
  return Get(key).GetInteger64();
}

// Only null gives nullopt. A value of another kind still goes to AsDictionary, so it is not
// reported as missing; the other optional getters work alike.
std::optional<Dictionary> Dictionary::GetOptionalDictionary(std::string_view key) const {
  Object value = Get(key);
  if (value.IsNull()) return std::nullopt;
  return value.AsDictionary();
}

std::optional<Array> Dictionary::GetOptionalArray(std::string_view key) const {
  Object value = Get(key);
  if (value.IsNull()) return std::nullopt;
  return value.AsArray();
}

std::optional<Object> Dictionary::GetOptionalName(std::string_view key) const {
  Object value = Get(key);
  if (value.IsNull()) return std::nullopt;
  return value.AsName();
}

std::optional<Object> Dictionary::GetOptionalString(std::string_view key) const {
  Object value = Get(key);
  if (value.IsNull()) return std::nullopt;
  return value.AsString();
}

std::optional<ObjectReference> Dictionary::GetOptionalReference(std::string_view key) const {
  // Get would follow the reference and return its target, so the entry has to be read unresolved
  // here.
  Object value = GetUnresolved(key);
  if (value.IsNull()) return std::nullopt;
  return value.GetReference();
}

// The default stands in for null only; a value that is present goes through GetInteger whatever
// its kind.
std::int32_t Dictionary::GetInteger(std::string_view key, std::int32_t default_value) const {
  Object value = Get(key);
  return value.IsNull() ? default_value : value.GetInteger();
}

double Dictionary::GetNumber(std::string_view key, double default_value) const {
  Object value = Get(key);
  return value.IsNull() ? default_value : value.GetNumber();
}

bool Dictionary::GetBool(std::string_view key, bool default_value) const {
  Object value = Get(key);
  return value.IsNull() ? default_value : value.AsBool();
}

Object Dictionary::GetImageEntry(ImageEntry row, bool accept_abbreviation) const {
  const InlineImageAbbreviation& names = GetInlineImageAbbreviation(row);
  // Both names go into a single lookup when abbreviations are accepted; otherwise an entry under
  // the short name counts as absent.
  ObjectImpl* node = accept_abbreviation
                         ? ContainerImpl::FindValueNode(GetValue(), names.name, names.abbreviation)
                         : ContainerImpl::FindValueNode(GetValue(), names.name);
  return Object(ObjectImplPtr::FromNodeResolved(*this, node), context());
}

bool Dictionary::GetBooleanOr(ImageEntry row, bool accept_abbreviation, bool default_value) const {
  Object value = GetImageEntry(row, accept_abbreviation);
  return value.IsNull() ? default_value : value.AsBool();
}

void Dictionary::SetInteger(std::string_view key, std::int32_t value) const {
  Object current = Get(key);
  if (!current.IsNull()) {
    // The value may live in another object, reached through a reference:
    // that object is the one changed.
    current.ReplaceInteger(value);
    return;
  }
  // The record comes from the arena of the dictionary's own element list, the list it is placed
  // in, so the two share a lifetime.
  ObjectValue* record = ObjectValue::New(payload().elements().arena(), ObjectKind::kInteger);
  record->integer = value;
  PlaceValue(key, record);
  // Needed on this path because the dictionary itself has changed; on the path above, the change
  // is made through the value found.
  MarkModified();
}

Dictionary::iterator Dictionary::begin() const {
  return iterator(*this, &payload().elements().GetElements(), 0);
}

Dictionary::iterator Dictionary::end() const {
  // Rounds the count up to a whole pair: 4 elements end at 4, but 5 end at 6, so that an iterator
  // stepping by two meets end() exactly.
  const ObjectList::ElementList* elements = &payload().elements().GetElements();
  // A dangling last key is visited, so that reading it fails.
  return iterator(*this, elements, (elements->size() + 1) / 2 * 2);
}

// Counts complete pairs only: 5 elements give 2, although iteration also stops at the fifth.
std::size_t Dictionary::size() const { return payload().elements().GetElements().size() / 2; }

std::pair<std::string_view, Object> Dictionary::iterator::operator*() const {
  // With 5 elements, index 4 is a key without a value: 4 + 1 reaches the size, so reading it
  // throws instead of running past the list.
  if (index_ + 1 >= elements_->size()) throw mvk::corrupt_data();
  const ObjectValue* key = (*elements_)[index_]->GetCurrentValue();
  if (key->kind != ObjectKind::kName) throw mvk::corrupt_data();
  // The key is a view of the name's bytes, not a copy, and is valid only as long as they are.
  return {key->bytes->view(),
          Object::FromElement(owner_, (*elements_)[index_ + 1], false, owner_.context())};
}

}  // namespace morvane::pdf::store
