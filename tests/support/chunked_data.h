// Test sources that hand out known bytes in chosen pieces, so that readers
// can be checked at every block border: a data store cut at given lengths
// and a block stream that delivers given chunks. Both count what they are
// asked, for tests of how much a reader fetches. Header-only; tests that use
// it link engine_foundation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/foundation/data_io/data_store.h"

namespace folivo::testing {

// A block's bytes as a string.
inline std::string BlockText(const mvk::data_block& block) {
  return std::string(reinterpret_cast<const char*>(block.data), block.length);
}

// Splits text into pieces of the given lengths (the last length repeats; the
// final piece takes what is left).
inline std::vector<std::string> SplitInto(const std::string& text,
                                          const std::vector<std::size_t>& lengths) {
  std::vector<std::string> pieces;
  std::size_t at = 0, i = 0;
  while (at < text.size()) {
    std::size_t n = lengths.empty() ? text.size() : lengths[std::min(i, lengths.size() - 1)];
    n = std::max<std::size_t>(1, std::min(n, text.size() - at));
    pieces.push_back(text.substr(at, n));
    at += n;
    ++i;
  }
  return pieces;
}

// A store over text whose block at an offset runs to the next cut.
class ChunkedStore : public mvk::data_store {
 public:
  ChunkedStore(std::string text, const std::vector<std::size_t>& lengths)
      : data_store(text.size()), text_(std::move(text)) {
    std::size_t at = 0;
    for (const auto& piece : SplitInto(text_, lengths)) cuts_.push_back(at += piece.size());
    owner_ = std::make_shared<mvk::data_block_owner>();
  }

  mvk::data_block get_block(const std::uint64_t& offset) override {
    offsets_asked.push_back(offset);
    if (offset >= text_.size()) return {};
    const auto cut = *std::upper_bound(cuts_.begin(), cuts_.end(), offset);
    return {reinterpret_cast<const std::uint8_t*>(text_.data()) + offset, cut - offset, owner_};
  }

  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(text_.data()); }

  std::vector<std::uint64_t> offsets_asked;

 private:
  std::string text_;
  std::vector<std::uint64_t> cuts_;
  std::shared_ptr<mvk::data_block_owner> owner_;
};

// A block stream that delivers its chunks in order, then empty blocks. It can
// be told to throw on a given call of next_block (counted from 1).
class ChunkStream : public mvk::data_block_stream {
 public:
  explicit ChunkStream(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {
    owner_ = std::make_shared<mvk::data_block_owner>();
  }

  mvk::data_block next_block() override {
    ++calls;
    if (calls == throw_on_call) throw std::runtime_error("source failed");
    if (next_ >= chunks_.size()) {
      at_end_ = true;
      return {};
    }
    const std::string& chunk = chunks_[next_++];
    return {reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size(), owner_};
  }
  void rewind() override {
    ++rewinds;
    next_ = 0;
    at_end_ = false;
  }
  bool at_end() override { return at_end_; }

  int calls = 0;
  int rewinds = 0;
  int throw_on_call = -1;

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
  bool at_end_ = false;
  std::shared_ptr<mvk::data_block_owner> owner_;
};

// The stream on the engine heap, with a plain pointer kept for inspection.
inline mvk::owned_data_block_stream MakeChunkStream(std::vector<std::string> chunks,
                                                    ChunkStream** observer = nullptr) {
  auto stream = mvk::make_engine_unique<ChunkStream>(std::move(chunks));
  if (observer) *observer = stream.get();
  return stream;
}

// Everything a block stream delivers, to its end.
inline std::string DrainStream(mvk::data_block_stream& stream) {
  std::string out;
  for (;;) {
    mvk::data_block block = stream.next_block();
    if (block.empty()) return out;
    out.append(reinterpret_cast<const char*>(block.data), block.length);
  }
}
inline std::string DrainStream(mvk::owned_data_block_stream stream) { return DrainStream(*stream); }

}  // namespace folivo::testing
