/*
 * Opens, saves, re-paths and closes one document by posting runnables to the background (engine)
 * thread. Opening returns at once, while the other operations wait for their runnable, so their
 * results can be used right after. Password requests are registered by beginPasswordRequest and
 * settled by answerPasswordRequest, with password_mutex_ guarding the pending callback, the
 * refusal flag and the kept password. Because a request can hold up the engine thread, closing and
 * destruction cancel it before they wait for that thread. The last viewed position is also packed
 * here into a fixed little-endian record.
 */
#include "viewer/core/kn_doc_loader_manager.h"

#include <string.h>

#include <bit>
#include <cstring>
#include <utility>

#include "docapi/nq/utilities.h"
#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {

// Replaces unusable values: a negative page becomes 0 and a view mode outside 1 to 6 becomes 4.
// The scroll position is taken only as a pair, so (-3, 40) leaves both coordinates at the record's
// default.
KNLastViewedPosition lastViewedPositionFrom(const KNNavigationPosition& position, std::int32_t page_index) {
  KNLastViewedPosition record;
  record.pageIndex = page_index < 0 ? 0 : page_index;
  if (position.scrollX >= 0 && position.scrollY >= 0) record.scrollPosition = {position.scrollX, position.scrollY};
  record.zoom = position.zoom > 0 ? position.zoom : 0;
  record.reflowFontSize = position.reflowFontSize > 0 ? position.reflowFontSize : 0;
  record.viewMode = position.viewMode >= 1 && position.viewMode <= 6 ? position.viewMode : 4;
  return record;
}

namespace {

// Copies through raw bytes so that floats and doubles work like integers. The 32-bit value 258 is
// stored as 2, 1, 0, 0 on any host.
template <class T>
void putLittleEndian(std::uint8_t* at, T value) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  for (std::size_t i = 0; i < sizeof(T); ++i)
    at[i] = raw[std::endian::native == std::endian::little ? i : sizeof(T) - 1 - i];
}

template <class T>
T getLittleEndian(const std::uint8_t* at) {
  std::uint8_t raw[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i)
    raw[std::endian::native == std::endian::little ? i : sizeof(T) - 1 - i] = at[i];
  T value;
  std::memcpy(&value, raw, sizeof(T));
  return value;
}

}  // namespace

// The offsets are the stored format, and bytes that no field covers stay zero through the
// initializer. The width written follows each field's declared type while the reader names its
// types, so a change of type or offset must be made in both functions.
std::array<std::uint8_t, kLastViewedPositionSize> lastViewedPositionBytes(const KNLastViewedPosition& position) {
  std::array<std::uint8_t, kLastViewedPositionSize> bytes{};
  putLittleEndian(bytes.data() + 0, position.pageIndex);
  putLittleEndian(bytes.data() + 4, position.scrollPosition.x);
  putLittleEndian(bytes.data() + 8, position.scrollPosition.y);
  putLittleEndian(bytes.data() + 16, position.zoom);
  putLittleEndian(bytes.data() + 24, position.reflowFontSize);
  putLittleEndian(bytes.data() + 28, position.viewMode);
  return bytes;
}

// A null pointer or any other length gives the default record; nothing is read in part.
KNLastViewedPosition lastViewedPositionFromBytes(const std::uint8_t* bytes, std::size_t length) {
  KNLastViewedPosition position;
  if (!bytes || length != kLastViewedPositionSize) return position;
  position.pageIndex = getLittleEndian<std::int32_t>(bytes + 0);
  position.scrollPosition = {getLittleEndian<std::int32_t>(bytes + 4), getLittleEndian<std::int32_t>(bytes + 8)};
  position.zoom = getLittleEndian<double>(bytes + 16);
  position.reflowFontSize = getLittleEndian<float>(bytes + 24);
  position.viewMode = getLittleEndian<std::int32_t>(bytes + 28);
  return position;
}

KNDocLoaderManager::KNDocLoaderManager(std::shared_ptr<PVFile> file, std::uint32_t open_options)
    : file_(std::move(file)), open_options_(open_options) {}

KNDocLoaderManager::~KNDocLoaderManager() {
  // First of all: the engine thread may sleep in a password request, and
  // the waits below would never end.
  cancelPasswordRequests();
  {
    std::lock_guard lock(password_mutex_);
    // explicit_bzero is used because the compiler may drop a plain memset on memory that is about
    // to be freed.
    if (open_password_ && !open_password_->empty()) ::explicit_bzero(open_password_->data(), open_password_->size());
  }
  if (!document_) return;
  if (document_->getState() != DocumentState::Closed)
    KNThreadManager::postToBackgroundThreadAndWait(
        std::make_shared<KNSetDocumentStateRunnable>(document_, DocumentState::Closed));
  // Waiting matters here: the document was given a pointer to this loader, so it must be gone
  // before the loader's members are.
  KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNDeleteDocumentRunnable>(document_));
  document_ = nullptr;
}

KNDocument* KNDocLoaderManager::makeDocument() { return new KNDocument(file_, this); }

void KNDocLoaderManager::openDocument() {
  KN_ASSERT(document_ == nullptr);
  document_ = makeDocument();
  // document_ is set before posting, and the call returns without waiting for the document to
  // open.
  KNThreadManager::postToBackgroundThread(std::make_shared<KNOpenDocumentRunnable>(document_));
}

nq::String KNDocLoaderManager::getFileURL() const {
  return file_ ? utils::fileURL(file_->getFilePath()) : nq::String();
}

nq::String KNDocLoaderManager::getFileName() {
  const nq::String url = getFileURL();
  const std::string_view text = url.view();
  const std::size_t slash = text.rfind('/');
  // The slash is looked for in the encoded URL and the name decoded afterwards, so a%2Fb.pdf gives
  // a/b.pdf and not just b.pdf.
  if (slash == std::string_view::npos) return nq::urlDecode(url);
  const std::string_view name = text.substr(slash + 1);
  return nq::urlDecode(nq::String(name.data(), name.size()));
}

KNDocViewManager* KNDocLoaderManager::ordinaryViewManager() const {
  return document_ && document_->getKind() == KNDocument::kOrdinary ? document_->getViewManager() : nullptr;
}

void KNDocLoaderManager::setDocumentState(DocumentState state) {
  if (!document_ || state == document_->getState()) return;
  KNDocViewManager* view_manager = ordinaryViewManager();
  if (state == DocumentState::Closed) {
    // Must come before the waits below: an engine thread asleep in a password request would never
    // get to them. It also refuses later requests.
    cancelPasswordRequests();
    // Queued work would only delay the close; deleting and the loader's
    // own runnables stay.
    KNThreadManager::cancelAllMessages(document_);
    // Set before saveDocument runs, which then finds the document busy already and leaves it so.
    document_->busy.store(true);
    KNAnalytics::getInstance().reportCounters();
    if (view_manager) {
      view_manager->willClose();
      const KNNavigationPosition position = view_manager->getNavigationPosition();
      saveLastViewedPosition(lastViewedPositionFrom(position, view_manager->getPageIndex(position.page)));
      view_manager->clearCaches(true);
    } else {
      // Without an ordinary view manager there is no position to take, so the default record is
      // saved; the saveDocument call below then returns false at once.
      saveLastViewedPosition(KNLastViewedPosition{});
    }
    saveDocument(true);
  } else if (state == DocumentState::Inactive) {
    if (view_manager) view_manager->releaseOffscreenTilesAndThumbnails(false);
    saveDocument(false);
  }
  KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNSetDocumentStateRunnable>(document_, state));
}

bool KNDocLoaderManager::saveDocument(bool flatten_first) {
  KNDocViewManager* view_manager = ordinaryViewManager();
  if (!view_manager) return false;
  view_manager->docWillSave();
  // exchange gives the earlier value, so the flag is cleared afterwards only if this call was the
  // one to set it.
  const bool was_busy = document_->busy.exchange(true);
  auto runnable = std::make_shared<KNSaveDocumentRunnable>(document_, flatten_first);
  KNThreadManager::postToBackgroundThreadAndWait(runnable);
  // A closing document stays busy for good.
  if (!was_busy) document_->busy.store(false);
  // A failed save was reported by the engine; the handlers must not take
  // the file on disk for current.
  if (runnable->saved()) view_manager->docDidSave();
  return runnable->saved();
}

void KNDocLoaderManager::swapFilePath(const std::shared_ptr<PVFile>& file) {
  KNDocViewManager* view_manager = document_ ? document_->getViewManager() : nullptr;
  if (view_manager) {
    const KNNavigationPosition position = view_manager->getNavigationPosition();
    saveLastViewedPosition(lastViewedPositionFrom(position, view_manager->getPageIndex(position.page)));
  } else {
    saveLastViewedPosition(KNLastViewedPosition{});
  }
  // Replaced even when no document is open, since makeDocument builds the next one from file_.
  file_ = file;
  if (document_) {
    const bool was_busy = document_->busy.exchange(true);
    KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNSwapFilePathRunnable>(document_, file));
    document_->busy.store(was_busy);
  }
  if (view_manager) view_manager->docDidSwapFilePath();
}

void KNDocLoaderManager::onPasswordRequested(KNStandardSecurityCallback* callback) {
  {
    // The lock covers only this comparison. It is released before answerPasswordRequest is called,
    // which takes the same mutex.
    std::lock_guard lock(password_mutex_);
    // A request answered already (the document closed meanwhile).
    if (callback != pending_password_) return;
  }
  // A given_only request is settled without the user and without touching the counter, so it does
  // not turn the next prompt into a retry.
  if (callback->given_only) {
    answerPasswordRequest(callback, givenPassword());
    return;
  }
  password_requested_ = true;
  // The first request sees a count of 0 and is no retry; the second sees 1 and is.
  callback->retry = password_request_count_++ > 0;
  if (open_options_ & kOpenOptionNoPasswordPrompt) {
    answerPasswordRequest(callback, nullptr);
    return;
  }
  requestDocumentPasswordFromUser(callback);
}

// The first answer wins: it clears pending_password_, so a later one for the same callback returns
// without touching it. A null password means cancelled.
void KNDocLoaderManager::answerPasswordRequest(KNStandardSecurityCallback* callback, const std::string* password) {
  {
    std::lock_guard lock(password_mutex_);
    if (!callback || callback != pending_password_) return;
    if (password) {
      callback->password = nq::String(password->data(), password->size());
      callback->cancelled = false;
      // The old password is wiped before the assignment, which could otherwise free its buffer or
      // leave its tail behind a shorter one.
      if (open_password_ && !open_password_->empty()) ::explicit_bzero(open_password_->data(), open_password_->size());
      open_password_ = *password;
    } else {
      callback->cancelled = true;
    }
    // From here the engine thread owns the callback again.
    pending_password_ = nullptr;
  }
  // The thread is woken after the answer is stored and the lock released, so it can take the mutex
  // straight away.
  KNThreadManager::notifyBackgroundThread();
}

// The refusal check and the registration share one lock. A concurrent cancelPasswordRequests
// therefore either finds this callback pending or has already made it refused; no request slips in
// between.
bool KNDocLoaderManager::beginPasswordRequest(KNStandardSecurityCallback* callback) {
  std::lock_guard lock(password_mutex_);
  if (refuse_passwords_) {
    callback->cancelled = true;
    return false;
  }
  pending_password_ = callback;
  return true;
}

void KNDocLoaderManager::endPasswordRequest(KNStandardSecurityCallback* callback) {
  std::lock_guard lock(password_mutex_);
  if (pending_password_ == callback) pending_password_ = nullptr;
}

// Returns a copy made under the lock, as a later answer may overwrite the kept string.
std::optional<std::string> KNDocLoaderManager::openPassword() {
  std::lock_guard lock(password_mutex_);
  return open_password_;
}

KNStandardSecurityCallback* KNDocLoaderManager::pendingPasswordRequest() {
  std::lock_guard lock(password_mutex_);
  return pending_password_;
}

void KNDocLoaderManager::cancelPasswordRequests() {
  KNStandardSecurityCallback* pending = nullptr;
  {
    std::lock_guard lock(password_mutex_);
    refuse_passwords_ = true;
    pending = pending_password_;
  }
  // Called outside the lock, which answerPasswordRequest takes itself. If the request was answered
  // in between, the pointers no longer match and nothing happens.
  if (pending) answerPasswordRequest(pending, nullptr);
}

void KNSwapFilePathRunnable::operator()() {
  if (KNDocument* document = getDocument(); document && document->hasRendererClient())
    document->swapFilePath(file_);
}

void KNSetDocumentStateRunnable::operator()() {
  if (KNDocument* document = getDocument()) document->setState(state_);
}

void KNSaveDocumentRunnable::operator()() {
  KNDocument* document = getDocument();
  if (!document) return;
  // Flattening changes the document in place, so it has to come before the save to be part of what
  // is written.
  if (flatten_first_) document->flattenPDFInPlace(1);
  saved_ = document->doSave();
}

void KNGetDocumentPasswordRunnable::operator()() {
  if (manager_) manager_->onPasswordRequested(callback_);
}

}  // namespace folivo
