// The one replaceable object of a kind the file model asks through a
// shared() accessor: what the app installs at start (or a test), else a
// default made at the first use.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace app {

template <class T>
class KNInstalled {
 public:
  using MakeDefault = std::shared_ptr<T> (*)();
  explicit KNInstalled(MakeDefault make_default) : make_default_(make_default) {}

  // Kept until the process ends or another one is installed.
  T& get() {
    const std::lock_guard lock(mutex_);
    if (!installed_) installed_ = make_default_();
    return *installed_;
  }
  // Null: a new default at the next use. Answers the previous one.
  std::shared_ptr<T> install(std::shared_ptr<T> object) {
    const std::lock_guard lock(mutex_);
    std::swap(installed_, object);
    return object;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<T> installed_;
  MakeDefault make_default_;
};

}  // namespace app
