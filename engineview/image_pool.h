// mvk::cgimage_pool: the process-wide pool behind every tile bitmap of the
// page view. It turns painted pixels into toolkit images and keeps the
// bytes of live tile bitmaps under a budget of its own: a second resource
// pool on the engine's purge step, whose index holds the tile entries and
// whose bytes in use are the tracked bitmaps' (4 × width × height each).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/foundation/base/resource_pool.h"
#include "engineview/galley_layout.h"
#include "platform/ui/image.h"

namespace mvk {

class cgimage_pool {
 public:
  // Pixels of four bytes, the first ignored, then red, green and blue.
  using image_factory = std::function<platform::ui::Image(gui::point<int> size,
                                                          const std::uint8_t* pixels,
                                                          std::size_t bytes_per_row)>;

  static constexpr std::uint64_t kReclaimThreshold = 128ull << 20;
  static constexpr std::uint64_t kReclaimAmount = 12ull << 20;

  explicit cgimage_pool(std::uint64_t reclaim_threshold = kReclaimThreshold,
                        std::uint64_t reclaim_amount = kReclaimAmount,
                        std::uint64_t hard_limit = kNoLimit);
  cgimage_pool(const cgimage_pool&) = delete;
  cgimage_pool& operator=(const cgimage_pool&) = delete;

  // The process's pool, built on first use.
  static cgimage_pool& get();

  platform::ui::Image make_image(gui::point<int> size, const std::uint8_t* pixels,
                                 std::size_t bytes_per_row) const {
    return m_image_factory(size, pixels, bytes_per_row);
  }
  // Whether n more bytes may be reserved, purging first when needed.
  bool make_room(std::uint64_t n) { return m_resources.make_room(n); }
  // Purges until the bytes in use are at most target or nothing more goes.
  bool purge_to(std::uint64_t target) { return m_resources.purge(target); }

  std::atomic<std::uint64_t>& bytes_in_use() { return m_bytes_in_use; }
  memory_pool& resources() { return m_resources; }

 private:
  image_factory m_image_factory;
  std::atomic<std::uint64_t> m_bytes_in_use{0};
  memory_pool m_resources;
};

// The image of skip-first pixels: the ignored byte becomes an opaque alpha.
platform::ui::Image make_skip_first_image(gui::point<int> size, const std::uint8_t* pixels,
                                          std::size_t bytes_per_row);

}  // namespace mvk
