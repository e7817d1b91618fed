/*
 * Implements a string as a manager and handle pair, in which the manager copies, reads and
 * releases the handle. Incoming text goes through a uft string, whose detached value becomes the
 * handle under StringDataManager. A pair without a manager is the null string and has nothing to
 * release.
 */
#include "docapi/nq/string.h"

#include <cstring>

namespace nq {

String::String(const char* text) {
  if (text) *this = String(uft::String(text));
}

String::String(const char* bytes, std::size_t length) {
  if (bytes) *this = String(uft::String(bytes, length));
}

String::String(const uft::String& text) {
  if (text.isNull()) return;
  pair_.m_manager = &StringDataManager::instance();
  // detach keeps the temporary from dropping the reference, which the handle now owns until the
  // manager releases it.
  pair_.m_handle = uft::Value(text).detach();
}

String::String(const String& other) {
  if (other.pair_.m_manager) other.pair_.m_manager->copy(other.pair_, pair_);
}

String& String::operator=(const String& other) {
  const DataPair old = pair_;
  if (other.pair_.m_manager) {
    DataPair copy;
    other.pair_.m_manager->copy(other.pair_, copy);
    pair_ = copy;
  } else {
    pair_ = {};
  }
  if (old.m_manager) old.m_manager->release(old.m_handle);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  // Without this test a self-move would clear the pair and release its own handle.
  if (this != &other) {
    const DataPair old = pair_;
    pair_ = other.pair_;
    other.pair_ = {};
    if (old.m_manager) old.m_manager->release(old.m_handle);
  }
  return *this;
}

String::~String() {
  if (pair_.m_manager) pair_.m_manager->release(pair_.m_handle);
}

std::size_t String::length() const { return view().size(); }

std::string_view String::view() const {
  if (!pair_.m_manager) return {};
  std::size_t length = 0;
  const std::uint8_t* bytes = pair_.m_manager->data(pair_.m_handle, &length);
  return {reinterpret_cast<const char*>(bytes), length};
}

const char* String::c_str() const {
  // Text under another manager also yields "", so a non-null string can look empty here; view()
  // still reads it.
  if (pair_.m_manager != &StringDataManager::instance()) return "";
  return reinterpret_cast<const char*>(pair_.m_manager->data(pair_.m_handle, nullptr));
}

uft::String String::toUFTString() const {
  if (!pair_.m_manager) return uft::String();
  if (pair_.m_manager == &StringDataManager::instance())
    return uft::String::adoptString(uft::Value::retain(pair_.m_handle));
  const std::string_view bytes = view();
  return uft::String(bytes.data(), bytes.size());
}

}  // namespace nq
