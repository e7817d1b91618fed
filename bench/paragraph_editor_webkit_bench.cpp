// The paragraph editor over the real web engine (WebKitGTK in a GTK window
// under an Xvfb of the benchmark's own), on the same corpus page and in
// the same steps as paragraph_editor_bench: the tap to the editor shown
// once the editing page has loaded and reported its size, and Done after
// a word typed through the two real prints, the commit and the tiles of
// the paragraph drawn again to the editor's views released. Wall time,
// and our own process's CPU (the web engine works in processes of its
// own). Skipped without Xvfb; without the corpus, on a written page.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/cpu_seconds.h"
#include "bench/paragraph_editor_scene.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/web_view.h"
#include "viewer/textedit/pv_pdf_edit_web_session.h"

namespace {

using platform::ui::testing::XServer;

// What a desktop session gives the web engine and a bare run lacks: a
// runtime folder and a session bus (a private one), before GTK opens. At
// exit the bus is stopped by its id and the folder removed.
std::string sessionFolder;
pid_t sessionBus = 0;

void EnsureSession() {
  std::string name = (std::filesystem::temp_directory_path() / "folivo-editor-webkit-XXXXXX").string();
  if (!mkdtemp(name.data())) return;
  sessionFolder = name;
  atexit([] {
    if (sessionBus > 0) kill(sessionBus, SIGTERM);
    // The session's own services may still be removing their files.
    for (int attempt = 0; attempt < 1000 && std::filesystem::exists(sessionFolder); ++attempt) {
      std::error_code ignored;
      std::filesystem::remove_all(sessionFolder, ignored);
      std::this_thread::yield();
    }
  });
  setenv("XDG_DATA_HOME", (sessionFolder + "/data").c_str(), 1);
  if (!getenv("XDG_RUNTIME_DIR") || !*getenv("XDG_RUNTIME_DIR")) {
    std::filesystem::create_directories(sessionFolder + "/runtime");
    std::filesystem::permissions(sessionFolder + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (sessionFolder + "/runtime").c_str(), 1);
  }
  if (getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  if (platform::ui::testing::FindProgram("dbus-daemon").empty()) return;
  const std::string command =
      "dbus-daemon --session --fork --print-address=1 --print-pid=1 --address=unix:path=" + sessionFolder + "/bus";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return;
  char address[512] = {};
  long pid = 0;
  const bool read = std::fgets(address, sizeof address, out) && std::fscanf(out, "%ld", &pid) == 1;
  pclose(out);
  if (!read || pid <= 0) return;
  sessionBus = static_cast<pid_t>(pid);
  std::string line = address;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
}

bool GtkOpen() {
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    EnsureSession();
    g_set_prgname("folivo-paragraph-editor-bench");
    XServer::Shared().Export();
    return platform::ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

GtkApplication* Application() {
  static GtkApplication* application = [] {
    GtkApplication* a = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(a), nullptr, nullptr);
    return a;
  }();
  return application;
}

// The document in a window of the GTK back end: the edit box goes on the
// window's content, where the web engine draws and measures it.
class WebKitEditorScene : public folivo::bench::EditorScene {
 public:
  WebKitEditorScene()
      : EditorScene(platform::dispatch::MakeGLibDriver(), [] { g_main_context_iteration(nullptr, TRUE); }) {
    // A wait for GLib's next event never outlasts 5 ms, whatever comes.
    wake_ = g_timeout_add(5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    backEnd_ = std::make_unique<platform::ui::gtk::GtkBackEnd>(Application(), platform::ui::Size{1000, 800},
                                                               "paragraph editor benchmark");
    backEnd_->Present();
  }
  ~WebKitEditorScene() {
    Close();
    backEnd_.reset();
    Pump([] { return false; }, 200);
    g_source_remove(wake_);
    // The back end made the web engine every view's host.
    platform::ui::WebView::SetHostFactory(nullptr);
  }
  bool Open(const std::filesystem::path& source, int pageIndex) {
    return EditorScene::Open(source, pageIndex, backEnd_->window());
  }
  // The tap, then the page's own report: false when no editor showed.
  bool OpenEditor() {
    Tap();
    return Pump([&] { return EditorShown(); });
  }
  // A word typed at the caret; true once the editor has seen the input.
  bool Type() {
    folivo::PVPDFEditWebSession* session = handler().session();
    if (!session) return false;
    session->webView()->EvaluateScript("document.execCommand('insertText', false, ' typed'); true",
                                       [](const platform::ui::WebScriptResult&) {});
    return Pump([&] { return (handler().hasPendingChanges() & folivo::kEditTextChanged) != 0; });
  }

 private:
  guint wake_ = 0;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> backEnd_;
};

constexpr char kLibreOffice[] = "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";

void WebKitTapToFirstPaint(benchmark::State& state) {
  if (!GtkOpen()) return state.SkipWithError("no X server (Xvfb needed)");
  std::string label;
  const std::filesystem::path file = folivo::bench::EditorDocument(kLibreOffice, label);
  if (file.empty()) return state.SkipWithError("corpus file not present");
  if (!label.empty()) state.SetLabel(label);
  WebKitEditorScene scene;
  if (!scene.Open(file, 0)) return state.SkipWithError("no paragraph to tap on the page");
  double first = -1, called = 0, cpu = 0;
  for (auto _ : state) {
    const double start = folivo::bench::WallSeconds();
    const double startCpu = folivo::bench::ProcessCpuSeconds();
    scene.Tap();
    called += folivo::bench::WallSeconds() - start;
    const bool shown = scene.Pump([&] { return scene.EditorShown(); });
    const double seconds = folivo::bench::WallSeconds() - start;
    cpu += folivo::bench::ProcessCpuSeconds() - startCpu;
    if (!shown) return state.SkipWithError("the editor did not show");
    if (first < 0) first = seconds;
    state.SetIterationTime(seconds);
    scene.handler().cancelEditing();
    if (!scene.WaitForEditorGone()) return state.SkipWithError("the editor did not close");
    if (!scene.DrawScreen()) return state.SkipWithError("the screen was not drawn again");
  }
  // The first tap of the document (of the process, in the first run: the
  // web engine's processes start then).
  state.counters["first_ms"] = 1000 * first;
  // The tap's own call (the paragraph's HTML, the session and its web view
  // made, the page's load begun); the rest is the web engine's.
  state.counters["tap_call_ms"] = 1000 * called / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
}
BENCHMARK(WebKitTapToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void WebKitDoneToRefreshedTiles(benchmark::State& state) {
  if (!GtkOpen()) return state.SkipWithError("no X server (Xvfb needed)");
  std::string label;
  const std::filesystem::path file = folivo::bench::EditorDocument(kLibreOffice, label);
  if (file.empty()) return state.SkipWithError("corpus file not present");
  if (!label.empty()) state.SetLabel(label);
  WebKitEditorScene scene;
  if (!scene.Open(file, 0)) return state.SkipWithError("no paragraph to tap on the page");
  double cpu = 0;
  for (auto _ : state) {
    if (!scene.OpenEditor()) return state.SkipWithError("the editor did not show");
    if (!scene.Type()) return state.SkipWithError("the typing was not seen");
    double seconds = 0;
    if (const char* failed = scene.TimedDone(seconds, cpu)) return state.SkipWithError(failed);
    state.SetIterationTime(seconds);
  }
  state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
}
BENCHMARK(WebKitDoneToRefreshedTiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
