/*
 * Pairs bytes with the manager that can read, share and release them, and sends each such request
 * through that pair. A null manager stands for empty data, so it is tested before each call.
 */
#include "docapi/nq/data.h"

#include "docapi/uft/buffer.h"
#include "docapi/uft/struct_types.h"

namespace nq {

Data::Data(const uft::Value& value) {
  if (value.isStruct(uft::types::kBufferStruct)) {
    uft::Buffer::structOf(value).manager->pin(uft::Buffer::structOf(value));
    pair_.m_manager = &BufferDataManager::instance();
    pair_.m_handle = uft::Value(value).detach();
  } else if (value.isString()) {
    pair_.m_manager = &StringDataManager::instance();
    pair_.m_handle = uft::Value(value).detach();
  }
}

Data::Data(const void* bytes, std::size_t length) {
  if (!bytes) return;
  record_ = {bytes, length};
  pair_.m_manager = &TransientDataManager::instance();
  pair_.m_handle = reinterpret_cast<std::uintptr_t>(&record_);
}

// record_ stays null even when other is transient: the manager then answers a buffer handle, as
// one to other's record would dangle once other is gone.
Data::Data(const Data& other) {
  if (other.pair_.m_manager) other.pair_.m_manager->copy(other.pair_, pair_);
}

Data& Data::operator=(const Data& other) {
  if (this == &other) return *this;
  // The new content is taken before the old is released, so a buffer held by both sides never
  // loses its last reference in between.
  const DataPair old = pair_;
  DataPair copy;
  if (other.pair_.m_manager) other.pair_.m_manager->copy(other.pair_, copy);
  pair_ = copy;
  if (old.m_manager) old.m_manager->release(old.m_handle);
  return *this;
}

Data::~Data() {
  if (pair_.m_manager) pair_.m_manager->release(pair_.m_handle);
}

std::size_t Data::length() const {
  std::size_t length = 0;
  if (pair_.m_manager) pair_.m_manager->data(pair_.m_handle, &length);
  return length;
}

const std::uint8_t* Data::data() const {
  return pair_.m_manager ? pair_.m_manager->data(pair_.m_handle, nullptr) : nullptr;
}

bool Data::isTransient() const { return pair_.m_manager == &TransientDataManager::instance(); }

}  // namespace nq
