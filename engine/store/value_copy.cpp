// Deep copies of direct values; see value_copy.h.
#include "engine/store/value_copy.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/stack_guard.h"

namespace morvane::pdf::store {
namespace {

// Nesting deeper than this is no attribute a page or form carries: damage.
constexpr int kCopyDepthLimit = 64;

void CopyDictionaryEntries(const Dictionary& target, const Dictionary& source, int depth);

// Appends a copy of value to target; false for kinds that are not copied.
bool AppendValueCopy(const Array& target, const Object& value, int depth) {
  const std::size_t at = target.size();
  switch (value.GetKind()) {
    case ObjectKind::kNull:
    case ObjectKind::kInMemoryObject:
      return false;
    case ObjectKind::kBoolean: {
      // Arrays have no boolean setter: a placeholder takes the record.
      target.SetInteger(at, 0, true);
      ObjectValue* record = ObjectValue::New(target.Arena(), ObjectKind::kBoolean);
      record->boolean = value.AsBool() ? 1 : 0;
      target.GetUnresolved(at).InstallValue(record);
      return true;
    }
    case ObjectKind::kInteger:
      target.SetInteger(at, value.GetInteger(), true);
      return true;
    case ObjectKind::kInteger64:
      target.SetInteger(at, 0, true);
      target.Get(at).ReplaceInteger64(value.GetInteger64());
      return true;
    case ObjectKind::kReal:
      target.SetReal(at, value.GetNumber());
      return true;
    case ObjectKind::kName:
      target.SetName(at, std::string(value.GetBytes()).c_str(), true);
      return true;
    case ObjectKind::kString: {
      const std::string_view bytes = value.GetBytes();
      target.SetString(at, bytes.data(), bytes.size(), true);
      return true;
    }
    case ObjectKind::kReference:
      target.SetReference(at, value.GetReference(), true);
      return true;
    case ObjectKind::kArray: {
      if (depth >= kCopyDepthLimit) throw mvk::corrupt_data();
      const Array copy = target.InsertNewArray(at);
      const Array source = value.AsArray();
      for (std::size_t i = 0; i < source.size(); ++i)
        AppendValueCopy(copy, source.GetUnresolved(i), depth + 1);
      return true;
    }
    case ObjectKind::kDictionary: {
      if (depth >= kCopyDepthLimit) throw mvk::corrupt_data();
      CopyDictionaryEntries(target.InsertNewDictionary(at), value.AsDictionary(), depth + 1);
      return true;
    }
  }
  return false;
}

bool SetValue(const Dictionary& target, std::string_view key, const Object& value, int depth) {
  switch (value.GetKind()) {
    case ObjectKind::kNull:
    case ObjectKind::kInMemoryObject:
      return false;
    case ObjectKind::kBoolean:
      target.SetBoolean(key, value.AsBool());
      return true;
    case ObjectKind::kInteger:
      target.SetInteger(key, value.GetInteger());
      return true;
    case ObjectKind::kInteger64:
      target.SetInteger64(key, value.GetInteger64());
      return true;
    case ObjectKind::kReal:
      target.SetReal(key, value.GetNumber());
      return true;
    case ObjectKind::kName:
      target.SetName(key, std::string(value.GetBytes()).c_str());
      return true;
    case ObjectKind::kString: {
      const std::string_view bytes = value.GetBytes();
      target.SetString(key, bytes.data(), bytes.size());
      return true;
    }
    case ObjectKind::kReference:
      target.SetReference(key, value.GetReference());
      return true;
    case ObjectKind::kArray: {
      if (depth >= kCopyDepthLimit) throw mvk::corrupt_data();
      target.Remove(key);
      const Array copy = target.GetOrCreateArray(key);
      const Array source = value.AsArray();
      for (std::size_t i = 0; i < source.size(); ++i)
        AppendValueCopy(copy, source.GetUnresolved(i), depth + 1);
      return true;
    }
    case ObjectKind::kDictionary: {
      if (depth >= kCopyDepthLimit) throw mvk::corrupt_data();
      target.Remove(key);
      CopyDictionaryEntries(target.GetOrCreateDictionary(key), value.AsDictionary(), depth + 1);
      return true;
    }
  }
  return false;
}

void CopyDictionaryEntries(const Dictionary& target, const Dictionary& source, int depth) {
  mvk::check_stack_depth();
  for (auto it = source.begin(); it != source.end(); ++it) {
    const auto [key, value] = *it;
    SetValue(target, key, value, depth);
  }
}

}  // namespace

void SetDictionaryCopy(const Dictionary& target, std::string_view key, const Dictionary& source) {
  target.Remove(key);
  CopyDictionaryEntries(target.GetOrCreateDictionary(key), source, 1);
}

void SetArrayCopy(const Dictionary& target, std::string_view key, const Array& source) {
  SetValue(target, key, source, 0);
}

bool SetValueCopy(const Dictionary& target, std::string_view key, const Object& value) {
  return SetValue(target, key, value, 0);
}

}  // namespace morvane::pdf::store
