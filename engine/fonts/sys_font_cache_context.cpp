#include "engine/fonts/sys_font_cache_context.h"

#include "engine/foundation/base/wrap_global.h"

namespace morvane::pdf::text {

namespace {

// What the platform gives for a system CID font name: on this system
// nothing, so no program is built.
std::shared_ptr<fonts::Font> CreateSystemCidFont(const std::string&) { return nullptr; }

}  // namespace

std::uint64_t cid_font_cache_traits::size_of(const value_type& font) {
  return (font ? font->GetMemorySize() : 0) + sizeof(void*);
}

SysFontCacheContext::SysFontCacheContext() { Initialize(mvk::wrap_global<MorvaneContext>::get()); }

SysFontCacheContext::~SysFontCacheContext() = default;

void SysFontCacheContext::Initialize(MorvaneContext& context) {
  context_ = &context;
  cid_fonts_ = std::make_unique<mvk::cache_detail::cache_map_owner<cid_font_cache_traits>>(
      &CreateSystemCidFont);
  cmaps_ = std::make_unique<mvk::cache_detail::cache_map_owner<cmap::cmap_cache_traits>>();
}

SysFontCacheContext& GetSysFontCacheContext(MorvaneContext&) {
  // An engine singleton beside the context (no engine header changes for
  // it), made after the memory pool its caches report to, so that teardown
  // empties the caches before the pool goes.
  return mvk::wrap_global<SysFontCacheContext>::get();
}

std::shared_ptr<fonts::Font> FindSystemCidFont(SysFontCacheContext& caches,
                                               const std::string& name) {
  auto font = caches.cid_font_cache().get(name);
  return font ? *font : nullptr;
}

}  // namespace morvane::pdf::text
