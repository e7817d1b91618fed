// The watermark measurements over the platform's fonts. Watermarks are
// always drawn in the default appearance font, whatever font they ask for:
// the font a watermark names need not be installed.
#pragma once

#include "viewer/core/kn_watermark_utils.h"

namespace folivo {

class KNWatermarkUtilsIOS final : public KNWatermarkUtils {
 public:
  void setFont(const nq::String& fontName, float size) override;
  utils::TextLineMetrics measureText(const nq::String& text) const override;
  double getTextWidth(const nq::String& text) const override;
  nq::String getFontName() const override { return fontName_; }
  float getLineHeight() const override;
  float getDescender() const override;

 private:
  nq::String fontName_;
  float fontSize_ = -1.0f;
};

}  // namespace folivo
