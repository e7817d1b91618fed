#include "tools/folivo-view/view_window.h"

#include <adwaita.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/document/document.h"
#include "engineview/pdf_view.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui/application.h"
#include "tools/cli.h"
#include "tools/folivo-view/window_size.h"

namespace folivo::view {
namespace {

// What the application's activation makes and its end takes down.
struct Session {
  std::string title;
  std::shared_ptr<mvk::pdf::document> document;
  std::int32_t page = 0;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end;
  std::shared_ptr<mvk::gui::MVKPDFView> view;
  // Until the user touches the window (a press, a wheel turn, a key), page
  // N is kept at the top while the pages' measured sizes replace their
  // estimates. Not told by the offset: the view moves it itself to keep what
  // is on screen in place as sizes come in.
  bool user_moved = false;
  mvk::pdf::live_page_geometry_map::broadcaster::listener geometry;
};

void PlacePage(Session& session) {
  if (!session.view || session.user_moved) {
    session.geometry = {};
    return;
  }
  ScrollToPage(*session.view, session.page);
}

// Heard before the window's own handling, which it leaves the event to.
gboolean NoteUserInput(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_SCROLL:
    case GDK_KEY_PRESS:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCHPAD_PINCH: static_cast<Session*>(data)->user_moved = true; break;
    default: break;
  }
  return GDK_EVENT_PROPAGATE;
}

void Activate(GtkApplication* application, Session& session) {
  if (session.back_end) return;
  const platform::ui::Size size = WithinMonitor(kWindowWidth, kWindowHeight);
  session.back_end = std::make_unique<platform::ui::gtk::GtkBackEnd>(
      application, size, platform::ui::gtk::WindowTitle(session.title));
  auto& window = *session.back_end->window();
  platform::ui::Application::Shared().set_key_window(session.back_end->window());
  session.view = mvk::gui::MVKPDFView::Create(window.bounds(), window.scale());
  window.AddSubview(session.view);
  session.view->PinEdges();
  session.view->setPdfDoc(session.document);
  if (session.page > 0) {
    std::weak_ptr<mvk::gui::MVKPDFView> weak = session.view;
    Session* s = &session;
    session.geometry = session.document->get_live_page_geometry_map().connect(
        [weak, s](int, const mvk::pdf::page_geometry&) {
          platform::dispatch::MainLoop::Main().Post(
              [weak, s] {
                if (weak.lock()) PlacePage(*s);
              },
              "page placement");
        });
    GtkEventController* input = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
    g_signal_connect(input, "event", G_CALLBACK(NoteUserInput), &session);
    gtk_widget_add_controller(GTK_WIDGET(session.back_end->gtk_window()), input);
    PlacePage(session);
  }
  GtkWindow* gtk_window = session.back_end->gtk_window();
  std::weak_ptr<mvk::gui::MVKPDFView> weak = session.view;
  session.back_end->on_unhandled_key = [gtk_window, weak](const std::string& key, bool control) {
    if (key == "Escape" || (control && (key == "w" || key == "W"))) {
      gtk_window_close(gtk_window);
      return;
    }
    // + and - zoom about the middle of the window, a wheel notch's step.
    const std::shared_ptr<mvk::gui::MVKPDFView> view = weak.lock();
    if (!view || control) return;
    const bool in = key == "+" || key == "=" || key == "KP_Add";
    const bool out = key == "-" || key == "KP_Subtract";
    if (!in && !out) return;
    const platform::ui::Rect b = view->bounds();
    view->ZoomAbout({b.MidX(), b.MidY()}, in ? kZoomStep : 1 / kZoomStep);
  };
  session.back_end->Present();
}

}  // namespace

void ScrollToPage(mvk::gui::MVKPDFView& view, std::int32_t page) {
  // Pages not yet measured are placed by estimate: the scroll is made again
  // once those it brought into view are measured, until it stays.
  for (int round = 0; round < 4; ++round) {
    view.LayoutIfNeeded();
    const auto& layout = view.layout();
    if (!layout || page <= 0 || !layout->exists(page)) return;
    const auto cell = layout->cell_of(page);
    const double top = layout->placement_of(page).m_rect.y0 + layout->row_top(cell.m_y);
    const double m = view.zoom_scale() / layout->scale();
    // The margin in whole pixels: a page between pixels would have its
    // tiles resampled (and their text blurred) on its way to the screen.
    const double scale = view.content_scale_factor();
    const double margin =
        std::round(mvk::gui::MVKPDFView::kMarginPoints * view.zoom_scale() * scale) / scale;
    const double y = m * std::round(top) - margin;
    const platform::ui::Point target = view.ClampOffset({view.content_offset().x, y});
    // Exactly: the view keeps what is on screen in place as measured sizes
    // come in, which can leave the page a fraction of a point off.
    if (round > 0 && target.y == view.content_offset().y) return;
    view.SetContentOffset(target);
    view.scrollViewDidEndEvent();
  }
}

int ShowDocument(const cli::ViewArguments& arguments, std::ostream& err) {
  cli::StorePointer store;
  if (const int code = cli::OpenFile(arguments.file, store, err); code != cli::kExitOk) return code;
  Session session;
  std::int32_t count = 0;
  try {
    session.document = std::make_shared<mvk::pdf::document>(std::move(store));
    session.document->store().Open();
    count = session.document->page_count();
  } catch (...) {
    return cli::Fail(err, arguments.file.file, cli::DescribeFailure(true));
  }
  if (arguments.page > count) return cli::PagePastTheEnd(arguments.page, count, err);
  session.page = arguments.page - 1;
  session.title = std::filesystem::path(arguments.file.file).filename().string();

  std::string problem;
  if (!platform::ui::gtk::OpenDisplay(&problem)) {
    err << "folivo: cannot open a window: " << problem << "\n";
    return cli::kExitFailure;
  }
  platform::dispatch::MainLoop loop(platform::dispatch::MakeGLibDriver());
  platform::dispatch::MainLoop::ScopedMain installed(loop);
  AdwApplication* application = adw_application_new("org.folivo.View", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* app, gpointer data) {
                     platform::dispatch::RunReportingErrors(
                         "window", [&] { Activate(app, *static_cast<Session*>(data)); });
                   }),
                   &session);
  const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  const bool shown = session.back_end != nullptr;
  session.geometry = {};
  platform::ui::Application::Shared().set_key_window(nullptr);
  if (session.view) session.view->setPdfDoc(nullptr);
  session.view.reset();
  session.back_end.reset();
  g_object_unref(application);
  if (!shown) {
    err << "folivo: cannot open a window\n";
    return cli::kExitFailure;
  }
  return status == 0 ? cli::kExitOk : cli::kExitFailure;
}

}  // namespace folivo::view
