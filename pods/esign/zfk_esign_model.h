// What every e-sign JSON model is built from: typed properties over a
// dictionary-backed model (text, plain values, nested models and arrays of
// models, each reading nothing for a value of another JSON type), and the
// description of each generated model (its name, its fields with their
// kinds, a factory and a reader and writer per field) that tests and the
// fuzzer walk. A model's log description hides its secret fields.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/value.h"
#include "pods/building-blocks/dictionary_backed_properties.h"

namespace pods {

// A string member; nothing when absent or of another type.
class ZFKTextProperty {
 public:
  ZFKTextProperty(BBDictionaryBackedProperties* owner, const char* name) : property_(owner, name) {}
  std::optional<std::string> get() const {
    const BBObject object = property_.get();
    const platform::settings::Value* value = object.value();
    return value && value->string() ? std::optional(*value->string()) : std::nullopt;
  }
  // Nothing removes the key.
  void set(const std::optional<std::string>& text) const {
    property_.set(text ? BBObject(platform::settings::Value(*text)) : BBObject());
  }
  const std::string& name() const { return property_.name(); }

 private:
  BBProperty<BBObject> property_;
};

// A member handed out as received (arrays of plain values, objects, optional numbers).
class ZFKValueProperty {
 public:
  ZFKValueProperty(BBDictionaryBackedProperties* owner, const char* name) : property_(owner, name) {}
  std::optional<platform::settings::Value> get() const {
    const BBObject object = property_.get();
    return object.value() ? std::optional(*object.value()) : std::nullopt;
  }
  void set(const std::optional<platform::settings::Value>& value) const {
    property_.set(value ? BBObject(*value) : BBObject());
  }
  const std::string& name() const { return property_.name(); }

 private:
  BBProperty<BBObject> property_;
};

// A nested object read as model T (registered as a dictionary wrapper);
// null when absent or not an object. The model shares the parent's data.
template <class T>
class ZFKModelProperty {
 public:
  ZFKModelProperty(BBDictionaryBackedProperties* owner, const char* name) : property_(owner, name) {}
  std::shared_ptr<T> get() const { return std::dynamic_pointer_cast<T>(property_.get().model()); }
  void set(const std::shared_ptr<T>& model) const {
    property_.set(model ? BBObject(BBModelPtr(model)) : BBObject());
  }
  const std::string& name() const { return property_.name(); }

 private:
  BBProperty<BBObject> property_;
};

// An array of objects read as models T (registered as an array wrapper);
// nothing when absent or not an array; elements that are not objects are
// left out.
template <class T>
class ZFKModelArrayProperty {
 public:
  ZFKModelArrayProperty(BBDictionaryBackedProperties* owner, const char* name) : property_(owner, name) {}
  std::optional<std::vector<std::shared_ptr<T>>> get() const {
    const BBObject object = property_.get();
    const auto proxy = object.proxy();
    if (!proxy) return std::nullopt;
    std::vector<std::shared_ptr<T>> models;
    for (const BBModelPtr& model : proxy->wrappedBacking())
      if (auto typed = std::dynamic_pointer_cast<T>(model)) models.push_back(std::move(typed));
    return models;
  }
  void set(const std::optional<std::vector<std::shared_ptr<T>>>& models) const {
    if (!models) return property_.set(BBObject());
    std::vector<BBModelPtr> plain(models->begin(), models->end());
    property_.set(BBObject(std::move(plain)));
  }
  const std::string& name() const { return property_.name(); }

 private:
  BBProperty<BBObject> property_;
};

// The kinds of the models' tables.
enum class ZFKESignFieldKind { kString, kSecret, kBool, kInteger, kDouble, kNumber, kArray, kObject, kModel, kModels };

struct ZFKESignFieldInfo {
  std::string name;
  ZFKESignFieldKind kind;
  std::string wrapper;  // the model class of kModel and kModels, else empty
  // The member as a plain value through its typed accessor (nothing when the
  // accessor reads nothing; 0 or false for scalars), and its setter
  // (nothing removes the key).
  // Plain function pointers: some four hundred fields each with a
  // std::function pair made this one file the build's slowest by far.
  std::optional<platform::settings::Value> (*read)(BBDictionaryBackedProperties&);
  void (*write)(BBDictionaryBackedProperties&, const std::optional<platform::settings::Value>&);
};

struct ZFKESignModelInfo {
  std::string name;
  BBDictionaryBackedProperties::ModelFactory make;
  std::vector<ZFKESignFieldInfo> fields;
};

// Every model of the e-sign tables (REST, OAuth), in table order.
const std::vector<ZFKESignModelInfo>& ZFKESignModels();
const ZFKESignModelInfo* ZFKESignModelNamed(const std::string& name);

// The model as JSON for logs and breadcrumbs: the values of secret members
// (passwords, tokens, client secrets, codes), at any depth, replaced by
// "<hidden>".
std::string ZFKESignLogDescription(const BBDictionaryBackedProperties& model);
// The same for a plain value.
std::string ZFKESignLogDescription(const platform::settings::Value& value);

// The read and write of one typed property as a plain value (the tables' glue).
std::optional<platform::settings::Value> ZFKFieldValue(const ZFKTextProperty& p);
std::optional<platform::settings::Value> ZFKFieldValue(const ZFKValueProperty& p);
std::optional<platform::settings::Value> ZFKFieldValue(const BBProperty<bool>& p);
std::optional<platform::settings::Value> ZFKFieldValue(const BBProperty<long long>& p);
std::optional<platform::settings::Value> ZFKFieldValue(const BBProperty<double>& p);
template <class T>
std::optional<platform::settings::Value> ZFKFieldValue(const ZFKModelProperty<T>& p) {
  const auto model = p.get();
  return model ? std::optional(platform::settings::Value(model->dict())) : std::nullopt;
}
template <class T>
std::optional<platform::settings::Value> ZFKFieldValue(const ZFKModelArrayProperty<T>& p) {
  const auto models = p.get();
  if (!models) return std::nullopt;
  platform::settings::Array array;
  for (const auto& model : *models) array.push_back(platform::settings::Value(model->dict()));
  return platform::settings::Value(std::move(array));
}
void ZFKSetFieldValue(const ZFKTextProperty& p, const platform::settings::Value& v);
void ZFKSetFieldValue(const ZFKValueProperty& p, const platform::settings::Value& v);
void ZFKSetFieldValue(const BBProperty<bool>& p, const platform::settings::Value& v);
void ZFKSetFieldValue(const BBProperty<long long>& p, const platform::settings::Value& v);
void ZFKSetFieldValue(const BBProperty<double>& p, const platform::settings::Value& v);
template <class T>
void ZFKSetFieldValue(const ZFKModelProperty<T>& p, const platform::settings::Value& v) {
  const auto* dictionary = v.dictionary();
  p.set(dictionary ? BBDictionaryBackedProperties::Make<T>(**dictionary) : nullptr);
}
template <class T>
void ZFKSetFieldValue(const ZFKModelArrayProperty<T>& p, const platform::settings::Value& v) {
  const auto* array = v.array();
  if (!array) return p.set(std::nullopt);
  std::vector<std::shared_ptr<T>> models;
  for (const platform::settings::Value& element : **array)
    if (const auto* dictionary = element.dictionary())
      models.push_back(BBDictionaryBackedProperties::Make<T>(**dictionary));
  p.set(models);
}

}  // namespace pods
