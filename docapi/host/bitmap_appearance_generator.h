// The bitmap generator the host lends the engine for field and comment
// text no font of the document can show: the platform generator (Pango
// and cairo) behind the document API's interface.
#pragma once

#include <memory>

#include "docapi/nq/appearance_generator.h"
#include "platform/text/kn_bitmap_appearance_generator.h"

namespace nqhost {

class HostBitmapAppearanceGenerator final : public nqdoc::BitmapAppearanceGenerator {
 public:
  // A null or empty font name is no name (Helvetica).
  void setText(const nq::String& text) override;
  void setFont(const nq::String& name, float size) override;
  void setAlignment(std::int32_t alignment) override { generator_.setAlignment(alignment); }
  void setTextColor(float red, float green, float blue) override {
    generator_.setTextColor(red, green, blue);
  }
  void setMargins(float left, float top, float right, float bottom) override {
    generator_.setMargins(left, top, right, bottom);
  }
  void setCombCount(std::uint64_t count) override { generator_.setCombCount(count); }
  // transparent: an alpha plane of coverage besides the RGB one.
  bool generateBitmap(std::int64_t width, std::int64_t height, float resolution, bool transparent,
                      bool singleLine) override;
  const std::uint8_t* getImageData() override { return generator_.getImageData(); }
  const std::uint8_t* getAlphaData() override { return generator_.getAlphaData(); }
  std::size_t getImageDataSize() override { return generator_.getImageDataSize(); }
  std::size_t getAlphaDataSize() override { return generator_.getAlphaDataSize(); }

 private:
  folivo::KNBitmapAppearanceGenerator generator_;
};

// The factory the host installs for the document's own appearance work.
std::unique_ptr<nqdoc::BitmapAppearanceGenerator> makeBitmapAppearanceGenerator();

}  // namespace nqhost
