#include "engineview/paint_request.h"

#include <boost/thread/exceptions.hpp>

namespace mvk::pdf {
namespace {

bool inside(const mvk::int_rectangle& outer, const mvk::int_rectangle& inner) {
  return inner.x0 >= inner.x1 || inner.y0 >= inner.y1 ||
         (inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
          inner.y1 <= outer.y1);
}

// Attempts before a failing request is left alone.
constexpr int kAttempts = 2;

}  // namespace

void paint_request::interrupt_drawer() {
  boost::thread* drawer = std::exchange(m_drawer, nullptr);
  if (drawer->get_id() == boost::this_thread::get_id()) throw boost::thread_interrupted();
  drawer->interrupt();
}

void paint_request::retarget(const paint_parameters& p, bool defer) {
  if (p.page == m_parameters.page && p.sx == m_parameters.sx && p.sy == m_parameters.sy &&
      inside(m_parameters.rect, p.rect) && !m_dropped)
    return;
  if (!m_drawer || !defer) {
    m_result.reset();
    m_parameters = p;
    m_pending = std::monostate{};
    m_failures = 0;
    m_failed = false;
    m_dropped = false;
  }
  if (!m_drawer) return;
  if (defer) {
    m_pending = p;
    return;
  }
  interrupt_drawer();
}

void paint_request::mark_drop() {
  if (m_drawer) {
    m_pending = 1;
  } else {
    m_dropped = true;
  }
}

void paint_request::abandon() {
  if (m_drawer) interrupt_drawer();
}

bool paint_request::claim(boost::thread* worker) {
  if (m_drawer || !is_idle()) return false;
  m_drawer = worker;
  return true;
}

void paint_request::finish(boost::thread* worker, tile_cache::tile_plan plan) {
  if (m_drawer != worker) return;
  m_result = std::move(plan);
  m_drawer = nullptr;
}

void paint_request::fail(boost::thread* worker) {
  if (m_drawer != worker) return;
  m_drawer = nullptr;
  if (++m_failures >= kAttempts) m_failed = true;
}

bool paint_request::apply_pending_change(const boost::thread* worker) {
  if (!m_drawer || m_drawer != worker || m_pending.index() == 0) return false;
  if (const paint_parameters* p = std::get_if<paint_parameters>(&m_pending)) {
    m_parameters = *p;
    m_result.reset();
  } else {
    m_dropped = true;
  }
  m_pending = std::monostate{};
  m_drawer = nullptr;
  return true;
}

}  // namespace mvk::pdf
