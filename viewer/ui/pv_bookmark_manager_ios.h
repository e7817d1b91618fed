// The outline manager of the document screen: each outline entry read on
// the engine thread reaches the outline menu, its delegate, on the main
// loop.
#pragma once

#include <cstddef>
#include <memory>

#include "viewer/core/pv_bookmark_manager.h"

namespace folivo {

class PVBookmarkManagerDelegate {
 public:
  virtual ~PVBookmarkManagerDelegate() = default;
  // An entry and its index among its parent's children (main loop).
  virtual void addBookmark(const PVBookmark* entry, std::size_t index) = 0;
};

class PVBookmarkManagerIOS final : public PVBookmarkManager {
 public:
  using PVBookmarkManager::PVBookmarkManager;
  // Held weakly.
  void setDelegate(std::weak_ptr<PVBookmarkManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  void addBookmarkToUI(const PVBookmark* entry, std::size_t index) override {
    if (auto delegate = delegate_.lock()) delegate->addBookmark(entry, index);
  }

 private:
  std::weak_ptr<PVBookmarkManagerDelegate> delegate_;
};

}  // namespace folivo
