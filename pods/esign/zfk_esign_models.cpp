/*
 * Generates the e-sign models' wrapper registrations and field descriptions by including the same
 * three .def lists four times, each time with other meanings for ZFK_MODEL, ZFK_FIELD and ZFK_END.
 * The first two passes define each model's array and dictionary wrapper tables, the third a
 * function describing its fields, and the fourth collects those descriptions into one table. The
 * log filter takes the names of secret fields from that table, so a field marked Secret in a list
 * is hidden without further code. The remaining functions convert between typed properties and
 * plain values for the table's readers and writers.
 */
#include "pods/esign/zfk_esign_models.h"

#include <set>

#include "pods/building-blocks/categories.h"

namespace pods {

using platform::settings::Value;

// The wrapper tables: nested objects and arrays of objects as their models.
#define ZFK_ARRAY_WRAPPER_Models(key, wrapper) table[#key] = Wrapper<wrapper>();
// Only Models registers an array wrapper and only Model a dictionary wrapper; each is empty in the
// other family.
#define ZFK_DICT_WRAPPER_Model(key, wrapper) table[#key] = Wrapper<wrapper>();
// ZFK_FIELD pastes the kind onto the macro prefix, so every kind needs a macro in both families,
// even an empty one. A new kind also needs a matching k-prefixed value in ZFKESignFieldKind for
// the description pass.
#define ZFK_ARRAY_WRAPPER_String(key, wrapper)
#define ZFK_ARRAY_WRAPPER_Secret(key, wrapper)
#define ZFK_ARRAY_WRAPPER_Bool(key, wrapper)
#define ZFK_ARRAY_WRAPPER_Integer(key, wrapper)
#define ZFK_ARRAY_WRAPPER_Double(key, wrapper)
#define ZFK_ARRAY_WRAPPER_Number(key, wrapper)
#define ZFK_ARRAY_WRAPPER_Array(key, wrapper)
#define ZFK_ARRAY_WRAPPER_Object(key, wrapper)
#define ZFK_ARRAY_WRAPPER_Model(key, wrapper)
#define ZFK_DICT_WRAPPER_String(key, wrapper)
#define ZFK_DICT_WRAPPER_Secret(key, wrapper)
#define ZFK_DICT_WRAPPER_Bool(key, wrapper)
#define ZFK_DICT_WRAPPER_Integer(key, wrapper)
#define ZFK_DICT_WRAPPER_Double(key, wrapper)
#define ZFK_DICT_WRAPPER_Number(key, wrapper)
#define ZFK_DICT_WRAPPER_Array(key, wrapper)
#define ZFK_DICT_WRAPPER_Object(key, wrapper)
#define ZFK_DICT_WRAPPER_Models(key, wrapper)

// These list entries add nothing to the passes below, but must be defined for the lists to expand.
#define ZFK_CONSTANT(getter, value)
#define ZFK_EXTRA(M)

// Opens a member function that ZFK_END closes, with the model's fields as the statements between
// them. A field of kind Models adds a line such as table["key"] = Wrapper<wrapper>(), and the
// other kinds add none.
#define ZFK_MODEL(M)                                                                \
  BBDictionaryBackedProperties::WrapperTable M::registerArrayWrappers() const { \
    WrapperTable table;
#define ZFK_FIELD(key, kind, wrapper) ZFK_ARRAY_WRAPPER_##kind(key, wrapper)
#define ZFK_END(M) \
  return table;    \
  }
#include "pods/esign/zfk_esign_agreement_models.def"
#include "pods/esign/zfk_esign_library_models.def"
#include "pods/esign/zfk_esign_oauth_models.def"
#undef ZFK_MODEL
#undef ZFK_FIELD
#undef ZFK_END

// The same lists again, now registering the fields of kind Model. The three macros have to be
// undefined between passes because their bodies change.
#define ZFK_MODEL(M)                                                               \
  BBDictionaryBackedProperties::WrapperTable M::registerDictWrappers() const { \
    WrapperTable table;
#define ZFK_FIELD(key, kind, wrapper) ZFK_DICT_WRAPPER_##kind(key, wrapper)
#define ZFK_END(M) \
  return table;    \
  }
#include "pods/esign/zfk_esign_agreement_models.def"
#include "pods/esign/zfk_esign_library_models.def"
#include "pods/esign/zfk_esign_oauth_models.def"
#undef ZFK_MODEL
#undef ZFK_FIELD
#undef ZFK_END

// The descriptions of the models, for tests, the fuzzer and the log filter.
namespace {

// Self names the model for the field lambdas, which capture nothing and so convert to the plain
// function pointers of ZFKESignFieldInfo.
#define ZFK_MODEL(M)                                                                       \
  ZFKESignModelInfo ZFKESignModelInfoOf##M() {                                             \
    using Self = M;                                                                        \
    ZFKESignModelInfo info{#M, BBDictionaryBackedProperties::Wrapper<M>(), {}};
// A wrapper of "_" in the lists stands for none and becomes an empty name. The static_cast is
// unchecked: read and write must be given an instance of the very model the description belongs
// to, or the behaviour is undefined. Writing nothing removes the key directly, since the scalar
// properties have no way to set nothing through ZFKSetFieldValue.
#define ZFK_FIELD(key, kind, wrapper)                                                      \
  info.fields.push_back(ZFKESignFieldInfo{                                                 \
      #key, ZFKESignFieldKind::k##kind, std::string(#wrapper) == "_" ? "" : #wrapper,      \
      [](BBDictionaryBackedProperties& model) {                                            \
        return ZFKFieldValue(static_cast<Self&>(model).key);                               \
      },                                                                                   \
      [](BBDictionaryBackedProperties& model, const std::optional<Value>& value) {         \
        if (value) {                                                                       \
          ZFKSetFieldValue(static_cast<Self&>(model).key, *value);                         \
        } else {                                                                           \
          model.backingSetObject(BBObject(), #key);                                        \
        }                                                                                  \
      }});
#define ZFK_END(M) \
  return info;     \
  }
#include "pods/esign/zfk_esign_agreement_models.def"
#include "pods/esign/zfk_esign_library_models.def"
#include "pods/esign/zfk_esign_oauth_models.def"
#undef ZFK_MODEL
#undef ZFK_FIELD
#undef ZFK_END

// Rows follow the include order: agreement, library, then OAuth models. The list must match the
// pass above, which defines the functions called here.
std::vector<ZFKESignModelInfo> MakeModelTable() {
  std::vector<ZFKESignModelInfo> table;
#define ZFK_MODEL(M) table.push_back(ZFKESignModelInfoOf##M());
#define ZFK_FIELD(key, kind, wrapper)
#define ZFK_END(M)
#include "pods/esign/zfk_esign_agreement_models.def"
#include "pods/esign/zfk_esign_library_models.def"
#include "pods/esign/zfk_esign_oauth_models.def"
#undef ZFK_MODEL
#undef ZFK_FIELD
#undef ZFK_END
  return table;
}

#undef ZFK_CONSTANT
#undef ZFK_EXTRA
#undef ZFK_ARRAY_WRAPPER_Models
#undef ZFK_DICT_WRAPPER_Model
#undef ZFK_ARRAY_WRAPPER_String
#undef ZFK_ARRAY_WRAPPER_Secret
#undef ZFK_ARRAY_WRAPPER_Bool
#undef ZFK_ARRAY_WRAPPER_Integer
#undef ZFK_ARRAY_WRAPPER_Double
#undef ZFK_ARRAY_WRAPPER_Number
#undef ZFK_ARRAY_WRAPPER_Array
#undef ZFK_ARRAY_WRAPPER_Object
#undef ZFK_ARRAY_WRAPPER_Model
#undef ZFK_DICT_WRAPPER_String
#undef ZFK_DICT_WRAPPER_Secret
#undef ZFK_DICT_WRAPPER_Bool
#undef ZFK_DICT_WRAPPER_Integer
#undef ZFK_DICT_WRAPPER_Double
#undef ZFK_DICT_WRAPPER_Number
#undef ZFK_DICT_WRAPPER_Array
#undef ZFK_DICT_WRAPPER_Object
#undef ZFK_DICT_WRAPPER_Models

// Every key that holds a secret in some model, and the REST headers' and
// sessions' names for the same things.
const std::set<std::string>& SecretKeys() {
  // Built on first use from the finished model table. Building that table must not call back into
  // this function, since re-entering a static's initialization is undefined. Names are pooled over
  // all models, so a key that is secret in one is hidden wherever it appears, and the match is
  // case-sensitive: "Access-Token" and "accessToken" are separate entries.
  static const std::set<std::string> keys = [] {
    std::set<std::string> names = {"accessToken", "refreshToken", "Access-Token"};
    for (const ZFKESignModelInfo& model : ZFKESignModels())
      for (const ZFKESignFieldInfo& field : model.fields)
        if (field.kind == ZFKESignFieldKind::kSecret) names.insert(field.name);
    return names;
  }();
  return keys;
}

// Returns a filtered copy and leaves the input as it was. For example, {"a": {"accessToken": "t"}}
// becomes {"a": {"accessToken": "<hidden>"}}.
Value Hidden(const Value& value, int depth) {
  // Bounds the recursion. The outermost value is at depth 0, so anything nested 65 levels down is
  // replaced whole, which also keeps unchecked content out of the log.
  if (depth > 64) return Value("<hidden>");
  if (const auto* dictionary = value.dictionary()) {
    platform::settings::Dictionary copy;
    // A secret key's member is replaced without looking inside, even if it is an object or array.
    // Other members are searched further.
    for (const auto& [key, member] : **dictionary)
      copy[key] = SecretKeys().count(key) ? Value("<hidden>") : Hidden(member, depth + 1);
    return Value(std::move(copy));
  }
  if (const auto* array = value.array()) {
    platform::settings::Array copy;
    for (const Value& element : **array) copy.push_back(Hidden(element, depth + 1));
    return Value(std::move(copy));
  }
  // A plain value carries no key of its own, so a bare string passed in directly is returned
  // unhidden.
  return value;
}

}  // namespace

// The table is built once and never changed, so references and pointers into it stay valid while
// the program runs normally.
const std::vector<ZFKESignModelInfo>& ZFKESignModels() {
  static const std::vector<ZFKESignModelInfo> table = MakeModelTable();
  return table;
}

// A linear search by exact name; null when no model has it. The result points into the shared
// table and must not be deleted.
const ZFKESignModelInfo* ZFKESignModelNamed(const std::string& name) {
  for (const ZFKESignModelInfo& model : ZFKESignModels())
    if (model.name == name) return &model;
  return nullptr;
}

std::string ZFKESignLogDescription(const Value& value) { return platform::settings::ToJson(Hidden(value, 0)); }

// Goes through the plain-value overload, so models and raw JSON are filtered by the same rules.
std::string ZFKESignLogDescription(const BBDictionaryBackedProperties& model) {
  return ZFKESignLogDescription(Value(model.dict()));
}

std::optional<Value> ZFKFieldValue(const ZFKTextProperty& p) {
  const auto text = p.get();
  return text ? std::optional(Value(*text)) : std::nullopt;
}
std::optional<Value> ZFKFieldValue(const ZFKValueProperty& p) { return p.get(); }
// The three scalar overloads always return a value, so a result here doesn't show that the key is
// present.
std::optional<Value> ZFKFieldValue(const BBProperty<bool>& p) { return Value(p.get()); }
std::optional<Value> ZFKFieldValue(const BBProperty<long long>& p) { return Value(p.get()); }
std::optional<Value> ZFKFieldValue(const BBProperty<double>& p) { return Value(p.get()); }

// A value that isn't a string clears the property, just as writing nothing does.
void ZFKSetFieldValue(const ZFKTextProperty& p, const Value& v) {
  p.set(v.string() ? std::optional(*v.string()) : std::nullopt);
}
void ZFKSetFieldValue(const ZFKValueProperty& p, const Value& v) { p.set(v); }
// Unlike text, the scalars go through the value's own conversion and always set something, so a
// value of another type does not remove the key here.
void ZFKSetFieldValue(const BBProperty<bool>& p, const Value& v) { p.set(v.AsBool()); }
void ZFKSetFieldValue(const BBProperty<long long>& p, const Value& v) { p.set(v.AsInteger()); }
void ZFKSetFieldValue(const BBProperty<double>& p, const Value& v) { p.set(v.AsReal()); }

// Nothing when updatedOn is absent or not a string; otherwise whatever the ISO 8601 parser
// returns, which may also be nothing.
std::optional<platform::settings::Date> ZFKESignSignatureInfo::updateOnDate() {
  const std::optional<std::string> text = updatedOn.get();
  return text ? DateWithISO8601String(*text) : std::nullopt;
}

// The date is kept only as text in updatedOn, so this and the getter share one field and the JSON
// needs no second member.
void ZFKESignSignatureInfo::setUpdatedOnDate(platform::settings::Date date) {
  updatedOn.set(ISO8601StringWithDate(date));
}

}  // namespace pods
