// Appendages: helper objects hung on an owner (a document's caches), at most
// one of each type, created on first use and destroyed with the owner, the
// latest created first. Look-up and insertion run under the owner's mutex;
// a missing appendage is built outside it, and when two threads build the
// same type at once the first one inserted wins and the other is destroyed.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mvk::appendage_detail {

class node_base {
 public:
  virtual ~node_base() = default;
};

template <class T>
class node final : public node_base {
 public:
  template <class... Args>
  explicit node(Args&&... args) : value(std::forward<Args>(args)...) {}
  T value;
};

class appendage_table {
 public:
  appendage_table() = default;
  appendage_table(const appendage_table&) = delete;
  appendage_table& operator=(const appendage_table&) = delete;
  ~appendage_table() {
    while (!order_.empty()) {
      std::unique_ptr<node_base> last = std::move(order_.back());
      order_.pop_back();
    }
  }

  // The appendage of type T, or null.
  template <class T>
  T* find() {
    std::lock_guard<std::mutex> lock(mutex_);
    return find_locked<T>();
  }

  // The appendage of type T, built by build() (returning a
  // std::unique_ptr<node<T>>) when missing. A failing build leaves nothing.
  template <class T, class Build>
  T& get_or_create(Build&& build) {
    if (T* found = find<T>()) return *found;
    std::unique_ptr<node<T>> made = build();
    std::unique_lock<std::mutex> lock(mutex_);
    if (T* found = find_locked<T>()) {
      lock.unlock();
      made.reset();  // the loser goes outside the lock
      return *found;
    }
    T* value = &made->value;
    index_.emplace(std::type_index(typeid(T)), made.get());
    order_.push_back(std::move(made));
    return *value;
  }

 private:
  template <class T>
  T* find_locked() {
    auto it = index_.find(std::type_index(typeid(T)));
    return it == index_.end() ? nullptr : &static_cast<node<T>*>(it->second)->value;
  }

  std::mutex mutex_;
  std::unordered_map<std::type_index, node_base*> index_;
  std::vector<std::unique_ptr<node_base>> order_;
};

}  // namespace mvk::appendage_detail
