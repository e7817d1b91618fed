// For the document screen's tests: the viewer tool's navigation controller
// as the window's root on the recording back end, on a manual main loop,
// with the file model started in a temporary home, the shell's calls
// recorded, and the main loop and the engine thread run until a condition
// holds. CountedFileInfo is a file information whose references, stores
// and metadata updates are counted and whose store answers as told.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/files/file_model_start.h"
#include "app/files/kn_file.h"
#include "app/files/kn_persistent_file_metadata.h"
#include "app/files/kn_shell_services.h"
#include "app/files/testing/local_files_environment.h"
#include "app/files/testing/test_file_info.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pkn_document_view_controller_base.h"

namespace app::testing {

// The test file of "local" with references counted, stores and metadata
// updates noted, and its credentials, recents and store answers as told.
class CountedFileInfo final : public TestFileInfo, public PKNFileInfoRefCounting {
 public:
  explicit CountedFileInfo(std::string path) : TestFileInfo(std::move(path), "local") {}
  // ---- Counted
  void addReference() override { ++references; }
  void removeReference() override { --references; }
  bool isReferenced() const override { return references > 0; }
  // ---- As the test file, but for these
  bool credentialsAreValid() const override { return credentials_valid; }
  bool canAddToRecents() const override { return recents; }
  bool shouldAddToRoamlink() const override { return roamlink; }
  bool usesOutbox() const override { return outbox; }
  std::optional<std::string> analyticsFileSourceType() const override { return source_type; }
  void storeWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock,
                        const std::shared_ptr<const KNPersistentFileMetadata>&) override {
    ++stores;
    if (store_error)
      failure(*store_error);
    else
      success();
  }
  bool updateMetaData(const std::shared_ptr<const KNPersistentFileMetadata>& metadata,
                      std::function<void(std::optional<platform::Error>)>) override {
    ++metadata_updates;
    last_metadata = metadata;
    return true;
  }
  std::shared_ptr<PKNFileInfo> copy() const override { return std::make_shared<CountedFileInfo>(path()); }

  int references = 0;
  int stores = 0;
  int metadata_updates = 0;
  std::shared_ptr<const KNPersistentFileMetadata> last_metadata;
  std::optional<platform::Error> store_error;
  bool credentials_valid = true;
  // Whether the file joins the recents, the cross-device recents, and goes
  // back through the outbox; its analytics source.
  bool recents = false;
  bool roamlink = false;
  bool outbox = false;
  std::optional<std::string> source_type;
};

struct ReaderScene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<KNShellServicesRecorder> shell = std::make_shared<KNShellServicesRecorder>();
  std::shared_ptr<KNShellServices> previous_shell;
  std::filesystem::path dir;

  ReaderScene() {
    LocalFilesEnvironment::shared();
    setenv("XDG_STATE_HOME", (LocalFilesEnvironment::shared().root() + "/state").c_str(), 1);
    startFileModel();
    TestFileInfo::registerKind();
    previous_shell = KNShellServices::install(shell);
    folivo::KNApp::Register(new folivo::testing::TestApp(72));
    screen.window()->set_root_view_controller(KNDocumentViewerController::shared());
    platform::ui::Application::Shared().set_key_window(screen.window());
    dir = std::filesystem::path(LocalFilesEnvironment::shared().root()) / "scene";
    std::filesystem::create_directories(dir);
  }
  ~ReaderScene() {
    if (auto* presented = viewer().presented_view_controller()) presented->Dismiss(false);
    KNDocumentViewerController::resetSharedForTesting();
    settle();
    screen.window()->set_root_view_controller(nullptr);
    platform::ui::Application::Shared().set_key_window(nullptr);
    folivo::KNApp::Destroy();
    KNShellServices::install(previous_shell);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  KNDocumentViewerController& viewer() { return *KNDocumentViewerController::shared(); }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
  std::string pdf(const std::string& name, int pages = 1) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
      kids += std::to_string(3 + i) + " 0 R ";
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return write(name, folivo::testing::WritePdf(objects));
  }
  // Lets the engine thread finish its queue and the main loop what it posts.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      if (folivo::KNThreadManager::exists()) {
        std::atomic<bool> over{false};
        folivo::KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; },
                                                                folivo::RunnableType::Default, false);
        while (!over.load()) {
          m.loop.RunUntilIdle();
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      }
      m.loop.AdvanceBy(0.5);
      screen.window()->LayoutIfNeeded();
    }
  }
  template <class Predicate>
  bool until(Predicate done, int rounds = 400) {
    for (int i = 0; i < rounds && !done(); ++i) {
      m.loop.AdvanceBy(0.05);
      screen.window()->LayoutIfNeeded();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
  }
  // Opens the file's information in the viewer and waits until the
  // document shows (or the open ended otherwise).
  void open(const PKNFileInfoPtr& info, std::uint32_t options = 0) {
    viewer().loadAndOpenDocWithFileInfo(info, options);
    until([&] { return shown() != nullptr || (!viewer().documentOpenPending() && !viewer().documentOpened()); });
    settle();
  }
  // The document screen on top, if any.
  platform::ui::ViewController* shown() {
    platform::ui::ViewController* top = viewer().top_view_controller();
    return dynamic_cast<folivo::PKNDocumentViewControllerBase*>(top) ? top : nullptr;
  }
  platform::ui::AlertController* alert() {
    return dynamic_cast<platform::ui::AlertController*>(viewer().presented_view_controller());
  }
  folivo::PKNDocLoaderManagerReader* manager() {
    const auto& live = folivo::PKNDocLoaderManagerReader::liveList();
    return live.empty() ? nullptr : live.back();
  }
};

// The reader screen the scene shows, if it shows one.
inline PKNDocumentViewControllerReader* ReaderScreen(ReaderScene& s) {
  return dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
}

}  // namespace app::testing
