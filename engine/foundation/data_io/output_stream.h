// The byte sinks every byte the PDF writer produces goes through: a file
// (FileOutputStream), a growable memory block (BufferedOutputStream) and a
// tee that shows each written span to a callback (OutputStreamWriteObserver,
// which the cross-reference writer uses to digest exactly the bytes of a
// table). Tell is exact at every moment, buffered bytes included: the
// writer records it as object offsets.
//
// Every failure of the file sink is an exception (mvk::unknown for the
// system's refusals, std::overflow_error for sizes), never a silent short
// write: a save that reports success has all its bytes on the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::data_io {

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void Write(const void* bytes, std::uint64_t count) = 0;
  // Bytes in the sink so far.
  virtual std::int64_t Tell() = 0;
  virtual void Flush() = 0;

  void Write(std::string_view text) { Write(text.data(), text.size()); }
};

class FileOutputStream final : public OutputStream {
 public:
  enum class Mode {
    // Creates the file or empties an existing one (permission bits 0666
    // less the umask).
    kCreate,
    // Opens an existing file and appends to it.
    kAppend,
    // Creates a file that must not exist yet, with the given permission
    // bits: the temporary file of a safe save.
    kCreateNew,
  };

  // Buffers of a file opened to create flush once they grow past this.
  static constexpr std::uint64_t kCreateFlushThreshold = 512000;

  // Opening failures are mvk::unknown.
  FileOutputStream(const std::string& path, Mode mode, unsigned permissions = 0666);
  // Writes what is buffered and closes the file; failures there are
  // ignored (call Flush and Close to see them).
  ~FileOutputStream() override;
  FileOutputStream(const FileOutputStream&) = delete;
  FileOutputStream& operator=(const FileOutputStream&) = delete;

  // Buffers the bytes; a file opened to create hands them to the system
  // when the buffer passes the threshold. Appending keeps them until Flush.
  void Write(const void* bytes, std::uint64_t count) override;
  using OutputStream::Write;
  std::int64_t Tell() override;
  // Hands every buffered byte to the system (a short write is retried,
  // a failing one is mvk::unknown).
  void Flush() override;
  // Cuts the file to length bytes and positions at its end; call it before
  // writing.
  void Truncate(std::uint64_t length);
  // Flushes and makes the file's bytes durable (fsync).
  void Sync();
  // Flushes and closes; a failing close is mvk::unknown. Further calls
  // other than the destructor are mvk::unknown.
  void Close();

 private:
  void RequireOpen() const;

  int fd_ = -1;
  Mode mode_;
  // The file position where the buffer's bytes will go.
  std::uint64_t file_position_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// Bytes kept in memory; the owner reads them after writing.
class BufferedOutputStream final : public OutputStream {
 public:
  BufferedOutputStream() { bytes_.reserve(4096); }
  void Write(const void* bytes, std::uint64_t count) override;
  using OutputStream::Write;
  std::int64_t Tell() override { return static_cast<std::int64_t>(bytes_.size()); }
  void Flush() override {}

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Passes every write on to the target, then shows it to the callback.
class OutputStreamWriteObserver final : public OutputStream {
 public:
  using Callback = std::function<void(const std::uint8_t* bytes, std::uint64_t count)>;
  OutputStreamWriteObserver(OutputStream& target, Callback callback)
      : target_(target), callback_(std::move(callback)) {}
  void Write(const void* bytes, std::uint64_t count) override;
  using OutputStream::Write;
  std::int64_t Tell() override { return target_.Tell(); }
  void Flush() override { target_.Flush(); }

 private:
  OutputStream& target_;
  Callback callback_;
};

// A sink that keeps nothing and counts from a given start: what size limits
// are tested with, without writing gigabytes.
class CountingOutputStream final : public OutputStream {
 public:
  explicit CountingOutputStream(std::int64_t start = 0) : position_(start) {}
  void Write(const void* bytes, std::uint64_t count) override;
  using OutputStream::Write;
  std::int64_t Tell() override { return position_; }
  void Flush() override {}

 private:
  std::int64_t position_;
};

}  // namespace morvane::data_io
