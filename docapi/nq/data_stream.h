// nqio::DataStream: a stream over bytes held in memory: a directory
// listing, or the payload of a "data:" URL. Asked for everything from
// offset 0 it hands over the whole payload at once.
#pragma once

#include <cstdint>

#include "docapi/nq/data.h"
#include "docapi/nq/stream.h"
#include "docapi/nq/string.h"

namespace nqio {

class DataStream final : public nqutils::GuardedStream {
 public:
  DataStream(StreamClient* client, DataStreamReceiver* receiver, const nq::String& mediaType,
             const nq::Data& data);

  // "data:" [media type] [";base64"] "," payload. An empty media type (or
  // one starting with ";") is "text/plain;charset=US-ASCII"; the payload is
  // base64- or percent-decoded. Null after reporting "E_IO_NOT_DATA_URL" or
  // "E_IO_DATA_URL_SYNTAX" to the client.
  static DataStream* fromURL(const nq::String& url, StreamClient* client,
                             DataStreamReceiver* receiver);

  void setStreamClient(StreamClient* client) override;
  std::uint32_t getCapabilities() override { return kCapabilities; }
  void requestInfo() override;
  void requestBytes(std::uint64_t offset, std::uint64_t length) override;
  void reportWriteError(const nq::String& message) override;
  std::uint64_t getCurrentLength() override { return 0; }

  const nq::String& mediaType() const { return mediaType_; }

 private:
  ~DataStream() override = default;
  void forgetClient() override { client_ = nullptr; }
  void destroy() override;

  StreamClient* client_;
  DataStreamReceiver* receiver_;
  nq::String mediaType_;
  nq::Data data_;
};

}  // namespace nqio
