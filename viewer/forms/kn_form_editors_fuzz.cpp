// libFuzzer harness of the on-screen text editors on the recording back
// end: the input's first bytes choose the field's flags (multi-line,
// password, comb, must not scroll, a date pattern), its MaxLen and what
// its keystroke script does (upper-case, refuse digits, double, drop every
// change); the rest is a sequence of edits made as the user makes them:
// text typed, Backspace, text pasted over a range, a selection, Return,
// Tab, Shift+Tab and Escape, a tap on the field. After each, the text the
// editor holds keeps within MaxLen; nothing may crash, hang, throw out of
// a callback or grow without bound.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/repeating_timer.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/forms/kn_editor_text.h"
#include "viewer/forms/kn_form_editors.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_text_view.h"
#include "viewer/forms/kn_ui_comb_view.h"
#include "viewer/forms/testing/stand_in_fields.h"

namespace {

// Keystroke scripts as the input asks.
class FuzzKeystrokes final : public KNFormScripts {
 public:
  unsigned mode = 0;
  void performKeystroke(const std::shared_ptr<KNField>&, KNFieldChangeEvent& e) override {
    if (e.willCommit) return;
    std::string change(e.change.view());
    if ((mode & 1) != 0)
      for (char& c : change) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if ((mode & 2) != 0 && change.find_first_of("0123456789") != std::string::npos) e.rc = false;
    if ((mode & 4) != 0) change += change;
    if ((mode & 8) != 0) change.clear();
    e.change = nq::String(change.data(), change.size());
  }
};

// Puts the editors into the window.
class FuzzHost final : public folivo::KNDocViewHandler {
 public:
  explicit FuzzHost(platform::ui::View* host) : host_(host) {}
  void AttachPlatformView(const folivo::KNPlatformView& view, const nqdoc::PageID&) override { host_->AddSubview(view); }
  void DetachPlatformView(const folivo::KNPlatformView& view) override { view->RemoveFromSuperview(); }

 private:
  platform::ui::View* host_;
};

const std::string& EditorsFuzzInputPath() {
  static const std::string path = [] {
    char name[] = "/tmp/folivo-editors-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) __builtin_trap();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

struct EditorsFuzzWorld {
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::ui::View> host = std::make_shared<platform::ui::View>();
  FuzzKeystrokes* scripts = nullptr;

  bool registered = false;

  // An input's world; what it sets for the process (the application, the
  // scripts, the editors, the key window) it puts back at its end.
  EditorsFuzzWorld() {
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
    if (!folivo::KNApp::IsRegistered()) {
      folivo::KNApp::Register(new folivo::testing::TestApp(72));
      registered = true;
    }
    host->set_frame({0, 0, 1024, 768});
    root->view()->AddSubview(host);
    auto made = std::make_unique<FuzzKeystrokes>();
    scripts = made.get();
    KNFormScripts::install(std::move(made));
    installFormEditors();
  }
  ~EditorsFuzzWorld() {
    removeFormEditors();
    KNFormScripts::install(nullptr);
    loop.AdvanceBy(1);
    platform::ui::Application::Shared().set_key_window(nullptr);
    if (registered) folivo::KNApp::Destroy();
  }
  // The engine's queue done, what it posted delivered (delayed posts come
  // due on the manual clock).
  void settle() {
    for (int round = 0; round < 2; ++round) {
      std::atomic<bool> over{false};
      folivo::KNThreadManager::postFunctionToBackgroundThread(nullptr, [&over] { over = true; },
                                                              folivo::RunnableType::Default, false);
      while (!over.load()) {
        clock->Advance(0.001);
        loop.RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      clock->Advance(0.001);
      loop.RunUntilIdle();
    }
  }
};

constexpr std::size_t kEditorsFuzzMaxSteps = 160;

// How many edits found an editor open (for the seeds' test).
std::size_t editors_fuzz_edits_in_an_editor = 0;

// The text the current editor holds and its limit; false without one.
bool CurrentText(folivo::KNWidgetHandler& handler, std::string& text, int& limit) {
  const std::shared_ptr<KNField>& field = handler.getCurrentField();
  auto* view = field ? dynamic_cast<KNTextView*>(field->getPlatformView().get()) : nullptr;
  if (!view) return false;
  text = view->text().value_or("");
  limit = view->maxLen();
  return true;
}

void Edit(EditorsFuzzWorld& w, folivo::KNDocViewManager& view, folivo::KNWidgetHandler& handler,
          const std::uint8_t* ops, std::size_t size) {
  folivo::GestureID gesture = 0;
  const auto tap = [&] {
    const nq::RealPoint p = view.getNavigationState()->convertPagePointToCanvas(
        {120, 210}, view.getNavigationState()->pageAt(0), folivo::PDFViewMode::Invalid, -1);
    const folivo::KNPoint point = nq::toIntegralPoint(p);
    view.wantsTapGesture(++gesture, point);
    view.handleTapGesture(gesture, point);
    w.settle();
  };
  tap();
  std::size_t at = 0, steps = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? ops[at++] : 0; };
  while (at < size && steps++ < kEditorsFuzzMaxSteps) {
    const std::uint8_t op = next();
    std::string text;
    const std::size_t length = std::min<std::size_t>(next() % 8 + 1, size - std::min(at, size));
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(ops[at + i]);
    const std::shared_ptr<KNField> field = handler.getCurrentField();
    platform::ui::View* editor = field ? field->getPlatformView().get() : nullptr;
    switch (op % 8) {
      case 0:  // typed
        at += length;
        w.screen.Text(text);
        break;
      case 1:
        w.screen.Key("Backspace");
        break;
      case 2:  // pasted over a range of the text
        at += length;
        if (auto* single = dynamic_cast<platform::ui::TextField*>(editor)) {
          const std::string current = single->text();
          const std::size_t from = current.empty() ? 0 : next() % (current.size() + 1);
          single->Replace(from, std::min<std::size_t>(next() % 4, current.size() - from), text);
        } else if (auto* comb = dynamic_cast<KNUICombView*>(editor)) {
          const std::size_t end = comb->endOfDocument();
          const std::size_t from = next() % (end + 1);
          comb->replaceRange({from, std::min<std::size_t>(next() % 4, end - from)}, text);
        }
        break;
      case 3:  // a caret or a selection
        if (auto* single = dynamic_cast<platform::ui::TextField*>(editor)) {
          const std::size_t end = single->text().size();
          single->set_selected_range({std::min<std::size_t>(next(), end), 0});
        } else if (auto* comb = dynamic_cast<KNUICombView*>(editor)) {
          const std::size_t end = comb->endOfDocument();
          const std::size_t from = std::min<std::size_t>(next(), end);
          comb->setSelectedTextRange({from, std::min<std::size_t>(next(), end - from)});
        }
        break;
      case 4:
        w.screen.Key("Return");
        break;
      case 5:
        w.screen.Key((op & 8) != 0 ? "Shift+Tab" : "Tab");
        break;
      case 6:
        w.screen.Key("Escape");
        break;
      default:
        tap();
        break;
    }
    w.settle();
    std::string held;
    int limit = 0;
    if (!CurrentText(handler, held, limit)) continue;
    ++editors_fuzz_edits_in_an_editor;
    if (limit > 0 && editorCodePoints(held) > static_cast<std::size_t>(limit)) std::abort();
  }
  handler.deactivate();
  w.settle();
}

}  // namespace

int formEditorsFuzzOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > 4096) return 0;
  EditorsFuzzWorld w;
  const std::uint8_t kinds = data[0];
  int flags = 0;
  if (kinds & 1) flags |= 0x1000;     // multi-line
  if (kinds & 2) flags |= 0x2000;     // password
  if (kinds & 4) flags |= 0x1000000;  // comb
  if (kinds & 8) flags |= 0x800000;   // must not scroll
  const int maxLen = data[1] % 24;
  w.scripts->mode = data[2];
  std::string extra = "/Ff " + std::to_string(flags) + (maxLen > 0 ? " /MaxLen " + std::to_string(maxLen) : "");
  if (kinds & 16) extra += " /AA << /F << /JS (AFDate_FormatEx\\(\"dd-mmm-yy\"\\);) >> >>";
  std::ofstream(EditorsFuzzInputPath(), std::ios::binary | std::ios::trunc)
      << folivo::testing::WritePdf({
             "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
             "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
             "<< /Fields [5 0 R 6 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R] >>",
             "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [20 200 220 220] /P 4 0 R " + extra + " >>",
             "<< /Type /Annot /Subtype /Widget /FT /Tx /T (g) /Rect [20 100 220 120] /P 4 0 R >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         });
  auto* document =
      new folivo::KNDocument(std::make_shared<folivo::testing::FormFile>(EditorsFuzzInputPath(), true));
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNOpenDocumentRunnable>(document));
  w.settle();
  if (document->getLoadStatus() == folivo::KNDocument::kOpened) {
    folivo::testing::StandInBehaviour behaviour;
    behaviour.realKinds = true;
    auto view = std::make_unique<folivo::KNDocViewManager>(document, nullptr, nq::IntegralSize{1024, 768});
    // The first page at zoom 1: a point a pixel.
    view->applyLastViewedPosition({0, {0, 0}, 0, 0, 1});
    view->getNavigationState()->setMaximumScaleOverride(1);
    view->setZoomAndScrollOffset({0, 0}, 1);
    auto* handler = new folivo::testing::StandInWidgetHandler(view.get(), &behaviour);
    view->addHandler(handler);
    view->addHandler(new FuzzHost(w.host.get()));
    view->didOpen();
    w.settle();
    Edit(w, *view, *handler, data + 3, size - 3);
    view->willClose();
    w.settle();
    KNJSFieldServices::deleteInstance(document);
    view.reset();
    w.settle();
  }
  document->setState(folivo::DocumentState::Closed);
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNDeleteDocumentRunnable>(document));
  w.settle();
  return 0;
}

#ifndef FOLIVO_FORM_EDITORS_FUZZ_SEEDS
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return formEditorsFuzzOneInput(data, size);
}
#endif
