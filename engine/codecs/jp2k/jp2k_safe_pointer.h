// A pointer that knows the buffer it may address. Every access through it is
// checked; stepping outside the buffer throws IJP2KException code 14.
#pragma once

#include <cstdint>

#include "engine/codecs/jp2k/jp2k_exception.h"

template <class T>
struct JP2KSafePointer {
  T* current = nullptr;
  T* begin = nullptr;
  T* end = nullptr;

  JP2KSafePointer() = default;
  JP2KSafePointer(T* b, T* e) : current(b), begin(b), end(e) {}

  void Check(const T* p) const {
    if (p < begin || p >= end) JP2K_THROW(kJP2KBoundsCheckFailed);
  }
  T& operator*() const {
    Check(current);
    return *current;
  }
  T& operator[](std::int64_t i) const {
    Check(current + i);
    return current[i];
  }
  JP2KSafePointer& operator++() {
    ++current;
    return *this;
  }
  JP2KSafePointer& operator+=(std::int64_t n) {
    current += n;
    return *this;
  }
  JP2KSafePointer& operator-=(std::int64_t n) {
    current -= n;
    return *this;
  }
  std::int64_t Offset() const { return current - begin; }
};
