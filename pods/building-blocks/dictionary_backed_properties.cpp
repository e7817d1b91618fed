/*
 * Reads and writes typed values in one shared dictionary and presents nested dictionaries and
 * arrays of dictionaries as live models. Scalar getters look an entry up and convert it through
 * one template, while the setters overwrite the entry. Object access goes through factories
 * registered by property name: the first read of a registered entry builds models, puts their
 * dictionaries back into the parent and caches the presentation for later reads. A cached
 * presentation is used only while the dictionary still holds the very same container. Factories
 * therefore have to be registered before a nested value is read as a model.
 */
#include "pods/building-blocks/dictionary_backed_properties.h"

#include <limits>

namespace pods {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

// Null both when another kind of value is held and when the held model pointer is itself null.
BBModelPtr BBObject::model() const {
  const BBModelPtr* m = std::get_if<BBModelPtr>(&held_);
  return m ? *m : nullptr;
}

std::shared_ptr<BBDPWrappyArrayProxy> BBObject::proxy() const {
  const auto* p = std::get_if<std::shared_ptr<BBDPWrappyArrayProxy>>(&held_);
  return p ? *p : nullptr;
}

// An index equal to the count appends. Only the model list is measured, so the bounds check relies
// on both arrays having equal length and order. The stored element shares the model's dictionary,
// so later edits of the model show in the parent's array.
bool BBDPWrappyArrayProxy::insertObject(const BBModelPtr& model, std::size_t index) {
  if (!model || index > wrapped_.size()) return false;
  wrapped_.insert(wrapped_.begin() + static_cast<std::ptrdiff_t>(index), model);
  unwrapped_->insert(unwrapped_->begin() + static_cast<std::ptrdiff_t>(index), Value(model->dict()));
  return true;
}

bool BBDPWrappyArrayProxy::replaceObjectAtIndex(std::size_t index, const BBModelPtr& model) {
  if (!model || index >= wrapped_.size()) return false;
  wrapped_[index] = model;
  (*unwrapped_)[index] = Value(model->dict());
  return true;
}

// An index past the end is ignored, with no sign to the caller.
void BBDPWrappyArrayProxy::removeObjectAtIndex(std::size_t index) {
  if (index >= wrapped_.size()) return;
  wrapped_.erase(wrapped_.begin() + static_cast<std::ptrdiff_t>(index));
  unwrapped_->erase(unwrapped_->begin() + static_cast<std::ptrdiff_t>(index));
}

void BBDPWrappyArrayProxy::removeLastObject() {
  if (!wrapped_.empty()) removeObjectAtIndex(wrapped_.size() - 1);
}

BBDictionaryBackedProperties::BBDictionaryBackedProperties() : dict_(std::make_shared<Dictionary>()) {}
BBDictionaryBackedProperties::~BBDictionaryBackedProperties() = default;

// Replaces the dictionary object, so a pointer taken earlier from dict() still refers to the old
// one. Only the top level is copied.
void BBDictionaryBackedProperties::initWithDictionary(const Dictionary& dictionary) {
  dict_ = std::make_shared<Dictionary>(dictionary);
}

// Calls virtual methods, so it has to run on a fully constructed model: from the base constructor
// the subclass tables would not be reached. Make calls it after make_shared for that reason.
void BBDictionaryBackedProperties::registerWrappers() {
  for (const auto& [property, factory] : registerArrayWrappers()) registerClassWrapperForArrayProperty(factory, property);
  for (const auto& [property, factory] : registerDictWrappers()) registerClassWrapperForDictProperty(factory, property);
}

void BBDictionaryBackedProperties::registerClassWrapperForArrayProperty(ModelFactory factory,
                                                                        const std::string& property) {
  // Created once only, since emplacing again would discard the earlier registrations. Registering
  // the same property twice keeps the later factory.
  if (!array_property_wrapper_classes_) array_property_wrapper_classes_.emplace();
  (*array_property_wrapper_classes_)[property] = std::move(factory);
}

void BBDictionaryBackedProperties::registerClassWrapperForDictProperty(ModelFactory factory,
                                                                       const std::string& property) {
  if (!dict_property_wrapper_classes_) dict_property_wrapper_classes_.emplace();
  (*dict_property_wrapper_classes_)[property] = std::move(factory);
}

// Only the data is archived. Factories and cached presentations are left out, and initWithCoder
// sets the factories up again through Make.
std::string BBDictionaryBackedProperties::encodeWithCoder() const {
  return platform::settings::Encode(Value(Dictionary{{"dict", Value(dict_)}}));
}

// Expects the layout written by encodeWithCoder: a dictionary whose "dict" entry is a dictionary.
// Any other shape gives nullopt. The result is a copy, because the decoded value ends with this
// call.
std::optional<Dictionary> BBDictionaryBackedProperties::DecodeArchive(std::string_view archive) {
  const std::optional<Value> decoded = platform::settings::Decode(archive);
  if (!decoded || !decoded->dictionary()) return std::nullopt;
  const Dictionary& top = **decoded->dictionary();
  auto it = top.find("dict");
  if (it == top.end() || !it->second.dictionary()) return std::nullopt;
  return **it->second.dictionary();
}

std::string BBDictionaryBackedProperties::ToJson() const { return platform::settings::ToJson(Value(dict_)); }

// The pointer leads into the dictionary itself, so use it before the entry is changed or removed.
const Value* BBDictionaryBackedProperties::Stored(const std::string& prop) const {
  auto it = dict_->find(prop);
  return it == dict_->end() ? nullptr : &it->second;
}

// Scalars.
namespace {

// Only the first character after the blanks decides: " 7x" and "yes" are true, while "05", "-1"
// and "no" are false.
bool TextTruth(std::string_view s) {
  s = platform::settings::SkipLeadingBlanks(s);
  if (s.empty()) return false;
  const char c = s.front();
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// A double as T, beyond float's range an infinity (a plain conversion
// would be undefined).
template <class T>
T Narrowed(double d) {
  if constexpr (std::is_same_v<T, float>) {
    // NaN fails both comparisons and reaches the cast, which keeps it a NaN.
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  }
  return static_cast<T>(d);
}

// How a stored string reads for each type: int and long long their leading
// integer (int clamped to its range), the others nothing.
enum class TextRule { kNone, kInt, kLongLong };

// A missing entry, a null or a container gives T{}. The rule matters only when an integer type
// other than bool reads a string.
template <class T>
T Scalar(const Value* v, TextRule rule) {
  if (!v) return T{};
  if (v->is_number()) {
    if constexpr (std::is_same_v<T, bool>) return v->AsBool();
    else if constexpr (std::is_floating_point_v<T>) return Narrowed<T>(v->AsReal());
    else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) {
      // A real beyond the signed range still reads as its value.
      if (v->kind() == Value::Kind::kReal && v->AsReal() >= 9223372036854775808.0)
        return v->AsReal() >= 18446744073709551616.0 ? std::numeric_limits<T>::max() : static_cast<T>(v->AsReal());
      // Reals of 2^63 and above were handled before this, since the signed route cannot hold them;
      // from 2^64 on they give the maximum. A negative integer wraps, so -1 reads as
      // 18446744073709551615.
      return static_cast<T>(v->AsInteger());
    } else {
      // Numbers are not clamped, unlike strings read as int: a stored 300 read as unsigned char
      // gives 300 - 256 = 44.
      return static_cast<T>(v->AsInteger());
    }
  }
  if (const std::string* s = v->string()) {
    if constexpr (std::is_same_v<T, bool>) return TextTruth(*s);
    else if constexpr (std::is_floating_point_v<T>) return Narrowed<T>(platform::settings::LeadingReal(*s));
    else {
      if (rule == TextRule::kLongLong) return static_cast<T>(platform::settings::LeadingInteger(*s));
      if (rule == TextRule::kInt) {
        // Parsed in 64 bits first so that the clamp sees the real size: "3000000000" gives
        // 2147483647.
        const std::int64_t n = platform::settings::LeadingInteger(*s);
        return static_cast<T>(n > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                              : n < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                                    : n);
      }
      return T{};
    }
  }
  return T{};
}

}  // namespace

// The scalar setters leave the presentation maps alone. An entry left there is not returned for
// the new number, because backingGetObject first checks that the stored container is the one it
// was built from.
void BBDictionaryBackedProperties::backingSetChar(char v, const std::string& p) { (*dict_)[p] = Value(int{v}); }
void BBDictionaryBackedProperties::backingSetInt(int v, const std::string& p) { (*dict_)[p] = Value(v); }
void BBDictionaryBackedProperties::backingSetShort(short v, const std::string& p) { (*dict_)[p] = Value(int{v}); }
void BBDictionaryBackedProperties::backingSetLong(long v, const std::string& p) { (*dict_)[p] = Value(v); }
void BBDictionaryBackedProperties::backingSetLongLong(long long v, const std::string& p) { (*dict_)[p] = Value(v); }
void BBDictionaryBackedProperties::backingSetUnsignedChar(unsigned char v, const std::string& p) {
  (*dict_)[p] = Value(int{v});
}
void BBDictionaryBackedProperties::backingSetUnsignedInt(unsigned int v, const std::string& p) { (*dict_)[p] = Value(v); }
void BBDictionaryBackedProperties::backingSetUnsignedShort(unsigned short v, const std::string& p) {
  (*dict_)[p] = Value(int{v});
}
void BBDictionaryBackedProperties::backingSetUnsignedLong(unsigned long v, const std::string& p) { (*dict_)[p] = Value(v); }
void BBDictionaryBackedProperties::backingSetUnsignedLongLong(unsigned long long v, const std::string& p) {
  (*dict_)[p] = Value(v);
}
void BBDictionaryBackedProperties::backingSetFloat(float v, const std::string& p) {
  (*dict_)[p] = Value(static_cast<double>(v));
}
void BBDictionaryBackedProperties::backingSetDouble(double v, const std::string& p) { (*dict_)[p] = Value(v); }
void BBDictionaryBackedProperties::backingSetBool(bool v, const std::string& p) { (*dict_)[p] = Value(v); }

// Of the getters below, only int and long long pass a text rule, so a stored "12" reads as 12
// through them and as 0 through short or long.
char BBDictionaryBackedProperties::backingGetChar(const std::string& p) const { return Scalar<char>(Stored(p), TextRule::kNone); }
int BBDictionaryBackedProperties::backingGetInt(const std::string& p) const { return Scalar<int>(Stored(p), TextRule::kInt); }
short BBDictionaryBackedProperties::backingGetShort(const std::string& p) const {
  return Scalar<short>(Stored(p), TextRule::kNone);
}
long BBDictionaryBackedProperties::backingGetLong(const std::string& p) const { return Scalar<long>(Stored(p), TextRule::kNone); }
long long BBDictionaryBackedProperties::backingGetLongLong(const std::string& p) const {
  return Scalar<long long>(Stored(p), TextRule::kLongLong);
}
unsigned char BBDictionaryBackedProperties::backingGetUnsignedChar(const std::string& p) const {
  return Scalar<unsigned char>(Stored(p), TextRule::kNone);
}
unsigned int BBDictionaryBackedProperties::backingGetUnsignedInt(const std::string& p) const {
  return Scalar<unsigned int>(Stored(p), TextRule::kNone);
}
unsigned short BBDictionaryBackedProperties::backingGetUnsignedShort(const std::string& p) const {
  return Scalar<unsigned short>(Stored(p), TextRule::kNone);
}
unsigned long BBDictionaryBackedProperties::backingGetUnsignedLong(const std::string& p) const {
  return Scalar<unsigned long>(Stored(p), TextRule::kNone);
}
unsigned long long BBDictionaryBackedProperties::backingGetUnsignedLongLong(const std::string& p) const {
  return Scalar<unsigned long long>(Stored(p), TextRule::kNone);
}
float BBDictionaryBackedProperties::backingGetFloat(const std::string& p) const { return Scalar<float>(Stored(p), TextRule::kNone); }
double BBDictionaryBackedProperties::backingGetDouble(const std::string& p) const {
  return Scalar<double>(Stored(p), TextRule::kNone);
}
bool BBDictionaryBackedProperties::backingGetBool(const std::string& p) const { return Scalar<bool>(Stored(p), TextRule::kNone); }

// Objects.
void BBDictionaryBackedProperties::backingSetObject(const BBObject& v, const std::string& prop) {
  const bool array_wrapped = array_property_wrapper_classes_ && array_property_wrapper_classes_->count(prop);
  const bool dict_wrapped = dict_property_wrapper_classes_ && dict_property_wrapper_classes_->count(prop);
  // A store that is not a presented value leaves no stale presentation behind.
  array_property_wrapped_values_.erase(prop);
  // A proxy or model passed in survives these erasures even if it came from the maps, as the
  // argument holds its own reference.
  dict_property_wrapped_values_.erase(prop);
  // Nil removes the key, whereas a null Value is stored by the last line and stays in the
  // dictionary as null.
  if (v.is_nil()) {
    dict_->erase(prop);
    return;
  }
  std::vector<BBModelPtr> models;
  // A separate flag, because an empty list must still be stored as an empty array and not be taken
  // for a plain value.
  bool model_array = false;
  if (const auto* list = v.models()) {
    models = *list;
    model_array = true;
  } else if (auto proxy = v.proxy()) {
    models = proxy->wrappedBacking();
    model_array = true;
  }
  if (model_array) {
    // A fresh array and proxy are built even when a proxy was passed in. The old proxy keeps its
    // own array, so insertions and removals through it no longer reach this dictionary; read the
    // property again to get the current one. The element models themselves remain shared.
    if (array_wrapped) {
      auto unwrapped = std::make_shared<Array>();
      for (const BBModelPtr& m : models) unwrapped->push_back(m ? Value(m->dict()) : Value(Dictionary{}));
      array_property_wrapped_values_[prop] = std::make_shared<BBDPWrappyArrayProxy>(models, unwrapped);
      (*dict_)[prop] = Value(unwrapped);
    } else {
      // No class registered: the models' data as plain dictionaries (null
      // for a missing one).
      Array plain;
      for (const BBModelPtr& m : models) plain.push_back(m ? Value(m->dict()) : Value());
      (*dict_)[prop] = Value(std::move(plain));
    }
    return;
  }
  if (BBModelPtr model = v.model()) {
    // Lets the next read return this same model instead of building another around its dictionary.
    if (dict_wrapped) dict_property_wrapped_values_[prop] = model;
    // The model's own dictionary, the same object.
    (*dict_)[prop] = Value(model->dict());
    return;
  }
  (*dict_)[prop] = *v.value();
}

// Not const: the first read of a registered property replaces the stored container with the one
// its models use. A missing key gives nil.
BBObject BBDictionaryBackedProperties::backingGetObject(const std::string& prop) {
  auto it = dict_->find(prop);
  if (it == dict_->end()) return BBObject();
  Value& stored = it->second;
  if (stored.is_null()) return BBObject(stored);
  if (const auto* array = stored.array(); array && array_property_wrapper_classes_) {
    auto factory = array_property_wrapper_classes_->find(prop);
    if (factory != array_property_wrapper_classes_->end()) {
      auto cached = array_property_wrapped_values_.find(prop);
      // Compares identity, not contents. An array replaced by another one, even an equal one, is
      // presented anew.
      if (cached != array_property_wrapped_values_.end() && cached->second->unwrapped() == *array)
        return BBObject(cached->second);
      std::vector<BBModelPtr> wrapped;
      auto unwrapped = std::make_shared<Array>();
      for (const Value& element : **array) {
        if (const auto* d = element.dictionary()) {
          // A factory made by Wrapper copies the top level, so the model's dictionary is a new
          // object and has to replace the old element. The factory must not return null, as its
          // result is used at once.
          BBModelPtr model = factory->second(d->get());
          wrapped.push_back(model);
          unwrapped->push_back(Value(model->dict()));
        } else {
          // Not a dictionary: kept as it is, presented as no model.
          wrapped.push_back(nullptr);
          unwrapped->push_back(element);
        }
      }
      // Done after the loop, because the assignment replaces the array being walked. The proxy
      // receives this same array, which makes its edits reach the parent and lets the next read
      // find it in the cache.
      stored = Value(unwrapped);
      auto proxy = std::make_shared<BBDPWrappyArrayProxy>(std::move(wrapped), unwrapped);
      array_property_wrapped_values_[prop] = proxy;
      return BBObject(proxy);
    }
  }
  if (const auto* dictionary = stored.dictionary(); dictionary && dict_property_wrapper_classes_) {
    auto factory = dict_property_wrapper_classes_->find(prop);
    if (factory != dict_property_wrapper_classes_->end()) {
      auto cached = dict_property_wrapped_values_.find(prop);
      if (cached != dict_property_wrapped_values_.end() && cached->second->dict() == *dictionary)
        return BBObject(cached->second);
      // The factory reads the old dictionary before the assignment below replaces it.
      BBModelPtr model = factory->second(dictionary->get());
      stored = Value(model->dict());
      dict_property_wrapped_values_[prop] = model;
      return BBObject(model);
    }
  }
  // Also reached when the stored kind does not fit the registration, such as a string under a name
  // registered for arrays; it is returned as a plain value.
  return BBObject(stored);
}

}  // namespace pods
