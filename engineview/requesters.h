// The two sources of paint requests of the page view: the visible areas of
// the visible pages (one request a page, priority 50, retargeted at every
// layout, abandoned at once when their area changes), and thumbnails of the
// pages around the first visible page (whole pages at a small scale,
// priority 20), whose list is rebuilt on a thread of its own so that the
// main thread never waits for the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "engineview/pdf_tile_cache.h"

namespace mvk {

// Runs a callback on its own thread with the latest value posted; a post
// interrupts a running callback, which stops at its next interruption point,
// and the newest value is served next.
template <class... Args>
class asynchronizer {
 public:
  explicit asynchronizer(std::function<void(Args...)> callback)
      : m_callback(std::move(callback)), m_thread([this] { run(); }) {}
  ~asynchronizer() {
    boost::this_thread::disable_interruption no_interruption;
    m_thread.interrupt();
    {
      boost::lock_guard<boost::mutex> guard(m_mutex);
      m_state = kStopping;
      m_condition.notify_all();
    }
    m_thread.join();
  }
  asynchronizer(const asynchronizer&) = delete;
  asynchronizer& operator=(const asynchronizer&) = delete;

  void post(Args... args) {
    m_thread.interrupt();
    boost::lock_guard<boost::mutex> guard(m_mutex);
    m_pending.emplace(std::move(args)...);
    m_condition.notify_all();
  }
  // Waits until nothing is pending and the callback is not running.
  void wait_until_idle() {
    boost::this_thread::disable_interruption no_interruption;
    boost::unique_lock<boost::mutex> lock(m_mutex);
    while (m_pending || m_state == kRunning) m_condition.wait(lock);
  }
  // Callbacks run to their end or interrupted.
  std::uint64_t runs() const { return m_runs.load(); }

 private:
  enum { kIdle, kRunning, kStopping };

  void run() {
    boost::unique_lock<boost::mutex> lock(m_mutex);
    for (;;) {
      try {
        boost::this_thread::interruption_point();
        while (!m_pending && m_state != kStopping) m_condition.wait(lock);
      } catch (const boost::thread_interrupted&) {
        continue;  // a post's interruption, consumed here
      }
      if (m_state == kStopping) return;
      std::tuple<Args...> value = std::move(*m_pending);
      m_pending.reset();
      m_state = kRunning;
      lock.unlock();
      try {
        std::apply(m_callback, std::move(value));
      } catch (...) {
        // Interrupted or failed: the next value is served all the same.
      }
      ++m_runs;
      lock.lock();
      if (m_state != kStopping) m_state = kIdle;
      m_condition.notify_all();
    }
  }

  std::optional<std::tuple<Args...>> m_pending;
  std::function<void(Args...)> m_callback;
  boost::mutex m_mutex;
  int m_state = kIdle;
  boost::condition_variable m_condition;
  std::atomic<std::uint64_t> m_runs{0};
  boost::thread m_thread;  // last: started once everything else exists
};

namespace pdf {

class pdf_tile_cache_page_view_requester final : public pdf_tile_cache_requester {
 public:
  static constexpr std::int64_t kProgressIntervalNs = 500'000'000;

  // The visible part of a page (pixels at the scale). defer false abandons
  // a drawing of the page at once unless the area lies inside the old one.
  void request(std::int32_t page, double sx, double sy, const mvk::int_rectangle& rect,
               bool defer);
  // The page is no longer visible: its request goes (defer false: its
  // drawing abandoned at once; defer true: at its next publication).
  void release(std::int32_t page, bool defer);
  std::shared_ptr<paint_request> next_request() override;
  // The request of a page, for tests.
  std::shared_ptr<paint_request> find(std::int32_t page);

 private:
  std::mutex m_mutex;
  std::map<std::int32_t, std::shared_ptr<paint_request>> m_requests;
};

class pdf_tile_cache_thumbnail_requester final : public pdf_tile_cache_requester {
 public:
  pdf_tile_cache_thumbnail_requester();
  ~pdf_tile_cache_thumbnail_requester() override;

  // Asks for the thumbnails of the pages around centre; returns at once.
  void prefetch(std::int32_t centre, unsigned long count);
  std::shared_ptr<paint_request> next_request() override;
  // The pages of the list in order, for tests.
  std::vector<std::int32_t> pages();
  void wait_until_idle() { m_async->wait_until_idle(); }
  std::uint64_t rebuilds() const { return m_async->runs(); }

  // The order of the list: c, c + 1, c − 1, c + 2, c + 3, c − 2, … (two
  // forward for each back), pages outside [0, page_count) skipped, count
  // pages after the centre.
  static std::vector<std::int32_t> thumbnail_order(std::int32_t centre, unsigned long count,
                                                   std::int32_t page_count);

 private:
  void rebuild(std::int32_t centre, unsigned long count);
  std::shared_ptr<paint_request> make_request(pdf_tile_cache& owner, std::int32_t page);

  std::mutex m_mutex;
  std::vector<std::shared_ptr<paint_request>> m_requests;
  std::unique_ptr<asynchronizer<std::int32_t, unsigned long>> m_async;
};

// Real rectangles to integer ones, truncated toward zero; std::overflow_error
// for a coordinate outside the 32-bit range (or not a number).
mvk::int_rectangle checked_int_rect(const mvk::box& r);
// The overlap of two real rectangles; an empty operand comes back as it is.
mvk::box intersect_rect(const mvk::box& a, const mvk::box& b);

}  // namespace pdf
}  // namespace mvk
