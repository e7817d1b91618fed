// A thread-safe broadcaster: listeners connect a callable and are called, in
// the order they connected, with every value broadcast. A listener handle
// owns its entry (destroying the handle disconnects it) and shares the
// broadcaster, so a handle stays usable after the broadcaster's owner (say,
// a document's page geometry map) is gone.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

namespace mvk::broadcast_detail {

template <class Signature>
class broadcaster_impl;

template <class... Args>
class broadcaster_impl<void(Args...)>
    : public std::enable_shared_from_this<broadcaster_impl<void(Args...)>> {
 public:
  using callable = std::function<void(Args...)>;

  class listener {
   public:
    listener() = default;
    listener(listener&& other) noexcept = default;
    listener& operator=(listener&& other) noexcept {
      if (this != &other) {
        disconnect();
        m_broadcaster = std::move(other.m_broadcaster);
        m_impl = other.m_impl;
      }
      return *this;
    }
    ~listener() { disconnect(); }

    bool connected() const { return m_broadcaster != nullptr; }
    void disconnect() {
      if (!m_broadcaster) return;
      {
        std::lock_guard<std::mutex> lock(m_broadcaster->mutex_);
        m_broadcaster->listeners_.erase(m_impl);
      }
      m_broadcaster.reset();
    }

   private:
    friend class broadcaster_impl;
    listener(std::shared_ptr<broadcaster_impl> broadcaster,
             typename std::list<callable>::iterator impl)
        : m_broadcaster(std::move(broadcaster)), m_impl(impl) {}

    std::shared_ptr<broadcaster_impl> m_broadcaster;
    typename std::list<callable>::iterator m_impl;
  };

  static std::shared_ptr<broadcaster_impl> create() {
    return std::shared_ptr<broadcaster_impl>(new broadcaster_impl());
  }

  // Appends a listener entry; it receives broadcasts until the handle goes.
  listener connect(callable f) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.push_back(std::move(f));
    return listener(this->shared_from_this(), std::prev(listeners_.end()));
  }

  // Calls every listener in connection order, under the broadcaster's mutex:
  // a listener must not connect or disconnect listeners of this broadcaster.
  // An empty callable throws std::bad_function_call.
  void broadcast(Args... args) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (callable& f : listeners_) f(args...);
  }

 private:
  broadcaster_impl() = default;

  std::mutex mutex_;
  std::list<callable> listeners_;
};

}  // namespace mvk::broadcast_detail
