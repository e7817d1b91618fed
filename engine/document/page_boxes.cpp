/*
 * Climbs the Parent chain for a page's attributes and turns what it finds into a visible box and a
 * quarter-turn count. The box path looks up MediaBox, falls back to the default size, then
 * intersects with CropBox, while Rotate is read on its own. Every look-up starts again from the
 * page, so the two boxes can come from different dictionaries.
 */
#include "engine/document/page_boxes.h"

#include <cmath>

#include "engine/foundation/base/cycle_guard.h"
#include "engine/foundation/base/geometry.h"
#include "engine/store/array.h"

namespace morvane::pdf::document {

store::Object GetInheritedAttribute(store::Dictionary& page, std::string_view key,
                                    bool keep_references) {
  // Counted down once per dictionary before the look-up, so a chain that loops ends in an
  // exception instead of running forever.
  std::int64_t guard = mvk::kCycleGuardSteps;
  for (;;) {
    mvk::decrement_cycle_guard(guard);
    store::Object value = keep_references ? page.GetUnresolved(key) : page.Get(key);
    // A null entry counts as absent, and the climb goes on past it.
    if (!value.IsNull()) return value;
    const store::Object parent = page.Get("Parent");
    if (parent.GetKind() != store::ObjectKind::kDictionary) return store::Object();
    page = parent.AsDictionary();
  }
}

namespace {

store::Object Inherited(const store::Dictionary& page, std::string_view key) {
  // The walk overwrites the handle it is given, so it works on a copy and the caller's page stays
  // put.
  store::Dictionary walker = page;
  return GetInheritedAttribute(walker, key, false);
}

}  // namespace

Rectangle GetPageMediaBox(const store::Dictionary& page) {
  const store::Object media_box = Inherited(page, "MediaBox");
  if (media_box.IsNull()) return kDefaultMediaBox;
  const Rectangle box = store::RectangleFromArray(media_box.AsArray());
  // A page of no size cannot be shown: it gets the default size instead.
  return IsEmptyRect(box) ? kDefaultMediaBox : box;
}

Rectangle GetPageCropBox(const store::Dictionary& page) {
  const Rectangle media_box = GetPageMediaBox(page);
  const store::Object crop_box = Inherited(page, "CropBox");
  if (crop_box.IsNull()) return media_box;
  const Rectangle visible = IntersectRect(media_box, store::RectangleFromArray(crop_box.AsArray()));
  // A CropBox that leaves nothing of the page visible is ignored.
  return IsEmptyRect(visible) ? media_box : visible;
}

std::int32_t GetPageRotation(const store::Dictionary& page) {
  const store::Object rotate = Inherited(page, "Rotate");
  double degrees = 0;
  if (rotate.GetValue().IsNumber()) {
    degrees = rotate.GetNumber();
  } else if (rotate.GetKind() == store::ObjectKind::kInteger64) {
    // Whole turns are dropped in integer arithmetic, before the conversion to double could lose
    // low digits: 4294967296 leaves 256, which rounds to 3 quarter turns.
    degrees = static_cast<double>(rotate.GetInteger64() % 360);
  } else {
    return 0;
  }
  if (!std::isfinite(degrees)) return 0;
  // Nearest quarter turn, halves rounded up, then into 0..3.
  double turns = std::fmod(std::floor(degrees / 90 + 0.5), 4);
  // fmod keeps the sign of its first operand: -90 gives -1 here, and adding 4 makes it 3.
  if (turns < 0) turns += 4;
  return static_cast<std::int32_t>(turns);
}

void GetPageBoxAndRotation(const store::Dictionary& page, Rectangle& box, std::int32_t& rotation) {
  box = GetPageCropBox(page);
  rotation = GetPageRotation(page);
}

}  // namespace morvane::pdf::document
