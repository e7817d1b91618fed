/*
 * Keeps one scan's page list in the dictionary it inherits and serves page images made by shared
 * pipelines. openDocument fills that dictionary and saveDocument writes it out whole; edits to the
 * list do not save themselves. List edits note what changed, and the Report methods post it at
 * once, or at commit while a transaction is open. An image request tries the memory cache, then
 * goes through pipelineForPage and AcquirePipeline to a pipeline shared by requests for the same
 * asset name. The pipeline calls back as it starts and ends its delivery, which frees its place in
 * the table and wakes requests that were waiting.
 */
#include "pods/scan/scan_document.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/image/image_transforms.h"
#include "pods/building-blocks/categories.h"
#include "pods/scan/scan_files.h"

namespace pods {

namespace fs = std::filesystem;
using platform::dispatch::DispatchGroup;
using platform::dispatch::DispatchQueue;
using platform::dispatch::NotificationCenter;
using platform::settings::Value;

namespace {

// The lookups are dereferenced without a check, so namedResolution must know all three constants.
std::vector<ZFKScanNamedResolution> DocumentResolutions() {
  return {*namedResolution(kZFKScanResolutionPrint), *namedResolution(kZFKScanResolutionUI),
          *namedResolution(kZFKScanResolutionThumbnail)};
}

// The cast is unchecked. It relies on registerArrayWrappers, which has the elements of pageStorage
// wrapped as ZFKScanPage.
ScanPagePtr AsPage(const BBModelPtr& model) { return std::static_pointer_cast<ZFKScanPage>(model); }

}  // namespace

ZFKScanDocument::ZFKScanDocument(int threads)
    : image_processing_queue_("SCAN_IMAGE_PROCESSING", DispatchQueue::Kind::kConcurrent, threads) {}

ZFKScanDocument::~ZFKScanDocument() = default;

// The document must be owned by a shared_ptr, because shutdown, deletion and fetches reach it
// through weak_from_this. registerWrappers runs after construction, when a virtual call can reach
// the registerArrayWrappers override.
std::shared_ptr<ZFKScanDocument> ZFKScanDocument::initWithURL(const std::string& url, double jpeg_quality,
                                                              int threads) {
  auto document = std::make_shared<ZFKScanDocument>(threads);
  document->registerWrappers();
  document->url_ = url;
  document->jpeg_quality_ = jpeg_quality;
  document->memory_cache_ = ZFKScanImageMemoryCache::initWithSizeInBytes(MAX_MEMORY_CACHE_SIZE_BYTES);
  return document;
}

// The key has to match the name given to the pageStorage property, or the list's elements lose
// their page type.
BBDictionaryBackedProperties::WrapperTable ZFKScanDocument::registerArrayWrappers() const {
  return {{"pageStorage", Wrapper<ZFKScanPage>()}};
}

std::string ZFKScanDocument::assetsUrl() const { return (fs::path(url_) / "assets").string(); }
std::string ZFKScanDocument::documentJsonUrl() const { return (fs::path(url_) / "document.json").string(); }

bool ZFKScanDocument::IsValidAssetName(const std::string& name) {
  static constexpr std::string_view kExtension = ".jpeg";
  // The size test comes first so that the subtraction cannot wrap below zero. It also refuses a
  // bare ".jpeg", since at least one character must precede the extension.
  if (name.size() <= kExtension.size() || name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
    return false;
  // Dots and slashes fail here, so "A-1.jpeg" passes while "../x.jpeg" and "a.b.jpeg" do not.
  return std::all_of(name.begin(), name.end() - static_cast<std::ptrdiff_t>(kExtension.size()), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// A file that does not exist still gets a path: lstat fails, and st is read only after a
// successful call. Callers must handle the missing file themselves.
std::optional<std::string> ZFKScanDocument::AssetPath(const std::string& name) const {
  if (!IsValidAssetName(name)) return std::nullopt;
  const fs::path path = fs::path(assetsUrl()) / name;
  // The name holds no separator; assets/ itself or the file being a link
  // could still lead elsewhere.
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and report the target.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return std::nullopt;
  if (::lstat(assetsUrl().c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return std::nullopt;
  return path.string();
}

ScanError ZFKScanDocument::createDocument() {
  // An empty result counts as failure. The create_directories call that follows supplies the
  // system's reason for the message, and an error is returned whatever its outcome.
  if (platform::files::PrivateFolder(assetsUrl()).empty()) {
    std::error_code failed;
    fs::create_directories(assetsUrl(), failed);
    return ScanFileError(kScanFileWriteUnknownError,
                         assetsUrl() + ": " + (failed ? failed.message() : std::string("not a folder")));
  }
  // Replaces any list already held, so the new document starts with no pages, and the save puts
  // document.json on disk straight away.
  pageStorage.set(BBObject(Value(platform::settings::Array{})));
  return saveDocument();
}

// Does nothing when the dictionary already has content, so a second call neither rereads the file
// nor discards unsaved edits. The parsed content is checked in full before it is copied in, which
// leaves the dictionary empty after a refusal.
ScanError ZFKScanDocument::openDocument() {
  if (!dict()->empty()) return std::nullopt;
  ScanError error;
  const std::optional<std::string> text = ReadWholeFile(documentJsonUrl(), &error);
  if (!text) return error;
  std::string why;
  const std::optional<Value> parsed = platform::settings::ParseJson(*text, &why);
  if (!parsed || !parsed->dictionary())
    return ScanFileError(kScanFileReadCorruptFileError,
                         documentJsonUrl() + ": " + (parsed ? std::string("not a JSON object") : why));
  // Every page's file name must be one this module gives: a crafted name
  // would lead reads, writes and deletions out of the scan.
  const auto& top = **parsed->dictionary();
  if (auto it = top.find("pageStorage"); it != top.end()) {
    if (const auto* list = it->second.array()) {
      for (const Value& element : **list) {
        const auto* page = element.dictionary();
        if (!page) continue;
        auto name = (*page)->find("assetName");
        const std::string* text_name = name != (*page)->end() ? name->second.string() : nullptr;
        // A page with no assetName passes; one whose assetName is not a string, or not a valid
        // name, fails the whole document. The name is tested again in AssetPath when a file is
        // needed.
        if (name != (*page)->end() && (!text_name || !IsValidAssetName(*text_name)))
          return ScanFileError(kScanFileReadCorruptFileError, documentJsonUrl() + ": a page names a file outside the scan");
      }
    }
  }
  *dict() = top;
  return std::nullopt;
}

ScanError ZFKScanDocument::saveDocument() {
  const std::string json = platform::settings::ToJson(Value(dict()));
  return WriteFileAtomically(documentJsonUrl(), json.data(), json.size());
}

// The flag is set on the pipeline-access queue, where AcquirePipeline reads it. From then on no
// new pipeline is built, but requests can still join one that is live. The completion runs on the
// main queue once the last live pipeline has left active_pipeline_group_. An empty completion is
// replaced by a no-op, as calling an empty std::function throws.
void ZFKScanDocument::shutdownDocumentWithCompletion(std::function<void()> completion) {
  pipeline_access_queue_->Sync([&] {
    shutting_down_ = true;
    active_pipeline_group_.Notify(platform::dispatch::MainQueue(), completion ? completion : [] {}, "scan shut down");
  }, "shut down");
}

// The folder is removed after shutdown has drained the pipelines, so none is still at work on its
// files. The caller must keep the document alive until the completion: if it is gone by then,
// nothing is deleted and nobody is told. The notification is posted and the completion called even
// when removal fails, with the error passed to the completion. A folder that is already missing is
// no error.
void ZFKScanDocument::deleteDocumentWithCompletion(std::function<void(const ScanError&)> completion) {
  std::weak_ptr<ZFKScanDocument> weak = weak_from_this();
  shutdownDocumentWithCompletion([weak, completion = std::move(completion)] {
    const auto self = weak.lock();
    if (!self) return;
    std::error_code failed;
    fs::remove_all(self->url_, failed);
    ScanError error;
    if (failed) error = ScanFileError(kScanFileWriteUnknownError, self->url_ + ": " + failed.message());
    NotificationCenter::Default().Post(NOTIFICATION_DOCUMENT_DELETED, self.get());
    if (completion) completion(error);
  });
}

// The generator is shared by all documents, and the mutex lets any thread ask for a name. The
// result uses only hex digits and hyphens before ".jpeg", so it passes IsValidAssetName.
std::string ZFKScanDocument::createImageName() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::uint64_t high, low;
  {
    std::lock_guard<std::mutex> lock(mutex);
    high = generator();
    low = generator();
  }
  // A version 4 UUID, as the platform writes them.
  high = (high & ~0xF000ull) | 0x4000ull;
  // Forces the two top bits to 10, the UUID variant, so the fourth group starts with 8, 9, A or B.
  // For example F123 is masked to 3123 and becomes B123. The line above likewise makes the third
  // group start with 4.
  low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);
  // The text takes 36 characters of UUID, 5 of extension and the terminator, 42 in all.
  char text[48];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX.jpeg", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

// The JPEG is written before the page record is built, so a failed encode or write returns null
// and no record points to a missing file. The caller has to add the page and save the document;
// until then document.json does not mention the new file.
ScanPagePtr ZFKScanDocument::createPageWithImage(const platform::Image& photo, bool calculateCropPoints, bool clean,
                                                 ScanError* error) {
  if (error) error->reset();
  if (photo.empty()) {
    if (error) *error = ScanFileError(kScanFileWriteUnknownError, "a page needs an image");
    return nullptr;
  }
  platform::Image image = photo;
  // Larger photos are scaled down with their proportions kept: 4000 by 3000 becomes 3500 by 2625.
  // Smaller ones are left at their size.
  if (image.width() > MAX_PRINT_RESOLUTION || image.height() > MAX_PRINT_RESOLUTION) {
    std::uint32_t w, h;
    platform::AspectFitPixels(image.width(), image.height(), MAX_PRINT_RESOLUTION, MAX_PRINT_RESOLUTION, &w, &h);
    image = platform::ResizeImage(image, w, h);
  }
  // The same upright pixels are then encoded and handed to autoCalculateCropPoints, so the points
  // found refer to the stored picture.
  if (calculateCropPoints) image = platform::OrientationUpImage(image);
  std::vector<std::uint8_t> jpeg;
  try {
    jpeg = platform::EncodeImageJpeg(image, jpeg_quality_);
  } catch (const std::exception& e) {
    if (error) *error = ScanFileError(kScanFileWriteUnknownError, std::string("the page cannot be encoded: ") + e.what());
    return nullptr;
  }
  const std::string name = createImageName();
  if (ScanError written = WriteFileAtomically((fs::path(assetsUrl()) / name).string(), jpeg)) {
    if (error) *error = written;
    return nullptr;
  }
  jpeg.clear();
  auto page = Make<ZFKScanPage>();
  page->assetName.set(BBObject(Value(name)));
  // Orientations 5 to 8 are the quarter-turned ones, whose stored width is the height as seen. An
  // image of 3500 by 2625 pixels with orientation 6 is recorded as 2625 by 3500.
  const bool turned = image.orientation() >= 5 && image.orientation() <= 8;
  page->capturedSize.set(BBModelPtr(ZFKScanImageSize::initWithCGSize(turned ? image.height() : image.width(),
                                                                      turned ? image.width() : image.height())));
  auto ops = Make<ZFKScanOperationPipelineData>();
  ops->rotationData.set(BBModelPtr(Make<ZFKScanRotationOperationData>()));
  auto crop = Make<ZFKScanCropOperationData>();
  // The crop starts as this default rectangle; detection runs last, when the page already carries
  // its operation data.
  crop->cropPoints.set(BBModelPtr(ZFKScanCropPoints::initWithCGRect(0, 0, 1, 1)));
  ops->cropData.set(BBModelPtr(crop));
  auto cleaning = Make<ZFKScanCleaningOperationData>();
  cleaning->cleaningLevel.set(clean ? 2 : 0);
  ops->cleanData.set(BBModelPtr(cleaning));
  page->operationData.set(BBModelPtr(ops));
  if (calculateCropPoints) page->autoCalculateCropPoints(image);
  return page;
}

// Creates the list if there is none, unlike pages(), which reads without changing anything. The
// list edits below go through here.
std::shared_ptr<BBDPWrappyArrayProxy> ZFKScanDocument::Storage() {
  if (auto proxy = pageStorage.get().proxy()) return proxy;
  // No list yet (or not an array): an empty one.
  pageStorage.set(BBObject(Value(platform::settings::Array{})));
  return pageStorage.get().proxy();
}

// Returns a copy of the list holding the same page objects: changing the vector leaves the
// document alone, changing a page does not. Null entries are skipped, so an index here can differ
// from the one in storage if there are any.
std::vector<ScanPagePtr> ZFKScanDocument::pages() {
  std::vector<ScanPagePtr> list;
  const BBObject stored = pageStorage.get();
  if (const auto proxy = stored.proxy())
    for (const BBModelPtr& model : proxy->wrappedBacking())
      if (model) list.push_back(AsPage(model));
  return list;
}

void ZFKScanDocument::addPage(const ScanPagePtr& page) {
  if (!page) return;
  const auto storage = Storage();
  storage->addObject(page);
  // Inside a transaction the entries pile up here and go out in one notification at commit. The
  // index is taken after the add, so the first page of an empty list is item 0.
  if (!pages_added_) pages_added_.emplace();
  pages_added_->push_back({storage->count() - 1, 0});
  ReportAdded();
}

void ZFKScanDocument::removePage(const ScanPagePtr& page) {
  const auto storage = Storage();
  // Runs from the end so that a removal does not shift entries still to be visited. Pages are
  // matched by identity, and repeated entries of the same page all go.
  for (std::size_t i = storage->count(); i-- > 0;)
    if (storage->objectAtIndex(i) == page) storage->removeObjectAtIndex(i);
}

void ZFKScanDocument::removePageAtIndex(std::size_t index) {
  const auto storage = Storage();
  if (index < storage->count()) storage->removeObjectAtIndex(index);
}

// Takes the page out first, then looks up the target, since the removal may have shifted it. With
// A, B, C, moving A before C searches B, C, finds C at 1 and gives B, A, C. A null or unknown
// target puts the page at the end, and a page not yet in the list is inserted.
void ZFKScanDocument::movePage(const ScanPagePtr& page, const ScanPagePtr& before) {
  if (!page) return;
  removePage(page);
  const auto storage = Storage();
  std::size_t at = storage->count();
  if (before)
    for (std::size_t i = 0; i < storage->count(); ++i)
      if (storage->objectAtIndex(i) == before) {
        at = i;
        break;
      }
  storage->insertObject(page, at);
  page_was_moved_ = true;
  ReportReorder();
}

// The page leaves the list even when its file could not be removed, so an error here does not mean
// the page is still present. Only the JPEG is deleted, and document.json keeps the old list until
// the next save.
ScanError ZFKScanDocument::deletePage(const ScanPagePtr& page) {
  if (!page) return std::nullopt;
  ScanError error;
  if (const auto path = AssetPath(page->asset())) {
    std::error_code failed;
    // fs::remove returns false without an error code when the file does not exist, so both results
    // are tested and reported with different codes.
    if (!fs::remove(*path, failed) || failed)
      error = ScanFileError(failed ? kScanFileWriteUnknownError : platform::kFileNoSuchFileError,
                            *path + ": " + (failed ? failed.message() : std::string("no such file")));
  } else {
    error = ScanFileError(platform::kFileNoSuchFileError, "the page's file is not one of the scan's");
  }
  removePage(page);
  return error;
}

void ZFKScanDocument::ReportReorder() {
  if (inTransaction() || !page_was_moved_) return;
  NotificationCenter::Default().Post(NOTIFICATION_PAGES_REORDERED, this);
  page_was_moved_ = false;
}

void ZFKScanDocument::ReportAdded() {
  if (inTransaction() || !pages_added_) return;
  // The list is taken out and reset before posting, so an observer that adds a page starts a fresh
  // list.
  std::vector<ScanIndexPath> added = std::move(*pages_added_);
  pages_added_.reset();
  NotificationCenter::Default().Post(NOTIFICATION_PAGES_ADDED, this, {{USERINFO_PAGE_INDEXES, added}});
}

void ZFKScanDocument::ReportUpdated() {
  if (inTransaction() || !page_was_updated_) return;
  std::vector<std::size_t> updated = std::move(*page_was_updated_);
  page_was_updated_.reset();
  NotificationCenter::Default().Post(NOTIFICATION_PAGES_UPDATED, this, {{USERINFO_UPDATE_PAGE_INDEX, updated}});
}

// Keeps the page pointers, not copies of the pages. Cancelling therefore restores membership and
// order, but not edits made inside a page, nor files written or deleted meanwhile. A second begin
// replaces the first snapshot; transactions do not nest.
void ZFKScanDocument::beginTransaction() { pages_transaction_ = pages(); }

void ZFKScanDocument::commitTransaction() {
  // Cleared first because the Report methods return early while a snapshot exists.
  pages_transaction_.reset();
  ReportReorder();
  ReportAdded();
  ReportUpdated();
}

void ZFKScanDocument::cancelTransaction() {
  if (pages_transaction_) {
    std::vector<BBModelPtr> models(pages_transaction_->begin(), pages_transaction_->end());
    pageStorage.set(BBObject(models));
    pages_transaction_.reset();
  }
  // The pending move and additions are dropped, so a later edit does not announce changes that
  // were undone.
  page_was_moved_ = false;
  pages_added_.reset();
}

// --- pipelines

std::size_t ZFKScanDocument::activePipelineCount() {
  std::size_t n = 0;
  pipeline_access_queue_->Sync([&] { n = active_pipelines_.size(); }, "count pipelines");
  return n;
}

void ZFKScanDocument::pipelineForPage(
    const ScanPagePtr& page,
    std::function<void(const std::shared_ptr<ZFKScanImagePipeline>&, const ScanError&)> completion) {
  // What the pipeline needs of the page is taken now, on the page's thread.
  const std::string asset = page ? page->asset() : std::string();
  const auto ops = page ? page->operations() : nullptr;
  OperationDataPtr data = ops ? CopyRecord(*ops) : nullptr;
  std::weak_ptr<ZFKScanDocument> weak = weak_from_this();
  pipeline_access_queue_->Async([weak, asset, data, completion = std::move(completion)] {
    if (auto self = weak.lock()) self->AcquirePipeline(asset, data, completion);
  }, "acquire a pipeline");
}

void ZFKScanDocument::AcquirePipeline(
    const std::string& asset, const OperationDataPtr& data,
    std::function<void(const std::shared_ptr<ZFKScanImagePipeline>&, const ScanError&)> completion) {
  std::weak_ptr<ZFKScanDocument> weak = weak_from_this();
  // Starts again from the top, because the table may have changed during the wait: another request
  // may have built this page's pipeline, filled the table again, or shutdown may have begun.
  const auto retry = [weak, asset, data, completion] {
    if (auto self = weak.lock()) self->AcquirePipeline(asset, data, completion);
  };
  auto found = active_pipelines_.find(asset);
  // This page's pipeline is already delivering, so it can take no new request. The wait ends when
  // pipelineDidEndDeliverResults has erased the entry, and the retry then looks for a place for a
  // new pipeline.
  if (found != active_pipelines_.end() && found->second.shutdownGroup) {
    found->second.shutdownGroup->Notify(*pipeline_access_queue_, retry, "page pipeline delivered");
    return;
  }
  if (found != active_pipelines_.end()) {
    // A live pipeline is reused with the newest operation data, so requests for one page share one
    // place in the table.
    found->second.pipeline->setOperationData(data.get());
    completion(found->second.pipeline, std::nullopt);
    return;
  }
  // Comes after the lookup, so a full table does not hold up requests for pages that already have
  // a pipeline.
  if (active_pipelines_.size() >= MAX_ACTIVE_PIPELINES) {
    max_pipeline_group_.Notify(*pipeline_access_queue_, retry, "a pipeline is free");
    return;
  }
  if (shutting_down_) {
    completion(nullptr, ErrorForUserCancelled());
    return;
  }
  const std::optional<std::string> path = AssetPath(asset);
  if (!path) {
    completion(nullptr, ScanFileError(platform::kFileNoSuchFileError, "the page's file is not one of the scan's"));
    return;
  }
  // A private page record with just the name and the copied operations, so the caller's page is
  // not touched on this queue.
  auto page = Make<ZFKScanPage>();
  page->assetName.set(BBObject(Value(asset)));
  if (data) page->operationData.set(BBModelPtr(data));
  ZFKScanPipelineEntry entry;
  entry.pipeline = ZFKScanImagePipeline::initWithMaxResolutions(DocumentResolutions(), jpeg_quality_, *path, *page,
                                                                *image_processing_queue_, weak_from_this());
  active_pipelines_[asset] = entry;
  // max_pipeline_group_ is held exactly while the table is full. The fifth pipeline enters it and
  // the next removal leaves it; the limit test above keeps the size from passing five, so enter
  // and leave stay paired.
  if (active_pipelines_.size() == MAX_ACTIVE_PIPELINES) max_pipeline_group_.Enter();
  active_pipeline_group_.Enter();
  completion(entry.pipeline, std::nullopt);
}

void ZFKScanDocument::pipelineWillStartDeliverResults(ZFKScanImagePipeline& pipeline) {
  pipeline_access_queue_->Sync([&] {
    auto found = active_pipelines_.find(pipeline.pageAssetName());
    // A pipeline the table no longer holds (one serving a late wait) has
    // nothing to report.
    if (found == active_pipelines_.end() || found->second.pipeline.get() != &pipeline) return;
    // From here until the end of delivery, AcquirePipeline makes new requests for this page wait
    // on this group.
    found->second.shutdownGroup = std::make_shared<DispatchGroup>();
    found->second.shutdownGroup->Enter();
  }, "pipeline delivers");
}

void ZFKScanDocument::pipelineDidEndDeliverResults(ZFKScanImagePipeline& pipeline) {
  pipeline_access_queue_->Sync([&] {
    auto found = active_pipelines_.find(pipeline.pageAssetName());
    if (found == active_pipelines_.end() || found->second.pipeline.get() != &pipeline) return;
    // Fullness and the group are read before the erase, which changes the size and destroys the
    // entry. The local pointer keeps the group alive for its Leave.
    const bool was_full = active_pipelines_.size() == MAX_ACTIVE_PIPELINES;
    const std::shared_ptr<DispatchGroup> group = found->second.shutdownGroup;
    active_pipelines_.erase(found);
    if (was_full) max_pipeline_group_.Leave();
    if (group) group->Leave();
    // Pairs with the Enter made when the pipeline was added; the last one lets a pending shutdown
    // complete.
    active_pipeline_group_.Leave();
  }, "pipeline delivered");
}

// The completion may run several times, with final set on the last result. If the document is gone
// before a result reaches the main queue, that result is dropped without a call.
void ZFKScanDocument::FetchStage(std::int32_t resolution, const ScanPagePtr& page, bool final_stage,
                                 ScanFetchCompletion completion) {
  const std::string name = nameForResolution(resolution).value_or(std::string());
  std::weak_ptr<ZFKScanDocument> weak = weak_from_this();
  pipelineForPage(page, [weak, page, resolution, name, final_stage, completion](
                            const std::shared_ptr<ZFKScanImagePipeline>& pipeline, const ScanError& error) {
    if (!pipeline) {
      platform::dispatch::MainQueue().Async([weak, completion, error] {
        if (weak.lock()) completion(nullptr, error, true);
      }, "page image");
      return;
    }
    auto delivered = [weak, page, resolution, final_stage, completion](const ScanImage& image,
                                                                       const OperationDataPtr& data,
                                                                       const ScanError& error, bool final) {
      platform::dispatch::MainQueue().Async([weak, page, resolution, final_stage, completion, image, data, error, final] {
        const auto self = weak.lock();
        if (!self) return;
        // Partial results, errors and images for cropping stay out of the cache. The image goes in
        // with the operation data it was delivered with, since the page may have been edited in
        // the meantime.
        if (final_stage && final && !error && image)
          self->memory_cache_->addImage(image, resolution, *page, data.get());
        completion(image, error, final);
      }, "page image");
    };
    if (final_stage)
      pipeline->fetchFinalImageForResolutionName(name, delivered);
    else
      pipeline->fetchImageForStage(ZFKScanImagePipeline::ROTATE_STAGE_NAME, name, delivered);
  });
}

// Blocks until the final result or a failure to get a pipeline. The caller must own the document
// throughout: the request holds it weakly, and if it vanished the semaphore would not be
// signalled.
ScanImage ZFKScanDocument::FetchStageAndWait(std::int32_t resolution, const ScanPagePtr& page, bool final_stage,
                                             ScanError* error) {
  if (error) error->reset();
  struct Result {
    platform::dispatch::Semaphore done;
    ScanImage image;
    OperationDataPtr data;
    ScanError error;
  };
  // Shared with the callbacks, so the semaphore outlives a Signal still returning on another
  // thread after the wait here has ended.
  auto result = std::make_shared<Result>();
  const std::string name = nameForResolution(resolution).value_or(std::string());
  pipelineForPage(page, [result, name, final_stage](const std::shared_ptr<ZFKScanImagePipeline>& pipeline,
                                                    const ScanError& acquisition) {
    if (!pipeline) {
      result->error = acquisition;
      result->done.Signal();
      return;
    }
    auto delivered = [result](const ScanImage& image, const OperationDataPtr& data, const ScanError& e, bool final) {
      // Results before the final one are ignored; signalling on them would return an unfinished
      // image.
      if (!final) return;
      result->image = image;
      result->data = data;
      result->error = e;
      result->done.Signal();
    };
    if (final_stage)
      pipeline->fetchFinalImageForResolutionName(name, delivered);
    else
      pipeline->fetchImageForStage(ZFKScanImagePipeline::ROTATE_STAGE_NAME, name, delivered);
  });
  result->done.Wait();
  // The page is dereferenced only after success, and a null page ends in an error before this
  // point.
  if (final_stage && !result->error && result->image)
    memory_cache_->addImage(result->image, resolution, *page, result->data.get());
  if (error) *error = result->error;
  return result->image;
}

// On a cache hit the completion runs before this call returns, on the caller's thread; otherwise
// it comes later on the main queue. A null page skips the cache and gets its error through
// FetchStage.
void ZFKScanDocument::fetchFinalizedImageWithResolution(std::int32_t resolution, const ScanPagePtr& page,
                                                        ScanFetchCompletion completion) {
  if (page)
    if (ScanImage hit = memory_cache_->imageForResolution(resolution, *page, true)) {
      completion(hit, std::nullopt, true);
      return;
    }
  FetchStage(resolution, page, true, std::move(completion));
}

ScanImage ZFKScanDocument::fetchFinalizedImageWithResolution(std::int32_t resolution, const ScanPagePtr& page,
                                                             ScanError* error) {
  if (error) error->reset();
  if (page)
    if (ScanImage hit = memory_cache_->imageForResolution(resolution, *page, true)) return hit;
  return FetchStageAndWait(resolution, page, true, error);
}

// Asks for the rotate stage instead of the finished image and bypasses the memory cache. Cache
// lookups name no stage, so storing these images there would mix them with finished ones.
void ZFKScanDocument::fetchImageForCroppingWithResolution(std::int32_t resolution, const ScanPagePtr& page,
                                                          ScanFetchCompletion completion) {
  FetchStage(resolution, page, false, std::move(completion));
}

ScanImage ZFKScanDocument::fetchImageForCroppingWithResolution(std::int32_t resolution, const ScanPagePtr& page,
                                                               ScanError* error) {
  return FetchStageAndWait(resolution, page, false, error);
}

// Starts no pipeline: null means the cache had nothing to give, or there was no page.
ScanImage ZFKScanDocument::fetchCachedImageWithResolution(std::int32_t resolution, const ScanPagePtr& page,
                                                          bool validate) {
  return page ? memory_cache_->imageForResolution(resolution, *page, validate) : nullptr;
}

}  // namespace pods
