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
    // The range goes round the box from the start of its foot: lower
    // left, lower right, upper right, upper left as the text stands. A
    // markup comment lists the top edge first, then the foot, each from
    // the text's left (readers draw an underline along the second edge).
    const float dx = quad[2] - quad[0], dy = quad[3] - quad[1];
    const float ux = quad[6] - quad[0], uy = quad[7] - quad[1];
    static constexpr int kTopEdgeFirst[8] = {6, 7, 4, 5, 0, 1, 2, 3};
    // A range run against its glyphs' left to right starts at their right.
    static constexpr int kTurnedBack[8] = {4, 5, 6, 7, 2, 3, 0, 1};
    const int* order = dx * uy - dy * ux >= 0 ? kTopEdgeFirst : kTurnedBack;
    for (int i = 0; i < 8; ++i) result.append(uft::Value::fromFloat(quad[order[i]]));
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
