// nqio::Stream: the document API's pull stream. A client asks for the
// stream's information or for a byte range; the stream answers by calling
// its nqio::StreamClient, on the calling thread and (for the streams of
// this layer) before the request returns. Streams throw nothing: failures
// reach the client as fixed message texts ("E_IO_READ", ...).
//
// A client may release a stream from inside one of its callbacks; the
// stream then goes away when the outermost call into it returns.
#pragma once

#include <cstdint>

#include "docapi/nq/data.h"
#include "docapi/nq/string.h"

namespace nqio {

class Stream;

class StreamClient {
 public:
  virtual ~StreamClient() = default;
  virtual void propertyReady(const nq::String& name, const nq::String& value) = 0;
  virtual void totalLengthReady(std::uint64_t length) = 0;
  virtual void propertiesComplete() = 0;
  // bytes [offset, offset + data length); end: the stream has no more.
  // Transient data is valid only during the call: copy what you keep.
  virtual void bytesReady(std::uint64_t offset, const nq::Data& data, bool end) = 0;
  virtual void reportError(const nq::String& message) = 0;
};

class Stream {
 public:
  // What getCapabilities answers.
  static constexpr std::uint32_t kCapabilities = 3;

  // Gives the stream up: the client is forgotten, and the stream is
  // destroyed now, or when the call in progress returns.
  virtual void release() = 0;
  // A file stream given a null client closes its file.
  virtual void setStreamClient(StreamClient* client) = 0;
  virtual std::uint32_t getCapabilities() = 0;
  // The client hears the total length, then "Content-Type", then that the
  // properties are complete.
  virtual void requestInfo() = 0;
  virtual void requestBytes(std::uint64_t offset, std::uint64_t length) = 0;
  // A consumer of the bytes (a file writer) reports its own failure.
  virtual void reportWriteError(const nq::String& message) = 0;
  virtual std::uint64_t getCurrentLength() = 0;

 protected:
  virtual ~Stream() = default;
  virtual void destroy() = 0;
};

// Told of a data stream's stream-level events.
class DataStreamReceiver {
 public:
  virtual ~DataStreamReceiver() = default;
  virtual void reportWriteError(Stream* stream, const nq::String& message) = 0;
  virtual void streamDestroyed(Stream* stream) = 0;
};

}  // namespace nqio

namespace nqutils {

// The busy count and released flag every stream keeps: each public
// operation holds a Guard, and the stream destroys itself when the last
// guard goes after release.
class GuardedStream : public nqio::Stream {
 public:
  void release() final {
    released_ = true;
    forgetClient();
    if (busy_ == 0) destroy();
  }

 protected:
  class Guard {
   public:
    explicit Guard(GuardedStream& stream) : stream_(stream) { ++stream_.busy_; }
    ~Guard() {
      if (--stream_.busy_ == 0 && stream_.released_) stream_.destroy();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    GuardedStream& stream_;
  };

  bool released() const { return released_; }
  virtual void forgetClient() = 0;

 private:
  std::int32_t busy_ = 0;
  bool released_ = false;
};

}  // namespace nqutils
