// The signature records' wrappers and typed look-ups.
#include "pods/signature/signature_vector_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pods {

namespace {

// Gives typed access to the generic objects that the signature records hold. The wrapper tables
// say which model class belongs to a key, and the look-ups then cast what the property holds to
// that same class. A value that is absent or of another kind comes back as an empty list, a null
// pointer or empty text, so callers can walk a partial record without catching errors.
template <class T>
std::vector<std::shared_ptr<T>> ModelsOf(const BBObject& object) {
  std::vector<std::shared_ptr<T>> out;
  if (auto proxy = object.proxy()) {
    for (const BBModelPtr& model : proxy->wrappedBacking())
      if (auto typed = std::dynamic_pointer_cast<T>(model)) out.push_back(std::move(typed));
  }
  return out;
}

// Non-finite input must become 0 before the clamp, since clamp lets NaN through and lround has no
// defined result for it. Infinity therefore gives 0, while 2 gives 255. Halves round away from
// zero: 0.5 is 127.5 and becomes 128.
int Component255(double c) {
  if (!std::isfinite(c)) c = 0;
  c = std::clamp(c, 0.0, 1.0);
  return static_cast<int>(std::lround(c * 255));
}

}  // namespace

BBDictionaryBackedProperties::WrapperTable ZFSignatureVectorRenderSequenceData::registerArrayWrappers() const {
  // The key must equal the property's name, and the class must be the one pointList casts to;
  // elements wrapped as another class would be skipped there.
  return {{"points", Wrapper<ZFSignatureVectorRenderSequencePoint>()}};
}

std::vector<std::shared_ptr<ZFSignatureVectorRenderSequencePoint>> ZFSignatureVectorRenderSequenceData::pointList() {
  return ModelsOf<ZFSignatureVectorRenderSequencePoint>(points.get());
}

BBDictionaryBackedProperties::WrapperTable ZFSignatureVectorRenderVectorData::registerArrayWrappers() const {
  return {{"sequences", Wrapper<ZFSignatureVectorRenderSequenceData>()}};
}

std::vector<std::shared_ptr<ZFSignatureVectorRenderSequenceData>> ZFSignatureVectorRenderVectorData::sequenceList() {
  return ModelsOf<ZFSignatureVectorRenderSequenceData>(sequences.get());
}

BBDictionaryBackedProperties::WrapperTable ZFSignatureVectorRenderData::registerDictWrappers() const {
  return {{"dimension", Wrapper<ZFSignatureVectorRenderDimensionData>()},
          {"vector", Wrapper<ZFSignatureVectorRenderVectorData>()}};
}

std::shared_ptr<ZFSignatureVectorRenderDimensionData> ZFSignatureVectorRenderData::dimensionData() {
  return std::dynamic_pointer_cast<ZFSignatureVectorRenderDimensionData>(dimension.get().model());
}

std::shared_ptr<ZFSignatureVectorRenderVectorData> ZFSignatureVectorRenderData::vectorData() {
  return std::dynamic_pointer_cast<ZFSignatureVectorRenderVectorData>(vector.get().model());
}

BBDictionaryBackedProperties::WrapperTable ZFSignatureVectorData::registerDictWrappers() const {
  return {{"render", Wrapper<ZFSignatureVectorRenderData>()}};
}

std::shared_ptr<ZFSignatureVectorRenderData> ZFSignatureVectorData::renderData() {
  return std::dynamic_pointer_cast<ZFSignatureVectorRenderData>(render.get().model());
}

std::string ZFSignaturePDFStreamData::dataText() {
  return StringOf(data.get()).value_or(std::string());
}

std::optional<std::string> StringOf(const BBObject& object) {
  const platform::settings::Value* value = object.value();
  if (!value || !value->string()) return std::nullopt;
  return *value->string();
}

std::string SignaturePenColorString(double red, double green, double blue) {
  // Holds exactly the hash sign, six hex digits and the terminator; this fits because Component255
  // stays within 0 to 255.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", Component255(red), Component255(green), Component255(blue));
  return text;
}

}  // namespace pods
