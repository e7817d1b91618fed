/*
 * Builds, turns and fills the edit records of a scanned page. Calls start at the page and reach
 * the rotation and crop records through its operations. A turn creates missing operations, while
 * corner detection leaves a page without them unchanged. The stored turn count and the crop points
 * have to change together, because the points are fractions of the image after its rotation.
 */
#include "pods/scan/scan_page.h"

#include <cmath>

#include "pods/scan/scan_bridges.h"

namespace pods {

using platform::settings::Value;

bool RecordsEqual(const BBDictionaryBackedProperties* a, const BBDictionaryBackedProperties* b) {
  // Two nulls are equal, but a null and an empty record are not; neither dictionary is read unless
  // both exist.
  if (a == nullptr || b == nullptr) return a == b;
  return *a->dict() == *b->dict();
}

std::shared_ptr<ZFKScanImageSize> ZFKScanImageSize::initWithCGSize(double w, double h) {
  auto size = Make<ZFKScanImageSize>();
  size->width.set(w);
  size->height.set(h);
  return size;
}

std::shared_ptr<ZFKScanCropPoint> ZFKScanCropPoint::initWithCGPoint(double px, double py) {
  auto point = Make<ZFKScanCropPoint>();
  point->x.set(px);
  point->y.set(py);
  return point;
}

// Turns about the centre (0.5, 0.5), so both old values are read before either is overwritten:
// (0.25, 0.1) becomes (0.9, 0.25).
void ZFKScanCropPoint::rotateOneQuarterTurnCW() {
  const double old_x = x.get(), old_y = y.get();
  x.set(0.5 - (old_y - 0.5));
  y.set((old_x - 0.5) + 0.5);
}

// NestedRecord casts without checking, so the type registered for a key has to be the type its
// accessor returns; this holds for each wrapper table here.
BBDictionaryBackedProperties::WrapperTable ZFKScanCropPoints::registerDictWrappers() const {
  return {{"topLeft", Wrapper<ZFKScanCropPoint>()},
          {"topRight", Wrapper<ZFKScanCropPoint>()},
          {"bottomLeft", Wrapper<ZFKScanCropPoint>()},
          {"bottomRight", Wrapper<ZFKScanCropPoint>()}};
}

std::shared_ptr<ZFKScanCropPoints> ZFKScanCropPoints::initWithCGRect(double x, double y, double w, double h) {
  auto points = Make<ZFKScanCropPoints>();
  points->topLeft.set(BBModelPtr(ZFKScanCropPoint::initWithCGPoint(x, y)));
  points->topRight.set(BBModelPtr(ZFKScanCropPoint::initWithCGPoint(x + w, y)));
  points->bottomLeft.set(BBModelPtr(ZFKScanCropPoint::initWithCGPoint(x, y + h)));
  points->bottomRight.set(BBModelPtr(ZFKScanCropPoint::initWithCGPoint(x + w, y + h)));
  return points;
}

bool ZFKScanCropPoints::isCropped() {
  const struct {
    const BBProperty<BBObject>* corner;
    double x, y;
  } unit[] = {{&topLeft, 0, 0}, {&topRight, 1, 0}, {&bottomLeft, 0, 1}, {&bottomRight, 1, 1}};
  for (const auto& u : unit) {
    const auto point = corner(*u.corner);
    // A missing corner reads as (0, 0), which passes for the top left but makes the page count as
    // cropped at the other three. The comparison has no tolerance: a corner at 0.999 instead of 1
    // is a crop.
    const double x = point ? point->x.get() : 0, y = point ? point->y.get() : 0;
    if (x != u.x || y != u.y) return true;
  }
  return false;
}

BBDictionaryBackedProperties::WrapperTable ZFKScanCropOperationData::registerDictWrappers() const {
  return {{"cropPoints", Wrapper<ZFKScanCropPoints>()}};
}

void ZFKScanCropOperationData::rotateOneQuarterTurnCW() {
  const auto p = points();
  if (!p) return;
  // All four corners are read first, since each assignment below overwrites one that another still
  // needs. With the old bottom left at (0.1, 0.8), the new top left takes that point and the turn
  // then moves it to (0.2, 0.1).
  const BBObject tl = p->topLeft.get(), tr = p->topRight.get(), bl = p->bottomLeft.get(),
                 br = p->bottomRight.get();
  p->topLeft.set(bl);
  p->bottomLeft.set(br);
  p->bottomRight.set(tr);
  p->topRight.set(tl);
  for (const BBProperty<BBObject>* which : {&p->topLeft, &p->topRight, &p->bottomLeft, &p->bottomRight})
    if (const auto point = p->corner(*which)) point->rotateOneQuarterTurnCW();
}

BBDictionaryBackedProperties::WrapperTable ZFKScanOperationPipelineData::registerDictWrappers() const {
  return {{"rotationData", Wrapper<ZFKScanRotationOperationData>()},
          {"cropData", Wrapper<ZFKScanCropOperationData>()},
          {"cleanData", Wrapper<ZFKScanCleaningOperationData>()}};
}

BBDictionaryBackedProperties::WrapperTable ZFKScanPage::registerDictWrappers() const {
  return {{"operationData", Wrapper<ZFKScanOperationPipelineData>()},
          {"capturedSize", Wrapper<ZFKScanImageSize>()}};
}

std::string ZFKScanPage::asset() const {
  const BBObject stored = assetName.get();
  const Value* value = stored.value();
  return value && value->string() ? *value->string() : std::string();
}

void ZFKScanPage::rotateCWQuarterTurns(long long count) {
  auto ops = operations();
  if (!ops) {
    operationData.set(BBModelPtr(Make<ZFKScanOperationPipelineData>()));
    // Read back through the property, so the edits below go to the record the page now holds.
    ops = operations();
  }
  auto rotation = ops->rotation();
  if (!rotation) {
    ops->rotationData.set(BBModelPtr(Make<ZFKScanRotationOperationData>()));
    rotation = ops->rotation();
  }
  // The remainder of a negative count is negative in C++, hence the added 4: a count of -1 gives
  // (-1 + 4) % 4 = 3 clockwise turns, and a stored 3 then becomes (3 + 3) % 4 = 2.
  const long long reduced = ((count % 4) + 4) % 4;
  rotation->quarterTurnsCW.set((rotation->quarterTurnsCW.get() + static_cast<unsigned long long>(reduced)) % 4);
  // The crop turns by the reduced count just added, not by the stored total, because its points
  // already include the earlier turns.
  if (const auto crop = ops->crop())
    for (long long i = 0; i < reduced; ++i) crop->rotateOneQuarterTurnCW();
}

double ZFKScanPage::compareWithBound(double value) {
  // NaN fails both comparisons below and would otherwise be returned unchanged.
  if (std::isnan(value)) return 0;
  return value < 0 ? 0 : value > 1 ? 1 : value;
}

void ZFKScanPage::autoCalculateCropPoints(const platform::Image& image) {
  const auto bridge = CurrentScanImageBridge();
  const auto shared = std::make_shared<const platform::Image>(image);
  const Brightwash::CCornersInfo c = bridge->autoEdgeDetection(shared);
  // The corners go round from the top left, x before y; the size is worked out from the values as
  // detected, before they are clamped.
  const double clockwise[8] = {c.mLeftTopX,     c.mLeftTopY,     c.mRightTopX,   c.mRightTopY,
                               c.mRightBottomX, c.mRightBottomY, c.mLeftBottomX, c.mLeftBottomY};
  const auto size = bridge->getFinalWidthAndHeight(clockwise, image.width(), image.height());
  auto ops = operations();
  if (!ops) return;
  auto crop = ops->crop();
  if (!crop) {
    ops->cropData.set(BBModelPtr(Make<ZFKScanCropOperationData>()));
    crop = ops->crop();
  }
  // A result under 100 pixels either way replaces an earlier crop with the whole image and stops.
  // A page that merely lacks points gets the unit square as a start and goes on to the detected
  // corners.
  if (size[0] < 100 || size[1] < 100 || !crop->points()) {
    crop->cropPoints.set(BBModelPtr(ZFKScanCropPoints::initWithCGRect(0, 0, 1, 1)));
    if (size[0] < 100 || size[1] < 100) return;
  }
  const auto points = crop->points();
  const struct {
    const BBProperty<BBObject>* corner;
    double x, y;
  } detected[] = {{&points->topLeft, c.mLeftTopX, c.mLeftTopY},
                  {&points->topRight, c.mRightTopX, c.mRightTopY},
                  {&points->bottomRight, c.mRightBottomX, c.mRightBottomY},
                  {&points->bottomLeft, c.mLeftBottomX, c.mLeftBottomY}};
  for (const auto& d : detected) {
    auto point = points->corner(*d.corner);
    if (!point) {
      d.corner->set(BBModelPtr(ZFKScanCropPoint::initWithCGPoint(0, 0)));
      point = points->corner(*d.corner);
    }
    // Detection may place a corner outside the image: -0.02 is stored as 0 and 1.3 as 1.
    point->x.set(compareWithBound(d.x));
    point->y.set(compareWithBound(d.y));
  }
}

}  // namespace pods
