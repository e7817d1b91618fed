// Dictionary-backed models: a model keeps all its data in one dictionary,
// exactly as it came from (or will go to) JSON, and declares its fields as
// typed properties that read and write that dictionary under their names,
// so property names are the JSON keys. Nested dictionaries and arrays of
// dictionaries can be presented as models of their own whose dictionaries
// are the very ones the parent stores: a change through a nested model is
// at once part of the parent's data.
//
//   class Page : public BBDictionaryBackedProperties {
//    public:
//     BBProperty<int> width{this, "width"};
//     BBProperty<BBObject> name{this, "name"};
//   };
//   class Scan : public BBDictionaryBackedProperties {
//    public:
//     BBProperty<BBObject> pages{this, "pages"};
//     WrapperTable registerArrayWrappers() const override { return {{"pages", Wrapper<Page>()}}; }
//   };
//   auto scan = BBDictionaryBackedProperties::Make<Scan>(json_dictionary);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/settings/value.h"

namespace pods {

class BBDictionaryBackedProperties;
class BBDPWrappyArrayProxy;
using BBModelPtr = std::shared_ptr<BBDictionaryBackedProperties>;

// What an object property holds: nothing (nil), a plain value (the null
// object is a Value of kind null), a model, an array of models, or the
// presented array of a wrapped property.
class BBObject {
 public:
  BBObject() = default;
  BBObject(platform::settings::Value value) : held_(std::move(value)) {}
  BBObject(BBModelPtr model) : held_(std::move(model)) {}
  BBObject(std::vector<BBModelPtr> models) : held_(std::move(models)) {}
  BBObject(std::shared_ptr<BBDPWrappyArrayProxy> proxy) : held_(std::move(proxy)) {}
  static BBObject Null() { return BBObject(platform::settings::Value()); }

  bool is_nil() const { return held_.index() == 0; }
  bool is_null() const { return value() && value()->is_null(); }
  const platform::settings::Value* value() const { return std::get_if<platform::settings::Value>(&held_); }
  BBModelPtr model() const;
  const std::vector<BBModelPtr>* models() const { return std::get_if<std::vector<BBModelPtr>>(&held_); }
  std::shared_ptr<BBDPWrappyArrayProxy> proxy() const;

 private:
  std::variant<std::monostate, platform::settings::Value, BBModelPtr, std::vector<BBModelPtr>,
               std::shared_ptr<BBDPWrappyArrayProxy>>
      held_;
};

// The presented array of a wrapped array property: models for readers, and
// the same elements as dictionaries in `unwrapped`, the very array the
// parent stores. Changes apply to both at the same index; an element that
// is not a model (null) is refused and changes neither.
class BBDPWrappyArrayProxy {
 public:
  BBDPWrappyArrayProxy(std::vector<BBModelPtr> wrapped, std::shared_ptr<platform::settings::Array> unwrapped)
      : wrapped_(std::move(wrapped)), unwrapped_(std::move(unwrapped)) {}

  std::size_t count() const { return wrapped_.size(); }
  // out_of_range past the end; null for an element that was no dictionary.
  BBModelPtr objectAtIndex(std::size_t index) const { return wrapped_.at(index); }
  bool insertObject(const BBModelPtr& model, std::size_t index);
  bool addObject(const BBModelPtr& model) { return insertObject(model, count()); }
  bool replaceObjectAtIndex(std::size_t index, const BBModelPtr& model);
  void removeObjectAtIndex(std::size_t index);
  void removeLastObject();

  const std::vector<BBModelPtr>& wrappedBacking() const { return wrapped_; }
  const std::shared_ptr<platform::settings::Array>& unwrapped() const { return unwrapped_; }

 private:
  std::vector<BBModelPtr> wrapped_;
  std::shared_ptr<platform::settings::Array> unwrapped_;
};

class BBDictionaryBackedProperties {
 public:
  // Makes a model of a registered class from a stored dictionary (or an
  // empty one).
  using ModelFactory = std::function<BBModelPtr(const platform::settings::Dictionary*)>;
  using WrapperTable = std::map<std::string, ModelFactory>;

  // A model of class T: empty, or over a copy of the dictionary's top level
  // (nested containers shared); its wrappers registered.
  template <class T>
  static std::shared_ptr<T> Make() {
    auto model = std::make_shared<T>();
    model->registerWrappers();
    return model;
  }
  template <class T>
  static std::shared_ptr<T> Make(const platform::settings::Dictionary& dictionary) {
    auto model = std::make_shared<T>();
    model->initWithDictionary(dictionary);
    model->registerWrappers();
    return model;
  }
  // The factory of a wrapper class, for the registration tables.
  template <class T>
  static ModelFactory Wrapper() {
    return [](const platform::settings::Dictionary* d) -> BBModelPtr { return d ? Make<T>(*d) : Make<T>(); };
  }
  // A model decoded from its archive, or null when the bytes are not one.
  template <class T>
  static std::shared_ptr<T> initWithCoder(std::string_view archive) {
    std::optional<platform::settings::Dictionary> dictionary = DecodeArchive(archive);
    return dictionary ? Make<T>(*dictionary) : nullptr;
  }

  BBDictionaryBackedProperties();
  virtual ~BBDictionaryBackedProperties();
  BBDictionaryBackedProperties(const BBDictionaryBackedProperties&) = delete;
  BBDictionaryBackedProperties& operator=(const BBDictionaryBackedProperties&) = delete;

  // The whole model as one keyed value "dict".
  std::string encodeWithCoder() const;
  std::string ToJson() const;

  // Overridden by subclasses: property name to wrapper class.
  virtual WrapperTable registerArrayWrappers() const { return {}; }
  virtual WrapperTable registerDictWrappers() const { return {}; }
  void registerWrappers();
  void registerClassWrapperForArrayProperty(ModelFactory factory, const std::string& property);
  void registerClassWrapperForDictProperty(ModelFactory factory, const std::string& property);

  const std::shared_ptr<platform::settings::Dictionary>& dict() const { return dict_; }

  // The backing operations: setters store a number made from the value;
  // getters give the stored value converted (a number gives every type; a
  // string gives int and long long its leading integer, float and double
  // its leading decimal number, bool its truth (Y, y, T, t or 1 to 9 after
  // blanks), the other types 0); anything else 0.
  void backingSetChar(char v, const std::string& prop);
  void backingSetInt(int v, const std::string& prop);
  void backingSetShort(short v, const std::string& prop);
  void backingSetLong(long v, const std::string& prop);
  void backingSetLongLong(long long v, const std::string& prop);
  void backingSetUnsignedChar(unsigned char v, const std::string& prop);
  void backingSetUnsignedInt(unsigned int v, const std::string& prop);
  void backingSetUnsignedShort(unsigned short v, const std::string& prop);
  void backingSetUnsignedLong(unsigned long v, const std::string& prop);
  void backingSetUnsignedLongLong(unsigned long long v, const std::string& prop);
  void backingSetFloat(float v, const std::string& prop);
  void backingSetDouble(double v, const std::string& prop);
  void backingSetBool(bool v, const std::string& prop);
  void backingSetObject(const BBObject& v, const std::string& prop);
  char backingGetChar(const std::string& prop) const;
  int backingGetInt(const std::string& prop) const;
  short backingGetShort(const std::string& prop) const;
  long backingGetLong(const std::string& prop) const;
  long long backingGetLongLong(const std::string& prop) const;
  unsigned char backingGetUnsignedChar(const std::string& prop) const;
  unsigned int backingGetUnsignedInt(const std::string& prop) const;
  unsigned short backingGetUnsignedShort(const std::string& prop) const;
  unsigned long backingGetUnsignedLong(const std::string& prop) const;
  unsigned long long backingGetUnsignedLongLong(const std::string& prop) const;
  float backingGetFloat(const std::string& prop) const;
  double backingGetDouble(const std::string& prop) const;
  bool backingGetBool(const std::string& prop) const;
  BBObject backingGetObject(const std::string& prop);

 private:
  void initWithDictionary(const platform::settings::Dictionary& dictionary);
  static std::optional<platform::settings::Dictionary> DecodeArchive(std::string_view archive);
  const platform::settings::Value* Stored(const std::string& prop) const;

  std::shared_ptr<platform::settings::Dictionary> dict_;
  std::optional<WrapperTable> array_property_wrapper_classes_;
  std::map<std::string, std::shared_ptr<BBDPWrappyArrayProxy>> array_property_wrapped_values_;
  std::optional<WrapperTable> dict_property_wrapper_classes_;
  std::map<std::string, BBModelPtr> dict_property_wrapped_values_;
};

// The type codes of the properties a model can declare (0: not served).
template <class T>
inline constexpr int kBBTypeCode = 0;
template <> inline constexpr int kBBTypeCode<char> = 1;
template <> inline constexpr int kBBTypeCode<int> = 2;
template <> inline constexpr int kBBTypeCode<short> = 3;
template <> inline constexpr int kBBTypeCode<long> = 4;
template <> inline constexpr int kBBTypeCode<long long> = 5;
template <> inline constexpr int kBBTypeCode<unsigned char> = 6;
template <> inline constexpr int kBBTypeCode<unsigned int> = 7;
template <> inline constexpr int kBBTypeCode<unsigned short> = 8;
template <> inline constexpr int kBBTypeCode<unsigned long> = 9;
template <> inline constexpr int kBBTypeCode<unsigned long long> = 10;
template <> inline constexpr int kBBTypeCode<float> = 11;
template <> inline constexpr int kBBTypeCode<double> = 12;
template <> inline constexpr int kBBTypeCode<bool> = 13;
template <> inline constexpr int kBBTypeCode<BBObject> = 14;

// A property of a model, stored in its dictionary under the name.
template <class T>
class BBProperty {
  static_assert(kBBTypeCode<T> != 0, "a model property is a scalar of the type table or a BBObject");

 public:
  BBProperty(BBDictionaryBackedProperties* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  BBProperty(const BBProperty&) = delete;
  BBProperty& operator=(const BBProperty&) = delete;

  const std::string& name() const { return name_; }
  T get() const {
    auto* m = owner_;
    if constexpr (kBBTypeCode<T> == 1) return m->backingGetChar(name_);
    else if constexpr (kBBTypeCode<T> == 2) return m->backingGetInt(name_);
    else if constexpr (kBBTypeCode<T> == 3) return m->backingGetShort(name_);
    else if constexpr (kBBTypeCode<T> == 4) return m->backingGetLong(name_);
    else if constexpr (kBBTypeCode<T> == 5) return m->backingGetLongLong(name_);
    else if constexpr (kBBTypeCode<T> == 6) return m->backingGetUnsignedChar(name_);
    else if constexpr (kBBTypeCode<T> == 7) return m->backingGetUnsignedInt(name_);
    else if constexpr (kBBTypeCode<T> == 8) return m->backingGetUnsignedShort(name_);
    else if constexpr (kBBTypeCode<T> == 9) return m->backingGetUnsignedLong(name_);
    else if constexpr (kBBTypeCode<T> == 10) return m->backingGetUnsignedLongLong(name_);
    else if constexpr (kBBTypeCode<T> == 11) return m->backingGetFloat(name_);
    else if constexpr (kBBTypeCode<T> == 12) return m->backingGetDouble(name_);
    else if constexpr (kBBTypeCode<T> == 13) return m->backingGetBool(name_);
    else return m->backingGetObject(name_);
  }
  void set(const T& v) const {
    auto* m = owner_;
    if constexpr (kBBTypeCode<T> == 1) m->backingSetChar(v, name_);
    else if constexpr (kBBTypeCode<T> == 2) m->backingSetInt(v, name_);
    else if constexpr (kBBTypeCode<T> == 3) m->backingSetShort(v, name_);
    else if constexpr (kBBTypeCode<T> == 4) m->backingSetLong(v, name_);
    else if constexpr (kBBTypeCode<T> == 5) m->backingSetLongLong(v, name_);
    else if constexpr (kBBTypeCode<T> == 6) m->backingSetUnsignedChar(v, name_);
    else if constexpr (kBBTypeCode<T> == 7) m->backingSetUnsignedInt(v, name_);
    else if constexpr (kBBTypeCode<T> == 8) m->backingSetUnsignedShort(v, name_);
    else if constexpr (kBBTypeCode<T> == 9) m->backingSetUnsignedLong(v, name_);
    else if constexpr (kBBTypeCode<T> == 10) m->backingSetUnsignedLongLong(v, name_);
    else if constexpr (kBBTypeCode<T> == 11) m->backingSetFloat(v, name_);
    else if constexpr (kBBTypeCode<T> == 12) m->backingSetDouble(v, name_);
    else if constexpr (kBBTypeCode<T> == 13) m->backingSetBool(v, name_);
    else m->backingSetObject(v, name_);
  }

 private:
  BBDictionaryBackedProperties* owner_;
  std::string name_;
};

}  // namespace pods
