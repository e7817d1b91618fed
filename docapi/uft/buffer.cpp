/*
 * Stores resizable bytes as a BufferStruct inside a struct block, with the bytes themselves owned
 * through a BufferManager. The descriptor's callbacks pass destruction and copying on to that
 * manager, and StdBufferManager takes its memory from the current Runtime. Buffer builds and
 * resizes such structs, so whatever replaces the bytes must keep data, capacity and manager in
 * step.
 */
#include "docapi/uft/buffer.h"

#include <algorithm>
#include <cstring>

#include "docapi/uft/runtime.h"
#include "docapi/uft/string.h"
#include "docapi/uft/struct_types.h"

namespace uft {
namespace {

void destroyBuffer(const StructDescriptor&, void* data) {
  auto& buffer = *static_cast<BufferStruct*>(data);
  // A struct without a manager is blank and owns no bytes.
  if (buffer.manager) buffer.manager->release(buffer);
}

void copyBuffer(const StructDescriptor&, void* destination, const void* source) {
  const auto& from = *static_cast<const BufferStruct*>(source);
  auto& to = *static_cast<BufferStruct*>(destination);
  // A blank source thus yields a blank copy, and clone starts from defined fields.
  std::memset(&to, 0, sizeof to);
  if (from.manager) from.manager->clone(from, to, from.flags);
}

String bufferToString(const StructDescriptor&, const void* data) {
  const auto& buffer = *static_cast<const BufferStruct*>(data);
  return String(buffer.manager ? buffer.manager->name() : "uft::BufferStruct[BLANK]");
}

}  // namespace

const StructDescriptor types::kBufferStruct = {
    sizeof(BufferStruct), "BufferStruct", destroyBuffer, copyBuffer, bufferToString,
    nullptr,              nullptr,        nullptr,       nullptr};

void StdBufferManager::initialise(BufferStruct& buffer, std::size_t capacity,
                                  std::uint32_t flags) {
  buffer.data = static_cast<std::uint8_t*>(Runtime::current().allocateRaw(capacity));
  buffer.manager = this;
  buffer.length = 0;
  buffer.capacity = capacity;
  buffer.flags = flags;
  buffer.pinCount = 0;
}

void StdBufferManager::reserve(BufferStruct& buffer, std::size_t capacity) {
  Runtime& runtime = Runtime::current();
  // The new bytes are obtained before the old ones are freed, so an exception here leaves the
  // buffer as it was. Afterwards, pointers into the old bytes are stale. A capacity below the
  // length cuts the content.
  auto* bytes = static_cast<std::uint8_t*>(runtime.allocateRaw(capacity));
  const std::size_t kept = std::min(buffer.length, capacity);
  if (kept) std::memcpy(bytes, buffer.data, kept);
  // freeRaw is given the capacity the bytes were allocated with, so this must come before the
  // field is updated.
  if (buffer.data) runtime.freeRaw(buffer.capacity, buffer.data);
  buffer.data = bytes;
  buffer.length = kept;
  buffer.capacity = capacity;
}

void StdBufferManager::clone(const BufferStruct& source, BufferStruct& destination,
                             std::uint32_t flags) {
  // The copy is sized by content, not by the source's capacity: 10 bytes in a buffer of 100 give a
  // capacity of 10. An empty source still gets one byte. Bytes already held by the destination are
  // not freed, so it must own none.
  const std::size_t capacity = std::max<std::size_t>(source.length, 1);
  destination.data = static_cast<std::uint8_t*>(Runtime::current().allocateRaw(capacity));
  if (source.length) std::memcpy(destination.data, source.data, source.length);
  destination.manager = this;
  destination.capacity = capacity;
  destination.length = source.length;
  destination.flags = flags;
  destination.pinCount = 0;
}

void StdBufferManager::release(BufferStruct& buffer) {
  if (buffer.data) Runtime::current().freeRaw(buffer.capacity, buffer.data);
  // With data cleared, a second release frees nothing.
  buffer.data = nullptr;
  buffer.length = 0;
  buffer.capacity = 0;
}

Buffer::Buffer(std::size_t capacity, std::uint32_t flags)
    : Buffer(capacity, flags, Runtime::current().defaultBufferManager()) {}

Buffer::Buffer(std::size_t capacity, std::uint32_t flags, BufferManager& manager) {
  // The bytes are allocated before the struct block exists, so a failed
  // allocation leaves nothing half made.
  BufferStruct fresh{};
  manager.initialise(fresh, std::max<std::size_t>(capacity, 1), flags);
  try {
    *static_cast<BufferStruct*>(newStruct(types::kBufferStruct)) = fresh;
  } catch (...) {
    // Until the struct is stored in its block, no destructor would free the bytes. Once stored,
    // destroyBuffer does.
    manager.release(fresh);
    throw;
  }
}

Buffer Buffer::fromBytes(const void* bytes, std::size_t length) {
  Buffer buffer(length, kBufferWritable | kBufferResizable);
  BufferStruct& b = buffer.bufferStruct();
  // The data pointer is read and written only while the buffer is pinned.
  buffer.pin();
  if (length) std::memcpy(b.data, bytes, length);
  b.length = length;
  buffer.unpin();
  return buffer;
}

Buffer Buffer::fromValue(const Value& value) {
  Buffer buffer;
  // A value of another type leaves the result default-constructed instead of failing.
  if (value.isStruct(types::kBufferStruct)) static_cast<Value&>(buffer) = value;
  return buffer;
}

void Buffer::resize(Value& buffer, std::size_t n) {
  BufferStruct& b = structOf(buffer);
  if (b.capacity < n) {
    if (b.flags & kBufferResizable) {
      // Grows inside the same block, so every value that shares the block sees the change.
      b.manager->reserve(b, std::max(n, detail::arraySize(b.capacity, 2)));
    } else {
      // A buffer that may not be resized is left untouched. The content moves to a new block, and
      // only the caller's value is switched to it: growing from 8 to 20 bytes leaves other holders
      // with the old 8.
      Buffer grown(n, kBufferWritable | kBufferResizable);
      if (b.length) std::memcpy(grown.data(), b.data, b.length);
      grown.bufferStruct().length = b.length;
      buffer = std::move(grown);
    }
  } else if (!(b.flags & kBufferWritable)) {
    Buffer writable;
    auto& copy = *static_cast<BufferStruct*>(writable.newStruct(types::kBufferStruct));
    b.manager->clone(b, copy, kBufferWritable);
    buffer = std::move(writable);
  }
  // The assignments above may have dropped the block that b refers to, so the struct is looked up
  // again. Bytes added beyond the old length are not filled in here.
  structOf(buffer).length = n;
}

Buffer Buffer::writableCopy(Buffer buffer) {
  // The parameter is a handle of its own, so makeUnique acts on it and not on the caller's
  // variable.
  buffer.makeUnique();
  return buffer;
}

}  // namespace uft
