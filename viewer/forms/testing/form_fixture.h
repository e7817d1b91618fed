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
#include "platform/ui/view.h"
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
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_widget_handler.h"

namespace folivo::testing {

class FormFile final : public PVFile {
 public:
  FormFile(std::string path, bool writable) : path_(std::move(path)), writable_(writable) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return writable_; }
  void setWritable(bool writable) { writable_ = writable; }

 private:
  std::string path_;
  std::atomic<bool> writable_;
};

class FormLoader final : public KNDocLoaderManager {
 public:
  explicit FormLoader(std::shared_ptr<PVFile> file) : KNDocLoaderManager(std::move(file), 0) {}
  void documentLoaded(KNDocument*) override { loaded = true; }
  void portfolioLoaded(KNDocument*) override {}
  void documentLoadFailed(KNDocument*) override {}
  void saveLastViewedPosition(const KNLastViewedPosition&) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    answerPasswordRequest(callback, nullptr);
  }
  bool loaded = false;
};

// An editor view: counts the times its field let it go.
class RecordingFieldView final : public platform::ui::View, public PVView {
 public:
  void disconnectField() override { ++disconnects; }
  int disconnects = 0;
};

// What a stand-in kind does, shared by the test's kinds.
struct StandInBehaviour {
  bool commits = true;  // canCommit's answer
  bool makesView = true;
  // The kinds' own field objects (the factory's) instead of the stand-ins.
  bool realKinds = false;
  std::vector<std::string> log;
};

// A text or choice field: its value is V (the parent's when it lives
// there); resetting deletes it.
class StandInField : public KNField {
 public:
  StandInField(std::shared_ptr<nqdoc::Field> field, const KNPoint& point, KNDocViewManager* manager,
               KNWidgetHandler* handler, StandInBehaviour* behaviour)
      : KNField(std::move(field), point, manager, handler), behaviour_(behaviour) {}
  void resetValue() override {
    behaviour_->log.push_back("reset " + getFullyQualifiedName());
    deleteProperty(valueKey());
  }
  bool canCommit() override { return behaviour_->commits; }
  bool canCommitValue(const nq::String&) override { return behaviour_->commits; }
  void commit(const nq::String& value) override { setStringProperty(valueKey(), value); }
  nq::String getValue() const override { return getStringProperty(valueKey(), false); }
  nq::String getPlatformValue() const override { return getValue(); }
  KNPlatformView createPlatformView() override {
    if (!behaviour_->makesView) return nullptr;
    return std::make_shared<RecordingFieldView>();
  }
  void commitPlatformValue() override { behaviour_->log.push_back("commit view " + getFullyQualifiedName()); }
  void generateAppearance(const nq::String& value) override {
    behaviour_->log.push_back("appearance " + getFullyQualifiedName() + " " + std::string(value.view()));
    KNField::generateAppearance(value);
  }

 protected:
  nq::String valueKey() const { return isValueOnParent() ? nq::String("Parent /V") : nq::String("V"); }
  StandInBehaviour* behaviour_;
};

class StandInButton final : public KNButtonField {
 public:
  StandInButton(std::shared_ptr<nqdoc::Field> field, const KNPoint& point, KNDocViewManager* manager,
                KNWidgetHandler* handler, StandInBehaviour* behaviour)
      : KNButtonField(std::move(field), point, manager, handler), behaviour_(behaviour) {}
  void resetValue() override { behaviour_->log.push_back("reset " + getFullyQualifiedName()); }
  bool canCommit() override { return true; }
  bool canCommitValue(const nq::String&) override { return true; }
  void commit(const nq::String&) override {}
  nq::String getValue() const override { return getNameProperty("AS", false); }
  nq::String getPlatformValue() const override { return getValue(); }
  KNPlatformView createPlatformView() override {
    if (!behaviour_->makesView) return nullptr;
    return std::make_shared<RecordingFieldView>();
  }
  void commitPlatformValue() override {}
  void mouseUp() override {
    behaviour_->log.push_back("mouse up");
    KNField::mouseUp();
  }
  void blinkHighlight() override { behaviour_->log.push_back("blink"); }
  void beginHighlight() override { behaviour_->log.push_back("begin highlight"); }
  void clearHighlight() override { behaviour_->log.push_back("clear highlight"); }
  void generateAppearance(const nq::String& value) override {
    behaviour_->log.push_back("appearance " + getFullyQualifiedName());
    KNField::generateAppearance(value);
  }

 private:
  StandInBehaviour* behaviour_;
};

// The widget handler with the stand-in kinds in its factory.
class StandInWidgetHandler final : public KNWidgetHandler {
 public:
  StandInWidgetHandler(KNDocViewManager* manager, StandInBehaviour* behaviour)
      : KNWidgetHandler(manager), behaviour_(behaviour) {}
  std::shared_ptr<KNField> createField(const uft::String& type, std::shared_ptr<nqdoc::Field> field,
                                       const KNPoint& point, bool initialize) override {
    ++created;
    if (behaviour_->realKinds) return KNWidgetHandler::createField(type, std::move(field), point, initialize);
    std::shared_ptr<KNField> made;
    const std::string_view name = type.isNull() ? std::string_view() : type.view();
    if (name == "Tx" || name == "Ch")
      made = makeKNField<StandInField>(std::move(field), point, getDocViewManager(), this, behaviour_);
    else if (name == "Btn")
      made = makeKNField<StandInButton>(std::move(field), point, getDocViewManager(), this, behaviour_);
    return registerField(std::move(made), initialize);
  }
  int created = 0;

 private:
  StandInBehaviour* behaviour_;
};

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
    app = new TestApp(72);
    KNApp::Register(app);
    char name[] = "/tmp/folivo-forms-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override {
    close();
    KNApp::Destroy();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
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
    ASSERT_TRUE(loader->loaded);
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
  // Runs fn on the engine thread and waits.
  template <class F>
  void onEngine(F&& fn) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), std::function<void()>(fn));
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  std::filesystem::path dir;
  TestApp* app = nullptr;
  StandInBehaviour behaviour;
  bool tellOpen = true;
  GestureID gesture = 0;
  std::shared_ptr<FormFile> file;
  std::unique_ptr<FormLoader> loader;
  std::unique_ptr<KNDocViewManager> view;
  StandInWidgetHandler* handler = nullptr;
  RecordingTool* tool = nullptr;
};

}  // namespace folivo::testing
