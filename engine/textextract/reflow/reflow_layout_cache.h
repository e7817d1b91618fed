// The document's reflow layouts, kept by page and layout parameters in two
// engine cache maps (purged with every other engine cache when memory runs
// short): the layouts themselves, and the heights of the layouts built.
// The viewer asks for the same page at the same width again and again (its
// height, its place in the view, each tile), and a build plays the page
// twice. A build runs outside the map's lock: two threads missing one key
// both build and the first insertion wins. A layout handed out lives while
// its holder keeps it, in the map or not.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/foundation/base/cache_map.h"
#include "engine/render/page_drawing.h"
#include "engine/textextract/reflow/reflow_region.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::reflow {

// The page ids first (one page map per document), then width, pageHeight,
// firstPageOffset, viewRotation, pageRotation.
struct ReflowLayoutKeyLess {
  bool operator()(const ReflowLayoutKey& x, const ReflowLayoutKey& y) const;
};

struct ReflowGeometry {
  ReflowLayoutKey key;
  double height = 0;
};

class ReflowDrawingLayout;

// A layout and, made on first use, its drawing layout (the content ranges
// that draw it flowed): each tile of a reflowed page asks for it again.
struct ReflowLayoutEntry {
  std::unique_ptr<ReflowLayout> layout;
  std::mutex drawingMutex;
  std::unique_ptr<const ReflowDrawingLayout> drawing;
  ~ReflowLayoutEntry();
};

struct reflow_layout_cache_traits {
  using key_type = ReflowLayoutKey;
  using key_compare = ReflowLayoutKeyLess;
  using value_type = std::unique_ptr<ReflowLayoutEntry>;
  // The layout record alone; its regions are not counted.
  static std::uint64_t size_of(const value_type& value) { return value ? 704 : 8; }
};

struct reflow_geometry_cache_traits {
  using key_type = ReflowLayoutKey;
  using key_compare = ReflowLayoutKeyLess;
  using value_type = std::unique_ptr<ReflowGeometry>;
  static std::uint64_t size_of(const value_type& value) { return value ? 64 : 8; }
};

class ReflowLayoutCache {
 public:
  // The layout of the key, built on a miss. mvk::corrupt_data for a key
  // CheckReflowLayoutKey refuses, before any look-up. A failing build
  // caches nothing.
  std::shared_ptr<const ReflowLayout> GetLayout(mvk::pdf::document& document,
                                                const ReflowLayoutKey& key, bool touch = true);
  // The drawing layout of the key's layout, both built on a miss (the
  // drawing layout over the page's text information: what that throws).
  // It keeps the cache entry, and so the layout, while it is held.
  std::shared_ptr<const ReflowDrawingLayout> GetDrawingLayout(mvk::pdf::document& document,
                                                              const ReflowLayoutKey& key);
  // The recorded height of the key's layout, made from height on first use.
  std::shared_ptr<const ReflowGeometry> SetGeometry(const ReflowLayoutKey& key, double height);

  mvk::cache_detail::cache_map<reflow_layout_cache_traits>& layouts() { return *layouts_; }
  mvk::cache_detail::cache_map<reflow_geometry_cache_traits>& geometries() { return *geometries_; }

 private:
  mvk::cache_detail::cache_map_owner<reflow_geometry_cache_traits> geometries_;
  mvk::cache_detail::cache_map_owner<reflow_layout_cache_traits> layouts_;

  mvk::cache_detail::cache_map<reflow_layout_cache_traits>::entry_ref LayoutEntry(
      mvk::pdf::document& document, const ReflowLayoutKey& key, bool touch);
};

// The document's cache, made on first use.
ReflowLayoutCache& GetReflowLayoutCache(document::DocumentCaches& caches);

// The layout page drawing asks for (render::InstallReflowLayoutSource):
// the key of the page and parameters, from the document's cache, with the
// content ranges that draw the page flowed (reflow_drawing.h).
std::shared_ptr<const render::ReflowLinkLayout> GetReflowLayoutForDrawing(
    mvk::pdf::document& document, document::PageID page, const render::ReflowParameters& params);

// Lets page drawing reach the layouts (once per process; idempotent).
void InstallReflowLayouts();

}  // namespace morvane::pdf::reflow
