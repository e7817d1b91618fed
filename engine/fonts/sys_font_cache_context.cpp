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

SysFontCacheContext::SysFontCacheContext() {
  MorvaneContext& context = mvk::wrap_global<MorvaneContext>::get();
  try {
    Initialize(context);
  } catch (...) {
    context.set_failed();
    throw;
  }
}

SysFontCacheContext::~SysFontCacheContext() {
  // The context may outlive this holder at teardown; it must not keep
  // pointing here.
  if (MorvaneContext* context = mvk::wrap_global<MorvaneContext>::peek())
    context->font_cache_context().store(nullptr);
}

void SysFontCacheContext::Initialize(MorvaneContext& context) {
  context_ = &context;
  cid_fonts_ = std::make_unique<mvk::cache_detail::cache_map_owner<cid_font_cache_traits>>(
      &CreateSystemCidFont);
  cmaps_ = std::make_unique<mvk::cache_detail::cache_map_owner<cmap::cmap_cache_traits>>();
}

SysFontCacheContext& GetSysFontCacheContext(MorvaneContext& context) {
  if (SysFontCacheContext* caches = context.font_cache_context().load(std::memory_order_acquire))
    return *caches;
  // A global of its own, made after the memory pool its caches report to,
  // so that teardown empties the caches before the pool goes.
  SysFontCacheContext& caches = mvk::wrap_global<SysFontCacheContext>::get();
  context.font_cache_context().store(&caches, std::memory_order_release);
  return caches;
}

std::shared_ptr<fonts::Font> FindSystemCidFont(SysFontCacheContext& caches,
                                               const std::string& name) {
  auto font = caches.cid_font_cache().get(name);
  return font ? *font : nullptr;
}

}  // namespace morvane::pdf::text
