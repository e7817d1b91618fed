#include "engineview/image_pool.h"

#include <vector>

#include "engine/foundation/base/wrap_global.h"

namespace mvk {

MVK_REGISTER_GLOBAL(cgimage_pool);

cgimage_pool::cgimage_pool(std::uint64_t reclaim_threshold, std::uint64_t reclaim_amount,
                           std::uint64_t hard_limit)
    : m_image_factory(make_skip_first_image),
      m_resources(m_bytes_in_use, reclaim_threshold, reclaim_amount, hard_limit) {}

cgimage_pool& cgimage_pool::get() { return wrap_global<cgimage_pool>::get(); }

platform::ui::Image make_skip_first_image(gui::point<int> size, const std::uint8_t* pixels,
                                          std::size_t bytes_per_row) {
  if (size.m_x <= 0 || size.m_y <= 0) return {};
  const std::size_t w = static_cast<std::size_t>(size.m_x), h = static_cast<std::size_t>(size.m_y);
  std::vector<std::uint8_t> rgba(4 * w * h);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* in = pixels + y * bytes_per_row;
    std::uint8_t* out = rgba.data() + 4 * w * y;
    for (std::size_t x = 0; x < w; ++x, in += 4, out += 4) {
      out[0] = in[1];
      out[1] = in[2];
      out[2] = in[3];
      out[3] = 255;
    }
  }
  return platform::ui::Image(platform::Image(size.m_x, size.m_y, std::move(rgba)));
}

}  // namespace mvk
