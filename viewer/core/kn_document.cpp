/*
 * Carries a document from construction through opening, queries, saving and portfolio browsing to
 * its end, passing the work to a renderer client and to the engine document obtained from it.
 * open() runs off the UI thread, creates the client, caches facts about the document and posts the
 * outcome to the UI thread; many later methods assert that the client exists. Slow work likewise
 * asserts that it is off the UI thread and sends what the views need back as runnables. Each
 * document's state lives outside the object, in a process-wide locked table indexed by its ID, so
 * it can be asked for after the object is gone.
 */
#include "viewer/core/kn_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "docapi/nq/document.h"
#include "docapi/nq/toc_item.h"
#include "engine/document/document.h"
#include "engine/foundation/base/baton_release_scope.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/kn_portfolio_runnables.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

// The position in the deque is the document's ID. Entries are never removed, so an ID is never
// given to a second document and a closed one still finds its own state.
struct StateTable {
  std::shared_mutex mutex;
  // A deque never moves its elements when it grows; the lock covers its
  // own bookkeeping, which an append changes.
  std::deque<DocumentState> states;
};

StateTable& Table() {
  static StateTable* table = new StateTable;  // outlives every document
  return *table;
}

}  // namespace

// The ID is worked out under the same exclusive lock as the push; otherwise two documents
// constructed at once could both read the larger size and share an ID. The first document gets 0.
DocID DocumentStateTable::append() {
  StateTable& table = Table();
  std::unique_lock lock(table.mutex);
  table.states.push_back(DocumentState::Active);
  return table.states.size() - 1;
}

// An ID beyond the end gives no state at all, which leaves the meaning to the caller:
// KNDocument::getState() takes it as Closed. The shared lock lets several threads ask at once
// while keeping an append out.
std::optional<DocumentState> DocumentStateTable::stateOf(DocID id) {
  StateTable& table = Table();
  std::shared_lock lock(table.mutex);
  if (id >= table.states.size()) return std::nullopt;
  return table.states[id];
}

// An ID the table never handed out is ignored, so setting a state cannot add an entry.
void DocumentStateTable::set(DocID id, DocumentState state) {
  StateTable& table = Table();
  std::unique_lock lock(table.mutex);
  if (id < table.states.size()) table.states[id] = state;
}

std::uint64_t DocumentStateTable::size() {
  StateTable& table = Table();
  std::shared_lock lock(table.mutex);
  return table.states.size();
}

// The ID is copied while the document is there to be asked. The state can then be looked up in the
// table without following the pointer, which may outlive its document.
KNRunnable::KNRunnable(KNDocument* document)
    : doc_id_(document ? document->getDocID() : kNoDocument), document_(document) {}

namespace {

// Compares with the ASCII digits directly: std::isdigit is undefined for negative char values,
// which bytes from a file can produce.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The engine's record of the document, when it has one.
mvk::pdf::document* engineRecord(nqdoc::Document* document) {
  // Two levels can be missing: the document may hand out no shared pointer, or one that is empty.
  // Both give null. The raw pointer returned keeps nothing alive, so use it within the call and do
  // not store it.
  if (!document) return nullptr;
  std::shared_ptr<mvk::pdf::document>* record = document->getEngineDocument();
  return record ? record->get() : nullptr;
}

}  // namespace

// Needs a major digit from 1 to 9 and at least three characters, then reads at most two minor
// digits. "1.7" gives 1 and 7, "1.12" gives 1 and 12, and "1.123" also gives 1 and 12. "2.x" keeps
// the major digit and gives 2 and 0, while "17" and "0.9" give nothing.
std::optional<KNPDFVersion> parseCatalogVersion(std::string_view name) {
  if (name.size() < 3 || name[0] < '1' || name[0] > '9') return std::nullopt;
  KNPDFVersion version{name[0] - '0', 0};
  if (name[1] == '.' && isDigit(name[2])) {
    version.minor = name[2] - '0';
    if (name.size() > 3 && isDigit(name[3])) version.minor = version.minor * 10 + (name[3] - '0');
  }
  return version;
}

std::optional<KNPDFVersion> combinePDFVersions(std::optional<KNPDFVersion> header,
                                               std::optional<KNPDFVersion> catalog) {
  if (!header) return catalog;
  if (catalog && *catalog > *header) return catalog;
  return header;
}

// The document is Active in the table from here on, before open() has run. Until then there is no
// renderer client, and the methods that assert one must not be called.
KNDocument::KNDocument(std::shared_ptr<PVFile> file, KNDocLoaderManager* loader_manager)
    : doc_id_(DocumentStateTable::append()),
      file_(std::move(file)),
      loader_manager_(loader_manager),
      analytics_data_(std::make_unique<KNDocumentAnalyticsData>()) {}

// A document that has a client must be destroyed off the UI thread and already be marked Closed;
// one that was never opened may go on any thread. The borrowed engine pointer is cleared before
// the client it came from is destroyed. The last line closes the table entry of a document that
// never had a client.
KNDocument::~KNDocument() {
  if (renderer_client_) {
    KN_ASSERT(!KNThreadManager::exists() || !KNThreadManager::isUIThread());
    KN_ASSERT(getState() == DocumentState::Closed);
    KNApp::removePermissionInfo(this);
    engine_document_ = nullptr;
    renderer_client_.reset();
  }
  DocumentStateTable::set(doc_id_, DocumentState::Closed);
}

void KNDocument::open() {
  KN_ASSERT(!KNThreadManager::isUIThread());
  try {
    openFile();
  } catch (...) {
    // Whatever the engine did not report itself: the open failed.
    load_status_ = kOpenFailed;
    postErrorDialog(error_id::kCannotOpen, kDisplayAlert, this, nq::String(""));
    // The loader manager learns of the failure on the UI thread, through documentLoadFailed().
    KNThreadManager::postToUIThread(std::make_shared<KNHandleFatalErrorRunnable>(loader_manager_, this));
  }
}

// The client is created before the path is looked at, so even a failed open leaves one behind and
// the accessors that assert it still work. They may then return null. Anything thrown here is
// turned into a failed open by open().
void KNDocument::openFile() {
  const nq::String url = file_ ? utils::fileURL(file_->getFilePath()) : nq::String();
  KNApp& app = KNApp::Get();
  const KNScreenSize screen = app.getScreenSize();
  renderer_client_ = std::make_unique<KNRendererClient>(this, screen.width, screen.height, 1,
                                                        static_cast<float>(app.getScreenDPI()));
  if (url.isNull() || url.view().empty()) {
    postErrorDialog(error_id::kCannotOpen, kDisplayAlert, this, nq::String(""));
  } else {
    renderer_client_->setURL(url);
  }
  if (url.isNull() || url.view().empty() || !renderer_client_->isRendererCreated()) {
    load_status_ = kOpenFailed;
    return;
  }
  // Set before the facts are read; if reading them throws, open() overwrites it with kOpenFailed.
  load_status_ = kOpened;
  engine_document_ = renderer_client_->getDocument();
  // Reset first, because readDocumentFacts() only ever changes the kind to kPortfolio.
  kind_ = kOrdinary;
  readDocumentFacts();
  if (unsupported_xfa_)
    KNApp::postDisplayErrorDialog(this, error_id::kUnsupportedXFA, kDisplayAlert,
                                  errorMessageForID(error_id::kUnsupportedXFA));
  KNApp::IntializePermissionInfo(this);
  analytics_data_->captureAtOpen(*this);
  // Posted last, so the facts, permissions and analytics are filled in before the UI thread hears
  // of the document.
  KNThreadManager::postToUIThread(std::make_shared<KNDocumentLoadedRunnable>(loader_manager_, this, kind_));
}

// Asks the engine once and keeps the answers, so getters such as isXFAForm() need not go back to
// it. Without an engine document the fields keep the values they had.
void KNDocument::readDocumentFacts() {
  if (!engine_document_) return;
  is_portfolio_ = engine_document_->isPortfolio();
  if (is_portfolio_) kind_ = kPortfolio;
  security_handler_type_ = engine_document_->getSecurityHandlerType();
  is_xfa_ = engine_document_->isXFAForm(&unsupported_xfa_);
  has_acroform_fields_ = engine_document_->hasAcroFormFields();
  need_appearances_ = engine_document_->needAppearances();
  document_info_ = engine_document_->getDocumentInfo();
}

// The assertion covers the client, not the result: callers such as flattenPDFInPlace() still check
// for null.
nqdoc::Document* KNDocument::GetDocument() const {
  KN_ASSERT(renderer_client_);
  return renderer_client_->getDocument();
}

nqdoc::Renderer* KNDocument::GetRenderer() const {
  KN_ASSERT(renderer_client_);
  return renderer_client_->getRenderer();
}

std::int32_t KNDocument::GetNumPages() const {
  KN_ASSERT(renderer_client_);
  return renderer_client_->GetNumPages();
}

std::vector<nqdoc::PageID> KNDocument::getPageIDs() const {
  return engine_document_ ? engine_document_->getPageList() : std::vector<nqdoc::PageID>{};
}

// Any negative answer from the engine becomes kNoPageIndex, as does asking before there is an
// engine document.
PageIndex KNDocument::getPageIndex(const nqdoc::PageID& page) const {
  if (!engine_document_) return kNoPageIndex;
  const std::int32_t index = engine_document_->getPageIndex(page);
  return index < 0 ? kNoPageIndex : index;
}

// Valid indexes run from 0 to the page count less one: with 4 pages, 3 is the last and 4 gives a
// default PageID.
nqdoc::PageID KNDocument::getPageID(PageIndex index) const {
  if (!engine_document_ || index < 0 || index >= engine_document_->getPageCount()) return {};
  return engine_document_->getPageIDForIndex(index);
}

void KNDocument::getPagesGeometry(std::shared_ptr<std::vector<nq::RealSize>>& sizes,
                                  std::shared_ptr<std::vector<nq::PageGeometry>>& geometries,
                                  bool recompute) {
  KN_ASSERT(renderer_client_);
  renderer_client_->getPagesGeometry(sizes, geometries, recompute);
}

void KNDocument::SetScreenSize(std::int32_t width, std::int32_t height) {
  KN_ASSERT(renderer_client_);
  renderer_client_->SetScreenSize(width, height);
}

void KNDocument::SetViewMode(std::int32_t mode) {
  KN_ASSERT(renderer_client_);
  renderer_client_->SetViewMode(mode);
}

void KNDocument::handleScreenSizeChangeForReflow(float font_size) {
  KN_ASSERT(renderer_client_);
  renderer_client_->handleScreenSizeChangeForReflow(font_size);
}

void KNDocument::setFontSize(float font_size) {
  KN_ASSERT(renderer_client_);
  renderer_client_->setFontSize(font_size);
}

// True only when the catalog's MarkInfo dictionary has Marked set to true. A missing dictionary or
// key, or a corrupt one, counts as untagged; other exceptions pass to the caller.
bool KNDocument::isTagged() const {
  KN_ASSERT(engine_document_);
  mvk::pdf::document* record = engineRecord(engine_document_);
  if (!record) return false;
  try {
    const auto mark_info = record->store().GetRoot().GetOptionalDictionary("MarkInfo");
    return mark_info && mark_info->GetBool("Marked", false);
  } catch (const mvk::corrupt_data&) {
    return false;
  }
}

// The outline's root has children when it names a first item; the document
// API's outline items read the same entry.
bool KNDocument::hasBookmarks() const {
  KN_ASSERT(engine_document_);
  // The outline as the outline menu reads it: its loop guard and its
  // repairs hold here too.
  try {
    nqdoc::TOCItem* root = engine_document_->getTOCRoot();
    if (!root) return false;
    // Counted into a local first, because root must not be used after release().
    const bool any = root->getChildCount() > 0;
    root->release();
    return any;
  } catch (const mvk::corrupt_data&) {
    return false;
  }
}

// Only an answer of exactly 1 grants the permission; any other value, negative ones included,
// refuses it.
bool KNDocument::allowsChanges() const {
  return engine_document_ && engine_document_->getPermission(nqdoc::kPermObjDocument, nqdoc::kPermOprModify, false) == 1;
}

bool KNDocument::IsOperationPermittedByNonUBPerms(nqdoc::PermReqObj object,
                                                  nqdoc::PermReqOpr operation) const {
  KN_ASSERT(engine_document_);
  return engine_document_->getPermission(object, operation, true) == 1;
}

bool KNDocument::isXFAForm(bool* unsupported) const {
  if (unsupported) *unsupported = unsupported_xfa_;
  return is_xfa_;
}

// Reads the header alone; getPDFVersion() also weighs the catalog's version.
std::optional<KNPDFVersion> KNDocument::getHeaderPDFVersion() const {
  mvk::pdf::document* record = engineRecord(engine_document_);
  if (!record) return std::nullopt;
  const auto& version = record->store().header_version();
  if (!version) return std::nullopt;
  return KNPDFVersion{version->major, version->minor};
}

std::optional<KNPDFVersion> KNDocument::getPDFVersion() const {
  mvk::pdf::document* record = engineRecord(engine_document_);
  if (!record) return std::nullopt;
  std::optional<KNPDFVersion> header;
  if (const auto& version = record->store().header_version())
    header = KNPDFVersion{version->major, version->minor};
  std::optional<KNPDFVersion> catalog;
  // Only the catalog is read inside the try, so a corrupt one leaves the header's version standing
  // instead of losing both.
  try {
    // A /Version of another kind counts as absent.
    if (const auto name = record->store().GetRoot().GetOptionalName("Version"))
      catalog = parseCatalogVersion(name->GetBytes());
  } catch (const mvk::corrupt_data&) {
  }
  return combinePDFVersions(header, catalog);
}

// Measures the file on disk, so changes not yet saved do not count. Every failure gives -1, which
// keeps it apart from an empty file's 0.
std::int64_t KNDocument::getFileSize() const {
  if (!file_) return -1;
  const nq::String path = file_->getFilePath();
  if (path.isNull()) return -1;
  struct stat info {};
  if (::stat(std::string(path.view()).c_str(), &info) != 0) return -1;
  return info.st_size;
}

// Either permission is enough. The cast is needed because the permission check takes a non-const
// document.
bool KNDocument::isModifiable() const {
  return KNApp::IsOperationPermitted(const_cast<KNDocument*>(this), 1, 0, true) ||
         KNApp::IsOperationPermitted(const_cast<KNDocument*>(this), 0, 2, true);
}

// The busy flag goes up before the engine lock is requested, so it also covers the time spent
// waiting for it. The inner scope gives the lock back before the flag goes down.
bool KNDocument::isModified() {
  busy.store(true);
  bool modified = false;
  {
    morvane::ContextLock engine;
    modified = engine_document_ && engine_document_->isModified();
  }
  busy.store(false);
  return modified;
}

std::optional<nq::String> KNDocument::getDocumentPassword() { return askPassword(false); }

std::optional<nq::String> KNDocument::getGivenPassword() { return askPassword(true); }

// Blocks the calling background thread until the request is answered or cancelled, which is why it
// must not run on the UI thread. No value comes back when there is no loader manager, when it
// refuses the request, or when the request is cancelled.
std::optional<nq::String> KNDocument::askPassword(bool given_only) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  if (!loader_manager_) return std::nullopt;
  // Lives on this stack while the manager and the posted runnable hold its address. It stays valid
  // because the function does not return until the wait is over and endPasswordRequest() has
  // withdrawn it.
  KNStandardSecurityCallback callback;
  callback.given_only = given_only;
  // Registered before it is posted: a close from now on wakes this wait.
  if (!loader_manager_->beginPasswordRequest(&callback)) return std::nullopt;
  KNThreadManager::postToUIThread(std::make_shared<KNGetDocumentPasswordRunnable>(loader_manager_, this, &callback));
  {
    // The open holds the engine; the user may take long, and the window
    // draws its views (the progress, the prompt) through the engine
    // meanwhile: the engine is let go for the wait.
    const morvane::detail::BatonReleaseScope outside_the_engine;
    KNThreadManager::waitBackgroundThread();
  }
  loader_manager_->endPasswordRequest(&callback);
  if (callback.cancelled) return std::nullopt;
  // The string's bytes go with it: the caller wipes them once used.
  return std::move(callback.password);
}

// True means the file needs no further saving: either nothing had changed or the update succeeded.
bool KNDocument::doSave() {
  KN_ASSERT(!KNThreadManager::isUIThread());
  // A file that counts as not writable (opened read-only) is never written,
  // whatever the process may do to it.
  if (load_status_ != kOpened || !file_ || !file_->isWritable() || !engine_document_) return false;
  const nq::String path = file_->getFilePath();
  // isWritable() tells how the file was opened, access() what the process may do to it now; a save
  // needs both.
  if (path.isNull() || ::access(std::string(path.view()).c_str(), W_OK) != 0) return false;
  // An unchanged document leaves its file alone, bytes and time.
  if (!engine_document_->isModified()) return true;
  return engine_document_->updatePDF();
}

bool KNDocument::flattenPDFInPlace(std::int32_t flags) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  if (load_status_ != kOpened) return false;
  KN_ASSERT(renderer_client_);
  return GetDocument() && GetDocument()->flattenPDFInPlace(flags);
}

bool KNDocument::createFlattenedCopy(const nq::String& path, std::int32_t flags) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  if (load_status_ != kOpened || path.isNull()) return false;
  KN_ASSERT(renderer_client_);
  return GetDocument() && GetDocument()->createFlattenedCopy(path.c_str(), flags);
}

bool KNDocument::saveAsCopy(const nq::String& path) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  if (load_status_ != kOpened || path.isNull() || !GetDocument()) return false;
  // The engine says nothing of how the copy went: a file at path after it
  // is the copy.
  const std::filesystem::path to(std::string(path.view()));
  std::error_code error;
  // A file left at path from before would pass the check below even if no copy was written, so it
  // is removed first. The error_code form reports through its argument instead of throwing, and a
  // missing file is no error.
  std::filesystem::remove(to, error);
  GetDocument()->saveAsCopy(std::string(path.view()).c_str());
  return std::filesystem::is_regular_file(to, error);
}

// Only posts the work, so this may be called on the UI thread.
void KNDocument::deleteNeedAppearancesKey() {
  KNThreadManager::postToBackgroundThread(std::make_shared<KNDeleteNeedAppearancesKeyRunnable>(this));
}

void KNDeleteNeedAppearancesKeyRunnable::operator()() {
  KNDocument* document = getDocument();
  // The order matters: GetDocument() asserts that there is a client, so hasRendererClient() has to
  // be asked first.
  if (document && document->hasRendererClient() && document->GetDocument())
    document->GetDocument()->deleteNeedAppearancesKey();
}

// A null file is allowed and hands the client a null URL.
void KNDocument::swapFilePath(std::shared_ptr<PVFile> file) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  file_ = std::move(file);
  renderer_client_->swapURL(file_ ? utils::fileURL(file_->getFilePath()) : nq::String());
}

bool KNDocument::FindText(const nq::String& text, nqdoc::Location* start, nqdoc::Location* end, bool backward,
                          bool option1, bool option2) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  return renderer_client_->FindText(text, start, end, backward, option1, option2);
}

bool KNDocument::FindTextAndGetRects(const nq::String& text, const nqdoc::PageID& first, const nqdoc::PageID& last,
                                     bool backward, bool option1, bool option2,
                                     std::vector<nq::SelectionRangeBounds>* out) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  return renderer_client_->FindTextAndGetRects(text, first, last, backward, option1, option2, out);
}

void KNDocument::RemoveCurrentHighlight() {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  renderer_client_->RemoveCurrentHighlight();
}

void KNDocument::updateTextHighlightView() {
  KN_ASSERT(!KNThreadManager::isUIThread());
  nq::SelectionRangeBounds bounds;
  std::int32_t colour = 0;
  // When the client reports no highlight, whatever it may have written to the outputs is
  // discarded. The empty result is still posted, so that the view drops a highlight it was
  // showing.
  if (renderer_client_ && !renderer_client_->getCurrentHighlightRects(&bounds, &colour)) {
    bounds = {};
    colour = 0;
  }
  KNThreadManager::postToUIThread(
      std::make_shared<KNUpdateTextHighlightViewRunnable>(this, getViewManager(), std::move(bounds), colour));
}

// The view is looked up when the runnable runs, not when it was posted, so a document without a
// view by then is simply skipped.
void KNNavigateToHighlightRunnable::operator()() {
  if (KNDocViewManager* view = getDocument() ? getDocument()->getViewManager() : nullptr)
    view->navigateToRect(box_, page_);
}

void KNUpdateTextHighlightViewRunnable::operator()() {
  // The manager was captured when the update was posted and may have been replaced since. It is
  // compared with the document's current one before it is used, and an update meant for another
  // view is dropped.
  if (!manager_ || !getDocument() || getDocument()->getViewManager() != manager_) return;
  KNSelectionRangeBounds record;
  record.page = bounds_.pageID;
  record.rects = bounds_.rects;
  record.bounds = bounds_.boundingRect;
  manager_->updateTextHighlightView(record, colour_);
}

void KNDocument::portfolioChangeDirectory(const nq::String& name) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  // A failed change posts nothing, so the UI keeps showing the directory it had.
  if (!renderer_client_->portfolioChangeDirectory(name, true)) return;
  KNThreadManager::postToUIThread(
      std::make_shared<KNPortfolioUpdateUIOnDirectoryChangeRunnable>(this, getPortfolioViewManager()));
}

void KNDocument::portfolioGetEntriesInDirectory() {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  // Posts two lists, the names that are not folders first and the folders second. An empty list is
  // posted too, which lets the UI clear its old one.
  for (const bool folders : {false, true})
    KNThreadManager::postToUIThread(std::make_shared<KNUpdatePortfolioUIListRunnable>(
        this, getPortfolioViewManager(), renderer_client_->portfolioNames(folders), folders));
}

// The name is looked up in the client's current folder, so an earlier portfolioChangeDirectory()
// decides which file is meant.
void KNDocument::portfolioOpenFile(const nq::String& name) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  nqdoc::Document* document = renderer_client_->getDocument();
  if (!document) return;
  const std::string& folder = renderer_client_->portfolioFolder();
  document->getPortfolioFileData(nq::String(folder.data(), folder.size()), name);
}

void KNDocument::startSendingPortfolioFileData(const nq::String& name) {
  KNThreadManager::postToUIThread(
      std::make_shared<KNStartSendingPortfolioFileDataRunnable>(this, getPortfolioViewManager(), name));
}

void KNDocument::finishSendingPortfolioFileData() {
  KNThreadManager::postToUIThread(
      std::make_shared<KNFinishSendingPortfolioFileDataRunnable>(this, getPortfolioViewManager()));
}

void KNDocument::cleanUpPortfolioCache() {
  KNThreadManager::postToUIThread(std::make_shared<KNCleanUpPortfolioCacheRunnable>(this, getPortfolioViewManager()));
}

// The path is read here, off the UI thread, and the runnable is posted whatever the client
// answers.
void KNDocument::getDefaultAttachmentEntryIfExists() {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_);
  KNThreadManager::postToUIThread(std::make_shared<KNOnDefaultAttachmentEntryFoundRunnable>(
      this, getPortfolioViewManager(), renderer_client_->getDefaultAttachmentPath()));
}

// Takes over a ready client in place of open(). The facts that readDocumentFacts() caches are not
// read here, so they keep their earlier values. A null client puts the document back to not
// opened.
void KNDocument::adoptRendererClient(std::unique_ptr<KNRendererClient> client) {
  renderer_client_ = std::move(client);
  engine_document_ = renderer_client_ ? renderer_client_->getDocument() : nullptr;
  load_status_ = renderer_client_ ? kOpened : kNotOpened;
}

// True for the first call only, so a caller can report a fatal error once however many times it is
// raised.
bool KNDocument::markFatalErrorReported() {
  if (fatal_error_reported_) return false;
  fatal_error_reported_ = true;
  return true;
}

void KNOpenDocumentRunnable::operator()() {
  if (KNDocument* document = getDocument()) document->open();
}

// The kind travels with the runnable and decides which of the manager's two load paths receives
// the document.
void KNDocumentLoadedRunnable::operator()() {
  if (!manager_) return;
  if (kind_ == KNDocument::kPortfolio)
    manager_->portfolioLoaded(getDocument());
  else
    manager_->documentLoaded(getDocument());
}

void KNHandleFatalErrorRunnable::operator()() {
  if (manager_) manager_->documentLoadFailed(getDocument());
}

DocumentState KNDocument::getState() const {
  return DocumentStateTable::stateOf(doc_id_).value_or(DocumentState::Closed);
}

// Any state may follow any other; the table does not check the transition.
void KNDocument::setState(DocumentState state) { DocumentStateTable::set(doc_id_, state); }

}  // namespace folivo
