/*
 * Keeps one font name and size and passes both to the platform's font helpers at each measurement,
 * so setFont must come first; until then the size is -1.
 */
#include "viewer/core/kn_watermark_utils_ios.h"

namespace folivo {

std::unique_ptr<KNWatermarkUtils> KNWatermarkUtils::create() {
  return std::make_unique<KNWatermarkUtilsIOS>();
}

void KNWatermarkUtilsIOS::setFont(const nq::String& fontName, float size) {
  // The resolved name is stored, so getFontName returns it and not the name asked for.
  fontName_ = utils::getPlatformFontName(fontName, true);
  fontSize_ = size;
}

utils::TextLineMetrics KNWatermarkUtilsIOS::measureText(const nq::String& text) const {
  return utils::measureTextLine(text, fontName_, fontSize_);
}

double KNWatermarkUtilsIOS::getTextWidth(const nq::String& text) const {
  return utils::getTextLineWidth(text, fontName_, fontSize_);
}

float KNWatermarkUtilsIOS::getLineHeight() const {
  return utils::getFontLineHeight(fontName_, fontSize_);
}

float KNWatermarkUtilsIOS::getDescender() const {
  return utils::getFontDescender(fontName_, fontSize_);
}

}  // namespace folivo
