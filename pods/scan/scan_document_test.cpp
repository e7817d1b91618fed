// The scan document: pages made from photos, the page list and its
// notifications, document.json and its file names, the five-pipeline table,
// shutdown and deletion, the cache in front of the pipelines, and the PDF
// of the pages.
#include "pods/scan/scan_document.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dispatch/notification_center.h"
#include "platform/image/image_transforms.h"
#include "pods/building-blocks/categories.h"
#include "pods/scan/scan_files.h"
#include "pods/scan/scan_pdf_pages.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
using platform::dispatch::NotificationCenter;
using platform::settings::Value;

// Gives each test a fresh document in its own temporary folder, with image work going to a
// scripted bridge. Members are destroyed in reverse order, so document_ goes first, while the
// folder, the bridge and the main loop it may still need are alive; keep document_ declared last.
class ScanDocumentTest : public ::testing::Test {
 protected:
  ScanDocumentTest() {
    // The first number is 0.6 widened from float to double. The tests read it back as JPEG quality
    // 60 in the stored photos.
    document_ = ZFKScanDocument::initWithURL((dir_.path() / "scan").string(), 0.6000000238418579, 6);
    EXPECT_FALSE(document_->createDocument());
  }
  ~ScanDocumentTest() override {
    // A test may have let the document go itself, and then there is nothing to shut down.
    if (!document_) return;
    bool done = false;
    document_->shutdownDocumentWithCompletion([&] {
      done = true;
      main_.Wake();
    });
    // The completion captures done and this fixture by reference, so the destructor must not
    // return before it has run.
    main_.RunUntil([&] { return done; });
  }
  // The page is made and its photo stored, but it is not in the page list until a test calls
  // addPage.
  ScanPagePtr NewPage(std::uint32_t w = 40, std::uint32_t h = 30, std::uint8_t seed = 0, bool clean = false) {
    ScanError error;
    auto page = document_->createPageWithImage(scantest::PatternImage(w, h, seed), false, clean, &error);
    EXPECT_FALSE(error);
    return page;
  }
  // Asset names of the pages, in order, as one text.
  std::string Order(const std::vector<ScanPagePtr>& named) {
    // Each page gets the letter of its index in named: if the list holds named[1], named[2],
    // named[0], the text is "BCA". Pages that are not in named add no letter.
    std::string text;
    for (const auto& page : document_->pages())
      for (std::size_t i = 0; i < named.size(); ++i)
        if (named[i] == page) text += static_cast<char>('A' + i);
    return text;
  }

  scantest::TestMainLoop main_;
  scantest::ScopedScriptedBridge bridge_;
  folivo::testing::TemporaryDirectory dir_;
  std::shared_ptr<ZFKScanDocument> document_;
};

// The longer side is cut to 3500 and the other follows in proportion: 3501 by 2000 gives 2000 *
// 3500 / 3501 = 1999.4, so 1999, and 2000 by 7000 is halved to 1000 by 3500. A side of exactly
// 3500 is left as it is.
TEST_F(ScanDocumentTest, PhotosBecomePagesOfAtMost3500ASide) {
  FOLIVO_PROGRAM_OR_SKIP("identify");
  const struct {
    std::uint32_t w, h, sw, sh;
    bool clean;
  } cases[] = {{3500, 2000, 3500, 2000, false}, {3501, 2000, 3500, 1999, true}, {2000, 7000, 1000, 3500, false}};
  for (const auto& c : cases) {
    // Width and height read as one number in a failure message: 3500 by 2000 shows as 35002000.
    SCOPED_TRACE(c.w * 10000 + c.h);
    ScanError error;
    auto page = document_->createPageWithImage(scantest::PatternImage(c.w, c.h), false, c.clean, &error);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size()->width.get(), c.sw);
    EXPECT_EQ(page->size()->height.get(), c.sh);
    EXPECT_EQ(page->operations()->clean()->cleaningLevel.get(), c.clean ? 2u : 0u);
    EXPECT_FALSE(page->operations()->crop()->points()->isCropped());
    EXPECT_TRUE(ZFKScanDocument::IsValidAssetName(page->asset()));
    // The page's own size was checked above; this asks the stored file, so a record that disagrees
    // with its photo is caught. The last figure is the JPEG quality.
    const auto stored = folivo::testing::RunCommand(
        "identify -format '%w %h %Q' " + folivo::testing::ShellQuote(*document_->AssetPath(page->asset())));
    EXPECT_EQ(stored.out, std::to_string(c.sw) + " " + std::to_string(c.sh) + " 60");
  }
  // A new page's JSON: exactly these keys.
  auto page = NewPage();
  const auto json = platform::settings::ParseJson(page->ToJson());
  const auto& top = **json->dictionary();
  EXPECT_EQ(top.size(), 3u);
  EXPECT_EQ(top.at("capturedSize"), Value(platform::settings::Dictionary{{"width", Value(40)}, {"height", Value(30)}}));
  const auto& ops = **top.at("operationData").dictionary();
  // A page that was never turned writes an empty rotation record, while the cleaning level is
  // written even when it is 0.
  EXPECT_EQ(ops.at("rotationData"), Value(platform::settings::Dictionary{}));
  EXPECT_EQ(ops.at("cleanData"), Value(platform::settings::Dictionary{{"cleaningLevel", Value(0)}}));
  EXPECT_EQ((**(**ops.at("cropData").dictionary()).at("cropPoints").dictionary()).size(), 4u);
}

// Orientation 6 means the stored pixels need a quarter turn clockwise to be seen upright, so a
// photo stored as 60 by 40 is seen as 40 by 60. Both ways of making the page must report the size
// as seen.
TEST_F(ScanDocumentTest, OrientationIsKeptOrMadeUprightWithDetection) {
  FOLIVO_PROGRAM_OR_SKIP("identify");
  platform::Image photo = scantest::PatternImage(60, 40);
  photo.set_orientation(6);
  bridge_->final_size = {50, 50};  // too small: the unit square stays
  ScanError error;
  auto kept = document_->createPageWithImage(photo, false, false, &error);
  auto upright = document_->createPageWithImage(photo, true, false, &error);
  const auto shown = [&](const ScanPagePtr& page) {
    return folivo::testing::RunCommand("identify -format '%w %h %Q %[orientation]' " +
                                       folivo::testing::ShellQuote(*document_->AssetPath(page->asset())))
        .out;
  };
  // Without detection the pixels stay 60 by 40 and the file keeps its orientation tag (RightTop is
  // 6).
  EXPECT_EQ(shown(kept), "60 40 60 RightTop");
  EXPECT_EQ(kept->size()->width.get(), 40);  // as seen
  // With detection the pixels themselves are turned and the tag is gone; if it stayed, a viewer
  // would turn the photo a second time.
  EXPECT_EQ(shown(upright), "40 60 60 Undefined");
  EXPECT_EQ(upright->size()->width.get(), 40);
}

// Each case starts from the order ABC. A target that cannot be found once the page is taken out,
// which includes the page itself, counts as the end: moving B before B gives ACB. Moving A before
// B changes nothing, yet is still reported once.
TEST_F(ScanDocumentTest, MovesGoBeforeTheirTargetOrToTheEnd) {
  const struct {
    const char* name;
    int moved;
    int before;  // -1: nil, 9: a page not in the list
    const char* order;
  } cases[] = {{"nil", 0, -1, "BCA"}, {"a stranger", 0, 9, "BCA"}, {"itself", 1, 1, "ACB"},
               {"before the first", 2, 0, "CAB"}, {"before the next", 0, 1, "ABC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the list left by the previous case, so that the letters stand for this case's three
    // pages only.
    document_->beginTransaction();
    for (const auto& page : document_->pages()) document_->removePage(page);
    document_->commitTransaction();
    std::vector<ScanPagePtr> pages = {NewPage(), NewPage(), NewPage()};
    for (const auto& page : pages) document_->addPage(page);
    int reordered = 0;
    auto observer = NotificationCenter::Default().AddObserver(
        ZFKScanDocument::NOTIFICATION_PAGES_REORDERED, document_.get(), nullptr,
        [&](const platform::dispatch::Notification&) { ++reordered; });
    // The stranger is a page of the same document that was never added to the list.
    const ScanPagePtr before = c.before < 0 ? nullptr : c.before == 9 ? NewPage() : pages[c.before];
    document_->movePage(pages[c.moved], before);
    EXPECT_EQ(Order(pages), c.order);
    EXPECT_EQ(reordered, 1);
  }
}

// Outside a transaction an added page is reported at once. Inside one, the reports are gathered
// and posted as a single notification at the commit, or dropped at a cancel.
TEST_F(ScanDocumentTest, TransactionsHoldReportsBackAndCancelRestoresTheList) {
  std::vector<std::vector<ScanIndexPath>> added;
  auto observer = NotificationCenter::Default().AddObserver(
      ZFKScanDocument::NOTIFICATION_PAGES_ADDED, document_.get(), nullptr,
      [&](const platform::dispatch::Notification& note) {
        added.push_back(*note.Info<std::vector<ScanIndexPath>>(ZFKScanDocument::USERINFO_PAGE_INDEXES));
      });
  auto first = NewPage();
  document_->addPage(first);
  ASSERT_EQ(added.size(), 1u);
  // The page's position in the list comes first in the index path, and the second number stays 0:
  // the next two pages are {1, 0} and {2, 0}.
  EXPECT_EQ(added[0], (std::vector<ScanIndexPath>{{0, 0}}));
  document_->beginTransaction();
  document_->addPage(NewPage());
  document_->addPage(NewPage());
  EXPECT_EQ(added.size(), 1u);
  document_->commitTransaction();
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[1], (std::vector<ScanIndexPath>{{1, 0}, {2, 0}}));

  const auto before = document_->pages();
  document_->beginTransaction();
  document_->addPage(NewPage());
  document_->addPage(NewPage());
  // A move is mixed in with the additions, so the cancel has to bring back the order as well as
  // the number of pages.
  document_->movePage(first, nullptr);
  document_->cancelTransaction();
  EXPECT_EQ(added.size(), 2u);
  EXPECT_EQ(document_->pages(), before);
  document_->commitTransaction();  // nothing held back
  EXPECT_EQ(added.size(), 2u);
  // The JSON holds the restored list.
  ASSERT_FALSE(document_->saveDocument());
  // A second document on the same folder shows what was really written, not what the first one
  // holds in memory.
  auto reopened = ZFKScanDocument::initWithURL(document_->url(), 0.6);
  ASSERT_FALSE(reopened->openDocument());
  EXPECT_EQ(reopened->pages().size(), 3u);
}

// Covers three ways a file name can enter: a document that is already filled, a document.json read
// from disk, and a record set in memory, which skips the check made on opening.
TEST_F(ScanDocumentTest, OpeningReadsOnlyAnEmptyDocumentAndChecksFileNames) {
  document_->addPage(NewPage());
  // A document that holds entries is not read again.
  fs::remove(document_->documentJsonUrl());
  // With document.json removed, any attempt to read it would fail, so success shows that the file
  // was not touched.
  EXPECT_FALSE(document_->openDocument());

  // Replaces document.json and opens it with a new document, since one that already has entries
  // would not read it. The document is returned too, so that its state after a refusal can be
  // checked.
  const auto open = [&](const std::string& json) {
    std::ofstream(document_->documentJsonUrl(), std::ios::trunc) << json;
    auto doc = ZFKScanDocument::initWithURL(document_->url(), 0.6);
    ScanError error = doc->openDocument();
    return std::make_pair(error, doc);
  };
  EXPECT_FALSE(open(R"({"pageStorage":[{"assetName":"ABC-123.jpeg"}]})").first);
  EXPECT_FALSE(open(R"({})").first);  // no pages
  for (const char* bad :
       {R"({"pageStorage":[{"assetName":"../../victim.jpeg"}]})", R"({"pageStorage":[{"assetName":"a/b.jpeg"}]})",
        R"({"pageStorage":[{"assetName":".jpeg"}]})", R"({"pageStorage":[{"assetName":"x.jpeg.renditions"}]})",
        R"({"pageStorage":[{"assetName":7}]})", R"([1, 2])", R"({"pageStorage":)"}) {
    SCOPED_TRACE(bad);
    const auto [error, doc] = open(bad);
    ASSERT_TRUE(error);
    // A refused file must leave nothing half-loaded in the document.
    EXPECT_TRUE(doc->dict()->empty());
  }
  fs::remove(document_->documentJsonUrl());
  // For an empty document a missing file is an error, unlike the filled document above.
  EXPECT_TRUE(ZFKScanDocument::initWithURL(document_->url(), 0.6)->openDocument());

  // A crafted record handed in directly: never followed out of assets/.
  const fs::path victim = dir_.path() / "victim.jpeg";
  std::ofstream(victim) << "keep me";
  auto crafted = NewPage();
  // Seen from scan/assets, this name leads to victim.jpeg beside the scan folder, so a path joined
  // without a check would hit the file just written.
  crafted->assetName.set(BBObject(Value("../../victim.jpeg")));
  document_->addPage(crafted);
  EXPECT_TRUE(document_->deletePage(crafted));
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_EQ(document_->fetchFinalizedImageWithResolution(kZFKScanResolutionUI, crafted, nullptr), nullptr);
  EXPECT_TRUE(fs::exists(victim));
  // Nor may a folder for rendered copies appear next to the outside file.
  EXPECT_FALSE(fs::exists(dir_.path() / "victim.jpeg.renditions"));
}

// All six pages ask for cleaning, and the closed gate holds the cleaning step. No pipeline can
// finish and give up its place, so the count shows the limit itself: five running and the sixth
// page waiting.
TEST_F(ScanDocumentTest, AtMostFivePipelinesAndASixthPageWaits) {
  std::vector<ScanPagePtr> pages;
  for (int i = 0; i < 6; ++i) pages.push_back(NewPage(40, 30, static_cast<std::uint8_t>(i), true));
  bridge_->Gate(true);
  int finals = 0;
  for (const auto& page : pages)
    document_->fetchFinalizedImageWithResolution(kZFKScanResolutionThumbnail, page,
                                                 [&](const ScanImage& image, const ScanError& error, bool final) {
                                                   EXPECT_NE(image, nullptr);
                                                   EXPECT_FALSE(error);
                                                   if (final && ++finals == 6) main_.Wake();
                                                 });
  // The acquisitions ran before this count (one serial queue), and no
  // pipeline can have delivered: every cleaning is held (one at a time,
  // on the clean queue).
  bridge_->WaitEntered();
  EXPECT_EQ(document_->activePipelineCount(), 5u);
  EXPECT_EQ(finals, 0);
  bridge_->Gate(false);
  // One release for each page. The sixth can only get its pipeline after one of the first five has
  // ended, so six final deliveries prove that the waiting request was taken up.
  bridge_->Release(6);
  main_.RunUntil([&] { return finals == 6; });
  // Six cleanings for six pages: none was skipped and none was done twice.
  EXPECT_EQ(bridge_->cleans(), 6);
}

// Once a pipeline has begun to deliver, a new request for its page must not join it, because the
// result is already settled. The test calls the start and end of the delivery by hand to hold that
// moment open.
TEST_F(ScanDocumentTest, APageWhosePipelineDeliversWaitsForANewOne) {
  auto page = NewPage();
  platform::dispatch::Semaphore got;
  std::shared_ptr<ZFKScanImagePipeline> first, second;
  document_->pipelineForPage(page, [&](const auto& pipeline, const ScanError&) {
    first = pipeline;
    got.Signal();
  });
  got.Wait();
  document_->pipelineWillStartDeliverResults(*first);
  document_->pipelineForPage(page, [&](const auto& pipeline, const ScanError&) {
    second = pipeline;
    got.Signal();
  });
  // The count is taken on the same serial queue as the request, so when it returns the request has
  // been handled, and reading second on the next line is meaningful.
  EXPECT_EQ(document_->activePipelineCount(), 1u);  // the request is parked
  EXPECT_EQ(second, nullptr);
  // The end of the delivery frees the page, and the parked request then gets a pipeline of its
  // own.
  document_->pipelineDidEndDeliverResults(*first);
  got.Wait();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // Bring the new one to its end, as a fetch would.
  platform::dispatch::Semaphore done;
  second->waitForUpToDateWithCompletion([&](const std::string&, const OperationDataPtr&, const ScanError&, bool final) {
    if (final) done.Signal();
  });
  done.Wait();
}

// Once deletion has been asked for, a new request is refused as cancelled by the user, while a
// pipeline already at work is allowed to deliver. The folder goes only after that, since the
// running pipeline may still need its files.
TEST_F(ScanDocumentTest, DeletionCancelsNewRequestsAndWaitsForLiveOnes) {
  auto live = NewPage(40, 30, 1, true), other = NewPage(40, 30, 2, true);
  bridge_->Gate(true);
  bool live_done = false, deleted = false, posted = false;
  ScanError cancelled;
  document_->fetchFinalizedImageWithResolution(kZFKScanResolutionUI, live, [&](const ScanImage& image, const ScanError&, bool final) {
    EXPECT_NE(image, nullptr);
    live_done = final;
  });
  // Deletion must find the first page's pipeline already at work; without this wait the fetch
  // might not have got that far.
  bridge_->WaitEntered();
  auto observer = NotificationCenter::Default().AddObserver(
      ZFKScanDocument::NOTIFICATION_DOCUMENT_DELETED, document_.get(), nullptr,
      [&](const platform::dispatch::Notification&) { posted = true; });
  document_->deleteDocumentWithCompletion([&](const ScanError& error) {
    EXPECT_FALSE(error);
    deleted = true;
    main_.Wake();
  });
  ScanError error;
  EXPECT_EQ(document_->fetchFinalizedImageWithResolution(kZFKScanResolutionUI, other, &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_TRUE(IsUserCancelled(*error));
  // The gate still holds the live pipeline, so the folder must still be there.
  EXPECT_TRUE(fs::exists(document_->url()));
  bridge_->Gate(false);
  bridge_->Release();
  main_.RunUntil([&] { return deleted; });
  // Checked after deletion has completed, so it shows that the held request got its image first.
  EXPECT_TRUE(live_done);
  EXPECT_TRUE(posted);
  EXPECT_FALSE(fs::exists(document_->url()));
}

TEST_F(ScanDocumentTest, ADocumentLetGoOnItsOwnQueueIsFreedSafely) {
  // A final delivery holds the document while it runs on the processing
  // queue; when everyone else has let go, the document goes on that queue,
  // which must not wait for itself.
  auto page = NewPage();
  platform::dispatch::Semaphore delivering, let_go;
  document_->pipelineForPage(page, [&](const std::shared_ptr<ZFKScanImagePipeline>& pipeline, const ScanError&) {
    pipeline->waitForUpToDateWithCompletion([&](const std::string&, const OperationDataPtr&, const ScanError&, bool final) {
      if (!final) return;
      delivering.Signal();
      // Holds the delivery open until the test has dropped its own reference.
      let_go.Wait();
    });
  });
  delivering.Wait();
  std::weak_ptr<ZFKScanDocument> gone = document_;
  // This must come before the signal. In the other order the delivery could end first, and the
  // document would be freed on the test's thread instead of its own queue.
  document_.reset();
  let_go.Signal();
  while (!gone.expired()) std::this_thread::yield();
}

TEST_F(ScanDocumentTest, ACachedImageAnswersAtOnceAndCroppingBypassesTheCache) {
  auto page = NewPage(80, 60, 3, true);
  ScanError error;
  // The blocking fetch renders the image and leaves it in the cache for the calls that follow.
  const ScanImage image = document_->fetchFinalizedImageWithResolution(kZFKScanResolutionPrint, page, &error);
  ASSERT_NE(image, nullptr);
  bool answered = false;
  document_->fetchFinalizedImageWithResolution(kZFKScanResolutionPrint, page,
                                               [&](const ScanImage& hit, const ScanError& e, bool final) {
                                                 // The same object, not merely an equal image, which
                                                 // shows that nothing was rendered again.
                                                 EXPECT_EQ(hit, image);
                                                 EXPECT_FALSE(e);
                                                 EXPECT_TRUE(final);
                                                 answered = true;
                                               });
  EXPECT_TRUE(answered);  // before the call returned
  EXPECT_EQ(document_->fetchCachedImageWithResolution(kZFKScanResolutionPrint, page, true), image);
  // The page was made with cleaning level 2. Setting 0 makes its operations differ from those the
  // cached image was rendered with, so the validated look-up must miss.
  page->operations()->clean()->cleaningLevel.set(0);
  EXPECT_EQ(document_->fetchCachedImageWithResolution(kZFKScanResolutionPrint, page, true), nullptr);
  const ScanImage rotated = document_->fetchImageForCroppingWithResolution(kZFKScanResolutionPrint, page, &error);
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(rotated->width(), 80u);
}

TEST_F(ScanDocumentTest, APageWithoutAnImageFailsThePdfAndLeavesNoFile) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  // One upright and one sideways page, one cleaned and one not, so the checked PDF holds both
  // kinds.
  auto a = NewPage(620, 877, 1, true), b = NewPage(877, 620, 2, false);
  document_->addPage(a);
  document_->addPage(b);
  const std::string pdf = (dir_.path() / "scan.pdf").string();
  ASSERT_FALSE(WriteScanDocumentPDF(*document_, pdf, 1, 0.6));
  const auto checked = folivo::testing::RunCommand("qpdf --check " + folivo::testing::ShellQuote(pdf) + " 2>&1");
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
  // Removed so that a PDF found after the second attempt can only come from that attempt.
  fs::remove(pdf);

  // The second page's photo is gone: the PDF fails, nothing is left.
  auto c = NewPage(50, 50, 3, false);
  document_->addPage(c);
  fs::remove(*document_->AssetPath(c->asset()));
  const ScanError error = WriteScanDocumentPDF(*document_, pdf, 1, 0.6);
  EXPECT_TRUE(error);
  EXPECT_FALSE(fs::exists(pdf));
  // The folder must hold nothing but the scan, so a temporary file left under another name fails
  // the test too.
  for (const auto& entry : fs::directory_iterator(dir_.path())) EXPECT_EQ(entry.path().filename(), "scan");
}

TEST_F(ScanDocumentTest, AKilledSaveLeavesTheOldFileOrTheNew) {
  // A child saves two versions by turns and tells each save; it is killed
  // at some moment of a save; document.json is then one version, whole.
  document_->addPage(NewPage());
  ASSERT_FALSE(document_->saveDocument());
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Only the forking thread lives on in the child, so the child opens a document of its own
  // instead of using document_, whose queues belong to the parent. It leaves through _exit, which
  // runs none of the test's destructors on the shared folder.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    auto doc = ZFKScanDocument::initWithURL(document_->url(), 0.6);
    if (doc->openDocument()) _exit(1);
    auto page = doc->pages().at(0);
    for (unsigned i = 0;; ++i) {
      // Versions of different lengths: a torn file would not parse.
      page->capturedSize.set(BBModelPtr(ZFKScanImageSize::initWithCGSize(i % 2 ? 1 : 123456789.25, 2)));
      if (doc->saveDocument()) _exit(2);
      const char tick = 't';
      // Sent only after a save has returned, so each byte the parent reads stands for one finished
      // save.
      if (write(pipe_fds[1], &tick, 1) != 1) _exit(3);
    }
  }
  // With the parent's copy of the write end closed, a child that dies early makes read return 0
  // and the test fails; otherwise the read would wait for ever.
  close(pipe_fds[1]);
  char ticks[64];
  std::size_t seen = 0;
  // One read may bring several ticks. Waiting for 40 of them means that both versions have
  // replaced each other many times before the kill.
  while (seen < 40) {
    const ssize_t n = read(pipe_fds[0], ticks, sizeof ticks);
    ASSERT_GT(n, 0);
    seen += static_cast<std::size_t>(n);
  }
  kill(child, SIGKILL);
  int status = 0;
  // The child must be gone before the folder is examined, or a save could still be changing it.
  waitpid(child, &status, 0);
  close(pipe_fds[0]);
  auto reopened = ZFKScanDocument::initWithURL(document_->url(), 0.6);
  ASSERT_FALSE(reopened->openDocument());
  const double width = reopened->pages().at(0)->size()->width.get();
  // Exact comparison is right here: .25 is a binary fraction, so the double holds 123456789.25
  // without rounding.
  EXPECT_TRUE(width == 1 || width == 123456789.25) << width;
  // No temporary file is left but, at most, the one being written.
  int others = 0;
  for (const auto& entry : fs::directory_iterator(document_->url()))
    others += entry.path().filename() != "document.json" && entry.path().filename() != "assets";
  // A kill between creating the temporary file and renaming it leaves that one file behind; more
  // would mean that finished saves leave files too.
  EXPECT_LE(others, 1);
}

}  // namespace
}  // namespace pods
