// PageID: how every layer above the engine names a page. It keeps naming
// the same page while pages are deleted, restored or moved: m_id is the
// page's position when its PageMap was built and never changes, so it must
// not be used as the current position. {null, -2} is the no-page value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace morvane::pdf::document {

class PageMap;

// The index of no page.
inline constexpr std::int32_t kNoPageIndex = -2;

struct PageID {
  PageMap* m_map = nullptr;
  std::int32_t m_id = kNoPageIndex;

  // Empty when it names no map or no page; callers test this before a
  // look-up.
  bool empty() const { return m_map == nullptr || m_id == kNoPageIndex; }
  bool operator==(const PageID&) const = default;
};

inline constexpr PageID kNoPage{};

}  // namespace morvane::pdf::document

template <>
struct std::hash<morvane::pdf::document::PageID> {
  std::size_t operator()(const morvane::pdf::document::PageID& id) const noexcept {
    return id.m_map ? static_cast<std::size_t>(static_cast<std::int64_t>(id.m_id)) : 0;
  }
};
