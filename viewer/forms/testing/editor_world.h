// Test and benchmark support: the on-screen editors outside a test
// fixture (fuzz harnesses, benchmarks). A world of its own: a manual main
// loop, the recording back end's window with a host view for the editors,
// the test application, the keystroke scripts given and the editors
// installed, all put back as found when it goes; a form opened in it as
// the viewer opens files, and a tap on a page point. Also the page of two
// text fields the editors' tests share.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/dispatch/main_loop.h"
#include "platform/repeating_timer.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/view_controller.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/forms/kn_form_editors.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/testing/stand_in_fields.h"

namespace folivo::testing {

// A 300 x 300 page: the text field "f" at [20 200 220 220] with extra
// entries, and "g" at [20 100 220 120].
inline std::string TwoTextFields(const std::string& extra, const std::string& second = "") {
  return WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R 6 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [20 200 220 220] /P 4 0 R " + extra + " >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (g) /Rect [20 100 220 120] /P 4 0 R " + second + " >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  });
}

// Puts the editors the view attaches over the page into a host view.
class EditorHost final : public KNDocViewHandler {
 public:
  explicit EditorHost(platform::ui::View* host) : host_(host) {}
  void AttachPlatformView(const KNPlatformView& view, const nqdoc::PageID&) override { host_->AddSubview(view); }
  void DetachPlatformView(const KNPlatformView& view) override { view->RemoveFromSuperview(); }

 private:
  platform::ui::View* host_;
};

class EditorWorld {
 public:
  // scripts: the keystroke scripts installed for the world's life (null:
  // those installed stay until the world goes).
  explicit EditorWorld(std::unique_ptr<KNFormScripts> scripts) {
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
    if (!KNApp::IsRegistered()) {
      KNApp::Register(new TestApp(72));
      registered_ = true;
    }
    host->set_frame({0, 0, 1024, 768});
    root->view()->AddSubview(host);
    if (scripts) KNFormScripts::install(std::move(scripts));
    installFormEditors();
  }
  ~EditorWorld() {
    removeFormEditors();
    KNFormScripts::install(nullptr);
    loop.AdvanceBy(1);
    platform::ui::Application::Shared().set_key_window(nullptr);
    if (registered_) KNApp::Destroy();
  }
  EditorWorld(const EditorWorld&) = delete;
  EditorWorld& operator=(const EditorWorld&) = delete;

  // The engine's queue done, what it posted delivered (delayed posts come
  // due on the manual clock).
  void settle() {
    for (int round = 0; round < 2; ++round) {
      std::atomic<bool> over{false};
      KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; }, RunnableType::Default,
                                                      false);
      while (!over.load()) {
        clock->Advance(0.001);
        loop.RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      clock->Advance(0.001);
      loop.RunUntilIdle();
    }
  }
  // A tap at a point of the first page, as the recogniser delivers it.
  void tap(KNDocViewManager& view, double x, double y) {
    const nq::RealPoint p = view.getNavigationState()->convertPagePointToCanvas(
        {x, y}, view.getNavigationState()->pageAt(0), PDFViewMode::Invalid, -1);
    const KNPoint point = nq::toIntegralPoint(p);
    view.wantsTapGesture(++gesture_, point);
    view.handleTapGesture(gesture_, point);
    settle();
  }

  // A form's bytes in a file of the world's, opened writable with the
  // widget handler (real kinds) and the editors' host, at zoom 1; handler
  // is null when the file did not open. Closed and deleted at its end.
  class OpenForm {
   public:
    OpenForm(EditorWorld& world, const std::string& bytes) : world_(world) {
      char name[] = "/tmp/folivo-editors-XXXXXX";
      const int fd = ::mkstemp(name);
      if (fd < 0) return;
      ::close(fd);
      path_ = name;
      std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
      document = new KNDocument(std::make_shared<FormFile>(path_, true));
      KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNOpenDocumentRunnable>(document));
      world_.settle();
      if (document->getLoadStatus() != KNDocument::kOpened) return;
      behaviour_.realKinds = true;
      view = std::make_unique<KNDocViewManager>(document, nullptr, nq::IntegralSize{1024, 768});
      view->applyLastViewedPosition({0, {0, 0}, 0, 0, 1});
      view->getNavigationState()->setMaximumScaleOverride(1);
      view->setZoomAndScrollOffset({0, 0}, 1);
      handler = new StandInWidgetHandler(view.get(), &behaviour_);
      view->addHandler(handler);
      view->addHandler(new EditorHost(world_.host.get()));
      view->didOpen();
      world_.settle();
    }
    ~OpenForm() {
      if (view) {
        handler->deactivate();
        world_.settle();
        view->willClose();
        world_.settle();
        KNJSFieldServices::deleteInstance(document);
        view.reset();
        world_.settle();
      }
      if (document) {
        document->setState(DocumentState::Closed);
        KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<KNDeleteDocumentRunnable>(document));
        world_.settle();
      }
      if (!path_.empty()) ::unlink(path_.c_str());
    }
    OpenForm(const OpenForm&) = delete;
    OpenForm& operator=(const OpenForm&) = delete;

    KNDocument* document = nullptr;
    std::unique_ptr<KNDocViewManager> view;
    StandInWidgetHandler* handler = nullptr;

   private:
    EditorWorld& world_;
    StandInBehaviour behaviour_;
    std::string path_;
  };

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::ui::View> host = std::make_shared<platform::ui::View>();

 private:
  bool registered_ = false;
  GestureID gesture_ = 0;
};

}  // namespace folivo::testing
