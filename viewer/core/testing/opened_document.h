// Test support only: a document opened as the viewer opens it (a loader
// manager, the engine thread, the manual main loop) with a view manager of
// 1000 x 800 pixels over it, at 72 dpi.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/dispatch/main_loop.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo::testing {

// Opens a PDF through the loader and puts a view manager over it, so that a test can work on a
// loaded document. The file object gives the path and the writable flag to the loader, whose
// loaded flag is set by the documentLoaded callback. Opening is asynchronous: openFile starts it,
// drains the engine thread and the main loop, and then reads that flag. The view manager is built
// on the loader's document, so it is made after the loader and released before it. A test calls
// drain again after work that posts to either queue.
class OpenedTestFile : public PVFile {
 public:
  OpenedTestFile(std::string path, bool writable) : path_(std::move(path)), writable_(writable) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return writable_; }

 private:
  std::string path_;
  bool writable_;
};

class OpenedTestLoader : public KNDocLoaderManager {
 public:
  OpenedTestLoader(const std::string& path, bool writable)
      : KNDocLoaderManager(std::make_shared<OpenedTestFile>(path, writable), 0) {}
  void documentLoaded(KNDocument*) override { loaded = true; }
  void portfolioLoaded(KNDocument*) override {}
  void documentLoadFailed(KNDocument*) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    // Answers with a null password, so no test waits for a user.
    answerPasswordRequest(callback, nullptr);
  }
  void saveLastViewedPosition(const KNLastViewedPosition&) override {}
  // A portfolio or a failed load leaves this false, and openFile then returns false.
  bool loaded = false;
};

class OpenedDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { KNApp::Register(new TestApp(72)); }
  void TearDown() override {
    manager.reset();
    loader.reset();
    drain();
    KNApp::Destroy();
  }
  // False when the file did not open.
  bool openFile(const std::string& file, bool writable) {
    // The old manager goes first: it holds a raw pointer to the loader that the next line
    // replaces.
    manager.reset();
    loader = std::make_unique<OpenedTestLoader>(file, writable);
    loader->openDocument();
    drain();
    if (!loader->loaded) return false;
    manager = std::make_unique<KNDocViewManager>(loader->getDocument(), loader.get(), nq::IntegralSize{1000, 800});
    drain();
    return true;
  }
  // Runs the engine thread's queue, then the main loop's.
  void drain() {
    std::atomic<bool> over{false};
    KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; }, RunnableType::Default, false);
    for (int i = 0; i < 100000 && !over.load(); ++i) {
      loop.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Delivers what the engine thread posted between the last pass and the setting of the flag.
    loop.RunUntilIdle();
  }
  KNDocument* document() const { return loader->getDocument(); }

  // Members are destroyed in reverse order, so the loop outlives the loader and the manager.
  TemporaryDirectory folder;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  std::unique_ptr<OpenedTestLoader> loader;
  std::unique_ptr<KNDocViewManager> manager;
};

}  // namespace folivo::testing
