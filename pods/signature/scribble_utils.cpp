// Trimming drawings to their ink.
#include "pods/signature/scribble_utils.h"

#include <algorithm>
#include <cmath>

#include "pods/signature/signature_drawing.h"

namespace pods {

// Reads the record into a checked drawing, cuts its area to the ink along the axes the policy
// names, and writes a new record and a PDF stream from that same drawing, so the two agree. Each
// path ends in one call of the completion, if there is one: an error with two null results, or no
// error with both.
void ZFScribbleUtils::trimVectorData(const std::shared_ptr<ZFSignatureVectorData>& data, const std::string& policy,
                                     double padding_ratio, const TrimCompletion& completion) {
  auto fail = [&] {
    if (completion) completion(platform::Error(errorDomain(), unknownErrorCode), nullptr, nullptr);
  };
  const bool trim_x = policy == trimPolicyAll() || policy == trimPolicyWidth();
  const bool trim_y = policy == trimPolicyAll() || policy == trimPolicyHeight();
  if (!data || (!trim_x && !trim_y && policy != trimPolicyNone())) return fail();
  auto render = data->renderData();
  std::optional<SignatureDrawing> drawing = render ? ReadSignatureDrawing(*render) : std::nullopt;
  if (!drawing) return fail();
  if (!std::isfinite(padding_ratio) || padding_ratio < 0) padding_ratio = 0;
  padding_ratio = std::min(padding_ratio, 0.5);

  double box[4] = {0, 0, 0, 0};
  if (drawing->InkBounds(box) && (trim_x || trim_y)) {
    // With ratio 0.1, height 100 and a pen 2 wide, pad is 11; ink from x 30 to 70 then gives dx 19
    // and width 62. The height sets the padding on both axes.
    const double pad = padding_ratio * drawing->height + drawing->PenWidth() / 2;
    const double dx = trim_x ? box[0] - pad : 0;
    const double dy = trim_y ? box[1] - pad : 0;
    const double width = trim_x ? std::max(1.0, std::ceil(box[2] - box[0] + 2 * pad)) : drawing->width;
    const double height = trim_y ? std::max(1.0, std::ceil(box[3] - box[1] + 2 * pad)) : drawing->height;
    // The pen keeps its width in units: its ratio follows the new height.
    drawing->pen_width_ratio = std::min(0.5, drawing->PenWidth() / height);
    for (auto& stroke : drawing->strokes)
      for (SignaturePoint& p : stroke) {
        p.x = std::clamp(p.x - dx, 0.0, width);
        p.y = std::clamp(p.y - dy, 0.0, height);
      }
    drawing->width = width;
    // Stored only now, because PenWidth above still needed the old height. A pen 2 wide in a new
    // height of 50 gets the ratio 0.04.
    drawing->height = height;
  }
  double rgb[3];
  SignatureColorFromText(StringOf(data->penColor.get()).value_or(std::string()), rgb);
  // Starts from the given record's dictionary and sets only the render part anew.
  auto trimmed = BBDictionaryBackedProperties::Make<ZFSignatureVectorData>(*data->dict());
  trimmed->render.set(BBObject(BBModelPtr(WriteSignatureRender(*drawing))));
  if (completion) completion(std::nullopt, trimmed, WriteSignaturePDFStream(*drawing, rgb[0], rgb[1], rgb[2]));
}

}  // namespace pods
