// Memory tiles: states, copies, and the move of complete tiles' pixels into
// nameless mapped files (what /proc/self/maps and the resident set show,
// what a file that cannot be written whole leaves, the delayed move once
// the view has taken the image).
#include "viewer/core/kn_tile_ios.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/repeating_timer.h"

#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/test_folders.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

int tileTestMap;
KNTileKey tileTestKey(int w, int h, int type = kPageTile, int x = 0, int y = 0) {
  return {{x, y}, 1.0, {reinterpret_cast<morvane::pdf::document::PageMap*>(&tileTestMap), 0}, {w, h}, type};
}

int memfdMappings() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int count = 0;
  while (std::getline(maps, line))
    if (line.find("/memfd:folivo-tile (deleted)") != std::string::npos) ++count;
  return count;
}

long anonKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  return -1;
}

PKNTile& platformOf(const std::shared_ptr<KNTile>& tile) {
  return *static_cast<PKNTile*>(static_cast<KNTileIOS*>(tile.get())->platformTile());
}

class MemoryTiles : public ::testing::Test {
 protected:
  void SetUp() override { KNApp::Register(new folivo::testing::TestApp); }
  void TearDown() override {
    PKNTile::setPixelFileOpenerForTesting(nullptr);
    KNApp::Destroy();
  }
  // A complete tile whose image the views hold.
  std::shared_ptr<KNTile> shownTile(const KNTileKey& key) {
    std::shared_ptr<KNTile> tile = KNTileIOS::createCacheTile(key);
    tile->fill(0, 0, key.mTileSize.width, key.mTileSize.height, 0x336699);
    tile->setTileState(kTileComplete);
    EXPECT_NE(KNTileIOS::getImageContainer(tile), nullptr);
    return tile;
  }
  pods::testing::TestFolders folders;
};

TEST_F(MemoryTiles, StatesMoveOnUntilDiscarded) {
  std::shared_ptr<KNTile> tile = KNTileIOS::createCacheTile(tileTestKey(64, 32));
  EXPECT_EQ(tile->getTileState(), kTileEmpty);
  EXPECT_EQ(tile->getOverlayRequirement(), kOverlayUnknown);
  EXPECT_EQ(tile->getProgress(), 0);
  for (int state : {3, 4, 5, 6}) tile->setTileState(state);
  for (int state : {2, 3, 5}) {
    tile->setTileState(state);
    EXPECT_EQ(tile->getTileState(), kTileDiscarded);
  }
}

TEST_F(MemoryTiles, ATileWithoutPixelsReadsStateOneAndChecksOutNothing) {
  std::shared_ptr<KNTile> tile = KNTileIOS::createCacheTile(tileTestKey(20000, 20000));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->getTileState(), kTileNoStorage);
  std::size_t stride = 0;
  EXPECT_EQ(tile->checkOut(0, 0, 1, 1, &stride), nullptr);
  // Scratch tiles beyond the screen are refused.
  EXPECT_EQ(KNTileIOS::createTile(tileTestKey(1025, 10), true), nullptr);
  EXPECT_NE(KNTileIOS::createTile(tileTestKey(1024, 768), false), nullptr);
  KNTileIOS bare(514, nullptr, tileTestKey(5, 5));
  EXPECT_EQ(bare.getTileState(), kTileNoStorage);
  EXPECT_EQ(bare.getProgress(), 0);
  EXPECT_EQ(bare.checkOut(0, 0, 1, 1, &stride), nullptr);
}

TEST_F(MemoryTiles, CopiesOfOverlapsAndRawBytes) {
  // Source at (100, 0), destination at (150, 20) of the page.
  std::shared_ptr<KNTile> src = KNTileIOS::createCacheTile(tileTestKey(100, 50, 0, 100, 0));
  std::shared_ptr<KNTile> dst = KNTileIOS::createCacheTile(tileTestKey(100, 50, 0, 150, 20));
  src->fill(0, 0, 100, 50, 0xFF0000);
  dst->copyOverlappingPixelsFromTile(src, {150, 20, 250, 70}, {100, 0, 200, 50}, false);
  std::size_t stride = 0;
  const std::uint8_t* p = dst->checkOut(0, 0, 100, 50, &stride);
  EXPECT_EQ(p[2], 0xFF);                           // (150, 20) came from the source
  EXPECT_EQ(p[stride * 29 + 4 * 49 + 2], 0xFF);    // (199, 49)
  EXPECT_EQ(p[stride * 30 + 2], 0);                // (150, 50): below the source
  EXPECT_EQ(p[4 * 50 + 2], 0);                     // (200, 20): right of it
  dst->checkIn(nullptr);
  // Rectangles that only touch copy nothing.
  std::shared_ptr<KNTile> clean = KNTileIOS::createCacheTile(tileTestKey(100, 50, 0, 200, 0));
  clean->copyOverlappingPixelsFromTile(src, {200, 0, 300, 50}, {100, 0, 200, 50}, false);
  EXPECT_EQ(clean->checkOut(0, 0, 1, 1, &stride)[2], 0);
  // Raw bytes: more than the tile holds copy nothing, nor rows of a source
  // that would be read past its end; the grey flag turns them night grey.
  std::vector<std::uint8_t> bytes(4 * 120 * 50, 0x80);
  clean->copyPixels(bytes.data(), 4 * 100 * 50 + 1, 100, false);
  EXPECT_EQ(clean->checkOut(0, 0, 1, 1, &stride)[0], 0);
  clean->copyPixels(bytes.data(), 4 * 100 * 50, 120, false);
  EXPECT_EQ(clean->checkOut(0, 0, 1, 1, &stride)[0], 0);
  clean->copyPixels(bytes.data(), 4 * 100 * 50, 100, true);
  EXPECT_EQ(clean->checkOut(99, 49, 100, 50, &stride)[0], 255 - 0x80);
}

TEST_F(MemoryTiles, CompleteShownTilesMoveIntoNamelessMappedFiles) {
  constexpr int kTiles = 8;
  const KNTileKey key = tileTestKey(512, 512);  // 1 MiB each
  const int mappings = memfdMappings();
  std::vector<std::shared_ptr<KNTile>> tiles;
  for (int i = 0; i < kTiles; ++i) tiles.push_back(shownTile(key));
  const long before = anonKiB();
  for (auto& tile : tiles) platformOf(tile).mapBuffer();
  const long after = anonKiB();
  EXPECT_EQ(memfdMappings(), mappings + kTiles);
  for (auto& tile : tiles) EXPECT_TRUE(platformOf(tile).memoryMapped());
  // The anonymous pages went back to the system.
  EXPECT_GE(before - after, kTiles * 1024 - 64) << before << " " << after;
  // No file exists anywhere for them: the descriptors name deleted memfds.
  const std::uint8_t* pixels = platformOf(tiles[0]).activeBuffer();
  EXPECT_EQ(pixels[0], 0x99);
  EXPECT_EQ(pixels[2], 0x33);
  // A copy into a tile brings it back into memory first.
  tiles[0]->prepareForCopy();
  EXPECT_FALSE(platformOf(tiles[0]).memoryMapped());
  EXPECT_EQ(platformOf(tiles[0]).activeBuffer()[0], 0x99);
  tiles.clear();
  EXPECT_EQ(memfdMappings(), mappings);  // destroyed tiles unmap and close
}

TEST_F(MemoryTiles, AFileThatCannotBeSizedOrWrittenWholeKeepsTheTileInMemory) {
  for (const int seal : {F_SEAL_GROW, F_SEAL_WRITE}) {
    SCOPED_TRACE(seal);
    PKNTile::setPixelFileOpenerForTesting([seal] {
      const int fd = ::memfd_create("folivo-tile-sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
      ::fcntl(fd, F_ADD_SEALS, seal);
      return fd;
    });
    std::shared_ptr<KNTile> tile = shownTile(tileTestKey(64, 64));
    platformOf(tile).mapBuffer();
    EXPECT_FALSE(platformOf(tile).memoryMapped());
    EXPECT_EQ(platformOf(tile).activeBuffer()[0], 0x99);
  }
  // No file at all.
  PKNTile::setPixelFileOpenerForTesting([] { return -1; });
  std::shared_ptr<KNTile> tile = shownTile(tileTestKey(64, 64));
  platformOf(tile).mapBuffer();
  EXPECT_FALSE(platformOf(tile).memoryMapped());
}

TEST_F(MemoryTiles, ThumbnailsTilesWithoutImagesAndTheSwitchedOffPreferenceStayInMemory) {
  std::shared_ptr<KNTile> thumbnail = shownTile(tileTestKey(64, 64, kThumbnailTile));
  platformOf(thumbnail).mapBuffer();
  EXPECT_FALSE(platformOf(thumbnail).memoryMapped());
  std::shared_ptr<KNTile> unseen = KNTileIOS::createCacheTile(tileTestKey(64, 64));
  unseen->setTileState(kTileComplete);
  platformOf(unseen).mapBuffer();
  EXPECT_FALSE(platformOf(unseen).memoryMapped());
  KNPrefs::shared().set_mmapCacheTiles(false);
  std::shared_ptr<KNTile> tile = shownTile(tileTestKey(64, 64));
  platformOf(tile).mapBuffer();
  EXPECT_FALSE(platformOf(tile).memoryMapped());
  KNPrefs::shared().set_mmapCacheTiles(true);
}

TEST_F(MemoryTiles, TheViewTakingTheImageMovesAShownTileOnTheMainLoopAfterTheDelay) {
  auto clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  const KNTileKey key = tileTestKey(128, 64);
  KNTileIOS::addTileKeyInUse(key);
  std::shared_ptr<KNTile> tile = KNTileIOS::createCacheTile(key);
  // The engine thread completes it: shown by a view, so nothing moves yet.
  std::thread([&] { tile->setTileState(kTileComplete); }).join();
  EXPECT_FALSE(platformOf(tile).memoryMapped());
  ASSERT_NE(KNTileIOS::getImageContainer(tile), nullptr);  // the view's image
  loop.RunUntilIdle();
  EXPECT_FALSE(platformOf(tile).memoryMapped());
  clock->Advance(0.26);
  loop.RunUntilIdle();
  EXPECT_TRUE(platformOf(tile).memoryMapped());
  KNTileIOS::removeTileKeyInUse(key);
  EXPECT_FALSE(KNTileIOS::isTileKeyInUse(key));
}

TEST(TileColours, NightModeGreyOfAColour) {
  const utils::RGBAColour grey = utils::flipColorInGrayScale(0.7529412, 0.7529412, 0.7529412);
  EXPECT_NEAR(grey.red, 0.2470588, 1e-7);
  EXPECT_EQ(grey.alpha, 1);
}

}  // namespace
}  // namespace folivo
