/*
 * Reads a file in blocks for the caching base class, which calls create_block for a block it does
 * not hold. The file size is taken once, before the file is opened, and one stream serves all
 * threads, so seek and read happen together under file_mutex_.
 */
#include "engine/foundation/data_io/file_data_store.h"

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <boost/thread/lock_guard.hpp>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/engine_pointers.h"

namespace mvk {
namespace {

// A block's bytes: a vector of its own on the engine heap.
class file_data_block_owner : public data_block_owner {
 public:
  explicit file_data_block_owner(std::vector<std::uint8_t, allocator<std::uint8_t>> bytes)
      : bytes_(std::move(bytes)) {}
  const std::uint8_t* data() const { return bytes_.data(); }

 private:
  std::vector<std::uint8_t, allocator<std::uint8_t>> bytes_;
};

}  // namespace

file_data_store::file_data_store(const std::string& path)
    : fixed_length_caching_data_store(boost::filesystem::file_size(path), kFileBlockSize),
      path_(path) {
  // Set before open so that a failed open throws as well.
  file_.exceptions(std::ios_base::badbit | std::ios_base::failbit | std::ios_base::eofbit);
  file_.open(path, std::ios_base::in | std::ios_base::binary);
}

data_block file_data_store::create_block(const std::uint64_t& start) {
  boost::lock_guard<boost::mutex> lock(file_mutex_);
  // start must lie below the length or the subtraction wraps. For 10000 bytes, start 8192 gives
  // min(4096, 1808) = 1808.
  const std::uint64_t n = std::min(block_size(), length() - start);
  file_.seekg(static_cast<std::streamoff>(start));
  std::vector<std::uint8_t, allocator<std::uint8_t>> bytes(static_cast<std::size_t>(n));
  // Asking for exactly n bytes reaches the file's end without raising eofbit; a shorter file
  // raises it and throws.
  file_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
  auto owner = make_engine_shared<file_data_block_owner>(std::move(bytes));
  return {owner->data(), n, std::move(owner)};
}

std::shared_ptr<data_store> make_shared_file_data_store(const char* path) {
  return make_engine_shared<file_data_store>(path);
}

}  // namespace mvk
