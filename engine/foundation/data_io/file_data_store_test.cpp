/*
 * Runs the file store over scratch files whose bytes follow from their offsets, so a block can be
 * checked without keeping a copy of the file. Truncating or removing the file behind the store
 * shows which answers come from the cache and which need the disk, and reclaim_memory(0) empties
 * that cache.
 */
#include "engine/foundation/data_io/file_data_store.h"

#include <gtest/gtest.h>

#include <boost/filesystem/exception.hpp>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/resource_pool.h"
#include "tests/support/guarded_thread.h"

namespace mvk {
namespace {

// A scratch file of n bytes whose byte i is (i * 7 + i / 251) mod 256.
class ScratchFile {
 public:
  explicit ScratchFile(std::size_t n) {
    // Process id and test name keep runs and tests that go on side by side from sharing a file.
    path_ = std::filesystem::temp_directory_path() /
            ("folivo-file-store-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::ofstream out(path_, std::ios::binary);
    for (std::size_t i = 0; i < n; ++i) out.put(static_cast<char>(ByteAt(i)));
  }
  ~ScratchFile() { std::filesystem::remove(path_); }
  // i * 7 alone repeats after 256 bytes, which would make the blocks at 0 and 4096 identical. The
  // second term separates them: byte 0 is 0, byte 4096 is 16.
  static std::uint8_t ByteAt(std::uint64_t i) { return static_cast<std::uint8_t>(i * 7 + i / 251); }
  std::string path() const { return path_.string(); }
  void Truncate(std::uintmax_t n) { std::filesystem::resize_file(path_, n); }
  void Remove() { std::filesystem::remove(path_); }

 private:
  std::filesystem::path path_;
};

void ExpectFileBytes(const data_block& block, std::uint64_t offset, std::uint64_t length) {
  // A fatal check, so the loop below cannot run past a block that is too short.
  ASSERT_EQ(block.length, length);
  for (std::uint64_t i = 0; i < length; ++i)
    ASSERT_EQ(block.data[i], ScratchFile::ByteAt(offset + i)) << "offset " << offset + i;
}

TEST(FileDataStore, BlocksFollowTheFourKilobyteGrid) {
  ScratchFile file(10000);
  auto store = make_shared_file_data_store(file.path().c_str());
  EXPECT_EQ(store->length(), 10000u);
  ExpectFileBytes(store->get_block(0), 0, 4096);
  // Offset 5000 is 904 bytes into the block at 4096, which leaves 4096 - 904 = 3192. The last
  // block holds 10000 - 8192 = 1808.
  ExpectFileBytes(store->get_block(5000), 5000, 3192);
  ExpectFileBytes(store->get_block(8192), 8192, 1808);
  ExpectFileBytes(store->get_block(9999), 9999, 1);
  EXPECT_TRUE(store->get_block(10000).empty());
  // The largest offset must not wrap round to a valid block when it is compared or rounded.
  EXPECT_TRUE(store->get_block(~std::uint64_t{0}).empty());
}

TEST(FileDataStore, OffsetsInOneBlockReadTheFileOnce) {
  ScratchFile file(10000);
  auto store = make_shared_file_data_store(file.path().c_str());
  data_block first = store->get_block(100);
  // With the file emptied, a second read would throw, so the block below can only come from the
  // cache. Both views share one owner and lie 4000 - 100 = 3900 bytes apart.
  file.Truncate(0);  // the file has nothing more to give
  data_block second = store->get_block(4000);
  EXPECT_EQ(first.owner, second.owner);
  EXPECT_EQ(second.data, first.data + 3900);
  ExpectFileBytes(second, 4000, 96);
}

TEST(FileDataStore, EmptyFileHasNoBlocks) {
  ScratchFile file(0);
  auto store = make_shared_file_data_store(file.path().c_str());
  EXPECT_EQ(store->length(), 0u);
  EXPECT_TRUE(store->get_block(0).empty());
}

TEST(FileDataStore, MissingFileOrDirectoryCannotBeOpened) {
  ScratchFile file(10);
  file.Remove();
  // The size query in the constructor fails first, hence filesystem_error and not a stream
  // failure. A directory is refused at the same step.
  EXPECT_THROW(make_shared_file_data_store(file.path().c_str()),
               boost::filesystem::filesystem_error);
  const std::string directory = std::filesystem::temp_directory_path().string();
  EXPECT_THROW(make_shared_file_data_store(directory.c_str()), boost::filesystem::filesystem_error);
}

TEST(FileDataStore, UnreadableFileCannotBeOpened) {
  // Permission bits do not stop root, so the open would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  ScratchFile file(10);
  // Querying the size needs no read permission on the file itself, so construction gets as far as
  // open and fails there with the stream's exception.
  std::filesystem::permissions(file.path(), std::filesystem::perms::none);
  EXPECT_THROW(make_shared_file_data_store(file.path().c_str()), std::ios_base::failure);
}

TEST(FileDataStore, FileThatShrankFailsForBlocksNotYetRead) {
  ScratchFile file(10000);
  auto store = make_shared_file_data_store(file.path().c_str());
  data_block kept = store->get_block(0);
  file.Truncate(5000);
  // The store still believes in 10000 bytes, but 8192 now lies past the real end at 5000, so the
  // read comes up short.
  EXPECT_THROW(store->get_block(8192), std::ios_base::failure);
  EXPECT_THROW(store->get_block(4096), std::ios_base::failure);  // the stream stays failed
  ExpectFileBytes(store->get_block(10), 10, 4086);               // cached blocks still serve
  ExpectFileBytes(kept, 0, 4096);
}

TEST(FileDataStore, FileRemovedAfterOpenStaysReadable) {
  ScratchFile file(10000);
  auto store = make_shared_file_data_store(file.path().c_str());
  file.Remove();  // the store holds the file open
  // On POSIX systems an unlinked file keeps its contents while a descriptor is open. Only 10000 -
  // 9000 = 1000 bytes remain from this offset.
  ExpectFileBytes(store->get_block(9000), 9000, 1000);
}

TEST(FileDataStore, BlockHandedOutOutlivesItsPurgedEntryAndTheStore) {
  ScratchFile file(10000);
  auto store = make_shared_file_data_store(file.path().c_str());
  data_block block = store->get_block(4096);
  reclaim_memory(0);  // the cache lets its entries go
  // The block's own reference to the owner keeps the bytes after the cache has dropped its entry,
  // and later after the store is gone.
  ExpectFileBytes(block, 4096, 4096);
  ExpectFileBytes(store->get_block(4100), 4100, 4092);  // read again
  store.reset();
  ExpectFileBytes(block, 4096, 4096);
}

TEST(FileDataStore, ThreadsReadTheSameFileAtOnce) {
  // Sixteen full blocks and a tail of 123 bytes, so the threads also meet a short last block.
  ScratchFile file(64 * 1024 + 123);
  auto store = make_shared_file_data_store(file.path().c_str());
  std::vector<std::unique_ptr<folivo::testing::GuardedThread>> threads;
  for (int t = 0; t < 4; ++t) {
    threads.push_back(std::make_unique<folivo::testing::GuardedThread>([&store, t] {
      for (std::uint64_t i = 0; i < 400; ++i) {
        // A step of 4099 is three bytes more than a block, so successive reads land in the next
        // block at a shifting position until they wrap.
        const std::uint64_t offset = (i * 4099 + t * 977) % store->length();
        data_block block = store->get_block(offset);
        ASSERT_FALSE(block.empty());
        ASSERT_EQ(block.data[0], ScratchFile::ByteAt(offset));
        ASSERT_EQ(block.data[block.length - 1], ScratchFile::ByteAt(offset + block.length - 1));
        // Regular purges make the threads reread blocks while others still hold or request them.
        if (i % 50 == 0) reclaim_memory(0);
      }
    }));
  }
  for (auto& thread : threads) thread->JoinOrAbort();
}

}  // namespace
}  // namespace mvk
