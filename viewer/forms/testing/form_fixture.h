// Test support only: a form document opened as the viewer opens it (loader
// manager, the real engine thread, manual main loop), a view manager with a
// widget handler whose factory makes stand-in field kinds, and a recording
// tool that notes what the view is told (editors attached and detached,
// undo states). The screen is 1024 x 768 pixels at 72 dpi: at zoom 1 a
// point is a pixel.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/repeating_timer.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/forms/kn_button_field.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/forms/testing/stand_in_fields.h"

namespace folivo::testing {

// Notes what the view tells its tools.
class RecordingTool final : public KNDocViewHandler {
 public:
  void AttachPlatformView(const KNPlatformView&, const nqdoc::PageID& page) override {
    events.push_back("attach " + std::to_string(page.m_id));
  }
  void DetachPlatformView(const KNPlatformView&) override { events.push_back("detach"); }
  void UpdateUndoRedoState(bool can_undo, bool, const std::vector<std::string>& undo,
                           const std::vector<std::string>&) override {
    events.push_back(std::string("undo ") + (can_undo ? "on " : "off ") + (undo.empty() ? "" : undo.front()));
  }
  std::vector<std::string> events;
};

// Analytics events, recorded (any thread).
class RecordingAnalytics final : public KNAnalytics {
 public:
  void trackEvent(const std::string& name, const KNAnalyticsContext&) override {
    std::lock_guard lock(mutex_);
    events_.push_back(name);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  static RecordingAnalytics& shared() {
    static const bool installed = [] {
      KNAnalytics::setFactory([] { return std::unique_ptr<KNAnalytics>(new RecordingAnalytics); });
      return true;
    }();
    (void)installed;
    return static_cast<RecordingAnalytics&>(KNAnalytics::getInstance());
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordingAnalytics::shared().clear();
    auto made = std::make_unique<RecordingScripts>();
    scripts = made.get();
    KNFormScripts::install(std::move(made));
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
    app = new TestApp(appDPI());
    KNApp::Register(app);
    char name[] = "/tmp/folivo-forms-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    close();
    KNFormScripts::install(nullptr);
    if (root->presented_view_controller()) root->Dismiss(false);
    loop.AdvanceBy(1);
    platform::ui::Application::Shared().set_key_window(nullptr);
    KNApp::Destroy();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // 72: a point is a pixel at zoom 1.
  virtual double appDPI() { return 72; }
  // The engine's widgets of the form in its walk's order (pages, then
  // /Annots), whatever their type; the engine's position is left as found.
  std::vector<std::shared_ptr<nqdoc::Field>> engineFields() {
    std::vector<std::shared_ptr<nqdoc::Field>> fields;
    nqdoc::FieldManager* manager = handler->getFieldManager();
    onEngine([&] {
      std::shared_ptr<nqdoc::Field> next;
      for (int i = 0; i < 10000; ++i) {
        next = manager->nextField(nullptr);
        if (!next || (!fields.empty() && next->isSameField(fields.front().get()))) break;
        fields.push_back(next);
      }
      // Back to no position: only a current field resets it.
      if (next) {
        manager->setCurrentField(next->getPageID(), next);
        manager->resetCurrentField(next);
      }
    });
    return fields;
  }
  // A stand-in field object of the kind (without view) over the engine's
  // widget at index.
  std::shared_ptr<KNField> fieldAt(std::size_t index, const char* kind = "Tx") {
    return handler->createField(uft::String(kind), engineFields().at(index), kNoFieldPoint, false);
  }
  std::string write(const std::string& file, const std::string& bytes) {
    const std::string path = (dir / file).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Opens the bytes (written to a file that may be written or not), makes
  // the view at the zoom with the widget handler and the recording tool,
  // and tells them the document opened.
  void open(const std::string& bytes, bool writable = true, double zoom = 1) {
    openPath(write("form.pdf", bytes), writable, zoom);
  }
  void openPath(const std::string& path, bool writable = true, double zoom = 1) {
    file = std::make_shared<FormFile>(path, writable);
    loader = std::make_unique<FormLoader>(file);
    loader->openDocument();
    settle();
    // A file that does not open leaves no view.
    if (!loader->loaded) {
      if (requireOpen) ADD_FAILURE() << path << " did not open";
      return;
    }
    const KNScreenSize screen = KNApp::Get().getScreenSize();
    view = std::make_unique<KNDocViewManager>(loader->getDocument(), loader.get(),
                                              nq::IntegralSize{screen.width, screen.height});
    view->applyLastViewedPosition({0, {0, 0}, 0, 0, 1});
    nav().setMaximumScaleOverride(zoom);
    view->setZoomAndScrollOffset({0, 0}, zoom);
    if (!utils::isEqualAtPrecision(nav().getZoom(), zoom)) {
      nav().setZoomValue(zoom);
      nav().notifyZoomChanged();
    }
    handler = new StandInWidgetHandler(view.get(), &behaviour);
    view->addHandler(handler);
    tool = new RecordingTool;
    view->addHandler(tool);
    if (tellOpen) view->didOpen();
    settle();
  }
  // The view's close, the cache's deletion and the view's, then the
  // document's.
  void close() {
    if (view) {
      view->willClose();
      settle();
      KNJSFieldServices::deleteInstance(document());
      view.reset();
      handler = nullptr;
      tool = nullptr;
    }
    loader.reset();
    settle();
  }
  KNDocViewNavigationState& nav() { return *view->getNavigationState(); }
  KNDocument* document() { return loader->getDocument(); }
  nqdoc::PageID page(int index) { return nav().pageAt(index); }
  // The canvas point of a page point at the current zoom.
  KNPoint canvasPoint(int page_index, double x, double y) {
    const nq::RealPoint p = nav().convertPagePointToCanvas({x, y}, page(page_index), PDFViewMode::Invalid, -1);
    return nq::toIntegralPoint(p);
  }
  // A tap as the recogniser delivers it: the question, then the offer.
  bool tap(KNPoint point) {
    const bool wanted = view->wantsTapGesture(++gesture, point);
    view->handleTapGesture(gesture, point);
    settle();
    return wanted;
  }
  bool longPress(GesturePhase phase, KNPoint point) {
    bool wanted = true;
    if (phase == GesturePhase::Began) wanted = view->wantsLongPressGesture(++gesture, point);
    view->handleLongPressGesture(phase, gesture, point);
    settle();
    return wanted;
  }
  // Lets the engine thread finish its queue, delivering what it posts.
  void settle() {
    if (!KNThreadManager::exists()) return;
    for (int round = 0; round < 2; ++round) {
      std::atomic<bool> over{false};
      KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; },
                                                      RunnableType::Default, false);
      while (!over.load()) {
        clock->Advance(0.001);  // delayed posts (destroyField's) come due
        loop.RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      clock->Advance(0.001);
      loop.RunUntilIdle();
    }
  }
  // The alert on screen, or null.
  platform::ui::AlertController* shownAlert() {
    loop.AdvanceBy(1);
    return dynamic_cast<platform::ui::AlertController*>(root->presented_view_controller());
  }
  // Presses the button of the alert on screen.
  bool pressAlertButton(const std::string& title) {
    platform::ui::AlertController* alert = shownAlert();
    if (!alert || !alert->TriggerAction(title)) return false;
    loop.AdvanceBy(1);
    settle();
    return true;
  }
  // Runs fn on the engine thread and waits.
  template <class F>
  void onEngine(F&& fn) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), std::function<void()>(fn));
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  RecordingScripts* scripts = nullptr;
  std::filesystem::path dir;
  TestApp* app = nullptr;
  StandInBehaviour behaviour;
  bool tellOpen = true;
  bool requireOpen = true;
  GestureID gesture = 0;
  std::shared_ptr<FormFile> file;
  std::unique_ptr<FormLoader> loader;
  std::unique_ptr<KNDocViewManager> view;
  StandInWidgetHandler* handler = nullptr;
  RecordingTool* tool = nullptr;
};

}  // namespace folivo::testing
