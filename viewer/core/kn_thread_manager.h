// The thread manager: the static door through which the viewer posts work
// to the engine thread and to the main loop, cancels it per document and
// type, waits for it, and parks the engine thread while the user answers a
// question. One instance per process, made by initThreadManager; its
// platform side (KNThreadManagerIOS) delivers to the main loop.
//
// Posting any engine work but pre-caching (type 10) cancels the document's
// queued pre-caching and stops the tile being pre-cached; for an active
// document with a view manager, other than opening's and closing's types 1
// and 2, pre-caching is restarted 500 ms later.
#pragma once

#include <functional>
#include <memory>

#include "viewer/core/kn_runnable.h"

namespace folivo {

class KNThread;

// Runs a function; its type and pre-emption flag as posted.
class KNFunctionRunnable final : public KNRunnable {
 public:
  KNFunctionRunnable(KNDocument* document, std::function<void()> function, RunnableType type,
                     bool preemptible)
      : KNRunnable(document), function_(std::move(function)), type_(type), preemptible_(preemptible) {}
  void operator()() override { function_(); }
  RunnableType getRunnableType() const override { return type_; }
  bool isPreemptible() const override { return preemptible_; }

 private:
  std::function<void()> function_;
  RunnableType type_;
  bool preemptible_;
};

class CooperativeRunnable final : public KNRunnable {
 public:
  CooperativeRunnable(KNDocument* document, std::function<void()> function)
      : KNRunnable(document), function_(std::move(function)) {}
  void operator()() override { function_(); }
  bool isCooperative() const override { return true; }

 private:
  std::function<void()> function_;
};

// Queued behind the work it cancels; lowers the cancel counter when it runs.
class KNCancelRunnable final : public KNRunnable {
 public:
  KNCancelRunnable(KNDocument* document, RunnableType type, KNThread* thread)
      : KNRunnable(document), type_(type), thread_(thread) {}
  void operator()() override;
  RunnableType getRunnableType() const override { return RunnableType::Cancel; }
  bool getTypeToCancel(RunnableType& type) const override {
    type = type_;
    return true;
  }

 private:
  RunnableType type_;
  KNThread* thread_;
};

class KNThreadManager {
 public:
  virtual ~KNThreadManager();

  // The platform side.
  virtual void postToMainThread(KNRunnableSmartPtr runnable, bool wait_until_done) = 0;
  virtual void postToMainThreadDelayed(KNRunnableSmartPtr runnable, int delay_ms) = 0;
  virtual bool isMainThread() = 0;
  virtual bool isJavaScriptThread() = 0;

  // Every operation but initThreadManager is a fatal assertion before it or
  // after destroyThreadManager.
  static void initThreadManager();
  static void destroyThreadManager();
  static bool exists();

  static void startBackgroundThread();
  static void stopBackgroundThread();
  static bool isBackgroundThreadPaused();
  static void pauseBackgroundThread();
  static void resumeBackgroundThread();
  static void waitBackgroundThread();
  static void notifyBackgroundThread();

  static void postToUIThread(KNRunnableSmartPtr runnable);
  static void postToUIThreadDelayed(KNRunnableSmartPtr runnable, int delay_ms);
  static void postToBackgroundThread(KNRunnableSmartPtr runnable);
  static void postToBackgroundThreadAndWait(KNRunnableSmartPtr runnable);

  static void cancelMessages(KNDocument* document, RunnableType type, bool interrupt_pre_caching);
  static void cancelRenderingMessages(KNDocument* document);
  static void cancelAllMessages(KNDocument* document);
  static void waitForAllRunnables();
  static bool shouldCancelMessage(DocID id, RunnableType type);

  static bool isUIThread();
  static bool isJSThread();
  static bool isBackgroundThread();
  static void setCurrentBackgroundRunnableType(RunnableType type);
  static int getCurrentBackgroundRunnableType();
  static void executeCooperativeTask();

  static void postFunctionToUIThread(KNDocument* document, std::function<void()> function);
  static void postFunctionToUIThreadDelayed(KNDocument* document, std::function<void()> function,
                                            int delay_ms);
  static void postFunctionToBackgroundThread(KNDocument* document, std::function<void()> function,
                                             RunnableType type, bool preemptible);
  static void postFunctionToBackgroundThreadAndWait(KNDocument* document,
                                                    std::function<void()> function);
  static void postCooperativeFunctionAndWait(KNDocument* document, const std::function<void()>& function);

  // The engine thread itself (tests, benchmarks).
  static KNThread& backgroundThread();

 protected:
  KNThreadManager();

 private:
  static KNThreadManager& instance();
  static void scheduleRestartOfPreCaching(KNDocument* document, RunnableType type);

  std::unique_ptr<KNThread> thread_;
  bool paused_ = false;
};

// Whether work of id may still run on the main loop: work of no document
// always, a document's while its entry exists and is not closed.
bool isRunnableAliveOnMainThread(DocID id);

}  // namespace folivo
