#include "engine/document/document.h"

#include "engine/document/live_page_geometry_map.h"

namespace mvk::pdf {

document::document(mvk::engine_unique_ptr<morvane::pdf::store::Store> store)
    : store_(std::move(store)) {
  caches_.emplace(*store_);
}

document::~document() { caches_.reset(); }

std::int32_t document::page_count() const { return store_->GetPageCount(); }

live_page_geometry_map& document::get_live_page_geometry_map() {
  return caches_->appendages().get_or_create<live_page_geometry_map>(
      [&] { return std::make_unique<appendage_detail::node<live_page_geometry_map>>(*this); });
}

page_geometry document::get_page_geometry(std::int32_t page_index) {
  return get_live_page_geometry_map().get(page_index);
}

}  // namespace mvk::pdf
