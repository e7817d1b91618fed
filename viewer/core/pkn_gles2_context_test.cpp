// The viewer's GPU context on Mesa's software renderer: made only with the
// GPU flag and the preference on, the shared tile textures, the record of
// UI animations; without a context the tiles are memory tiles.
#include "viewer/core/pkn_gles2_context.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gles/gles_test_support.h"
#include "pods/building-blocks/test_folders.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

int glesTestMap;
KNTileKey glesKey(int w, int h, int type = kPageTile) {
  return {{0, 0}, 1, {reinterpret_cast<morvane::pdf::document::PageMap*>(&glesTestMap), 0}, {w, h}, type};
}

TEST(GLES2Context, NoContextWithoutTheGPUFlag) {
  pods::testing::TestFolders folders;
  KNApp::Register(new folivo::testing::TestApp(72, false));
  EXPECT_EQ(PKNGLES2Context::sharedInstance(), nullptr);
  EXPECT_FALSE(PKNGLES2Context::isGPURenderingEnabled());
  const std::shared_ptr<KNTile> tile = KNTileIOS::createCacheTile(glesKey(16, 16));
  EXPECT_EQ(tile->getSurfaceKind(), nqdoc::kSurfaceMemory);
  KNApp::Destroy();
}

TEST(GLES2ContextDeathTest, AContextThatCannotBeMadeEndsStartUpWithOneNoteAndMemoryTiles) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::gles::setContextsEnabled(false);
        pods::testing::TestFolders folders;
        KNApp::Register(new folivo::testing::TestApp(72, true));
        const bool none = PKNGLES2Context::sharedInstance() == nullptr &&
                          PKNGLES2Context::sharedInstance() == nullptr;
        const bool noted = PKNGLES2Context::startupNote().find("Failed to create ES context") == 0;
        const bool memory = KNTileIOS::createCacheTile(glesKey(8, 8))->getSurfaceKind() == nqdoc::kSurfaceMemory;
        KNApp::Destroy();
        std::exit(none && noted && memory ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// One process-wide context: the flag's test and the context's share it.
TEST(GLES2Context, SharedTexturesAnimationsAndTextureTiles) {
  platform::gles::preferSoftwareRenderer();
  pods::testing::TestFolders folders;
  KNApp::Register(new folivo::testing::TestApp(72, true));
  KNPrefs::shared().set_enableEGLRendering(false);
  EXPECT_EQ(PKNGLES2Context::sharedInstance(), nullptr);  // the preference off
  KNPrefs::shared().set_enableEGLRendering(true);
  PKNGLES2Context* gles = PKNGLES2Context::sharedInstance();
  if (!gles) {
    const std::string note = PKNGLES2Context::startupNote();
    KNApp::Destroy();
    if (platform::gles::gpuRequired()) FAIL() << note;
    GTEST_SKIP() << note;
  }
  EXPECT_TRUE(PKNGLES2Context::isGPURenderingEnabled());
  EXPECT_GE(gles->maxTileSize(), 2048);
  KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [&] {
    gpu::gpuCVTexture2D* page = gles->allocateTextureForTile(glesKey(64, 32));
    EXPECT_EQ(gles->allocateTextureForTile(glesKey(64, 32, kReflowTile)), page);  // shared with reflow
    gpu::gpuCVTexture2D* thumbnail = gles->allocateTextureForTile(glesKey(64, 32, kThumbnailTile));
    EXPECT_NE(thumbnail, page);
    gpu::gpuCVTexture2D* other = gles->allocateTextureForTile(glesKey(65, 32));
    EXPECT_EQ(other->GetWidth(), 65);  // replaced at the new size
    EXPECT_EQ(gles->allocateTextureForTile(glesKey(64, 32, kThumbnailTile)), thumbnail);
  });
  // Texture tiles: no CPU pixels, a size limit of the largest texture.
  const std::shared_ptr<KNTile> tile = KNTileIOS::createCacheTile(glesKey(16, 16));
  EXPECT_EQ(tile->getSurfaceKind(), nqdoc::kSurfaceGpu);
  std::size_t stride = 0;
  EXPECT_EQ(tile->checkOut(0, 0, 1, 1, &stride), nullptr);
  EXPECT_TRUE(KNTileIOS::canCreateTileOfSize({gles->maxTileSize(), gles->maxTileSize()}));
  EXPECT_FALSE(KNTileIOS::canCreateTileOfSize({gles->maxTileSize() + 1, 10}));
  // A page swipe, a double tap and the swipe's end leave the double tap.
  const std::string prefix = "PKNSideSwipeScrollViewConstants.notification";
  gles->setUIState(prefix + "PageSwipeBegin");
  gles->setUIState(prefix + "DoubleTapBegin");
  gles->clearUIState(prefix + "PageSwipeEnd");
  EXPECT_EQ(gles->uiStateFlags(), PKNGLES2Context::kDoubleTap);
  EXPECT_EQ(gles->uiCondition(), 1);
  gles->setUIState("another notice");
  EXPECT_EQ(gles->uiStateFlags(), PKNGLES2Context::kDoubleTap);
  gles->clearUIState(prefix + "DoubleTapEnd");
  EXPECT_EQ(gles->uiCondition(), 0);
  KNApp::Destroy();
}

}  // namespace
}  // namespace folivo
