// The scan screens' document work: photos made pages and saved, the crop
// stored unsaved, the four clean options, the reorder transaction.
#include "pods/scan/scan_screen_actions.h"

#include <gtest/gtest.h>

#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/prefs.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

// Gives each test a new document in a temporary folder and puts a recording client behind the
// shared analytics object. Work that finishes on the main queue is waited for by running main_
// until a flag is set.
class ScanScreenActionsTest : public ::testing::Test {
 protected:
  ScanScreenActionsTest() {
    userOptInStatus.set(true);
    ZFKScanAnalytics::shared().setAnalytics(ZFKAnalytics::Create(client_));
    // Drops anything recorded during setup, so tests see only their own calls.
    client_->clear();
    document_ = ZFKScanDocument::initWithURL(Folder(), 0.6, 2);
    EXPECT_FALSE(document_->createDocument());
  }
  ~ScanScreenActionsTest() override {
    // The analytics object is shared across tests, so this fixture's client is taken out before
    // the fixture goes.
    ZFKScanAnalytics::shared().setAnalytics(nullptr);
    bool done = false;
    // The callback writes to a local and wakes main_, so the destructor must wait for it before
    // either goes away.
    document_->shutdownDocumentWithCompletion([&] {
      done = true;
      main_.Wake();
    });
    main_.RunUntil([&] { return done; });
  }
  std::string Folder() const { return (dir_.path() / "scan").string(); }
  // The pages as a second reader of document.json sees them.
  std::vector<ScanPagePtr> SavedPages() const {
    // Opens the same folder with a separate document object, so the pages returned come from what
    // was saved, not from document_'s memory.
    auto reader = ZFKScanDocument::initWithURL(Folder(), 0.6, 1);
    EXPECT_FALSE(reader->openDocument());
    return reader->pages();
  }
  struct Added {
    bool done = false;
    std::size_t first = 0, count = 0;
    ScanError error;
  };
  // Makes the asynchronous call look synchronous. The completion captures the local result by
  // reference, which holds because the function does not return until the completion has run; Wake
  // lets the loop check the flag again.
  Added AddPhotos(const ZFKScanConfiguration& configuration, std::vector<platform::Image> photos) {
    Added added;
    ZFKSAddPhotosAsPages(document_, configuration, std::move(photos),
                         [&](std::size_t first, std::size_t count, const ScanError& error) {
                           added = {true, first, count, error};
                           main_.Wake();
                         });
    main_.RunUntil([&] { return added.done; });
    return added;
  }
  std::vector<std::string> Actions() const { return client_->names("trackAction"); }

  // Members are destroyed in reverse order, so document_ goes before the folder it lives in and
  // before the loop and bridge.
  testing::TestFolders folders_;
  scantest::TestMainLoop main_;
  scantest::ScopedScriptedBridge bridge_;
  folivo::testing::TemporaryDirectory dir_;
  std::shared_ptr<RecordingAnalyticsClient> client_ = std::make_shared<RecordingAnalyticsClient>();
  std::shared_ptr<ZFKScanDocument> document_;
};

TEST_F(ScanScreenActionsTest, PhotosBecomeSavedPagesWithTheConfigurationsSteps) {
  bridge_->corners = UnitSquareCorners();
  ZFKScanConfiguration automatic;
  automatic.setAutoEdgeDetection(true);
  automatic.setAutoClean(true);
  Added first = AddPhotos(automatic, {scantest::PatternImage(300, 200, 1), scantest::PatternImage(300, 200, 2)});
  EXPECT_FALSE(first.error);
  EXPECT_EQ(first.first, 0u);
  EXPECT_EQ(first.count, 2u);
  // A plain configuration: no cleaning; the next pages go after the first.
  Added second = AddPhotos(ZFKScanConfiguration(), {scantest::PatternImage(300, 200, 3)});
  EXPECT_EQ(second.first, 2u);
  const auto saved = SavedPages();
  ASSERT_EQ(saved.size(), 3u);
  // Automatic cleaning stored level 2 on the first call's pages; index 2 is the page from the
  // plain configuration, at level 0.
  EXPECT_EQ(saved[0]->operations()->clean()->cleaningLevel.get(), 2u);
  EXPECT_EQ(saved[2]->operations()->clean()->cleaningLevel.get(), 0u);
  // Matching assets position by position shows that the saved order is the order in memory.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(saved[i]->asset(), document_->pages()[i]->asset());
}

TEST_F(ScanScreenActionsTest, APhotoThatCannotBeAPageStopsTheRestAndKeepsThoseBefore) {
  // The empty image in the middle fails. The count of 1 below shows that the valid third photo is
  // not tried, while the first is kept and saved.
  Added added = AddPhotos(ZFKScanConfiguration(), {scantest::PatternImage(50, 40), platform::Image(),
                                                   scantest::PatternImage(50, 40)});
  EXPECT_TRUE(added.error);
  EXPECT_EQ(added.count, 1u);
  EXPECT_EQ(document_->pages().size(), 1u);
  EXPECT_EQ(SavedPages().size(), 1u);
}

TEST_F(ScanScreenActionsTest, TheCropIsStoredClampedAndNotSaved) {
  AddPhotos(ZFKScanConfiguration(), {scantest::PatternImage(50, 40)});
  // In field order: top left (0.1, 0.2), top right (1.03, 0.1), bottom left (-0.02, 0.9), bottom
  // right (0.8, 0.95). The two x values outside 0 to 1 are expected back as 1 and 0.
  ZFKSCorners corners{0.1, 0.2, 1.03, 0.1, -0.02, 0.9, 0.8, 0.95};
  EXPECT_TRUE(ZFKSStoreCropPoints(*document_, 0, corners));
  // With one page, index 1 is the first invalid one.
  EXPECT_FALSE(ZFKSStoreCropPoints(*document_, 1, corners));
  const auto points = document_->pages()[0]->operations()->crop()->points();
  EXPECT_EQ(points->corner(points->topRight)->x.get(), 1);
  EXPECT_EQ(points->corner(points->bottomLeft)->x.get(), 0);
  EXPECT_EQ(points->corner(points->bottomRight)->y.get(), 0.95);
  // The file still holds the crop from when the page was added, so the top left x reads 0 there
  // and not the new 0.1.
  const auto saved = SavedPages()[0]->operations()->crop()->points();
  EXPECT_EQ(saved->corner(saved->topLeft)->x.get(), 0);
}

TEST_F(ScanScreenActionsTest, EachCleanOptionStoresItsLevelSavesAndIsTracked) {
  AddPhotos(ZFKScanConfiguration(), {scantest::PatternImage(50, 40)});
  // The page starts at level 0 without cleaning. In this order each case changes the level or the
  // grey flag left by the one before, and the original option has to bring level 2 back to 0.
  const struct {
    ZFKSCleanOption option;
    unsigned long long level;
    bool gray;
    const char* tracked;
  } kCases[] = {{ZFKSCleanOption::kWhiteboard, 6, false, "whiteBoard"},
                {ZFKSCleanOption::kBlackAndWhite, 2, true, "grayScale"},
                {ZFKSCleanOption::kAutoColor, 2, false, "autoColor"},
                {ZFKSCleanOption::kOriginal, 0, false, "original"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tracked);
    // Cleared on each pass so that the single call expected below belongs to this option.
    client_->clear();
    EXPECT_FALSE(ZFKSApplyCleanOption(*document_, 0, c.option));
    const auto saved = SavedPages()[0]->operations()->clean();
    EXPECT_EQ(saved->cleaningLevel.get(), c.level);
    EXPECT_EQ(saved->grayscale.get(), c.gray);
    ASSERT_EQ(client_->calls().size(), 1u);
    EXPECT_EQ(client_->calls()[0].name, "ZFKScan:Clean:ManualClean");
    EXPECT_EQ(client_->calls()[0].data.at(ZFKScanAnalytics::CONTEXT_DATA_CLEANOPTION),
              platform::settings::Value(c.tracked));
  }
  // Index 3 is past the only page, so an error comes back.
  EXPECT_TRUE(ZFKSApplyCleanOption(*document_, 3, ZFKSCleanOption::kAutoColor));
}

TEST_F(ScanScreenActionsTest, TheReorderCommitsOnDoneAndRestoresOnCancel) {
  AddPhotos(ZFKScanConfiguration(),
            {scantest::PatternImage(20, 20, 1), scantest::PatternImage(20, 20, 2), scantest::PatternImage(20, 20, 3)});
  // The order before any move, used below to name pages by their old positions.
  const auto pages = document_->pages();
  {
    ZFKSOrganizeSession session(document_);
    EXPECT_TRUE(document_->inTransaction());
    // With pages A, B, C this gives C, A, B. The two refused moves change nothing, and move(1, 3)
    // then takes A, now at index 1, to the end: C, B, A.
    EXPECT_TRUE(session.move(2, 0));
    EXPECT_FALSE(session.move(3, 0));
    // A target of 3, the page count, would mean the end; 4 is out of range.
    EXPECT_FALSE(session.move(0, 4));
    EXPECT_TRUE(session.move(1, 3));  // to the end
    client_->clear();
    EXPECT_FALSE(session.done());
    EXPECT_FALSE(session.move(0, 1));  // closed
  }
  EXPECT_FALSE(document_->inTransaction());
  const std::vector<ScanPagePtr> expected = {pages[2], pages[1], pages[0]};
  EXPECT_EQ(document_->pages(), expected);
  const auto saved = SavedPages();
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0]->asset(), pages[2]->asset());
  // Two moves in one session are reported as a single reorder.
  EXPECT_EQ(Actions(), std::vector<std::string>{"ZFKScan:Operation:Reorder"});
  {
    ZFKSOrganizeSession session(document_);
    // Would put the first page last; the order checked afterwards shows that cancel undid it.
    session.move(0, 3);
    session.cancel();
  }
  EXPECT_EQ(document_->pages(), expected);
  {
    ZFKSOrganizeSession abandoned(document_);
    // Neither done nor cancel follows, so the destructor at the closing brace has to restore the
    // order and end the transaction.
    abandoned.move(0, 3);
  }
  EXPECT_EQ(document_->pages(), expected);
  EXPECT_FALSE(document_->inTransaction());
  // Done with no page moved (a page put back where it was) saves but
  // reports no reorder.
  client_->clear();
  {
    ZFKSOrganizeSession session(document_);
    // Before the page after it, then before itself: both succeed without moving anything, so the
    // session does not count as a reorder.
    EXPECT_TRUE(session.move(1, 2));
    EXPECT_TRUE(session.move(1, 1));
    EXPECT_FALSE(session.done());
  }
  EXPECT_EQ(document_->pages(), expected);
  EXPECT_TRUE(Actions().empty());
}

}  // namespace
}  // namespace pods
