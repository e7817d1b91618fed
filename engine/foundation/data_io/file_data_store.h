// A PDF file read as a data store: 4096-byte blocks read on demand under the
// store's file mutex and kept in the engine's cache. The file stays open for
// the store's life. Errors are the file system's: a file that cannot be
// examined throws boost::filesystem::filesystem_error, one that cannot be
// opened, read, or has shrunk since it was opened, std::ios_base::failure
// (after which every block not yet cached fails the same way).
#pragma once

#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "engine/foundation/data_io/fixed_length_caching_data_store.h"

namespace mvk {

inline constexpr std::uint64_t kFileBlockSize = 4096;

class file_data_store : public fixed_length_caching_data_store {
 public:
  explicit file_data_store(const std::string& path);

  const std::string& path() const { return path_; }

 protected:
  data_block create_block(const std::uint64_t& start) override;

 private:
  std::ifstream file_;  // under file_mutex_
  std::string path_;
  boost::mutex file_mutex_;
};

// Opens a document's file by path.
std::shared_ptr<data_store> make_shared_file_data_store(const char* path);

}  // namespace mvk
