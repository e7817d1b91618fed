/*
 * Carries out the scan screens' changes to a document. Both photo paths make pages on the global
 * queue, then add them to the document and report back on the main queue. The crop and clean
 * functions find a page by index and change its operation data in place; of these two only the
 * clean one saves. The reorder session wraps its moves in a document transaction that ends once,
 * by commit or by cancel.
 */
#include "pods/scan/scan_screen_actions.h"

#include "platform/dispatch/dispatch_queue.h"
#include "pods/scan/scan_analytics.h"

namespace pods {

namespace {

// Gives null for an index past the end, so callers test one pointer instead of a range.
ScanPagePtr PageAt(ZFKScanDocument& document, std::size_t index) {
  const auto pages = document.pages();
  return index < pages.size() ? pages[index] : nullptr;
}

}  // namespace

void ZFKSAddPhotosAsPages(const std::shared_ptr<ZFKScanDocument>& document, const ZFKScanConfiguration& configuration,
                          std::vector<platform::Image> photos, ZFKSPagesAdded completion) {
  // Read before queueing: the configuration is a reference that may be gone by the time the
  // background work runs.
  const bool detect = configuration.autoEdgeDetection(), clean = configuration.autoClean();
  platform::dispatch::DispatchQueue::Global().Async(
      [document, detect, clean, photos = std::move(photos), completion = std::move(completion)]() mutable {
        std::vector<ScanPagePtr> made;
        ScanError error;
        for (const platform::Image& photo : photos) {
          auto page = document->createPageWithImage(photo, detect, clean, &error);
          if (!page) break;
          made.push_back(std::move(page));
        }
        // Releases this closure's images before the main queue step is posted, rather than when
        // the closure is destroyed.
        photos.clear();
        platform::dispatch::MainQueue().Async(
            [document, made = std::move(made), error, completion = std::move(completion)] {
              // Taken before the loop adds anything, so the page count is the first new index:
              // with two pages present it is 2. When no page was made it is still the count, with
              // 0 added.
              const std::size_t first = document->pages().size();
              for (const auto& page : made) document->addPage(page);
              ScanError result = error;
              if (!made.empty()) {
                ScanError saved = document->saveDocument();
                // An error from making a page takes precedence; a save error is reported only when
                // there was none.
                if (!result) result = saved;
              }
              if (completion) completion(first, made.size(), result);
            },
            "pages added");
      },
      "pages from photos");
}

namespace {

// State of one import, kept alive by the closures that capture it. Only one step is in flight at a
// time, and the count, error and stop flag change on the main queue, so there is no lock.
struct ImportRun {
  std::shared_ptr<ZFKScanDocument> document;
  bool detect = false, clean = false;
  ZFKSPhotoImport import;
  ZFKSPagesAdded completion;
  std::size_t first = 0, added = 0;
  ScanError error;
  bool stopped = false;
};

void ImportNext(const std::shared_ptr<ImportRun>& run, std::size_t index);

void FinishImport(const std::shared_ptr<ImportRun>& run) {
  if (run->added > 0) (void)run->document->saveDocument();
  // Met when count is 0: no photo ran, so no error was recorded. A photo that fails leaves its own
  // error.
  if (run->added == 0 && !run->error)
    run->error = ScanFileError(kScanFileReadUnknownError, "none of the photos could be imported");
  if (run->completion) run->completion(run->first, run->added, run->error);
}

// One link of a chain: from the main queue to the global queue for one photo, then back to add its
// page and start index + 1. The next photo is not loaded until this one is dealt with, and since
// each hop is queued the stack does not grow with the count.
void ImportNext(const std::shared_ptr<ImportRun>& run, std::size_t index) {
  if (index >= run->import.count || run->stopped) {
    FinishImport(run);
    return;
  }
  platform::dispatch::DispatchQueue::Global().Async(
      [run, index] {
        ScanPagePtr page;
        ScanError error;
        bool had_image = false;
        {
          // The inner braces end the photo's life before the main queue step is posted, so the
          // image is not held while the page waits to be added. An unset load counts as no image.
          std::optional<platform::Image> photo = run->import.load ? run->import.load(index) : std::nullopt;
          had_image = photo && !photo->empty();
          if (had_image)
            page = run->document->createPageWithImage(*photo, run->detect, run->clean, &error);
          else
            error = ScanFileError(kScanFileReadUnknownError, "the photo gave no image");
          // Makes sure a null page comes with an error, which the main queue step stores without
          // checking.
          if (!page && !error) error = ScanFileError(kScanFileWriteUnknownError, "the page could not be made");
        }
        platform::dispatch::MainQueue().Async(
            [run, index, page, error, had_image] {
              if (page) {
                run->document->addPage(page);
                ++run->added;
              } else {
                run->error = error;
                // Only a real image that failed to become a page stops the run. The call below
                // then sees the flag and finishes, so progress and completion are still told.
                if (run->import.stopAtPageError && had_image) run->stopped = true;
              }
              if (run->import.progress) run->import.progress(index, page != nullptr);
              ImportNext(run, index + 1);
            },
            "photo imported");
      },
      "photo to a page");
}

}  // namespace

void ZFKSImportPhotosAsPages(const std::shared_ptr<ZFKScanDocument>& document,
                             const ZFKScanConfiguration& configuration, ZFKSPhotoImport import,
                             ZFKSPagesAdded completion) {
  auto run = std::make_shared<ImportRun>();
  run->document = document;
  run->detect = configuration.autoEdgeDetection();
  run->clean = configuration.autoClean();
  run->import = std::move(import);
  run->completion = std::move(completion);
  run->first = document->pages().size();
  // Queued rather than called directly, so the chain starts on the main queue whichever thread
  // called, and a count of 0 is reported there too.
  platform::dispatch::MainQueue().Async([run] { ImportNext(run, 0); }, "photo import");
}

// Also false when the page has no operations or no crop record to hold the points.
bool ZFKSStoreCropPoints(ZFKScanDocument& document, std::size_t page_index, const ZFKSCorners& c) {
  const auto page = PageAt(document, page_index);
  if (!page || !page->operations() || !page->operations()->crop()) return false;
  auto points = BBDictionaryBackedProperties::Make<ZFKScanCropPoints>();
  // Clamps x and y separately, so a corner at (1.03, 0.1) becomes (1, 0.1).
  const auto corner = [](double x, double y) {
    return BBModelPtr(ZFKScanCropPoint::initWithCGPoint(ZFKScanPage::compareWithBound(x),
                                                        ZFKScanPage::compareWithBound(y)));
  };
  points->topLeft.set(corner(c.topLeftX, c.topLeftY));
  points->topRight.set(corner(c.topRightX, c.topRightY));
  points->bottomLeft.set(corner(c.bottomLeftX, c.bottomLeftY));
  points->bottomRight.set(corner(c.bottomRightX, c.bottomRightY));
  // Replaces the whole set at once, after its four corners are filled in.
  page->operations()->crop()->cropPoints.set(BBModelPtr(points));
  return true;
}

ScanError ZFKSApplyCleanOption(ZFKScanDocument& document, std::size_t page_index, ZFKSCleanOption option) {
  const auto page = PageAt(document, page_index);
  if (!page || !page->operations()) return ScanFileError(kScanFileReadUnknownError, "there is no such page");
  auto cleaning = page->operations()->clean();
  // A page without cleaning data gets a new record, attached before the level and grey flag are
  // set below.
  if (!cleaning) {
    cleaning = BBDictionaryBackedProperties::Make<ZFKScanCleaningOperationData>();
    page->operations()->cleanData.set(BBModelPtr(cleaning));
  }
  struct Choice {
    unsigned long long level;
    bool gray;
    const char* name;
  };
  static constexpr Choice kChoices[] = {{0, false, ZFKScanAnalytics::MANUALCLEAN_ORIGINAL},
                                        {2, false, ZFKScanAnalytics::MANUALCLEAN_AUTOCOLOR},
                                        {2, true, ZFKScanAnalytics::MANUALCLEAN_GRAYSCALE},
                                        {6, false, ZFKScanAnalytics::MANUALCLEAN_WHITEBOARD}};
  // The enum's value is the row number, so the table must keep the order of ZFKSCleanOption:
  // kBlackAndWhite is 2 and picks level 2 with grey on.
  const Choice& choice = kChoices[static_cast<int>(option)];
  cleaning->cleaningLevel.set(choice.level);
  cleaning->grayscale.set(choice.gray);
  ScanError saved = document.saveDocument();
  ZFKScanAnalytics::shared().trackCleanOption(choice.name);
  return saved;
}

ZFKSOrganizeSession::ZFKSOrganizeSession(std::shared_ptr<ZFKScanDocument> document) : document_(std::move(document)) {
  document_->beginTransaction();
}

// A session dropped without done() is rolled back; after done() or cancel() this does nothing.
ZFKSOrganizeSession::~ZFKSOrganizeSession() { cancel(); }

bool ZFKSOrganizeSession::move(std::size_t from, std::size_t before) {
  // Read anew on each call, so indices refer to the order left by earlier moves, not to the order
  // at the session's start.
  const auto pages = document_->pages();
  if (!open_ || from >= pages.size() || before > pages.size()) return false;
  // Before itself or before the page after it: it stays where it is.
  if (before == from || before == from + 1) return true;
  // A null second page stands for the end of the document.
  document_->movePage(pages[from], before < pages.size() ? pages[before] : nullptr);
  moved_ = true;
  return true;
}

ScanError ZFKSOrganizeSession::done() {
  if (!open_) return std::nullopt;
  // Cleared first, so the destructor's cancel() cannot touch a transaction that has been
  // committed. A second done() returns no error and saves nothing.
  open_ = false;
  document_->commitTransaction();
  if (moved_) ZFKScanAnalytics::shared().trackOperationReorder();
  return document_->saveDocument();
}

void ZFKSOrganizeSession::cancel() {
  if (!open_) return;
  open_ = false;
  document_->cancelTransaction();
}

}  // namespace pods
