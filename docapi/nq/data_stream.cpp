/*
 * Serves bytes already in memory through the asynchronous stream interface, answering each request
 * by calling the client before the request returns. A stream is built directly or by fromURL,
 * which decodes the payload up front, so later reads only slice data_. Client and receiver are
 * borrowed pointers and either may be null.
 */
#include "docapi/nq/data_stream.h"

#include <algorithm>
#include <string_view>

#include "docapi/nq/utilities.h"
#include "docapi/uft/atoms.h"
#include "docapi/uft/buffer.h"

namespace nqio {

DataStream::DataStream(StreamClient* client, DataStreamReceiver* receiver,
                       const nq::String& mediaType, const nq::Data& data)
    : client_(client), receiver_(receiver), mediaType_(mediaType), data_(data) {}

// For "data:;base64,QUJD" the type is cut down to nothing, which selects the default media type,
// and the payload decodes to the 3 bytes "ABC".
DataStream* DataStream::fromURL(const nq::String& url, StreamClient* client,
                                DataStreamReceiver* receiver) {
  auto fail = [&](const char* message) -> DataStream* {
    if (client) client->reportError(nq::String(message));
    return nullptr;
  };
  const std::string_view text = url.view();
  if (!text.starts_with("data:")) return fail("E_IO_NOT_DATA_URL");
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return fail("E_IO_DATA_URL_SYNTAX");
  std::string_view type = text.substr(5, comma - 5);
  const bool base64 = type.ends_with(";base64");
  if (base64) type.remove_suffix(7);
  const std::string_view payload = text.substr(comma + 1);

  // The first decoding pass has no output and only measures; a negative size means a malformed
  // payload. The second pass fills a buffer of just that size.
  const std::ptrdiff_t size = base64
                                  ? static_cast<std::ptrdiff_t>(nq::base64Decode(payload, nullptr, 0))
                                  : nq::percentDecode(payload, nullptr, 0);
  if (size < 0) return fail("E_IO_DATA_URL_SYNTAX");
  uft::Buffer bytes(static_cast<std::size_t>(size), uft::kBufferWritable | uft::kBufferResizable);
  if (base64) {
    nq::base64Decode(payload, bytes.data(), static_cast<std::size_t>(size));
  } else {
    nq::percentDecode(payload, bytes.data(), static_cast<std::size_t>(size));
  }
  // The decoders write through a raw pointer, so the length has to be recorded by hand.
  bytes.bufferStruct().length = static_cast<std::size_t>(size);

  const nq::String mediaType =
      type.empty() || type.front() == ';'
          ? nq::String(uft::atom::get(uft::atom::kTextPlainUSASCII))
          : nq::String(type.data(), type.size());
  return new DataStream(client, receiver, mediaType, nq::Data(bytes));
}

void DataStream::setStreamClient(StreamClient* client) {
  Guard guard(*this);
  client_ = client;
}

void DataStream::requestInfo() {
  Guard guard(*this);
  // client_ is tested before each call because a callback may replace or clear it through
  // setStreamClient.
  if (client_) client_->totalLengthReady(data_.length());
  if (client_) client_->propertyReady(nq::String("Content-Type"), mediaType_);
  if (client_) client_->propertiesComplete();
}

void DataStream::requestBytes(std::uint64_t offset, std::uint64_t length) {
  Guard guard(*this);
  if (!client_) return;
  const std::uint64_t total = data_.length();
  if (offset == 0 && length >= total) {
    client_->bytesReady(0, data_, true);
    return;
  }
  // Clamping start first keeps total - start from wrapping: with 10 bytes, offset 12 gives start
  // 10 and count 0.
  const std::uint64_t start = std::min(offset, total);
  const std::uint64_t count = std::min(length, total - start);
  // With 10 bytes, offset 4 and length 6 stop at 10 and end is false; length 7 still yields 6
  // bytes, but end is true. A sum that overflows also counts as past the end.
  std::uint64_t stop;
  const bool end =
      offset > total || __builtin_add_overflow(offset, length, &stop) || stop > total;
  // The slice is transient and points into data_, so a client that keeps it must copy the Data.
  client_->bytesReady(start, nq::Data(data_.data() + start, count), end);
}

void DataStream::reportWriteError(const nq::String& message) {
  Guard guard(*this);
  if (receiver_) receiver_->reportWriteError(this, message);
}

// The receiver is told while the stream is still whole; nothing may touch the object after the
// delete.
void DataStream::destroy() {
  if (receiver_) receiver_->streamDestroyed(this);
  delete this;
}

}  // namespace nqio
