// nq::String: text as it crosses the document API, a pair {data manager,
// handle}. Built from literals on the application side (the string manager
// then holds a uft string of the bytes) and from uft strings on the engine
// side (held without copying). A null string and an empty one compare
// equal.
#pragma once

#include <cstddef>
#include <string_view>

#include "docapi/nq/data_manager.h"
#include "docapi/uft/string.h"

namespace nq {

class String {
 public:
  String() noexcept = default;
  // Null pointer: the null string.
  String(const char* text);  // NOLINT(google-explicit-constructor)
  String(const char* bytes, std::size_t length);
  // The null value gives the null string; else the value is held.
  String(const uft::String& text);  // NOLINT(google-explicit-constructor)
  String(const String& other);
  String(String&& other) noexcept : pair_(other.pair_) { other.pair_ = {}; }
  // Copies first, then releases the old handle: safe for self-assignment.
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String();

  bool isNull() const { return pair_.m_manager == nullptr; }
  std::size_t length() const;
  // The bytes (not NUL-terminated in general); empty for the null string.
  std::string_view view() const;
  // NUL-terminated text: the held string's own bytes when the string
  // manager holds it (every string this layer makes), else "".
  const char* c_str() const;

  // The held uft string (no copy) with the string manager; a new one with
  // any other; null for the null string.
  uft::String toUFTString() const;
  uft::Value toUFTValue() const { return toUFTString(); }

  bool operator==(const String& other) const { return view() == other.view(); }
  bool operator!=(const String& other) const { return !(*this == other); }

  const DataPair& pair() const { return pair_; }

 private:
  DataPair pair_;
};

}  // namespace nq
