// The e-sign models, generated from their tables: the REST API's objects
// (zfk_esign_agreement_models.def, zfk_esign_library_models.def) and the
// OAuth endpoints' (zfk_esign_oauth_models.def). Each model is a
// dictionary-backed model whose properties are the JSON keys, with the
// service's vocabulary as static getters (ZFKESignAgreement::STATUS_SIGNED()
// is "SIGNED").
#pragma once

#include <optional>
#include <string>

#include "platform/settings/value.h"
#include "pods/esign/zfk_esign_model.h"

namespace pods {

#define ZFK_MODEL(M) class M;
#define ZFK_FIELD(key, kind, wrapper)
#define ZFK_CONSTANT(getter, value)
#define ZFK_EXTRA(M)
#define ZFK_END(M)
#include "pods/esign/zfk_esign_agreement_models.def"
#include "pods/esign/zfk_esign_library_models.def"
#include "pods/esign/zfk_esign_oauth_models.def"
#undef ZFK_MODEL
#undef ZFK_FIELD
#undef ZFK_CONSTANT
#undef ZFK_EXTRA
#undef ZFK_END

#define ZFK_PROPERTY_String(wrapper) ZFKTextProperty
#define ZFK_PROPERTY_Secret(wrapper) ZFKTextProperty
#define ZFK_PROPERTY_Bool(wrapper) BBProperty<bool>
#define ZFK_PROPERTY_Integer(wrapper) BBProperty<long long>
#define ZFK_PROPERTY_Double(wrapper) BBProperty<double>
#define ZFK_PROPERTY_Number(wrapper) ZFKValueProperty
#define ZFK_PROPERTY_Array(wrapper) ZFKValueProperty
#define ZFK_PROPERTY_Object(wrapper) ZFKValueProperty
#define ZFK_PROPERTY_Model(wrapper) ZFKModelProperty<wrapper>
#define ZFK_PROPERTY_Models(wrapper) ZFKModelArrayProperty<wrapper>
// The profile's last change as a moment: updatedOn read as ISO 8601
// (nothing when absent or unreadable), and written with the local offset.
#define ZFK_EXTRA_ZFKESignSignatureInfo                   \
  std::optional<platform::settings::Date> updateOnDate(); \
  void setUpdatedOnDate(platform::settings::Date date);

#define ZFK_MODEL(M)                                       \
  class M : public BBDictionaryBackedProperties {          \
   public:                                                 \
    static constexpr char kModelName[] = #M;               \
    WrapperTable registerArrayWrappers() const override;   \
    WrapperTable registerDictWrappers() const override;
#define ZFK_FIELD(key, kind, wrapper) ZFK_PROPERTY_##kind(wrapper) key{this, #key};
#define ZFK_CONSTANT(getter, value) \
  static std::string getter() { return value; }
#define ZFK_EXTRA(M) ZFK_EXTRA_##M
#define ZFK_END(M) \
  }                \
  ;
#include "pods/esign/zfk_esign_agreement_models.def"
#include "pods/esign/zfk_esign_library_models.def"
#include "pods/esign/zfk_esign_oauth_models.def"
#undef ZFK_MODEL
#undef ZFK_FIELD
#undef ZFK_CONSTANT
#undef ZFK_EXTRA
#undef ZFK_END
#undef ZFK_EXTRA_ZFKESignSignatureInfo
#undef ZFK_PROPERTY_String
#undef ZFK_PROPERTY_Secret
#undef ZFK_PROPERTY_Bool
#undef ZFK_PROPERTY_Integer
#undef ZFK_PROPERTY_Double
#undef ZFK_PROPERTY_Number
#undef ZFK_PROPERTY_Array
#undef ZFK_PROPERTY_Object
#undef ZFK_PROPERTY_Model
#undef ZFK_PROPERTY_Models

// A model of class T from a JSON answer: from its object, or empty when the
// answer is no object.
template <class T>
std::shared_ptr<T> ZFKESignModelFromAnswer(const std::optional<platform::settings::Value>& answer) {
  const auto* dictionary = answer ? answer->dictionary() : nullptr;
  return dictionary ? BBDictionaryBackedProperties::Make<T>(**dictionary) : BBDictionaryBackedProperties::Make<T>();
}

}  // namespace pods
