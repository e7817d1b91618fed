// nqutils::PointerList: the registries' list of pointers (not owned). An
// insertion into a full list reallocates to twice its capacity (2 for an
// empty one); insertion and removal at an index move the later items.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>

namespace nqutils {

template <class T>
class PointerList {
 public:
  PointerList() = default;
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;
  ~PointerList() { delete[] items_; }

  std::size_t count() const { return count_; }
  std::size_t capacity() const { return capacity_; }
  T* operator[](std::size_t index) const {
    assert(index < count_);
    return items_[index];
  }

  void append(T* item) { insert(count_, item); }
  void insert(std::size_t index, T* item) {
    assert(index <= count_);
    if (count_ == capacity_) {
      const std::size_t capacity = capacity_ ? 2 * capacity_ : 2;
      T** items = new T*[capacity];
      if (count_) std::memcpy(items, items_, count_ * sizeof(T*));
      delete[] items_;
      items_ = items;
      capacity_ = capacity;
    }
    std::memmove(items_ + index + 1, items_ + index, (count_ - index) * sizeof(T*));
    items_[index] = item;
    ++count_;
  }
  void remove(std::size_t index) {
    assert(index < count_);
    std::memmove(items_ + index, items_ + index + 1, (count_ - index - 1) * sizeof(T*));
    --count_;
  }
  // The index of the item, or -1.
  std::ptrdiff_t indexOf(const T* item) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (items_[i] == item) return static_cast<std::ptrdiff_t>(i);
    return -1;
  }

 private:
  T** items_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace nqutils
