// The font layer's process-wide caches, an engine singleton beside the
// engine context: system CID font programs by font name, the maps built from
// predefined CMaps by CMap name (cmap.h) and the built-in font programs
// (builtin_fonts.h). The first two are engine caches: their entries are
// purged with every other cache when memory runs short.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/fonts/cmap.h"
#include "engine/fonts/font.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/morvane_context.h"

namespace morvane::pdf::text {

// System CID font programs by name. This system has no CID font data of its
// own, so every look-up answers a null program (non-embedded CJK text goes
// through Unicode and the platform fonts instead).
struct cid_font_cache_traits {
  using key_type = std::string;
  using value_type = std::shared_ptr<fonts::Font>;
  static std::uint64_t size_of(const value_type& font);
};
using CidFontCache = mvk::cache_detail::cache_map<cid_font_cache_traits>;

class SysFontCacheContext {
 public:
  // Initialises for the process-wide engine context.
  SysFontCacheContext();
  ~SysFontCacheContext();
  SysFontCacheContext(const SysFontCacheContext&) = delete;
  SysFontCacheContext& operator=(const SysFontCacheContext&) = delete;

  // Stores the back pointer and creates the two caches.
  void Initialize(MorvaneContext& context);

  CidFontCache& cid_font_cache() { return **cid_fonts_; }
  cmap::CMapCache& cmap_cache() { return **cmaps_; }
  MorvaneContext* context() const { return context_; }

  // The built-in font programs by standard-font index, made once each (a
  // missing face is tried once too), and the face files opened so far by
  // PostScript name (null when the system lacks one); under builtin_mutex.
  std::mutex& builtin_mutex() { return builtin_mutex_; }
  std::array<std::shared_ptr<fonts::Font>, 14>& builtin_fonts() { return builtin_fonts_; }
  std::array<bool, 14>& builtin_tried() { return builtin_tried_; }
  std::map<std::string, std::shared_ptr<mvk::data_store>, std::less<>>& faces() { return faces_; }

 private:
  std::mutex builtin_mutex_;
  std::array<std::shared_ptr<fonts::Font>, 14> builtin_fonts_;
  std::array<bool, 14> builtin_tried_{};
  std::map<std::string, std::shared_ptr<mvk::data_store>, std::less<>> faces_;
  std::unique_ptr<mvk::cache_detail::cache_map_owner<cid_font_cache_traits>> cid_fonts_;
  std::unique_ptr<mvk::cache_detail::cache_map_owner<cmap::cmap_cache_traits>> cmaps_;
  MorvaneContext* context_ = nullptr;
};

// The font caches of the context, made on first use (once, even when threads
// race).
SysFontCacheContext& GetSysFontCacheContext(MorvaneContext& context);

// The CID font program of a system font name: none on this system.
std::shared_ptr<fonts::Font> FindSystemCidFont(SysFontCacheContext& caches,
                                               const std::string& name);

}  // namespace morvane::pdf::text
