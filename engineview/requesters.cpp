#include "engineview/requesters.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/foundation/base/context_lock.h"
#include "engine/document/page_geometry.h"

namespace mvk::pdf {

void pdf_tile_cache_page_view_requester::request(std::int32_t page, double sx, double sy,
                                                 const mvk::int_rectangle& rect, bool defer) {
  const paint_parameters parameters{page, sx, sy, rect, kProgressIntervalNs};
  std::shared_ptr<paint_request> existing;
  {
    std::lock_guard guard(m_mutex);
    auto [it, inserted] = m_requests.try_emplace(page, nullptr);
    if (inserted || !it->second || it->second->dropped())
      it->second = std::make_shared<paint_request>(parameters, kPageViewPriority);
    else
      existing = it->second;
  }
  if (existing) {
    std::lock_guard guard(existing->mutex());
    existing->retarget(parameters, defer);
  }
  if (pdf_tile_cache* owner = m_owner.load()) owner->wake_worker();
}

void pdf_tile_cache_page_view_requester::release(std::int32_t page, bool defer) {
  std::shared_ptr<paint_request> deferred;
  {
    std::lock_guard guard(m_mutex);
    auto it = m_requests.find(page);
    if (it == m_requests.end()) return;
    if (!defer) {
      {
        std::lock_guard request_guard(it->second->mutex());
        it->second->abandon();
      }
      m_requests.erase(it);
      return;
    }
    deferred = it->second;
  }
  std::lock_guard guard(deferred->mutex());
  deferred->mark_drop();
}

std::shared_ptr<paint_request> pdf_tile_cache_page_view_requester::next_request() {
  std::lock_guard guard(m_mutex);
  for (auto it = m_requests.begin(); it != m_requests.end();) {
    std::lock_guard request_guard(it->second->mutex());
    if (it->second->dropped()) {
      it = m_requests.erase(it);  // a deferred release whose drawing stopped
      continue;
    }
    if (it->second->is_idle()) return it->second;
    ++it;
  }
  return nullptr;
}

std::shared_ptr<paint_request> pdf_tile_cache_page_view_requester::find(std::int32_t page) {
  std::lock_guard guard(m_mutex);
  auto it = m_requests.find(page);
  return it == m_requests.end() ? nullptr : it->second;
}

pdf_tile_cache_thumbnail_requester::pdf_tile_cache_thumbnail_requester()
    : m_async(std::make_unique<asynchronizer<std::int32_t, unsigned long>>(
          [this](std::int32_t centre, unsigned long count) { rebuild(centre, count); })) {}

pdf_tile_cache_thumbnail_requester::~pdf_tile_cache_thumbnail_requester() { m_async.reset(); }

void pdf_tile_cache_thumbnail_requester::prefetch(std::int32_t centre, unsigned long count) {
  m_async->post(centre, count);
}

std::shared_ptr<paint_request> pdf_tile_cache_thumbnail_requester::next_request() {
  std::lock_guard guard(m_mutex);
  for (const auto& r : m_requests) {
    std::lock_guard request_guard(r->mutex());
    if (r->is_idle()) return r;
  }
  return nullptr;
}

std::vector<std::int32_t> pdf_tile_cache_thumbnail_requester::pages() {
  std::lock_guard guard(m_mutex);
  std::vector<std::int32_t> out;
  for (const auto& r : m_requests) {
    std::lock_guard request_guard(r->mutex());
    out.push_back(r->parameters().page);
  }
  return out;
}

std::vector<std::int32_t> pdf_tile_cache_thumbnail_requester::thumbnail_order(
    std::int32_t c, unsigned long n, std::int32_t page_count) {
  std::vector<std::int32_t> order;
  if (c < 0 || c >= page_count) return order;
  order.reserve(std::min<unsigned long>(n + 1, static_cast<unsigned long>(page_count)));
  order.push_back(c);
  std::int64_t i = std::int64_t{c} + 1, j = std::int64_t{c} - 1;
  unsigned long budget = n;
  while (budget > 0 && (j >= 0 || i < page_count)) {
    if (i < page_count) {
      order.push_back(static_cast<std::int32_t>(i++));
      if (--budget == 0) break;
    }
    if (j >= 0) {
      order.push_back(static_cast<std::int32_t>(j--));
      if (--budget == 0) break;
    }
    if (i < page_count) {
      order.push_back(static_cast<std::int32_t>(i++));
      --budget;
    }
  }
  return order;
}

std::shared_ptr<paint_request> pdf_tile_cache_thumbnail_requester::make_request(
    pdf_tile_cache& owner, std::int32_t page) {
  const page_geometry g = owner.doc().get_page_geometry(page);
  const bool turned = g.rotation % 2 != 0;
  const double w = turned ? g.box.height : g.box.width, h = turned ? g.box.width : g.box.height;
  const double t = owner.tile_size();
  // Six tiles' worth of pixels, whatever the page's shape.
  const double s = std::sqrt((w / h) * t * t * 6) / w;
  // The box's own extent: the request's pixels start at the page's corner.
  const mvk::int_rectangle rect = mvk::rectangle_round_out({0, 0, s * w, s * h});
  return std::make_shared<paint_request>(
      paint_parameters{page, s, s, rect, std::numeric_limits<std::int64_t>::max()},
      kThumbnailPriority);
}

void pdf_tile_cache_thumbnail_requester::rebuild(std::int32_t centre, unsigned long count) {
  morvane::ContextLock lock;
  pdf_tile_cache* owner = m_owner.load();
  if (!owner) return;
  const std::int32_t page_count = readable_page_count(owner->doc());
  {
    std::lock_guard guard(m_mutex);
    if (m_requests.size() == count + 1) {
      std::lock_guard request_guard(m_requests.front()->mutex());
      if (m_requests.front()->parameters().page == centre) return;
    }
  }
  const std::vector<std::int32_t> order = thumbnail_order(centre, count, page_count);
  std::vector<std::shared_ptr<paint_request>> old;
  {
    std::lock_guard guard(m_mutex);
    old = m_requests;
  }
  std::vector<std::shared_ptr<paint_request>> next;
  next.reserve(order.size());
  for (const std::int32_t page : order) {
    boost::this_thread::interruption_point();
    std::shared_ptr<paint_request> kept;
    for (const auto& r : old) {
      std::lock_guard request_guard(r->mutex());
      if (r->parameters().page == page) {
        kept = r;
        break;
      }
    }
    next.push_back(kept ? kept : make_request(*owner, page));
  }
  {
    std::lock_guard guard(m_mutex);
    m_requests.swap(next);
  }
  owner->wake_worker();
}

mvk::int_rectangle checked_int_rect(const mvk::box& r) {
  auto one = [](double v) {
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) throw std::overflow_error("");
    return static_cast<std::int32_t>(v);
  };
  return {one(r.x0), one(r.y0), one(r.x1), one(r.y1)};
}

mvk::box intersect_rect(const mvk::box& a, const mvk::box& b) {
  if (a.x0 >= a.x1 || a.y0 >= a.y1) return a;
  if (b.x0 >= b.x1 || b.y0 >= b.y1) return b;
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace mvk::pdf
