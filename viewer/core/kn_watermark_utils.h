// The font and text measurements a page's watermark layout asks for: the
// renderer client creates one object per watermark, sets its font first,
// then measures its lines.
#pragma once

#include <memory>

#include "docapi/nq/string.h"
#include "viewer/core/font_utils.h"

namespace folivo {

class KNWatermarkUtils {
 public:
  virtual ~KNWatermarkUtils() = default;

  // The platform implementation.
  static std::unique_ptr<KNWatermarkUtils> create();

  virtual void setFont(const nq::String& fontName, float size) = 0;
  virtual utils::TextLineMetrics measureText(const nq::String& text) const = 0;
  virtual double getTextWidth(const nq::String& text) const = 0;
  virtual nq::String getFontName() const = 0;
  virtual float getLineHeight() const = 0;
  virtual float getDescender() const = 0;
};

}  // namespace folivo
