#include "viewer/core/comment_values.h"

#include <algorithm>
#include <vector>

namespace folivo::utils {

namespace {

uft::Value token(std::int32_t code) { return uft::Value::fromInt(code); }

}  // namespace

void putColorIntoDict(uft::Dict& dict, float red, float green, float blue) {
  dict.set(token(nqdoc::prop::kRed), uft::Value::fromFloat(red));
  dict.set(token(nqdoc::prop::kGreen), uft::Value::fromFloat(green));
  dict.set(token(nqdoc::prop::kBlue), uft::Value::fromFloat(blue));
}

void putRectIntoDict(uft::Dict& dict, const nq::DocRect& rect) {
  uft::Dict inner = uft::Dict::create(4);
  inner.set(token(nqdoc::prop::kRectLeft), uft::Value::fromFloat(static_cast<float>(rect.xMin)));
  inner.set(token(nqdoc::prop::kRectBottom), uft::Value::fromFloat(static_cast<float>(rect.yMin)));
  inner.set(token(nqdoc::prop::kRectRight), uft::Value::fromFloat(static_cast<float>(rect.xMax)));
  inner.set(token(nqdoc::prop::kRectTop), uft::Value::fromFloat(static_cast<float>(rect.yMax)));
  dict.set(token(nqdoc::prop::kRect), inner);
}

void blendColorWithWhite(std::array<float, 3>& color, float weight) {
  for (float& c : color) c = 1 - weight + c * weight;
}

uft::Vector getCommentQuadPoints(nqdoc::Comment& comment) {
  uft::Dict out = uft::Dict::create(1);
  comment.getProperty(out, nqdoc::prop::kQuadPoints);
  uft::Vector points;
  if (!uft::Vector::fromValue(out.get(token(nqdoc::prop::kQuadPoints)), points))
    return uft::Vector::create();
  return points;
}

uft::Vector getRangeQuadPoints(nqdoc::RangeInfo& range) {
  uft::Vector result = uft::Vector::create();
  const morvane::pdf::document::PageID page = range.getFirstPage();
  const std::int32_t count = range.getBoxCount(page);
  for (std::int32_t box = 0; box < count; ++box) {
    std::vector<float> quad;
    range.getQuadpoints(page, box, quad);
    if (quad.size() != 8) continue;
    // The range lists the corners going round the box; a markup comment
    // lists one edge's two corners, then the opposite edge's in the same
    // direction.
    std::swap(quad[4], quad[6]);
    std::swap(quad[5], quad[7]);
    for (float v : quad) result.append(uft::Value::fromFloat(v));
  }
  return result;
}

nq::DocRect getRangeBoundingRect(nqdoc::RangeInfo& range,
                                 const morvane::pdf::document::PageID& page) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  range.getBoundingRect(page, x0, y0, x1, y1);
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace folivo::utils
