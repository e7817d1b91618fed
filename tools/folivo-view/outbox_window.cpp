/*
 * Shows the stored upload and task queues in a GTK window and blocks until that window closes.
 * RunOutbox handles its arguments, opens the display, installs a main loop and publishes both
 * shared queues, so they are in place when the activate signal makes ActivateOutbox build the
 * list. What activation builds is kept in an OutboxSession on RunOutbox's stack, reached through
 * the signal's data pointer. Once the application loop returns, the session is taken apart step by
 * step while the main loop and the queues still exist.
 */
#include "tools/folivo-view/outbox_window.h"

#include <adwaita.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/account/pkn_services_outbox_file_list_view_controller.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui/application.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_services_outbox_queue_file_info.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "tools/cli.h"

namespace folivo::view {
namespace {

namespace ui = platform::ui;

constexpr double kOutboxWindowWidth = 700;
constexpr double kOutboxWindowHeight = 560;
constexpr double kOutboxBarHeight = 50;
constexpr const char kOutboxUsage[] =
    "usage: folivo-view --outbox\n"
    "Shows the outbox: the uploads waiting for the cloud store and the outbox tasks,\n"
    "each with its state. Clear removes the finished ones; a row's swipe cancels or\n"
    "clears it. The window starts no transfer. Exit codes: 0 closed, 1 usage,\n"
    "2 no window.\n";

// The list under its own bar, filling the window.
class OutboxRootView final : public ui::View {
 public:
  std::shared_ptr<ui::View> bar, list;
  void LayoutSubviews() override {
    const ui::Rect b = bounds();
    // With a bar, a 700 by 560 window gives the list 510 points from y = 50. A window lower than
    // the bar gives it height 0, not a negative one.
    const double top = bar ? kOutboxBarHeight : 0;
    if (bar) bar->set_frame({0, 0, b.width(), top});
    if (list) list->set_frame({0, top, b.width(), std::max(0.0, b.height() - top)});
  }
};

class OutboxRoot final : public ui::ViewController {
 public:
  explicit OutboxRoot(std::shared_ptr<app::PKNServicesOutboxFileListViewController> list) : list_(std::move(list)) {}
  void LoadView() override {
    auto root = std::make_shared<OutboxRootView>();
    root->set_frame({0, 0, kOutboxWindowWidth, kOutboxWindowHeight});
    root->set_background_color(ui::Color::White());
    set_view(root);
  }
  void ViewDidLoad() override {
    ViewController::ViewDidLoad();
    // The cast holds because LoadView installs an OutboxRootView as this controller's view.
    auto& root = static_cast<OutboxRootView&>(*view());
    AddChild(list_);
    root.list = list_->view()->shared_from_this();
    root.AddSubview(root.list);
    root.bar = list_->topBarView();
    if (root.bar) root.AddSubview(root.bar);
  }

 private:
  std::shared_ptr<app::PKNServicesOutboxFileListViewController> list_;
};

// A set back_end also marks the session as activated: ActivateOutbox tests it on entry and
// RunOutbox reads it to tell whether a window came up.
struct OutboxSession {
  std::unique_ptr<ui::gtk::GtkBackEnd> back_end;
  std::shared_ptr<app::PKNServicesOutboxFileListViewController> list;
  std::shared_ptr<OutboxRoot> root;
  std::vector<platform::dispatch::Observation> reports;
};

// The rows, and where the Clear button is in the window and whether it
// may be clicked.
void Report(app::PKNServicesOutboxFileListViewController& list) {
  // Counts the first section alone, and 0 when there is none. Rows A and B give "outbox rows 2: A,
  // B, clear X Y enabled", with a comma after the last name too.
  std::string line = "outbox rows " + std::to_string(list.fileList().empty() ? 0 : list.fileList()[0].size()) + ":";
  if (!list.fileList().empty())
    for (const auto& entry : list.fileList()[0]) line += " " + entry->name() + ",";
  const auto& clear = list.clearButton();
  const ui::Rect frame = clear->ConvertRectTo(clear->bounds(), nullptr);
  line += " clear " + std::to_string(static_cast<int>(frame.MidX())) + " " + std::to_string(static_cast<int>(frame.MidY())) +
          (clear->enabled() ? " enabled" : " disabled");
  std::cout << line << std::endl;
}

void ActivateOutbox(GtkApplication* application, OutboxSession& session) {
  // The activate signal can come more than once; a second one must not replace the live window.
  if (session.back_end) return;
  ui::Screen::Main().Configure({kOutboxWindowWidth, kOutboxWindowHeight}, 1, ui::Orientation::kLandscapeLeft);
  session.back_end =
      std::make_unique<ui::gtk::GtkBackEnd>(application, ui::Size{kOutboxWindowWidth, kOutboxWindowHeight},
                                            ui::gtk::WindowTitle("Outbox"));
  ui::Application::Shared().set_key_window(session.back_end->window());
  session.list = app::PKNServicesOutboxFileListViewController::make(
      app::PKNServicesOutboxFileListViewController::rootFolder());
  session.root = std::make_shared<OutboxRoot>(session.list);
  // Being set is enough: an empty value or "0" turns the reports on too.
  if (std::getenv("FOLIVO_VIEW_REPORTS")) {
    // After the list has its rows: the queues' notices reach the list first.
    for (const std::string& name : {folivo::KNServicesOutboxQueueManagerConstants::notificationOutboxQueueModified(),
                                    folivo::KNOutboxQueue::notificationTaskOutboxQueueModified()})
      session.reports.push_back(platform::dispatch::NotificationCenter::Default().AddObserver(
          name, nullptr, nullptr, [list = std::weak_ptr(session.list)](const platform::dispatch::Notification&) {
            // A report still queued at closing finds the weak pointer expired and prints nothing.
            platform::dispatch::MainLoop::Main().Post([list] {
              if (auto l = list.lock()) Report(*l);
            });
          }));
    // Gives a first report even when no queue posts a notice after the window opens.
    platform::dispatch::MainLoop::Main().PostAfter(0.5, [list = std::weak_ptr(session.list)] {
      if (auto l = list.lock()) Report(*l);
    });
  }
  session.back_end->window()->set_root_view_controller(session.root);
  GtkWindow* gtk_window = session.back_end->gtk_window();
  session.back_end->on_unhandled_key = [gtk_window](const std::string& key, bool control) {
    // Shift or Caps Lock turns the key into "W", so both are taken.
    if (control && (key == "w" || key == "W")) gtk_window_close(gtk_window);
  };
  session.back_end->Present();
}

}  // namespace

int RunOutbox(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The first argument decides, as both branches return: "--help --bogus" prints the help,
  // "--bogus --help" is a usage error.
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      out << kOutboxUsage;
      return cli::kExitOk;
    }
    err << "folivo-view: unknown argument " << a << "\n" << kOutboxUsage;
    return cli::kExitUsage;
  }
  std::string problem;
  if (!platform::ui::gtk::OpenDisplay(&problem)) {
    err << "folivo-view: cannot open a window: " << problem << "\n";
    return cli::kExitFailure;
  }
  // Declared before the session, so it outlives everything there that posts to it.
  platform::dispatch::MainLoop loop(platform::dispatch::MakeGLibDriver());
  platform::dispatch::MainLoop::ScopedMain installed(loop);
  // The stored queues, read as the app reads them; this window runs none
  // of their transfers.
  folivo::KNServicesOutboxQueueFileInfo::registerKind();
  app::PKNLanthorFileInfo::registerKind();
  folivo::KNServicesOutboxQueueManager::Options upload_options;
  // Telling the queue it is in the background is how this window keeps it from running uploads;
  // the task queue below is told the same.
  upload_options.in_background = [] { return true; };
  folivo::KNServicesOutboxQueueManager::setShared(folivo::KNServicesOutboxQueueManager::make(upload_options));
  folivo::KNOutboxQueue::Options task_options;
  task_options.in_background = [] { return true; };
  folivo::KNOutboxQueue::setShared(folivo::KNOutboxQueue::make(task_options));

  OutboxSession session;
  // Non-unique, so a second run opens its own window instead of activating the first process.
  AdwApplication* application = adw_application_new("org.folivo.Outbox", G_APPLICATION_NON_UNIQUE);
  // The unary plus makes the lambda a plain function pointer, as G_CALLBACK needs. An exception
  // must not cross GLib's C frames, hence the wrapper around the work.
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer data) {
                     platform::dispatch::RunReportingErrors(
                         "outbox window", [&] { ActivateOutbox(a, *static_cast<OutboxSession*>(data)); });
                   }),
                   &session);
  const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  // Read now, since back_end is reset below.
  const bool shown = session.back_end != nullptr;
  // Observers go first, so a notice posted during the teardown is not reported.
  session.reports.clear();
  // The window holds the root controller too; without this the two resets below would not release
  // it.
  if (session.back_end) session.back_end->window()->set_root_view_controller(nullptr);
  session.root.reset();
  session.list.reset();
  platform::ui::Application::Shared().set_key_window(nullptr);
  // Runs what is already posted while the back end and the queues are still there.
  loop.RunUntilIdle();
  session.back_end.reset();
  g_object_unref(application);
  folivo::KNOutboxQueue::setShared(nullptr);
  folivo::KNServicesOutboxQueueManager::setShared(nullptr);
  if (!shown || status != 0) {
    err << "folivo-view: cannot open a window\n";
    return cli::kExitFailure;
  }
  return cli::kExitOk;
}

}  // namespace folivo::view
