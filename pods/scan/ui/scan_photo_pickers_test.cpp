// The photo pickers over a photo library of exiftool-tagged fixtures, on
// the recording back end: the picker's albums and numbered selection, the
// 51st pick refused with its alert, the multi-picker's import in the order
// picked (a photo without an image skipped, an import error when none
// could be had, the user's cancel), the recent-documents grid offering
// exactly the camera photos of documents of the last seven days, its
// verdicts kept in the caches folder (a broken file read as empty, old
// entries pruned), Done with nothing chosen, twice, and into a scan of
// three pages, and the single-selection picker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/photos/photo_test_support.h"
#include "platform/settings/value.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/scan/scan_screen_bridges.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/scan_test_support.h"
#include "pods/scan/ui/scan_evaluated_photos.h"
#include "pods/scan/ui/scan_multi_picker_view_controller.h"
#include "pods/scan/ui/scan_photo_library_view_controller.h"
#include "tests/support/testing.h"

namespace pods {
namespace pickers_test {

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace photos = platform::photos;
using photos::testing::PhotoKind;
using photos::testing::WritePhoto;

// The time the library screen is told it is, in seconds since 1970, so the seven-day window does
// not move with the day the tests run.
constexpr std::int64_t kNow = 1798000000;
// Seven of these make the screen's cutoffIntervalSeconds: 7 * 86400 = 604800.
constexpr std::int64_t kDay = 86400;

// Stands in for the session behind both screens and writes each call down as one string, so a test
// can compare what was reported, how often and in what order. An error is filed as "cancelled" or
// "error" by IsUserCancelled, and the last one is kept for closer checks.
class Reports : public ZFKSMultiPickerViewControllerDelegate, public ZFKSPhotoLibraryDelegate {
 public:
  std::vector<std::string> calls;
  std::optional<platform::Error> error;
  void multiPickerReviewFromPageIndex(ZFKSMultiPickerViewController&, std::size_t index) override {
    calls.push_back("review " + std::to_string(index));
  }
  void multiPickerError(ZFKSMultiPickerViewController&, const platform::Error& e) override {
    error = e;
    calls.push_back(IsUserCancelled(e) ? "cancelled" : "error");
  }
  void photoLibraryReviewFromPageIndex(ZFKSPhotoLibraryViewController&, std::size_t index) override {
    calls.push_back("review " + std::to_string(index));
  }
  void photoLibraryError(ZFKSPhotoLibraryViewController&, const platform::Error& e) override {
    error = e;
    calls.push_back(IsUserCancelled(e) ? "cancelled" : "error");
  }
};

// Gives each test an empty scan document, a folder as photo library and a recorded window whose
// main loop is moved by hand. Work queued on that loop waits until it is advanced, hence the
// AdvanceBy calls after presenting, tapping and dismissing.
class Pickers : public ::testing::Test {
 protected:
  Pickers() {
    InstallScanImageBridge(bridge_);
    pictures_ = dir_.path() / "Pictures";
    fs::create_directories(pictures_);
    document_ = ZFKScanDocument::initWithURL((dir_.path() / "scan").string(), 0.6, 2);
    EXPECT_FALSE(document_->createDocument());
    back_end_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_.window());
    m_.loop.AdvanceBy(0.1);
  }
  // Takes things down from the outside in: the presented screen, the controllers made on the
  // document, then the document itself. The shutdown's completion writes to the local done, so the
  // wait must come before this returns, and the image bridge goes only after the document has shut
  // down.
  ~Pickers() override {
    if (root_->presented_view_controller()) {
      root_->Dismiss(false);
      m_.loop.AdvanceBy(1);
    }
    multi_.reset();
    library_screen_.reset();
    bool done = false;
    document_->shutdownDocumentWithCompletion([&] { done = true; });
    EXPECT_TRUE(scantest::RunMainLoopUntil(m_.loop, [&] { return done; }, 0.05));
    InstallScanImageBridge(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
  }
  // Runs the main loop until done holds and fails the test when the loop gives up first. The
  // ASSERT leaves only this function, so the lines after an Until still run.
  void Until(const std::function<bool()>& done) { ASSERT_TRUE(scantest::RunMainLoopUntil(m_.loop, done, 0.05)); }
  void AddPages(int count) {
    for (int i = 0; i < count; ++i) {
      ScanError error;
      auto page = document_->createPageWithImage(scantest::PatternImage(100, 100, i), false, false, &error);
      ASSERT_FALSE(error);
      document_->addPage(page);
    }
  }
  // Small plain photos named p00.jpg..., each a day older than the last,
  // width 40 + i so their pages can be told apart.
  void PlainPhotos(int count, const std::string& folder = "") {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%02d.jpg", i);
      const fs::path relative = fs::path(folder) / name;
      ASSERT_TRUE(WritePhoto(pictures_, relative.string(), PhotoKind::kPlainJpeg, std::nullopt, 40 + i, 30));
      // Dated from the real time, not kNow, as the tests using these photos need only their order:
      // p00.jpg is one day old, p50.jpg 51.
      fs::last_write_time(pictures_ / relative, fs::file_time_type::clock::now() - std::chrono::hours(24 * (i + 1)));
    }
  }
  photos::PhotoLibrary Library() const { return photos::PhotoLibrary(pictures_.string()); }
  std::vector<std::uint32_t> PageWidths() {
    std::vector<std::uint32_t> widths;
    for (const auto& page : document_->pages()) {
      ScanError error;
      const ScanImage image = document_->fetchFinalizedImageWithResolution(kZFKScanResolutionPrint, page, &error);
      widths.push_back(image ? image->width() : 0);
    }
    return widths;
  }
  void Present(const std::shared_ptr<ui::ViewController>& controller) {
    root_->Present(controller, false);
    m_.loop.AdvanceBy(0.5);
  }
  // Taps the middle of the item in window coordinates, so the tile has to be on screen; the test
  // with more photos than fit calls DidSelectItem instead.
  void TapItem(ui::CollectionView* grid, int item) {
    back_end_.Tap(grid->ConvertRectTo(grid->RectForItem({0, item}), nullptr).Center());
    m_.loop.AdvanceBy(0.1);
  }
  void TapBar(ui::BarView* bar, const std::shared_ptr<ui::BarButtonItem>& item) {
    for (const auto& [bar_item, frame] : bar->ItemFrames())
      if (bar_item == item) back_end_.Tap(bar->ConvertRectTo(frame, nullptr).Center());
    m_.loop.AdvanceBy(0.1);
  }
  // The alert on top, or null when nothing is presented or the top is something else, such as the
  // picker.
  ui::AlertController* Alert() {
    return back_end_.presented().empty() ? nullptr : dynamic_cast<ui::AlertController*>(back_end_.presented().back());
  }

  // Members are destroyed from the bottom up, so the document goes before the folder it lives in,
  // and the loop goes last.
  ui::testing::ManualMainLoop m_;
  testing::TestFolders folders_;
  std::shared_ptr<scantest::ScriptedBridge> bridge_ = std::make_shared<scantest::ScriptedBridge>();
  folivo::testing::TemporaryDirectory dir_;
  fs::path pictures_;
  std::shared_ptr<ZFKScanDocument> document_;
  std::shared_ptr<Reports> reports_ = std::make_shared<Reports>();
  ui::RecordingBackEnd back_end_{{480, 740}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<ZFKSMultiPickerViewControllerImpl> multi_;
  std::shared_ptr<ZFKSPhotoLibraryViewControllerImpl> library_screen_;
  ZFKScanConfiguration configuration_;
};

// ---- The picker and the multi-picker

TEST_F(Pickers, AlbumsAndPhotosNewestFirstWithNumberedSelection) {
  PlainPhotos(2);
  // Dated one day back like p00.jpg, but from a clock read a moment later, so it is slightly newer
  // and comes first among all photos.
  PlainPhotos(1, "Trip");
  fs::create_directories(pictures_ / "Empty");
  multi_ = ZFKSMultiPickerViewControllerImpl::constructWithDocument(document_, configuration_, reports_, Library());
  Present(multi_->viewController());
  auto& picker = *multi_->picker();
  ASSERT_EQ(picker.albumBar()->number_of_segments(), 3u);  // all photos, Pictures, Trip: no empty album
  EXPECT_EQ(picker.albumBar()->title_for_segment(0), ZFKScanStrings::STR_ALL_PHOTOS());
  EXPECT_EQ(picker.albumBar()->title_for_segment(2), "Trip");
  std::vector<std::string> ids;
  for (const auto& asset : picker.shownAssets()) ids.push_back(asset.localIdentifier);
  EXPECT_EQ(ids, (std::vector<std::string>{"Trip/p00.jpg", "p00.jpg", "p01.jpg"}));
  // Item 2 is p01.jpg and is picked first, so it is number 1 though it stands last in the grid.
  TapItem(picker.collectionView(), 2);
  TapItem(picker.collectionView(), 0);
  ASSERT_EQ(picker.selectedAssets().size(), 2u);
  EXPECT_EQ(picker.selectedAssets()[0].localIdentifier, "p01.jpg");
  // The numbers read in the order chosen; a second tap takes one out.
  EXPECT_EQ(picker.collectionView()->CellForItem({0, 2})->accessibility_hint(), "1");
  EXPECT_EQ(picker.collectionView()->CellForItem({0, 0})->accessibility_hint(), "2");
  TapItem(picker.collectionView(), 2);
  EXPECT_EQ(picker.collectionView()->CellForItem({0, 0})->accessibility_hint(), "1");
  picker.showAlbum(1);
  EXPECT_EQ(picker.shownAssets().size(), 1u);
  // Lets the background decoding end before the fixture removes the photo folder.
  Until([&] { return picker.pendingThumbnails() == 0; });
}

TEST_F(Pickers, TheFiftyFirstPickIsRefusedWithTheLimitAlert) {
  PlainPhotos(51);
  multi_ = ZFKSMultiPickerViewControllerImpl::constructWithDocument(document_, configuration_, reports_, Library());
  Present(multi_->viewController());
  auto& picker = *multi_->picker();
  // Called directly, not by tapping: at most four 100-wide tiles fit across 480 points, so 51
  // photos take 13 rows of 104, about 1350 points in a window of 740.
  for (int i = 0; i < 50; ++i) picker.DidSelectItem(*picker.collectionView(), {0, i});
  EXPECT_EQ(picker.selectedAssets().size(), 50u);
  // The fiftieth is still taken without an alert, so the limit is exactly 50.
  EXPECT_EQ(Alert(), nullptr);
  picker.DidSelectItem(*picker.collectionView(), {0, 50});
  EXPECT_EQ(picker.selectedAssets().size(), 50u);
  ASSERT_NE(Alert(), nullptr);
  EXPECT_EQ(Alert()->title(), ZFKScanStrings::STR_ATTENTION());
  EXPECT_NE(Alert()->message().find("50"), std::string::npos);
  EXPECT_EQ(Alert()->presenting_view_controller(), &picker);
  Alert()->Dismiss(false);
  m_.loop.AdvanceBy(0.5);
  Until([&] { return picker.pendingThumbnails() == 0; });
}

TEST_F(Pickers, ImportsInTheOrderPickedSkippingAPhotoWithoutAnImage) {
  AddPages(4);
  PlainPhotos(3);
  // Rewriting the file makes it the newest, so the grid reads p01, p00, p02 and the picks 2, 1, 0
  // take p02, p00 and then the broken p01.
  std::ofstream(pictures_ / "p01.jpg", std::ios::trunc) << "\xFF\xD8 not a photo";
  multi_ = ZFKSMultiPickerViewControllerImpl::constructWithDocument(document_, configuration_, reports_, Library());
  Present(multi_->viewController());
  auto& picker = *multi_->picker();
  for (int i : {2, 1, 0}) picker.DidSelectItem(*picker.collectionView(), {0, i});
  TapBar(picker.navBar(), picker.doneButton());
  ASSERT_TRUE(multi_->progressHud());
  Until([&] { return !reports_->calls.empty(); });
  // The four pages already there hold 0 to 3, so the first new one is 4.
  EXPECT_EQ(reports_->calls, std::vector<std::string>{"review 4"});
  EXPECT_FALSE(multi_->progressHud());
  const std::vector<std::uint32_t> widths = PageWidths();
  // Three picked, one skipped: 4 + 2 = 6. The widths name the photos, 42 = 40 + 2 for p02.jpg and
  // 40 for p00.jpg.
  ASSERT_EQ(widths.size(), 6u);
  EXPECT_EQ(widths[4], 42u);
  EXPECT_EQ(widths[5], 40u);
}

TEST_F(Pickers, WhenNoPhotoBecomesAPageTheSessionHearsAnImportError) {
  PlainPhotos(2);
  for (const char* name : {"p00.jpg", "p01.jpg"}) std::ofstream(pictures_ / name, std::ios::trunc) << "broken";
  multi_ = ZFKSMultiPickerViewControllerImpl::constructWithDocument(document_, configuration_, reports_, Library());
  Present(multi_->viewController());
  auto& picker = *multi_->picker();
  for (int i : {0, 1}) picker.DidSelectItem(*picker.collectionView(), {0, i});
  picker.doDone();
  Until([&] { return !reports_->calls.empty(); });
  EXPECT_EQ(reports_->calls, std::vector<std::string>{"error"});
  ASSERT_TRUE(reports_->error);
  // A failed import must not look like the user's cancel, though both come through the same
  // delegate method.
  EXPECT_FALSE(IsUserCancelled(*reports_->error));
  EXPECT_TRUE(document_->pages().empty());
}

TEST_F(Pickers, CancelReportsTheUsersCancelAndAddsNothing) {
  PlainPhotos(1);
  multi_ = ZFKSMultiPickerViewControllerImpl::constructWithDocument(document_, configuration_, reports_, Library());
  Present(multi_->viewController());
  auto& picker = *multi_->picker();
  picker.DidSelectItem(*picker.collectionView(), {0, 0});
  TapBar(picker.navBar(), picker.cancelButton());
  EXPECT_EQ(reports_->calls, std::vector<std::string>{"cancelled"});
  m_.loop.AdvanceBy(0.5);
  EXPECT_TRUE(document_->pages().empty());
  Until([&] { return picker.pendingThumbnails() == 0; });
}

// ---- The recent-documents grid

class RecentDocuments : public Pickers {
 protected:
  void SetUp() override {
    FOLIVO_PROGRAM_OR_SKIP("exiftool");
    configuration_.autoFindDocImages = true;
    cache_ = (dir_.path() / "caches" / "evaluated_files").string();
    fs::create_directories(fs::path(cache_).parent_path());
    // Camera photos of documents inside the window: this one and the next are to be offered, the
    // other four are not.
    ASSERT_TRUE(WritePhoto(pictures_, "doc-3-days.jpg", PhotoKind::kCameraJpeg, kNow - 3 * kDay, 480, 360));
    ASSERT_TRUE(WritePhoto(pictures_, "doc-1-day.jpg", PhotoKind::kCameraJpeg, kNow - 1 * kDay, 480, 360));
    // 8 * 86400 = 691200 seconds is past the 604800 of the window.
    ASSERT_TRUE(WritePhoto(pictures_, "doc-8-days.jpg", PhotoKind::kCameraJpeg, kNow - 8 * kDay, 480, 360));
    // A camera photo inside the window that is not a document; only the boundary detector can turn
    // it down.
    ASSERT_TRUE(WritePhoto(pictures_, "grey-2-days.jpg", PhotoKind::kCameraJpeg, kNow - 2 * kDay, 480, 360, false));
    // No EXIF at all (exiftool writing a date adds the FlashPix version, a
    // camera key): the file's time dates it.
    ASSERT_TRUE(WritePhoto(pictures_, "uncamera-doc.jpg", PhotoKind::kPlainJpeg, std::nullopt, 480, 360));
    SetFileTime(pictures_ / "uncamera-doc.jpg", kNow - 2 * kDay);
    ASSERT_TRUE(WritePhoto(pictures_, "Screens/shot.png", PhotoKind::kScreenshotPng, std::nullopt, 480, 360));
    SetFileTime(pictures_ / "Screens/shot.png", kNow - kDay / 2);
  }
  // C++17 leaves the file clock's epoch open, so seconds since 1970 cannot be used as a file time
  // directly. The distance from now is taken on the system clock and added to now on the file
  // clock: a time two days ago is now minus 172800 seconds on both.
  static void SetFileTime(const fs::path& path, std::int64_t seconds) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    fs::last_write_time(path, fs::file_time_type::clock::now() + (std::chrono::seconds(seconds) - now));
  }
  // Makes a new screen on the same cache file each time, so a second Open in a test sees what the
  // first one remembered. Returns with the search finished, so Shown and Cached can be read at
  // once.
  void Open() {
    library_screen_ = ZFKSPhotoLibraryViewControllerImpl::constructWithDocument(
        document_, configuration_, reports_, Library(), [] { return kNow; }, cache_);
    Present(library_screen_->viewController());
    Until([&] { return !library_screen_->isFetching(); });
    m_.loop.AdvanceBy(0.2);
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> ids;
    for (const auto& asset : library_screen_->shownAssets()) ids.push_back(asset.localIdentifier);
    return ids;
  }
  // Reads the file by its own JSON parse rather than through ZFKSEvaluatedPhotos, to see what is
  // really on disk. A missing or broken file gives an empty set.
  std::set<std::string> Cached() {
    std::ifstream in(cache_);
    std::stringstream text;
    text << in.rdbuf();
    std::set<std::string> ids;
    if (auto value = platform::settings::ParseJson(text.str()); value && value->dictionary())
      for (const auto& [id, entry] : **value->dictionary()) ids.insert(id);
    return ids;
  }
  std::string cache_;
};

TEST_F(RecentDocuments, OffersExactlyTheCameraPhotosOfDocumentsOfTheLastSevenDays) {
  Open();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"doc-1-day.jpg", "doc-3-days.jpg"}));
  // Judged and remembered: all within the window; the walk ended at the
  // eight-day-old photo without judging it.
  EXPECT_EQ(Cached(), (std::set<std::string>{"Screens/shot.png", "doc-1-day.jpg", "doc-3-days.jpg",
                                             "grey-2-days.jpg", "uncamera-doc.jpg"}));
  EXPECT_EQ(library_screen_->navBar()->title(), ZFKScanStrings::STR_RECENT_DOCUMENTS_TITLE());
}

TEST_F(RecentDocuments, AKnownVerdictStandsABrokenCacheIsEmptyAndOldEntriesGo) {
  // A verdict on record is not judged again; an entry older than the
  // window is dropped at the next write.
  ZFKSEvaluatedPhotos known;
  // A false verdict on a photo the detector would accept: if the grid leaves it out, the record
  // was used.
  known.set("doc-3-days.jpg", {false, kNow - 3 * kDay});
  known.set("gone-30-days.jpg", {true, kNow - 30 * kDay});
  // The cutoff given here is 60 days back, so the 30-day-old entry survives this write and is
  // there for the screen's own write to drop.
  ASSERT_TRUE(known.Save(cache_, kNow - 60 * kDay));
  Open();
  EXPECT_EQ(Shown(), std::vector<std::string>{"doc-1-day.jpg"});
  EXPECT_EQ(Cached().count("gone-30-days.jpg"), 0u);
  EXPECT_EQ(Cached().count("doc-3-days.jpg"), 1u);
  root_->Dismiss(false);
  m_.loop.AdvanceBy(1);
  std::ofstream(cache_, std::ios::trunc) << "{ not json";
  Open();
  // The planted verdict went with the broken cache, so doc-3-days.jpg is judged afresh and
  // offered.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"doc-1-day.jpg", "doc-3-days.jpg"}));
  // Six photos less the eight-day-old one.
  EXPECT_EQ(Cached().size(), 5u);
}

TEST_F(RecentDocuments, DoneWithNothingChosenIsACancelAndTwoChosenReviewFromThree) {
  AddPages(3);
  Open();
  TapBar(library_screen_->navBar(), library_screen_->doneButton());
  EXPECT_EQ(reports_->calls, std::vector<std::string>{"cancelled"});
  root_->Dismiss(false);
  m_.loop.AdvanceBy(1);
  reports_->calls.clear();
  Open();
  ASSERT_EQ(Shown().size(), 2u);
  TapItem(library_screen_->collectionView(), 1);
  TapItem(library_screen_->collectionView(), 0);
  library_screen_->doDone();
  // Done marks the screen as saving before it returns; the two calls that follow depend on it,
  // since nothing here has advanced the loop.
  EXPECT_TRUE(library_screen_->isSaving());
  library_screen_->doDone();  // a second tap while adding does nothing
  library_screen_->fetchRecentAssets();  // nor does a search
  EXPECT_TRUE(library_screen_->isSaving());
  Until([&] { return !reports_->calls.empty(); });
  // One entry only, so the second Done reported nothing. Pages 0 to 2 were there before, hence 3,
  // and both photos make it 5 pages.
  EXPECT_EQ(reports_->calls, std::vector<std::string>{"review 3"});
  EXPECT_EQ(document_->pages().size(), 5u);
}

// Two documents chosen, one of which no longer gives an image when Done
// adds them (changed on disk after the grid judged it): the other becomes
// the page, and the review opens at it; when neither does, the session
// hears an import error, never a review of nothing.
TEST_F(RecentDocuments, APhotoThatFailsOnDoneIsSkippedAndWhenAllFailItIsAnError) {
  AddPages(3);
  Open();
  ASSERT_EQ(Shown(), (std::vector<std::string>{"doc-1-day.jpg", "doc-3-days.jpg"}));
  // After Open, so the grid already offers the photo and the failure comes only when Done decodes
  // it.
  std::ofstream(pictures_ / "doc-3-days.jpg", std::ios::trunc) << "\xFF\xD8 no longer a photo";
  TapItem(library_screen_->collectionView(), 0);
  TapItem(library_screen_->collectionView(), 1);
  library_screen_->doDone();
  Until([&] { return !reports_->calls.empty(); });
  // The skipped photo leaves no gap: three pages, one new at index 3, four in all.
  EXPECT_EQ(reports_->calls, std::vector<std::string>{"review 3"});
  ASSERT_EQ(document_->pages().size(), 4u);
  root_->Dismiss(false);
  m_.loop.AdvanceBy(1);

  reports_->calls.clear();
  Open();
  ASSERT_EQ(Shown().size(), 2u);  // the broken file's verdict stands
  // Now both files are broken, so nothing can be added and the count stays at 4.
  std::ofstream(pictures_ / "doc-1-day.jpg", std::ios::trunc) << "broken";
  TapItem(library_screen_->collectionView(), 0);
  TapItem(library_screen_->collectionView(), 1);
  library_screen_->doDone();
  Until([&] { return !reports_->calls.empty(); });
  EXPECT_EQ(reports_->calls, std::vector<std::string>{"error"});
  ASSERT_TRUE(reports_->error);
  EXPECT_FALSE(IsUserCancelled(*reports_->error));
  EXPECT_EQ(document_->pages().size(), 4u);
}

TEST_F(RecentDocuments, ThePickerOfOnePhotoWhenSearchingIsOff) {
  configuration_.autoFindDocImages = false;
  library_screen_ = ZFKSPhotoLibraryViewControllerImpl::constructWithDocument(
      document_, configuration_, reports_, Library(), [] { return kNow; }, cache_);
  ASSERT_TRUE(library_screen_->picker());
  EXPECT_EQ(library_screen_->viewController(), library_screen_->picker());
  EXPECT_FALSE(library_screen_->picker()->multiple());
  Present(library_screen_->viewController());
  // One tap is enough: with single selection the picker finishes without Done. The document was
  // empty, so the review opens at 0.
  TapItem(library_screen_->picker()->collectionView(), 0);
  Until([&] { return !reports_->calls.empty(); });
  EXPECT_EQ(reports_->calls, std::vector<std::string>{"review 0"});
  EXPECT_EQ(document_->pages().size(), 1u);
  root_->Dismiss(false);
  m_.loop.AdvanceBy(1);
  reports_->calls.clear();
  // A new screen, since the picker of the first has finished and ignores further taps, Cancel
  // included.
  library_screen_ = ZFKSPhotoLibraryViewControllerImpl::constructWithDocument(
      document_, configuration_, reports_, Library(), [] { return kNow; }, cache_);
  Present(library_screen_->viewController());
  TapBar(library_screen_->picker()->navBar(), library_screen_->picker()->cancelButton());
  EXPECT_EQ(reports_->calls, std::vector<std::string>{"cancelled"});
  EXPECT_EQ(document_->pages().size(), 1u);
  Until([&] { return library_screen_->picker()->pendingThumbnails() == 0; });
}

}  // namespace pickers_test
}  // namespace pods
