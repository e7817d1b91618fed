// The window as a user meets it, beside GNOME's reader (evince) on the same
// files under an Xvfb of its own, each program run as a user runs it (its
// own home, no settings, the renderer it picks itself):
// - resident memory (VmRSS of /proc) once the first screen is complete,
//   then after paging to page 41 and to page 401 of a 1,056-page file
//   (counters open_mb, page41_mb, page401_mb);
// - the time from launch to the first complete screen of a 352-page file:
//   the screen polled until three shots in a row are alike and show a page
//   (a poll is an ImageMagick import, about a tenth of a second: the same
//   measure for both programs), the window's top 600 points compared: a
//   toast at the bottom (the file uses a feature folivo does not support)
//   is no part of the pages.
// The files are made with qpdf from the corpus's longest document (117
// pages, repeated) and the sample, or from the sample alone without the
// corpus. Skipped without Xvfb, xdotool, import or qpdf; evince's rows
// without evince.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui-gtk/testing/x_server.h"

namespace {

using platform::ui::testing::FindProgram;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kViewer = FOLIVO_VIEW_BINARY;
const std::string kSample = std::string(FOLIVO_SOURCE_DIR) + "/samples/sample.pdf";

std::string Folder() {
  static const std::string folder = [] {
    const std::string f = std::filesystem::temp_directory_path() / ("folivo-window-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

// A file of the pages: copies of the corpus's long document, then the
// sample's first pages up to count; the sample alone without the corpus.
std::string MakeFile(int count) {
  const std::string out = Folder() + "/pages-" + std::to_string(count) + ".pdf";
  if (std::filesystem::exists(out)) return out;
  const std::filesystem::path corpus = std::filesystem::path(FOLIVO_SOURCE_DIR).parent_path() / "shared" / "corpus" /
                                       "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  std::vector<std::string> args = {"qpdf", "--empty", "--pages"};
  int pages = 0;
  if (std::filesystem::exists(corpus))
    for (; pages + 117 <= count; pages += 117) args.push_back(corpus);
  for (; pages + 3 <= count; pages += 3) args.push_back(kSample);
  if (pages < count) args.insert(args.end(), {kSample, "1-" + std::to_string(count - pages)});
  args.insert(args.end(), {"--", out});
  return RunProgram(args) == 0 ? out : std::string();
}

bool Ready() {
  static const bool ready = [] {
    if (!XServer::Shared().running() || FindProgram("qpdf").empty()) return false;
    // For xdotool and import here; the programs measured get an
    // environment of their own.
    XServer::Shared().Export();
    return true;
  }();
  return ready;
}

// A program under the X server with a home of its own.
class Run {
 public:
  explicit Run(std::vector<std::string> argv) {
    home_ = Folder() + "/home-" + std::to_string(count_++);
    std::filesystem::create_directories(home_);
    out_ = home_ + "/out";
    std::vector<std::string> environment = {"DISPLAY=" + XServer::Shared().display(), "GDK_BACKEND=x11",
                                            "NO_AT_BRIDGE=1", "HOME=" + home_,
                                            "XDG_CONFIG_HOME=" + home_ + "/config",
                                            "XDG_DATA_HOME=" + home_ + "/data", "XDG_CACHE_HOME=" + home_ + "/cache",
                                            "FOLIVO_VIEW_REPORTS=1"};
    if (const char* path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
    pid_ = StartProgram(argv, environment, out_, "/dev/null");
  }
  ~Run() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }
  // Resident memory, MB.
  double ResidentMb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
  }
  // The page the window last reported shown (folivo-view only), or 0.
  int ShownPage() const {
    std::ifstream in(out_);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const std::size_t at = s.rfind("shown page ");
    return at == std::string::npos ? 0 : std::atoi(s.c_str() + at + 11);
  }

 private:
  static inline int count_ = 0;
  pid_t pid_ = 0;
  std::string home_, out_;
};

// Whether the shot shows a page: much white paper (not the empty screen's
// black) and some text on it.
bool ShowsAPage(const platform::Image& shot) {
  std::size_t dark = 0, white = 0;
  const std::vector<std::uint8_t>& p = shot.rgba();
  for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
    dark += p[i] < 80 && p[i + 1] < 80 && p[i + 2] < 80;
    white += p[i] > 240 && p[i + 1] > 240 && p[i + 2] > 240;
  }
  return white > p.size() / 4 / 4 && dark > 500;
}

// Polls the screen until three shots in a row are alike and show a page;
// the time of the first of them. False after the bounded polls.
bool WaitForCompleteScreen(std::chrono::steady_clock::time_point* at, int polls = 600) {
  platform::Image last;
  int alike = 0;
  std::chrono::steady_clock::time_point first;
  for (int i = 0; i < polls; ++i) {
    const auto taken = std::chrono::steady_clock::now();
    platform::Image shot = platform::ui::testing::ScreenTopLeft(800, 600);
    const bool same = !last.empty() && platform::ui::testing::RegionPsnr(last, shot, 0, 0, 800, 600) == 99;
    if (same && ShowsAPage(shot)) {
      if (++alike == 2) {
        if (at) *at = first;
        return true;
      }
    } else {
      alike = 0;
      first = taken;
    }
    last = std::move(shot);
  }
  return false;
}

// Until the last program's window is gone from the screen (bounded).
void WaitForEmptyScreen() {
  for (int i = 0; i < 100 && ShowsAPage(platform::ui::testing::ScreenTopLeft(800, 900)); ++i)
    RunProgram({"xdotool", "sleep", "0.05"});
}

bool HaveEvince() { return !FindProgram("evince").empty(); }

std::vector<std::string> Command(bool evince, const std::string& file) {
  if (evince) return {FindProgram("evince"), file};
  return {kViewer, file};
}

// Gives the program's window the keyboard (no window manager does).
void Focus(const std::string& title) {
  const std::string window = XServer::Shared().WaitForWindow(title, 100);
  if (!window.empty()) RunProgram({"xdotool", "windowfocus", window});
  RunProgram({"xdotool", "mousemove", "400", "450"});
}

// Pages on to page (from 1) at the top: folivo-view by Page Down until it
// reports the page, evince by its next-page key.
void PageTo(bool evince, Run& run, int from, int to) {
  if (evince) {
    for (int page = from; page < to; page += 10) {
      std::vector<std::string> keys = {"xdotool", "key", "--delay", "40"};
      for (int k = page; k < std::min(to, page + 10); ++k) keys.push_back("n");
      RunProgram(keys);
    }
    return;
  }
  for (int round = 0; round < 200 && run.ShownPage() < to; ++round) {
    RunProgram({"xdotool", "key", "--delay", "40", "Page_Down", "Page_Down", "Page_Down", "Page_Down"});
    RunProgram({"xdotool", "sleep", "0.1"});
  }
}

void BM_ResidentMemory(benchmark::State& state) {
  const bool evince = state.range(0) == 1;
  if (!Ready()) return state.SkipWithError("no X server, xdotool, import or qpdf");
  if (evince && !HaveEvince()) return state.SkipWithError("no evince");
  const std::string file = MakeFile(1056);
  if (file.empty()) return state.SkipWithError("qpdf could not make the file");
  for (auto _ : state) {
    WaitForEmptyScreen();
    Run run(Command(evince, file));
    if (!run.started() || !WaitForCompleteScreen(nullptr)) return state.SkipWithError("no window");
    state.counters["open_mb"] = run.ResidentMb();
    Focus(std::filesystem::path(file).filename().string());
    PageTo(evince, run, 1, 41);
    WaitForCompleteScreen(nullptr);
    state.counters["page41_mb"] = run.ResidentMb();
    PageTo(evince, run, 41, 401);
    WaitForCompleteScreen(nullptr);
    state.counters["page401_mb"] = run.ResidentMb();
  }
  state.SetLabel(evince ? "evince" : "folivo-view");
}
BENCHMARK(BM_ResidentMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LaunchToFirstCompleteScreen(benchmark::State& state) {
  const bool evince = state.range(0) == 1;
  if (!Ready()) return state.SkipWithError("no X server, xdotool, import or qpdf");
  if (evince && !HaveEvince()) return state.SkipWithError("no evince");
  const std::string file = MakeFile(352);
  if (file.empty()) return state.SkipWithError("qpdf could not make the file");
  for (auto _ : state) {
    WaitForEmptyScreen();
    const auto start = std::chrono::steady_clock::now();
    Run run(Command(evince, file));
    std::chrono::steady_clock::time_point shown;
    if (!run.started() || !WaitForCompleteScreen(&shown)) return state.SkipWithError("no window");
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
  state.SetLabel(evince ? "evince" : "folivo-view");
}
BENCHMARK(BM_LaunchToFirstCompleteScreen)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
