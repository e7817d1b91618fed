// Key-value observing of our own: an object announces that the value under
// a key will change and that it did; observers of that key hear both. An
// observer stays registered while its Observation lives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dispatch/observation.h"

namespace platform::dispatch {

enum class Change { kWill, kDid };

class Observable {
 public:
  using Observer = std::function<void(std::string_view key, Change change)>;

  Observable() = default;
  // Observers belong to the object, not to its value: copies start with
  // none.
  Observable(const Observable&) : Observable() {}
  Observable& operator=(const Observable&) { return *this; }
  virtual ~Observable();

  [[nodiscard]] Observation Observe(std::string key, Observer observer);

 protected:
  void WillChange(std::string_view key) { Notify(key, Change::kWill); }
  void DidChange(std::string_view key) { Notify(key, Change::kDid); }
  // will-change, the assignment, did-change.
  template <class T, class U>
  void SetObserved(std::string_view key, T& field, U&& value) {
    WillChange(key);
    field = std::forward<U>(value);
    DidChange(key);
  }

 private:
  struct Entry {
    std::string key;
    Observer observer;
    bool removed = false;
  };
  void Notify(std::string_view key, Change change);

  // Shared with the observations, which may outlive the object.
  std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_ =
      std::make_shared<std::vector<std::shared_ptr<Entry>>>();
};

}  // namespace platform::dispatch
