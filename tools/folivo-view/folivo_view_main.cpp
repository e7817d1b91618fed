#include <glib.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui-gtk/document_chooser.h"
#include "pods/networking/services_configuration.h"
#include "tools/cli.h"
#include "tools/folivo-view/app_window.h"
#include "tools/folivo-view/document_window.h"
#include "tools/folivo-view/outbox_window.h"
#include "tools/folivo-view/scan_window.h"
#include "tools/folivo-view/signature_window.h"
#include "tools/folivo-view/view_window.h"

namespace {
// Whether this run may play a camera (the scan's and the signature's).
bool camera_run = false;
}  // namespace

// Fontconfig keeps allocations no one frees at exit: the leak checker of a
// sanitizer build leaves them be. A run that played the camera (the scan's,
// the signature's photo route) also leaves GLib's: its quark table, outgrown
// by the quarks GStreamer registers, stays behind for lock-free readers. The
// checker's record of that block ends in g_malloc (GLib is built without
// frame pointers), so nothing narrower than the
// library names it; the document window's runs keep GLib checked. A run
// that showed a file chooser outgrows the table the same way (the file
// system's modules). JavaScriptCore, which the form scripts start, keeps
// a few blocks of its own for the process. The checker reads this when it
// checks, at exit, after main chose.
extern "C" const char* __lsan_default_suppressions() {
  return camera_run || platform::ui::gtk::ChooserMade()
             ? "leak:libfontconfig.so\nleak:libjavascriptcoregtk-6.0.so\nleak:libglib-2.0.so\n"
             : "leak:libfontconfig.so\nleak:libjavascriptcoregtk-6.0.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

// Parses as `folivo view` does, then shows the window itself.
int main(int argc, char** argv) {
  // Every window's requests trust the authorities the services
  // configuration names, read now. A configuration that cannot be read, or
  // an authority file refused, is said where the service is used and once
  // here, by the run that shows a window (a hand-off to the running app
  // leaves it to that app, which said it as it started).
  std::string services_problem;
  pods::InstallServicesConfiguration(&services_problem);
  const auto say_services_problem = [&services_problem] {
    if (!services_problem.empty()) std::cerr << "folivo: " << services_problem << "\n";
    services_problem.clear();
  };
  // The name the desktop knows every window of the app by (the windows of
  // their own end their titles with it).
  g_set_application_name("Folivo");
  if (folivo::view::ReportsShown()) folivo::view::ReportToastsShown();
  if (argc > 1 && std::string(argv[1]) == "--scan") {
    say_services_problem();
    camera_run = true;
    return folivo::view::RunScan(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  }
  if (argc > 1 && std::string(argv[1]) == "--signature") {
    say_services_problem();
    camera_run = true;
    return folivo::view::RunSignature(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  }
  if (argc > 1 && std::string(argv[1]) == "--outbox") {
    say_services_problem();
    return folivo::view::RunOutbox(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  }
  // The one-document window: the file alone in a window of its own, which
  // closing ends (every option as for the app).
  const bool document_window = argc > 1 && std::string(argv[1]) == "--document";
  if (document_window) {
    --argc;
    ++argv;
  }
  // No file: the app itself (or the one already running, brought forward).
  if (argc == 1 && !document_window) {
    if (folivo::view::ActivateRunningApp()) return 0;
    say_services_problem();
    return folivo::view::RunApp(std::nullopt, false, std::cerr);
  }
  if (argc == 2 && argv[1][0] != '-' && !document_window) {
    const std::string argument = argv[1];
    const char* named = std::getenv(folivo::view::kSourceAppVariable);
    const std::optional<std::string> source = named && *named ? std::optional<std::string>(named) : std::nullopt;
    switch (folivo::view::KindOfArgument(argument)) {
      case folivo::view::ArgumentKind::kAppLink:
        // The app's own link: routed by the app (the running one, else a new run).
        if (folivo::view::HandToRunningApp(argument, std::cerr, source) == folivo::view::HandOver::kHanded) return 0;
        say_services_problem();
        return folivo::view::RunApp(argument, false, std::cerr, source);
      case folivo::view::ArgumentKind::kOtherURI:
        std::cerr << "folivo: " << argument << " cannot be opened: folivo-view opens files and the app's own links\n";
        return folivo::cli::kExitUsage;
      case folivo::view::ArgumentKind::kFile:
        // Only a file, and the app runs: it takes the file over (once it
        // can be read).
        switch (folivo::view::HandToRunningApp(argument, std::cerr)) {
          case folivo::view::HandOver::kHanded: return 0;
          case folivo::view::HandOver::kRefused: return folivo::cli::kExitFailure;
          case folivo::view::HandOver::kNoAppRuns: break;
        }
        break;
    }
  }
  std::vector<std::string> args = {"view"};
  args.insert(args.end(), argv + 1, argv + argc);
  folivo::cli::SetViewRunner([document_window, &say_services_problem](const folivo::cli::ViewArguments& arguments,
                                                                     std::ostream& err) {
    if (arguments.page_view || document_window || !folivo::view::AppTakes(arguments)) {
      say_services_problem();
      return arguments.page_view ? folivo::view::ShowDocument(arguments, err)
                                 : folivo::view::ShowDocumentScreen(arguments, err);
    }
    // A page past the end is refused as the one-document window refuses it,
    // before an app is asked (which could only show the last page).
    if (const int code = folivo::cli::CheckPageInFile(arguments, err); code != folivo::cli::kExitOk) return code;
    const folivo::view::FileOptions options = folivo::view::FileOptionsOf(arguments);
    // The app runs: it takes the file over, with what is asked of it.
    switch (folivo::view::HandToRunningApp(arguments.file.file, err, std::nullopt, options)) {
      case folivo::view::HandOver::kHanded: return static_cast<int>(folivo::cli::kExitOk);
      case folivo::view::HandOver::kRefused: return static_cast<int>(folivo::cli::kExitFailure);
      case folivo::view::HandOver::kNoAppRuns: break;
    }
    say_services_problem();
    return folivo::view::RunApp(arguments.file.file, arguments.cpu, err, std::nullopt, options);
  });
  return folivo::cli::Run(args, std::cout, std::cerr);
}
