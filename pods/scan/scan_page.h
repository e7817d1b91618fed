// The page records of a scan: the captured JPEG's name and size and the
// user's edits (quarter turns, the crop quadrilateral, the cleaning mode),
// each a dictionary-backed model whose dictionary is the page's JSON. Crop
// points are fractions of the page image after its rotation, origin at the
// top left, y growing downwards; the whole image is the unit square
// (0,0), (1,0), (0,1), (1,1). Records compare by their dictionaries,
// numbers by value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/image/image.h"
#include "pods/building-blocks/dictionary_backed_properties.h"

namespace pods {

// The nested model under a wrapped property, or null when the entry is
// missing or holds no dictionary.
template <class T>
std::shared_ptr<T> NestedRecord(const BBProperty<BBObject>& property) {
  return std::static_pointer_cast<T>(property.get().model());
}

// A deep, independent copy of a record (what the archive round trip of a
// record gives).
template <class T>
std::shared_ptr<T> CopyRecord(const T& record) {
  const platform::settings::Value copy = platform::settings::Value(record.dict()).DeepCopy();
  return BBDictionaryBackedProperties::Make<T>(**copy.dictionary());
}

// Deep equality of two records' dictionaries (null equals only null).
bool RecordsEqual(const BBDictionaryBackedProperties* a, const BBDictionaryBackedProperties* b);

class ZFKScanImageSize : public BBDictionaryBackedProperties {
 public:
  BBProperty<double> width{this, "width"};
  BBProperty<double> height{this, "height"};
  static std::shared_ptr<ZFKScanImageSize> initWithCGSize(double width, double height);
};

class ZFKScanCropPoint : public BBDictionaryBackedProperties {
 public:
  BBProperty<double> x{this, "x"};
  BBProperty<double> y{this, "y"};
  static std::shared_ptr<ZFKScanCropPoint> initWithCGPoint(double x, double y);
  // (x, y) becomes (1 − y, x): the point's place once the image has turned
  // a quarter turn clockwise.
  void rotateOneQuarterTurnCW();
};

class ZFKScanCropPoints : public BBDictionaryBackedProperties {
 public:
  BBProperty<BBObject> topLeft{this, "topLeft"};
  BBProperty<BBObject> topRight{this, "topRight"};
  BBProperty<BBObject> bottomLeft{this, "bottomLeft"};
  BBProperty<BBObject> bottomRight{this, "bottomRight"};
  WrapperTable registerDictWrappers() const override;

  // The corners of the rectangle (fractions): top-left (x, y), top-right
  // (x + w, y), bottom-left (x, y + h), bottom-right (x + w, y + h).
  static std::shared_ptr<ZFKScanCropPoints> initWithCGRect(double x, double y, double w, double h);
  // False only when all four corners are exactly the unit square's.
  bool isCropped();
  std::shared_ptr<ZFKScanCropPoint> corner(const BBProperty<BBObject>& which) const {
    return NestedRecord<ZFKScanCropPoint>(which);
  }
};

class ZFKScanRotationOperationData : public BBDictionaryBackedProperties {
 public:
  BBProperty<unsigned long long> quarterTurnsCW{this, "quarterTurnsCW"};
};

class ZFKScanCropOperationData : public BBDictionaryBackedProperties {
 public:
  BBProperty<BBObject> cropPoints{this, "cropPoints"};
  WrapperTable registerDictWrappers() const override;
  std::shared_ptr<ZFKScanCropPoints> points() const { return NestedRecord<ZFKScanCropPoints>(cropPoints); }
  // The corners move round (new top-left the old bottom-left, and so on),
  // then each point turns with the image.
  void rotateOneQuarterTurnCW();
};

class ZFKScanCleaningOperationData : public BBDictionaryBackedProperties {
 public:
  BBProperty<unsigned long long> cleaningLevel{this, "cleaningLevel"};
  BBProperty<bool> grayscale{this, "grayscale"};
};

class ZFKScanOperationPipelineData : public BBDictionaryBackedProperties {
 public:
  BBProperty<BBObject> rotationData{this, "rotationData"};
  BBProperty<BBObject> cropData{this, "cropData"};
  BBProperty<BBObject> cleanData{this, "cleanData"};
  WrapperTable registerDictWrappers() const override;
  std::shared_ptr<ZFKScanRotationOperationData> rotation() const {
    return NestedRecord<ZFKScanRotationOperationData>(rotationData);
  }
  std::shared_ptr<ZFKScanCropOperationData> crop() const {
    return NestedRecord<ZFKScanCropOperationData>(cropData);
  }
  std::shared_ptr<ZFKScanCleaningOperationData> clean() const {
    return NestedRecord<ZFKScanCleaningOperationData>(cleanData);
  }
};

class ZFKScanPage : public BBDictionaryBackedProperties {
 public:
  BBProperty<BBObject> assetName{this, "assetName"};
  BBProperty<BBObject> capturedSize{this, "capturedSize"};
  BBProperty<BBObject> operationData{this, "operationData"};
  WrapperTable registerDictWrappers() const override;

  // The asset name, or empty when it is missing or no text.
  std::string asset() const;
  std::shared_ptr<ZFKScanImageSize> size() const { return NestedRecord<ZFKScanImageSize>(capturedSize); }
  std::shared_ptr<ZFKScanOperationPipelineData> operations() const {
    return NestedRecord<ZFKScanOperationPipelineData>(operationData);
  }

  // Adds count (reduced modulo 4) clockwise quarter turns to the stored
  // turns and turns the crop with them; always writes "quarterTurnsCW".
  void rotateCWQuarterTurns(long long count);
  // Detects the page's corners on its upright captured image (the
  // edge-detection bridge); a page that would come out under 100 pixels
  // either way keeps the unit square.
  void autoCalculateCropPoints(const platform::Image& image);
  // The value clamped to [0, 1]; NaN becomes 0.
  static double compareWithBound(double value);
};

}  // namespace pods
