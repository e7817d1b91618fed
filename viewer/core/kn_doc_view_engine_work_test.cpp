// The view manager's engine work: page samples on current-page changes (a
// pending one replaced), the tile fetch scheduled once per delay, page text
// of a document that is not open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

using nqdoc::PageID;

int engineWorkMapAnchor;
PageID engineWorkPage(int index) {
  return PageID{reinterpret_cast<morvane::pdf::document::PageMap*>(&engineWorkMapAnchor), index};
}

class CountingManager : public KNDocViewManager {
 public:
  explicit CountingManager(KNDocument* document) : KNDocViewManager(document, nullptr, {1000, 800}) {}
  void fetchTilesIfNeeded() override {
    ++fetches;
    KNDocViewManager::fetchTilesIfNeeded();
  }
  int fetches = 0;
};

class EngineWork : public ::testing::Test {
 protected:
  void SetUp() override {
    KNApp::Register(new folivo::testing::TestApp(72));
    document = std::make_unique<KNDocument>();
    manager = std::make_unique<CountingManager>(document.get());
    KNPagesData data;
    data.sizes = std::make_shared<std::vector<nq::RealSize>>(1, nq::RealSize{500, 700});
    data.geometries = std::make_shared<std::vector<nq::PageGeometry>>(1, nq::PageGeometry{0, 0, 500, 700, 0});
    for (int i = 0; i < 8; ++i) data.pages.push_back(engineWorkPage(i));
    manager->getNavigationState()->setPagesData(std::move(data));
    manager->applyLastViewedPosition({0, {0, 0}, 0, 0, 2});
  }
  void TearDown() override {
    manager.reset();
    // Nothing of the document may still wait on the engine thread.
    KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
    KNViewAnalyticsSink::shared().forget(document->getDocID());
    document.reset();
    KNApp::Destroy();
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  std::unique_ptr<KNDocument> document;
  std::unique_ptr<CountingManager> manager;
};

TEST_F(EngineWork, ACurrentPageChangeReplacesThePendingPageSample) {
  KNThreadManager::pauseBackgroundThread();
  manager->SetCurrentPageID(engineWorkPage(3), false);
  manager->SetCurrentPageID(engineWorkPage(5), false);
  KNThreadManager::resumeBackgroundThread();
  KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
  EXPECT_EQ(KNViewAnalyticsSink::shared().pageSamples(document->getDocID()), std::vector<std::int32_t>{5});
  EXPECT_EQ(manager->getNavigationState()->getCurrentPageID().m_id, 5);
  // At most five distinct pages are sampled.
  for (int page : {5, 1, 2, 3, 4, 6, 7}) {
    manager->SetCurrentPageID(engineWorkPage(page), false);
    KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
  }
  EXPECT_EQ(KNViewAnalyticsSink::shared().pageSamples(document->getDocID()),
            (std::vector<std::int32_t>{5, 1, 2, 3, 4}));
}

TEST_F(EngineWork, TheTileFetchIsScheduledOncePerDelay) {
  // Restoring the position posted engine work, which scheduled a fetch.
  EXPECT_TRUE(manager->isFetchTilesScheduled());
  loop.AdvanceBy(0.5);
  EXPECT_EQ(manager->fetches, 1);
  manager->fetches = 0;
  manager->scheduleFetchTiles(100);
  manager->scheduleFetchTiles(100);
  EXPECT_TRUE(manager->isFetchTilesScheduled());
  loop.AdvanceBy(0.099);
  EXPECT_EQ(manager->fetches, 0);
  loop.AdvanceBy(0.001);
  EXPECT_EQ(manager->fetches, 1);
  EXPECT_FALSE(manager->isFetchTilesScheduled());
  manager->scheduleFetchTiles(500);
  loop.AdvanceBy(0.5);
  EXPECT_EQ(manager->fetches, 2);
  // A manager gone before its delay passed is not reached.
  manager->scheduleFetchTiles(100);
  manager.reset();
  loop.AdvanceBy(0.2);
}

TEST_F(EngineWork, ADocumentThatIsNotOpenHasNoPageText) {
  EXPECT_TRUE(manager->getPageTextData(engineWorkPage(0), false).view().empty());
}

}  // namespace
}  // namespace folivo
