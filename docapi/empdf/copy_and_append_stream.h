// empdf::CopyAndAppendStream: a stream over the bytes of the open
// document's file, as the document's stream gives them, followed by a
// buffer of appended bytes: what the viewer shares or prints as the file.
// Asked for bytes it streams from the offset to the end in blocks of 4,096
// bytes, the last one (shorter, possibly empty) marked as the end; the
// length asked for is not used. The stream reads through the document's
// receiver: release it before the document.
#pragma once

#include <cstdint>

#include "docapi/nq/stream.h"
#include "docapi/uft/buffer.h"

namespace empdf {

class PDFStreamReceiver;

class CopyAndAppendStream final : public nqutils::GuardedStream {
 public:
  static constexpr std::size_t kBlockSize = 4096;
  static constexpr std::size_t kAppendCapacity = 2048;

  explicit CopyAndAppendStream(PDFStreamReceiver* receiver);

  void setStreamClient(nqio::StreamClient* client) override { client_ = client; }
  std::uint32_t getCapabilities() override { return 0; }
  // The total length (file and appended bytes), then "Content-Type"; the
  // properties are not said to be complete.
  void requestInfo() override;
  void requestBytes(std::uint64_t offset, std::uint64_t length) override;
  void reportWriteError(const nq::String&) override {}
  std::uint64_t getCurrentLength() override { return 0; }

  // The bytes that follow the file's.
  uft::Buffer& appended() { return appended_; }

 private:
  ~CopyAndAppendStream() override = default;
  void forgetClient() override { client_ = nullptr; }
  void destroy() override;

  PDFStreamReceiver* receiver_;
  uft::Buffer appended_;
  nqio::StreamClient* client_ = nullptr;
};

}  // namespace empdf
