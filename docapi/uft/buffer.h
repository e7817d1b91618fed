// uft::Buffer: a byte buffer as a value (struct type "BufferStruct"). The
// bytes belong to a uft::BufferManager, which allocates, grows, clones and
// frees them; the runtime's default manager is uft::StdBufferManager. A
// buffer is writable (flag bit 0) and/or resizable (flag bit 2); while its
// pin count is above 0 its holders rely on the bytes not moving. Pin counts
// are plain integers: one thread at a time pins and unpins a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "docapi/uft/value.h"

namespace uft {

inline constexpr std::uint32_t kBufferWritable = 1;
inline constexpr std::uint32_t kBufferResizable = 4;

class BufferManager;

// The data of a "BufferStruct" (40 bytes).
struct BufferStruct {
  BufferManager* manager;
  std::uint8_t* data;
  std::size_t length;    // bytes in use
  std::size_t capacity;  // bytes allocated
  std::uint32_t flags;
  std::uint32_t pinCount;
};
static_assert(sizeof(BufferStruct) == 40);

class BufferManager {
 public:
  virtual ~BufferManager() = default;
  // manager = this, capacity bytes of new memory, length 0, the flags,
  // pin count 0.
  virtual void initialise(BufferStruct& buffer, std::size_t capacity, std::uint32_t flags) = 0;
  // New memory of the new capacity holding min(length, capacity) bytes;
  // the length is cut to the capacity.
  virtual void reserve(BufferStruct& buffer, std::size_t capacity) = 0;
  // Fills the (zeroed) destination with a copy of the source's bytes:
  // capacity max(length, 1), the flags given, pin count 0.
  virtual void clone(const BufferStruct& source, BufferStruct& destination,
                     std::uint32_t flags) = 0;
  virtual void pin(BufferStruct& buffer) = 0;
  virtual void unpin(BufferStruct& buffer) = 0;
  // Frees the bytes; length and capacity become 0 and data null.
  virtual void release(BufferStruct& buffer) = 0;
  virtual const char* name() const = 0;
};

// Bytes from the runtime's raw allocation.
class StdBufferManager final : public BufferManager {
 public:
  void initialise(BufferStruct& buffer, std::size_t capacity, std::uint32_t flags) override;
  void reserve(BufferStruct& buffer, std::size_t capacity) override;
  void clone(const BufferStruct& source, BufferStruct& destination,
             std::uint32_t flags) override;
  void pin(BufferStruct& buffer) override { ++buffer.pinCount; }
  void unpin(BufferStruct& buffer) override { --buffer.pinCount; }
  void release(BufferStruct& buffer) override;
  const char* name() const override { return "uft::StdBufferManager"; }
};

class Buffer : public Value {
 public:
  Buffer() = default;
  // A new buffer of capacity max(capacity, 1) and length 0 from the default
  // manager, or from the one given.
  Buffer(std::size_t capacity, std::uint32_t flags);
  Buffer(std::size_t capacity, std::uint32_t flags, BufferManager& manager);
  // A writable, resizable (flags 5) copy of the bytes.
  static Buffer fromBytes(const void* bytes, std::size_t length);
  // The value itself when it is a buffer, else null.
  static Buffer fromValue(const Value& value);

  // Makes the length n: a resizable buffer grows through its manager to
  // max(n, 2 * capacity); one that cannot grow is replaced by a new
  // writable, resizable buffer of capacity n holding its bytes; one that
  // has room but is not writable is replaced by a writable clone.
  void resize(std::size_t n) { resize(*this, n); }
  // The same on any value holding a buffer (which it may replace).
  static void resize(Value& buffer, std::size_t n);
  // The buffer itself when the argument is its only holder (pass it by
  // move), else a clone.
  static Buffer writableCopy(Buffer buffer);

  std::uint8_t* data() const { return bufferStruct().data; }
  std::size_t length() const { return bufferStruct().length; }
  std::size_t capacity() const { return bufferStruct().capacity; }
  std::uint32_t flags() const { return bufferStruct().flags; }
  bool isWritable() const { return (flags() & kBufferWritable) != 0; }
  bool isResizable() const { return (flags() & kBufferResizable) != 0; }
  void pin() const { bufferStruct().manager->pin(bufferStruct()); }
  void unpin() const { bufferStruct().manager->unpin(bufferStruct()); }

  BufferStruct& bufferStruct() const { return structOf(*this); }
  // The data of a value holding a buffer.
  static BufferStruct& structOf(const Value& buffer) {
    return *static_cast<BufferStruct*>(buffer.structData());
  }
};

}  // namespace uft
