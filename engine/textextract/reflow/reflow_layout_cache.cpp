/*
 * Finds or builds a page's reflow layout and hands it out as a shared pointer that keeps its cache
 * entry alive. GetLayout and GetDrawingLayout both go through LayoutEntry, which checks the key,
 * asks the layouts map and, on a miss, builds the layout and records its height in the second map.
 * Page drawing comes in through GetReflowLayoutForDrawing once InstallReflowLayouts has registered
 * it.
 */
#include "engine/textextract/reflow/reflow_layout_cache.h"

#include <tuple>

#include "engine/document/document.h"
#include "engine/textextract/reflow/reflow_drawing.h"
#include "engine/textextract/reflow/reflow_layout.h"

namespace morvane::pdf::reflow {

bool ReflowLayoutKeyLess::operator()(const ReflowLayoutKey& x, const ReflowLayoutKey& y) const {
  const auto fields = [](const ReflowLayoutKey& k) {
    // The map pointer is compared as an integer, since < on unrelated pointers promises no order.
    // Keys that differ just in the offset, 10 against 20, part at the fifth field.
    return std::make_tuple(reinterpret_cast<std::uintptr_t>(k.page.m_map), k.page.m_id, k.width,
                           k.pageHeight, k.firstPageOffset, k.viewRotation, k.pageRotation);
  };
  return fields(x) < fields(y);
}

// Defined here, where ReflowDrawingLayout is complete: unique_ptr cannot delete the type the
// header merely declares.
ReflowLayoutEntry::~ReflowLayoutEntry() = default;

mvk::cache_detail::cache_map<reflow_layout_cache_traits>::entry_ref ReflowLayoutCache::LayoutEntry(
    mvk::pdf::document& document, const ReflowLayoutKey& key, bool touch) {
  // A NaN would break the maps' order: refused before the look-up.
  CheckReflowLayoutKey(key);
  return layouts_->get_entry(
      key,
      [&](const ReflowLayoutKey& k) {
        auto entry = std::make_unique<ReflowLayoutEntry>();
        entry->layout = BuildReflowLayout(document, k);
        SetGeometry(k, entry->layout->height);
        return entry;
      },
      touch);
}

std::shared_ptr<const ReflowLayout> ReflowLayoutCache::GetLayout(mvk::pdf::document& document,
                                                                 const ReflowLayoutKey& key,
                                                                 bool touch) {
  auto entry = LayoutEntry(document, key, touch);
  const ReflowLayout* layout = entry->value()->layout.get();
  // Shares ownership of the entry but points at the layout inside it, so the address is taken
  // before entry is moved from.
  return std::shared_ptr<const ReflowLayout>(std::move(entry), layout);
}

std::shared_ptr<const ReflowDrawingLayout> ReflowLayoutCache::GetDrawingLayout(
    mvk::pdf::document& document, const ReflowLayoutKey& key) {
  auto entry = LayoutEntry(document, key, true);
  ReflowLayoutEntry& held = *entry->value();
  const ReflowDrawingLayout* drawing = nullptr;
  {
    // The mutex belongs to the entry, so other keys are not held up. If the making throws, drawing
    // stays empty and a later call tries again; once set it is not replaced, so the raw pointer
    // holds after the unlock.
    std::lock_guard guard(held.drawingMutex);
    if (!held.drawing) held.drawing = MakeReflowDrawingLayout(document, *held.layout);
    drawing = held.drawing.get();
  }
  return std::shared_ptr<const ReflowDrawingLayout>(std::move(entry), drawing);
}

std::shared_ptr<const ReflowGeometry> ReflowLayoutCache::SetGeometry(const ReflowLayoutKey& key,
                                                                     double height) {
  CheckReflowLayoutKey(key);
  // The height counts just on a miss; a later call with another height gets the recorded one back.
  auto entry = geometries_->get_entry(key, [&](const ReflowLayoutKey& k) {
    return std::make_unique<ReflowGeometry>(ReflowGeometry{k, height});
  });
  const ReflowGeometry* geometry = entry->value().get();
  return std::shared_ptr<const ReflowGeometry>(std::move(entry), geometry);
}

ReflowLayoutCache& GetReflowLayoutCache(document::DocumentCaches& caches) {
  return caches.appendages().get_or_create<ReflowLayoutCache>(
      [] { return std::make_unique<mvk::appendage_detail::node<ReflowLayoutCache>>(); });
}

std::shared_ptr<const render::ReflowLinkLayout> GetReflowLayoutForDrawing(
    mvk::pdf::document& document, document::PageID page, const render::ReflowParameters& params) {
  ReflowLayoutKey key{page, params.width, params.viewRotation, params.pageRotation, 0, 0};
  // Without paging both fields stay 0; paging of {50, 10} gives pageHeight 50 and firstPageOffset
  // 10.
  if (params.paging) {
    key.pageHeight = params.paging->first;
    key.firstPageOffset = params.paging->second;
  }
  return GetReflowLayoutCache(document.caches()).GetDrawingLayout(document, key);
}

void InstallReflowLayouts() { render::InstallReflowLayoutSource(&GetReflowLayoutForDrawing); }

}  // namespace morvane::pdf::reflow
