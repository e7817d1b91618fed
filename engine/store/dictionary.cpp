#include "engine/store/dictionary.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/filter_chain.h"
#include "engine/foundation/data_io/subrange_data_store.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary_decode_parameters.h"
#include "engine/store/indirect_object.h"
#include "engine/store/null_versioner.h"
#include "engine/store/security/decrypter.h"
#include "engine/store/store.h"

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
  if (result.IsNull()) {
    if (std::shared_ptr<IndirectObject> side = ContainerImpl::FindSideObject(*value.container, key))
      return Object(ObjectImplPtr::FromIndirectObject(side->store(), side), context());
  }
  return result;
}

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
  Object value = GetUnresolved(key);
  if (value.IsNull()) return std::nullopt;
  return value.GetReference();
}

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
  ObjectValue* record = ObjectValue::New(payload().elements().arena(), ObjectKind::kInteger);
  record->integer = value;
  PlaceValue(key, record);
  MarkModified();
}

mvk::owned_data_block_stream Dictionary::OpenRawStream() const {
  const ContainerImpl& container = payload();
  IndirectObject* owner = indirect_object();
  if (!container.HasStream() || !owner || !owner->store() || !owner->store()->data())
    throw mvk::corrupt_data();
  const std::shared_ptr<mvk::data_store>& file = owner->store()->data();
  const std::uint64_t start = container.stream_position();
  std::uint64_t end;
  const Object length = Get("Length");
  if (!length.IsNull()) {
    const std::int64_t value = length.GetInteger64();
    if (value < 0) throw mvk::corrupt_data();
    end = mvk::checked_offset_add(start, static_cast<std::uint64_t>(value));
  } else {
    // No length to trust: the data run up to the next "endstream".
    mvk::transient_heap_scope scope;
    data_io::BufferedDataStore& stream =
        *data_io::MakeBufferedDataStoreInHeapAt(scope.heap(), file, start);
    if (!data_io::FindStringForward("endstream", stream, std::numeric_limits<std::uint64_t>::max()))
      throw mvk::corrupt_data();
    end = stream.Position() - 9;
  }
  return mvk::make_data_store_stream(mvk::make_shared_subrange_data_store(file, start, end));
}

mvk::owned_data_block_stream Dictionary::OpenStream(bool accept_abbreviations,
                                                    render::ImageStream** image) const {
  mvk::owned_data_block_stream data = OpenRawStream();
  IndirectObject* owner = indirect_object();
  security::Decrypter* const decrypter = owner ? owner->decrypter() : nullptr;
  // Metadata the document leaves in the clear are read as they are, unless
  // a Crypt filter of their own says otherwise.
  const Object type = Get("Type");
  const bool in_the_clear = decrypter && !decrypter->EncryptsMetadata() &&
                            type.GetKind() == ObjectKind::kName && type.GetBytes() == "Metadata";
  const bool decrypt = decrypter && !in_the_clear;

  const Object filter = GetImageEntry(ImageEntry::kFilter, accept_abbreviations);
  if (filter.IsNull()) return decrypt ? decrypter->DecryptStream(std::move(data)) : std::move(data);
  const Object parameters = GetImageEntry(ImageEntry::kDecodeParms, accept_abbreviations);

  // Each filter's name and parameters (null for none).
  std::vector<std::pair<Object, Object>> chain;
  if (filter.GetKind() == ObjectKind::kName) {
    Object own = parameters;
    if (parameters.GetKind() == ObjectKind::kArray) {
      const Array list = parameters.AsArray();
      if (list.size() == 0) throw mvk::corrupt_data();
      own = list.Get(0);
    }
    chain.emplace_back(filter, own);
  } else if (filter.GetKind() == ObjectKind::kArray) {
    const Array filters = filter.AsArray();
    std::optional<Array> list;
    if (!parameters.IsNull()) {
      list = parameters.AsArray();
      if (list->size() != 0 && list->size() != filters.size()) throw mvk::corrupt_data();
    }
    for (std::size_t i = 0; i < filters.size(); ++i)
      chain.emplace_back(filters.Get(i).AsName(),
                         list && list->size() != 0 ? list->Get(i) : Object());
  } else {
    throw mvk::corrupt_data();
  }

  // Data are decrypted before the first filter, unless the chain names a
  // Crypt filter: that one decrypts where it stands.
  auto is_crypt = [](const std::pair<Object, Object>& step) {
    return step.first.GetBytes() == "Crypt";
  };
  if (decrypt && std::none_of(chain.begin(), chain.end(), is_crypt))
    data = decrypter->DecryptStream(std::move(data));
  for (const auto& step : chain) {
    if (decrypter && is_crypt(step)) {
      data = decrypter->DecryptWithCryptFilter(std::move(data), step.second);
      continue;
    }
    // Without a decrypter, Crypt is a filter the decoding table lacks
    // (mvk::unimplemented).
    std::optional<DictionaryDecodeParameters> own;
    if (step.second.IsValid() && !step.second.IsNull()) own.emplace(step.second.AsDictionary());
    const std::string_view name = step.first.GetBytes();
    const data_io::DecodeParameters* const per_filter = own ? &*own : nullptr;
    data = data_io::ApplyFilters(std::move(data), std::span<const std::string_view>(&name, 1),
                                 std::span<const data_io::DecodeParameters* const>(&per_filter, 1),
                                 accept_abbreviations, image);
  }
  return data;
}

Dictionary::iterator Dictionary::begin() const {
  return iterator(*this, &payload().elements().GetElements(), 0);
}

Dictionary::iterator Dictionary::end() const {
  const ObjectList::ElementList* elements = &payload().elements().GetElements();
  // A dangling last key is visited, so that reading it fails.
  return iterator(*this, elements, (elements->size() + 1) / 2 * 2);
}

std::size_t Dictionary::size() const { return payload().elements().GetElements().size() / 2; }

std::pair<std::string_view, Object> Dictionary::iterator::operator*() const {
  if (index_ + 1 >= elements_->size()) throw mvk::corrupt_data();
  const ObjectValue* key = (*elements_)[index_]->GetCurrentValue();
  if (key->kind != ObjectKind::kName) throw mvk::corrupt_data();
  return {key->bytes->view(),
          Object::FromElement(owner_, (*elements_)[index_ + 1], false, owner_.context())};
}

}  // namespace morvane::pdf::store
