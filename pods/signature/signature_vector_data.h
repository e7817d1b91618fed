// A drawn signature as JSON records: the whole drawing (intent, pen colour
// and its render part), the render part the e-sign profile exchanges
// (dimension and vector), the strokes and their points, and the same
// drawing as PDF content-stream text. Every record is a dictionary-backed
// model, so keys it does not model stay in its dictionary and travel on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pods/building-blocks/dictionary_backed_properties.h"

namespace pods {

class ZFSignatureVectorRenderSequencePoint : public BBDictionaryBackedProperties {
 public:
  BBProperty<double> x{this, "x"};
  BBProperty<double> y{this, "y"};
  BBProperty<long long> t{this, "t"};
};

class ZFSignatureVectorRenderSequenceData : public BBDictionaryBackedProperties {
 public:
  BBProperty<BBObject> points{this, "points"};
  WrapperTable registerArrayWrappers() const override;
  // The points as models (empty when absent or not an array).
  std::vector<std::shared_ptr<ZFSignatureVectorRenderSequencePoint>> pointList();
};

class ZFSignatureVectorRenderVectorData : public BBDictionaryBackedProperties {
 public:
  BBProperty<BBObject> type{this, "type"};
  BBProperty<double> penWidthRatio{this, "penWidthRatio"};
  BBProperty<BBObject> sequences{this, "sequences"};
  WrapperTable registerArrayWrappers() const override;
  std::vector<std::shared_ptr<ZFSignatureVectorRenderSequenceData>> sequenceList();
};

class ZFSignatureVectorRenderDimensionData : public BBDictionaryBackedProperties {
 public:
  BBProperty<long long> width{this, "width"};
  BBProperty<long long> height{this, "height"};
  BBProperty<double> baselineRatio{this, "baselineRatio"};
};

class ZFSignatureVectorRenderData : public BBDictionaryBackedProperties {
 public:
  BBProperty<BBObject> dimension{this, "dimension"};
  BBProperty<BBObject> vector{this, "vector"};
  WrapperTable registerDictWrappers() const override;
  // The nested records, null when absent.
  std::shared_ptr<ZFSignatureVectorRenderDimensionData> dimensionData();
  std::shared_ptr<ZFSignatureVectorRenderVectorData> vectorData();
};

class ZFSignatureVectorData : public BBDictionaryBackedProperties {
 public:
  BBProperty<BBObject> intent{this, "intent"};
  BBProperty<BBObject> penColor{this, "penColor"};
  BBProperty<BBObject> render{this, "render"};
  WrapperTable registerDictWrappers() const override;
  std::shared_ptr<ZFSignatureVectorRenderData> renderData();
};

class ZFSignaturePDFStreamData : public BBDictionaryBackedProperties {
 public:
  BBProperty<long long> width{this, "width"};
  BBProperty<long long> height{this, "height"};
  BBProperty<double> baselineRatio{this, "baselineRatio"};
  BBProperty<BBObject> data{this, "data"};
  // The content-stream text; empty when absent or not a string.
  std::string dataText();
};

// "#rrggbb" of components from 0 to 1, each times 255 rounded to nearest
// (out-of-range and non-finite components are clamped first).
std::string SignaturePenColorString(double red, double green, double blue);

// A string property's text, or nothing.
std::optional<std::string> StringOf(const BBObject& object);

// A record of class T over the JSON text's object; null when the text is
// not a JSON object.
template <class T>
std::shared_ptr<T> RecordFromJson(std::string_view json);

}  // namespace pods

#include "pods/signature/signature_vector_data_inl.h"
