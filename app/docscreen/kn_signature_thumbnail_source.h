// Where the signature menu gets the picture of the stored signature: the
// app's signature synchronisation. The answer may come on any thread; the
// menu takes it to the main loop.
#pragma once

#include <functional>
#include <optional>

#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace app {

class KNSignatureThumbnailSource {
 public:
  virtual ~KNSignatureThumbnailSource() = default;
  // The stored signature drawn width points wide (and height high, when
  // given), a vector signature in the pen colour; an empty image when
  // there is none.
  virtual void fetchSignatureThumbnail(double width, std::optional<double> height, const platform::ui::Color& penColor,
                                       std::function<void(const platform::ui::Image& image)> completion) = 0;
};

}  // namespace app
