/*
 * Runs one scan from arguments to exit code: the options are checked, a camera is picked, and a
 * GTK application runs until the scan ends. Activate builds the window and starts one of two
 * workflows, chosen by whether an output path was given, and the callback of either ends in
 * Finish, which sets the exit code and quits the application. A ScanSession on RunScan's stack
 * carries the state between these steps, and the callbacks reach it by plain pointer. RunScan
 * therefore takes workflows, screens and window down in a fixed order before it returns.
 */
#include "tools/folivo-view/scan_window.h"

#include <adwaita.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/account/kn_scan_workflow.h"
#include "platform/camera/camera.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui/application.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "tools/folivo-view/window_analytics.h"
#include "pods/scan/scan_bridges.h"
#include "pods/scan/scan_errors.h"
#include "pods/scan/ui/scan_desktop_screens.h"
#include "pods/scan/ui/scan_image_capture_view_controller.h"
#include "pods/scan/ui/scan_workflow.h"
#include "tools/cli.h"
#include "tools/folivo-view/document_window.h"

namespace folivo::view {
namespace {

// The window: portrait, as a phone held upright.
constexpr double kScanWindowWidth = 480;
constexpr double kScanWindowHeight = 740;

// Goes to the error stream after a usage problem and to the output for help. The rate's range is
// enforced in Parse and its default is the camera's kStillsFramesPerSecond, so a change there
// needs one here too.
constexpr const char kUsage[] =
    "usage: folivo-view --scan [--camera DEVICE | --camera-images DIR [--camera-rate N]] [-o OUT.pdf]\n"
    "  --camera DEVICE      the V4L2 camera (default: the first the system lists)\n"
    "  --camera-images DIR  the folder's JPEG and PNG images in name order, as a camera\n"
    "  --camera-rate N      the frames a second those images come at (1 to 60, default 15)\n"
    "  -o OUT.pdf           where the PDF goes (default: the documents folder, under the name\n"
    "                       the finish screen shows after Save)\n"
    "Space shoots, N shows the next image, F cycles the flash, + and - zoom, the thumbnails\n"
    "open the review, whose Save saves the scan, Escape gives it up. Exit codes: 0 the PDF\n"
    "was written, 1 usage, 2 no window or a failed write, 4 the scan was given up.\n";

// The option values as typed. An unset one was not given, which is also how Parse notices a
// repeat; the rate stays text until RunScan converts it.
struct ScanArguments {
  std::optional<std::string> device, images, rate, output;
};

class ScanHost : public pods::ZFKScanWorkflowDelegate {};

struct ScanSession {
  ScanArguments arguments;
  std::shared_ptr<platform::camera::Camera> camera;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end;
  std::shared_ptr<platform::ui::ViewController> host_screen;
  std::shared_ptr<ScanHost> host;
  std::shared_ptr<pods::ZFKScanWorkflow> workflow;
  // Without -o: the app's scan host, whose finish screen names the PDF in
  // the documents folder.
  std::shared_ptr<app::KNScanWorkflow> documents_host;
  std::shared_ptr<app::KNZFKAnalytics> analytics;
  // The absolute path from -o, or empty to mean the documents folder. In that case the workflow's
  // callback fills it in at the end, so that RunScan can check the file either way.
  std::string output;
  // Borrowed: RunScan holds the reference and drops it after the loop ends.
  GApplication* application = nullptr;
  std::ostream* err = nullptr;
  // Starts as given up, so a run that ends without Finish being called reports 4.
  int exit_code = kScanExitGivenUp;
  bool finished = false;
};

// Turns the workflow's result into an exit code. The case of an error after a file was written is
// tested first, so the user learns where the PDF is and even a cancel then counts as a failure.
void Finish(ScanSession& session, const pods::ScanError& error) {
  session.finished = true;
  if (error && session.documents_host && session.documents_host->finalScanFileInfo()) {
    // The scan is whole where it was written, only not in the documents folder.
    *session.err << "folivo-view: " << pods::ScanErrorDescription(*error) << " It is at "
                 << session.documents_host->finalScanFileInfo()->path() << "\n";
    session.exit_code = cli::kExitFailure;
  } else if (!error) {
    session.exit_code = cli::kExitOk;
  } else if (pods::IsUserCancelled(*error)) {
    session.exit_code = kScanExitGivenUp;
  } else {
    *session.err << "folivo-view: the scan could not be saved: " << pods::ScanErrorDescription(*error) << "\n";
    session.exit_code = cli::kExitFailure;
  }
  // Only asks the loop to end. The workflow that is calling back is still on the stack here, so
  // RunScan releases it once g_application_run has returned.
  g_application_quit(session.application);
}

void Activate(GtkApplication* application, ScanSession& session) {
  // An application can be activated more than once; a second window and workflow would replace the
  // ones in use.
  if (session.back_end) return;
  platform::ui::Screen::Main().Configure({kScanWindowWidth, kScanWindowHeight}, 1,
                                         platform::ui::Orientation::kPortrait);
  session.back_end = std::make_unique<platform::ui::gtk::GtkBackEnd>(
      application, platform::ui::Size{kScanWindowWidth, kScanWindowHeight}, platform::ui::gtk::WindowTitle("Scan"));
  platform::ui::Application::Shared().set_key_window(session.back_end->window());
  session.host_screen = std::make_shared<platform::ui::ViewController>();
  session.host_screen->view()->set_background_color(platform::ui::Color::Black());
  session.back_end->window()->set_root_view_controller(session.host_screen);
  GtkWindow* gtk_window = session.back_end->gtk_window();
  // Shift or Caps Lock gives the capital letter, so both are taken.
  session.back_end->on_unhandled_key = [gtk_window](const std::string& key, bool control) {
    if (control && (key == "w" || key == "W")) gtk_window_close(gtk_window);
  };
  session.back_end->Present();

  // The camera may be null here, when none was named and the system lists none.
  auto screens = std::make_shared<pods::ZFKScanDesktopScreens>(session.camera);
  // The callbacks run after this function has returned, so they hold the session's address, which
  // stays valid until RunScan ends.
  ScanSession* s = &session;
  if (session.output.empty()) {
    session.documents_host = app::KNScanWorkflow::Make(screens);
    session.documents_host->initiateWorkflowFromViewController(
        *session.host_screen, [s](const pods::ScanError& error, const app::PKNFileInfoPtr& file, std::uint32_t) {
          // Stored before Finish quits the loop: RunScan looks for a file at this path and would
          // turn a success with an empty path into a failure.
          if (file) s->output = file->path();
          Finish(*s, error);
        });
    return;
  }
  pods::ZFKScanConfiguration configuration = pods::ZFKScanConfiguration::defaultConfiguration();
  // No finish screen for a file named on the command line: it is the end of it.
  configuration.provideConfirmationScreen = false;
  session.host = std::make_shared<ScanHost>();
  session.workflow = pods::ZFKScanWorkflow::initWithConfiguration(configuration, session.analytics, session.host, screens);
  session.workflow->presentWorkflowFromViewController(*session.host_screen, session.output,
                                                      [s](const pods::ScanError& error) { Finish(*s, error); });
}

// Nothing: the arguments are fine; else the usage problem.
std::optional<std::string> Parse(const std::vector<std::string>& args, ScanArguments& parsed, bool& help) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help wins as soon as it is met and the rest is not read: "--help --bogus" shows the help,
    // while "--bogus --help" is a usage error.
    if (a == "-h" || a == "--help") {
      help = true;
      return std::nullopt;
    }
    // The field the option fills, so that one set of checks below serves them all; null for an
    // unknown option.
    std::optional<std::string>* slot = a == "--camera"          ? &parsed.device
                                       : a == "--camera-images" ? &parsed.images
                                       : a == "--camera-rate"   ? &parsed.rate
                                       : a == "-o" || a == "--output" ? &parsed.output
                                                                      : nullptr;
    if (!slot) return "unknown argument " + a;
    // The next argument is taken as the value whatever it looks like: "--camera --camera-rate"
    // names a device called "--camera-rate".
    if (i + 1 >= args.size() || args[i + 1].empty()) return a + " needs a value";
    // Both spellings of the output option share a field, so "-o a.pdf --output b.pdf" is refused
    // too.
    if (*slot) return a + " is given twice";
    *slot = args[++i];
  }
  if (parsed.device && parsed.images) return "--camera and --camera-images exclude each other";
  if (parsed.rate) {
    if (!parsed.images) return "--camera-rate needs --camera-images";
    const std::string& r = *parsed.rate;
    // The length and digit tests come first because std::stoi throws on text without a number or
    // too large for an int. "60" passes, "0" and "61" fail the range, and "2.5" and "030" are
    // already too long.
    if (r.size() > 2 || !std::all_of(r.begin(), r.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stoi(r) < 1 || std::stoi(r) > 60)
      return "--camera-rate takes a whole number from 1 to 60";
  }
  return std::nullopt;
}

}  // namespace

int RunScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ScanSession session;
  bool help = false;
  if (const auto problem = Parse(args, session.arguments, help)) {
    err << "folivo-view: " << *problem << "\n" << kUsage;
    return cli::kExitUsage;
  }
  if (help) {
    out << kUsage;
    return cli::kExitOk;
  }
  // Passed to the filesystem calls so that they report failure here instead of throwing.
  std::error_code error;
  if (session.arguments.images && !std::filesystem::is_directory(*session.arguments.images, error)) {
    err << "folivo-view: " << *session.arguments.images << ": is not a folder\n";
    return cli::kExitUsage;
  }
  if (session.arguments.output) {
    // Made absolute so that a bare name has a folder to check: "scan.pdf" has an empty parent
    // path, but in /tmp it becomes "/tmp/scan.pdf" with the parent "/tmp".
    session.output = std::filesystem::absolute(*session.arguments.output, error).string();
    const std::filesystem::path folder = std::filesystem::path(session.output).parent_path();
    // The error from making the path absolute is read first, since is_directory overwrites it.
    if (error || !std::filesystem::is_directory(folder, error)) {
      err << "folivo-view: " << *session.arguments.output << ": its folder does not exist\n";
      return cli::kExitUsage;
    }
  }
  // The shim's failure lines are for the tests; a user's window prints
  // nothing.
  pods::SetScanBridgeFailuresPrinted(ReportsShown());
  // The tests' lines of what the camera's preview shows, each when it
  // changes: "shown still I of N frame W H rect X Y W H edges E" (the still
  // from 1, 0 from a device; the frame's size; where it is drawn in the
  // window's points; the still whose page's edges are drawn over it, 0 from
  // a device, "no" while none are).
  if (ReportsShown())
    pods::SetPreviewShownHook([last = std::string()](const pods::ZFKSPreviewShown& shown) mutable {
      // Still indexes count from 0 and are printed from 1, which leaves 0 free for a device's
      // frames.
      const std::string edges =
          !shown.edges ? "no" : std::to_string(shown.edges_still ? *shown.edges_still + 1 : 0);
      char line[224];
      std::snprintf(line, sizeof line, "shown still %zu of %zu frame %.0f %.0f rect %.0f %.0f %.0f %.0f edges %s",
                    shown.still ? *shown.still + 1 : 0, shown.stills, shown.frame.width, shown.frame.height,
                    shown.drawn.x(), shown.drawn.y(), shown.drawn.width(), shown.drawn.height(), edges.c_str());
      // The last line lives in the lambda between calls and starts empty, so the first report is
      // printed.
      if (line == last) return;
      last = line;
      std::printf("%s\n", line);
      // Standard output sent to a file is buffered in blocks; without the flush a test waiting for
      // a line would see it late.
      std::fflush(stdout);
    });
  std::string problem;
  if (!platform::ui::gtk::OpenDisplay(&problem)) {
    err << "folivo-view: cannot open a window: " << problem << "\n";
    return cli::kExitFailure;
  }
  if (session.arguments.images) {
    session.camera = platform::camera::Camera::ForStills(
        platform::camera::StillsInFolder(*session.arguments.images),
        session.arguments.rate ? std::stoi(*session.arguments.rate)
                               : platform::camera::Camera::kStillsFramesPerSecond);
  } else if (session.arguments.device) {
    session.camera = platform::camera::Camera::ForDevice(*session.arguments.device);
  } else if (const auto devices = platform::camera::VideoSources(); !devices.empty()) {
    // The first device listed. With none, the camera stays null and the window still opens.
    session.camera = platform::camera::Camera::ForDevice(devices.front().path);
  }

  // Declared after the session and so destroyed before it: whatever needs the loop while it is
  // torn down has to be reset by hand below.
  platform::dispatch::MainLoop loop(platform::dispatch::MakeGLibDriver());
  platform::dispatch::MainLoop::ScopedMain installed(loop);
  session.analytics = MakeWindowAnalytics();
  // Checked before the window opens, so nobody shoots pages that have nowhere to go.
  if (session.output.empty() && platform::files::DocumentsFolder().empty()) {
    err << "folivo-view: there is no documents folder to save the scan in\n";
    return cli::kExitFailure;
  }
  session.err = &err;
  // Non-unique, so a second scan opens its own window instead of activating the one already
  // running.
  AdwApplication* application = adw_application_new("org.folivo.Scan", G_APPLICATION_NON_UNIQUE);
  session.application = G_APPLICATION(application);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer data) {
                     platform::dispatch::RunReportingErrors("scan window",
                                                            [&] { Activate(a, *static_cast<ScanSession*>(data)); });
                   }),
                   &session);
  // No arguments are passed on, as they were parsed above and GApplication would try to read them
  // itself.
  const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  // Noted now because the back end is reset before the result is judged.
  const bool shown = session.back_end != nullptr;
  if (session.camera) session.camera->Stop();
  // The workflows go first, as they were given the callbacks that point at the session.
  session.workflow.reset();
  session.documents_host.reset();
  // The window and the session each hold the host screen, so both have to let go of it.
  if (session.back_end) session.back_end->window()->set_root_view_controller(nullptr);
  session.host_screen.reset();
  platform::ui::Application::Shared().set_key_window(nullptr);
  // Runs what the teardown queued while the back end and the loop still exist.
  loop.RunUntilIdle();
  session.back_end.reset();
  g_object_unref(application);
  FinishWindowAnalytics();
  if (!shown || status != 0) {
    err << "folivo-view: cannot open a window\n";
    return cli::kExitFailure;
  }
  // A reported success counts only if the PDF is really there; otherwise the exit code is that of
  // a failed write.
  if (session.exit_code == cli::kExitOk && !std::filesystem::is_regular_file(session.output, error)) {
    err << "folivo-view: the scan could not be saved at " << session.output << "\n";
    return cli::kExitFailure;
  }
  return session.exit_code;
}

}  // namespace folivo::view
