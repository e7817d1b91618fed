/*
 * Static calls reach one manager, which must exist from initThreadManager() to
 * destroyThreadManager(), and pass engine work to its KNThread. Posting work for a document first
 * cancels its pre-caching, and a waiting post cancels all its rendering; a tile fetch is then
 * scheduled to bring pre-caching back. The order of cancel and post matters throughout, because a
 * cancel hits just what was queued ahead of it. The function variants at the end wrap a
 * std::function in a runnable and take the same paths.
 */
#include "viewer/core/kn_thread_manager.h"

#include <utility>

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread.h"
#include "viewer/core/kn_thread_manager_ios.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

KNThreadManager* g_manager = nullptr;

constexpr int kPreCacheRestartDelayMs = 500;

}  // namespace

// The flag falls only with the last pending cancel: with two queued the counter goes from 2 to 1
// and the flag stays up, then from 1 to 0 and it is cleared.
void KNCancelRunnable::operator()() {
  thread_->releaseCancel(getDocID(), type_);
  if (type_ == RunnableType::PreCacheTiles && !thread_->isCancelled(getDocID(), type_)) {
    if (KNDocument* document = getDocument()) document->interruptPreCaching.store(false);
  }
}

// Asks the state table by id, so no document pointer is touched that may be gone by now. Work of
// no document counts as alive.
bool isRunnableAliveOnMainThread(DocID id) {
  if (id == kNoDocument) return true;
  const std::optional<DocumentState> state = DocumentStateTable::stateOf(id);
  return state && *state != DocumentState::Closed;
}

KNThreadManager::KNThreadManager() : thread_(std::make_unique<KNThread>()) {}

KNThreadManager::~KNThreadManager() = default;

KNThreadManager& KNThreadManager::instance() {
  KN_ASSERT(g_manager != nullptr);
  return *g_manager;
}

bool KNThreadManager::exists() { return g_manager != nullptr; }

void KNThreadManager::initThreadManager() {
  KN_ASSERT(g_manager == nullptr);
  g_manager = new KNThreadManagerIOS();
}

void KNThreadManager::destroyThreadManager() {
  // The thread is joined while g_manager is still set, because runnables that run during the stop
  // may call these static functions.
  stopBackgroundThread();
  delete g_manager;
  g_manager = nullptr;
}

KNThread& KNThreadManager::backgroundThread() { return *instance().thread_; }

void KNThreadManager::startBackgroundThread() { instance().thread_->start(); }
void KNThreadManager::stopBackgroundThread() { instance().thread_->stop(); }
bool KNThreadManager::isBackgroundThreadPaused() { return instance().paused_; }

void KNThreadManager::pauseBackgroundThread() {
  KNThreadManager& manager = instance();
  // Pauses do not nest: after two pauses one resume sets the thread going.
  if (manager.paused_) return;
  manager.thread_->pause();
  manager.paused_ = true;
}

void KNThreadManager::resumeBackgroundThread() {
  KNThreadManager& manager = instance();
  if (!manager.paused_) return;
  manager.thread_->resume();
  manager.paused_ = false;
}

void KNThreadManager::waitBackgroundThread() { instance().thread_->waitForWake(); }
void KNThreadManager::notifyBackgroundThread() { instance().thread_->wake(); }

void KNThreadManager::postToUIThread(KNRunnableSmartPtr runnable) {
  instance().postToMainThread(std::move(runnable), false);
}

void KNThreadManager::postToUIThreadDelayed(KNRunnableSmartPtr runnable, int delay_ms) {
  instance().postToMainThreadDelayed(std::move(runnable), delay_ms);
}

void KNThreadManager::scheduleRestartOfPreCaching(KNDocument* document, RunnableType type) {
  // Work that deletes the document or sets its state brings no tile fetch after it, nor does a
  // document that is not active.
  if (!document || type == RunnableType::DeleteDocument || type == RunnableType::SetDocumentState) return;
  if (document->getState() != DocumentState::Active) return;
  if (KNDocViewManager* view_manager = document->getViewManager())
    view_manager->scheduleFetchTiles(kPreCacheRestartDelayMs);
}

void KNThreadManager::postToBackgroundThread(KNRunnableSmartPtr runnable) {
  KNThreadManager& manager = instance();
  // Type and document are read before the runnable is moved into the queue.
  const RunnableType type = runnable->getRunnableType();
  KNDocument* document = runnable->getDocument();
  // The cancel goes in ahead of the new work. The queue becomes old tiles, cancel, new tiles: the
  // old ones find the counter at 1, the cancel lowers it to 0, and the new ones run. Posted the
  // other way round, the new tiles would be cancelled too.
  if (type == RunnableType::PreCacheTiles) {
    // New pre-caching replaces what is queued; the tile in progress goes on.
    cancelMessages(document, RunnableType::PreCacheTiles, false);
  } else {
    cancelMessages(document, RunnableType::PreCacheTiles, true);
    scheduleRestartOfPreCaching(document, type);
  }
  manager.thread_->post(std::move(runnable), false);
}

void KNThreadManager::postToBackgroundThreadAndWait(KNRunnableSmartPtr runnable) {
  KNThreadManager& manager = instance();
  // The engine thread would wait for work that only it can run.
  KN_ASSERT(!manager.thread_->isEngineThread());
  const bool was_paused = manager.paused_;
  // A paused thread would never reach the runnable. Everything queued ahead of it runs as well;
  // the guard below restores the pause on return or exception.
  if (was_paused) resumeBackgroundThread();
  struct PauseAgain {
    bool was_paused;
    ~PauseAgain() {
      if (was_paused) pauseBackgroundThread();
    }
  } pause_again{was_paused};
  KNDocument* document = runnable->getDocument();
  // Queued rendering ahead of the runnable is then passed over, which shortens the caller's wait.
  cancelRenderingMessages(document);
  scheduleRestartOfPreCaching(document, runnable->getRunnableType());
  manager.thread_->post(std::move(runnable), true);
}

void KNThreadManager::cancelMessages(KNDocument* document, RunnableType type, bool interrupt_pre_caching) {
  KNThreadManager& manager = instance();
  if (!document) return;
  const std::optional<DocumentState> state = DocumentStateTable::stateOf(document->getDocID());
  if (!state || *state == DocumentState::Closed) return;
  if (type == RunnableType::PaintThumbnail) {
    // Thumbnails go on while the page-organising view covers the document.
    if (KNDocViewManager* view_manager = document->getViewManager();
        view_manager && !view_manager->isRenderingEnabled())
      return;
  }
  auto cancel = std::make_shared<KNCancelRunnable>(document, type, manager.thread_.get());
  // Raised before the cancel is queued, since the cancel runnable is what lowers it. Raised
  // afterwards, it could stay up with nothing left to clear it.
  if (type == RunnableType::PreCacheTiles && interrupt_pre_caching) document->interruptPreCaching.store(true);
  manager.thread_->cancel(std::move(cancel));
}

void KNThreadManager::cancelRenderingMessages(KNDocument* document) {
  for (RunnableType type : {RunnableType::RenderTiles, RunnableType::PaintThumbnail, RunnableType::PreCacheTiles})
    cancelMessages(document, type, true);
}

void KNThreadManager::cancelAllMessages(KNDocument* document) {
  for (int type = 0; type < kRunnableTypeCount; ++type) {
    const auto t = static_cast<RunnableType>(type);
    // Deletion must still run, and functions posted with the Default type are not dropped. A
    // raised count for Cancel would keep runnables of that type from running.
    if (t == RunnableType::DeleteDocument || t == RunnableType::Default || t == RunnableType::Cancel) continue;
    cancelMessages(document, t, true);
  }
}

void KNThreadManager::waitForAllRunnables() {
  KNThreadManager& manager = instance();
  KN_ASSERT(!manager.thread_->isEngineThread());
  const bool was_paused = manager.paused_;
  // While paused, a queue with work in it would never empty.
  if (was_paused) resumeBackgroundThread();
  manager.thread_->waitForAll();
  if (was_paused) pauseBackgroundThread();
}

// True while at least one cancel for this id and type has been counted and not yet lowered.
bool KNThreadManager::shouldCancelMessage(DocID id, RunnableType type) {
  return instance().thread_->isCancelled(id, type);
}

bool KNThreadManager::isUIThread() { return instance().isMainThread(); }
bool KNThreadManager::isJSThread() { return instance().isJavaScriptThread(); }
bool KNThreadManager::isBackgroundThread() { return instance().thread_->isEngineThread(); }

void KNThreadManager::setCurrentBackgroundRunnableType(RunnableType type) {
  instance().thread_->setCurrentBackgroundRunnableType(static_cast<int>(type));
}

int KNThreadManager::getCurrentBackgroundRunnableType() {
  return instance().thread_->getCurrentBackgroundRunnableType();
}

void KNThreadManager::executeCooperativeTask() { KN_ASSERT(instance().thread_ != nullptr); }

void KNThreadManager::postFunctionToUIThread(KNDocument* document, std::function<void()> function) {
  postToUIThread(std::make_shared<KNFunctionRunnable>(document, std::move(function), RunnableType::Default, false));
}

void KNThreadManager::postFunctionToUIThreadDelayed(KNDocument* document, std::function<void()> function,
                                                    int delay_ms) {
  postToUIThreadDelayed(
      std::make_shared<KNFunctionRunnable>(document, std::move(function), RunnableType::Default, false), delay_ms);
}

// The type decides which cancels count against the function; PreCacheTiles also replaces
// pre-caching already queued.
void KNThreadManager::postFunctionToBackgroundThread(KNDocument* document, std::function<void()> function,
                                                     RunnableType type, bool preemptible) {
  postToBackgroundThread(std::make_shared<KNFunctionRunnable>(document, std::move(function), type, preemptible));
}

// Returning does not prove that the function ran: for a closed document it is skipped, and an
// exception it throws is swallowed on the engine thread.
void KNThreadManager::postFunctionToBackgroundThreadAndWait(KNDocument* document,
                                                            std::function<void()> function) {
  postToBackgroundThreadAndWait(
      std::make_shared<KNFunctionRunnable>(document, std::move(function), RunnableType::Default, false));
}

// Takes the same waiting path, so it must not be called on the engine thread and it lifts a pause
// for as long as it waits.
void KNThreadManager::postCooperativeFunctionAndWait(KNDocument* document,
                                                     const std::function<void()>& function) {
  postToBackgroundThreadAndWait(std::make_shared<CooperativeRunnable>(document, function));
}

}  // namespace folivo
