/*
 * Implements the three kinds of handle as stateless objects, so ownership is counted in the uft
 * values themselves. Copying a string or buffer handle adds a reference, for a buffer also a pin,
 * and release takes back the same. A transient handle owns nothing, and its copy becomes a buffer
 * handle.
 */
#include "docapi/nq/data_manager.h"

#include "docapi/uft/buffer.h"
#include "docapi/uft/string.h"

namespace nq {
namespace {

// The managers hold no state: constant-initialised singletons, valid before
// any static initialiser runs.
constinit const StringDataManager stringManager;
constinit const BufferDataManager bufferManager;
constinit const TransientDataManager transientManager;

// Only the addresses of these count: each holds 0, but distinct objects have distinct addresses,
// which tells the kinds apart.
constinit const int stringTag = 0;
constinit const int bufferTag = 0;
constinit const int transientTag = 0;

// The handle is the block's address plus 1, so 0x1001 leads to the header at 0x1000, and the
// buffer's record is its payload. Only handles made from buffer values may come here.
uft::BufferStruct& bufferOf(std::uint64_t handle) {
  auto* block = reinterpret_cast<uft::BlockHeader*>(static_cast<std::uintptr_t>(handle - 1));
  return *reinterpret_cast<uft::BufferStruct*>(block->payload());
}

}  // namespace

const StringDataManager& StringDataManager::instance() noexcept { return stringManager; }
const int* StringDataManager::typeTag() const { return &stringTag; }

const std::uint8_t* StringDataManager::data(std::uint64_t handle, std::size_t* length) const {
  // The local string gives up one reference when it goes, so one is added first. The bytes
  // returned are good only while the caller's handle holds the string.
  const uft::String s = uft::String::adoptString(uft::Value::retain(handle));
  if (length) *length = s.length();
  return reinterpret_cast<const std::uint8_t*>(s.c_str());
}

// The destination is overwritten without being released, so it must own nothing on entry.
void StringDataManager::copy(const DataPair& source, DataPair& destination) const {
  uft::Value::retainWord(source.m_handle);
  destination = source;
}

void StringDataManager::release(std::uint64_t handle) const { uft::Value::releaseWord(handle); }

const BufferDataManager& BufferDataManager::instance() noexcept { return bufferManager; }
const int* BufferDataManager::typeTag() const { return &bufferTag; }

const std::uint8_t* BufferDataManager::data(std::uint64_t handle, std::size_t* length) const {
  const uft::BufferStruct& buffer = bufferOf(handle);
  if (length) *length = buffer.length;
  return buffer.data;
}

void BufferDataManager::copy(const DataPair& source, DataPair& destination) const {
  uft::Value::retainWord(source.m_handle);
  uft::BufferStruct& buffer = bufferOf(source.m_handle);
  buffer.manager->pin(buffer);
  destination = source;
}

void BufferDataManager::release(std::uint64_t handle) const {
  uft::BufferStruct& buffer = bufferOf(handle);
  // Unpinning comes first: releasing the word may free the block that buffer refers to.
  buffer.manager->unpin(buffer);
  uft::Value::releaseWord(handle);
}

const TransientDataManager& TransientDataManager::instance() noexcept { return transientManager; }
const int* TransientDataManager::typeTag() const { return &transientTag; }

const std::uint8_t* TransientDataManager::data(std::uint64_t handle, std::size_t* length) const {
  const auto& record = *reinterpret_cast<const Record*>(static_cast<std::uintptr_t>(handle));
  if (length) *length = record.length;
  return static_cast<const std::uint8_t*>(record.bytes);
}

void TransientDataManager::copy(const DataPair& source, DataPair& destination) const {
  const auto& record = *reinterpret_cast<const Record*>(static_cast<std::uintptr_t>(source.m_handle));
  uft::Buffer buffer = uft::Buffer::fromBytes(record.bytes, record.length);
  // This pin is the one BufferDataManager::release takes back; detach then hands the reference to
  // the destination.
  buffer.pin();
  destination.m_manager = &BufferDataManager::instance();
  destination.m_handle = buffer.detach();
}

}  // namespace nq
