// nq::DataManager: what stands behind the handle of an nq::String or an
// nq::Data. Text and bytes cross the document API as a pair {manager,
// handle}; the manager knows what the handle is (a uft string, a uft byte
// buffer, or caller memory) and how to read, share and release it, so the
// application side never sees the value runtime and the engine side
// converts without copying when it can.
//
// Each concrete manager has one process-wide instance. Handles may be
// copied and released on any thread: managers only retain, pin and release
// uft values (a buffer-backed handle is pinned and unpinned on one thread
// at a time).
#pragma once

#include <cstddef>
#include <cstdint>

namespace nq {

class DataManager;

// The two words of an nq::String or nq::Data: null manager for the null
// string or empty data.
struct DataPair {
  const DataManager* m_manager = nullptr;
  std::uint64_t m_handle = 0;
};

class DataManager {
 public:
  virtual ~DataManager() = default;
  // The address of a static integer owned by the manager's class: the kind
  // of handle it deals in.
  virtual const int* typeTag() const = 0;
  // The first byte, and the length when asked.
  virtual const std::uint8_t* data(std::uint64_t handle, std::size_t* length) const = 0;
  // Makes the destination a second owner of the source's content.
  virtual void copy(const DataPair& source, DataPair& destination) const = 0;
  virtual void release(std::uint64_t handle) const = 0;
};

// Handles that are uft value words.
class UFTDataManager : public DataManager {};

// A uft::String value word: its bytes.
class StringDataManager final : public UFTDataManager {
 public:
  static const StringDataManager& instance() noexcept;
  const int* typeTag() const override;
  const std::uint8_t* data(std::uint64_t handle, std::size_t* length) const override;
  void copy(const DataPair& source, DataPair& destination) const override;
  void release(std::uint64_t handle) const override;
};

// A uft buffer value word, pinned while held: its bytes.
class BufferDataManager final : public UFTDataManager {
 public:
  static const BufferDataManager& instance() noexcept;
  const int* typeTag() const override;
  const std::uint8_t* data(std::uint64_t handle, std::size_t* length) const override;
  void copy(const DataPair& source, DataPair& destination) const override;
  void release(std::uint64_t handle) const override;
};

// Caller memory, not owned: the handle is the address of a {bytes, length}
// record inside the nq::Data itself. A copy always owns a private buffer.
class TransientDataManager final : public DataManager {
 public:
  struct Record {
    const void* bytes;
    std::size_t length;
  };
  static const TransientDataManager& instance() noexcept;
  const int* typeTag() const override;
  const std::uint8_t* data(std::uint64_t handle, std::size_t* length) const override;
  void copy(const DataPair& source, DataPair& destination) const override;
  void release(std::uint64_t handle) const override {}
};

}  // namespace nq
