#include "tools/folivo-view/document_window.h"

#include <adwaita.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui/application.h"
#include "tools/cli.h"
#include "tools/folivo-view/reader_view_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/pv_file.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/kn_document_mode_find.h"
#include "viewer/ui/pkn_bookmark_menu.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_app.h"
#include "viewer/ui/pkn_doc_loader.h"
#include "viewer/ui/pkn_document_view_controller_base.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"
#include "viewer/ui/pkn_side_swipe_scroll_view.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_string.h"

namespace folivo::view {

double NextZoom(double zoom, double fit, double maximum, bool up) {
  std::vector<double> steps = StandardZooms();
  steps.push_back(fit);
  std::sort(steps.begin(), steps.end());
  double next = zoom;
  if (up) {
    for (double z : steps)
      if (z > zoom * 1.0001) {
        next = z;
        break;
      }
  } else {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
      if (*it < zoom / 1.0001) {
        next = *it;
        break;
      }
  }
  return std::clamp(next, fit, std::max(fit, maximum));
}

bool ReportsShown() {
  const char* value = std::getenv("FOLIVO_VIEW_REPORTS");
  return value && *value && std::string_view(value) != "0";
}

namespace {

constexpr char kLastPageText[] = "The last page cannot be deleted.";

// Writable when the process may write it, unless --read-only; never again
// once the user chose to close without saving.
class WindowFile final : public PVFile {
 public:
  WindowFile(std::string path, bool read_only)
      : path_(std::move(path)), writable_(!read_only && ::access(path_.c_str(), W_OK) == 0) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return writable_.load(); }
  void neverWrite() { writable_.store(false); }

 private:
  std::string path_;
  // Read on the engine thread.
  std::atomic<bool> writable_;
};

// Why the file could not be saved, in words, as far as the file system
// tells.
std::string SaveFailureReason(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return "the file is no longer there";
  if (!S_ISREG(file.st_mode)) return "it is no longer a file";
  if (::access(path.c_str(), W_OK) != 0) return "the file is read-only";
  std::error_code error;
  std::filesystem::path folder = std::filesystem::weakly_canonical(path, error).parent_path();
  if (error || folder.empty()) folder = std::filesystem::absolute(path, error).parent_path();
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "its folder cannot be written to";
  struct statvfs space {};
  if (::statvfs(folder.c_str(), &space) == 0 &&
      static_cast<unsigned long long>(space.f_bavail) * space.f_frsize <
          static_cast<unsigned long long>(file.st_size) + (1u << 20))
    return "the disk is full";
  return "the file could not be written";
}

// A viewer message as one line of the command line: "The document is
// damaged." becomes "the document is damaged".
std::string AsLine(std::string text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      !std::isupper(static_cast<unsigned char>(text[1])))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

class WindowApp final : public PKNApp {
 public:
  WindowApp(bool gpu, bool read_only)
      : PKNApp(platform::files::ResourceBundle("/nonexistent"), nullptr, gpu), read_only_(read_only) {}
  std::string getAttachmentsDownloadDirectory() override { return "/nonexistent"; }
  bool isReadOnlyPath(const std::string&) override { return read_only_; }

 private:
  bool read_only_;
};

struct ScreenSession;

// The plain document screen: the base controller, the window's keys, the
// find bar (Ctrl+F), the outline menu's button for a document with an
// outline, and a line each time what a change brought is on screen.
class DocumentScreen final : public PKNDocumentViewControllerBase, public KNDocumentModeFindScreen {
 public:
  using PKNDocumentViewControllerBase::PKNDocumentViewControllerBase;
  void ViewDidAppear(bool animated) override;
  bool handleKey(const std::string& key);
  // ---- The find bar over the top of the pages
  void enterFind();
  bool finding() const { return find_ != nullptr; }
  bool handleFindKey(const std::string& key) { return find_ && find_->handleKey(key); }
  KNDocViewManager* findDocViewManager() override { return docViewManager(); }
  std::shared_ptr<platform::ui::View> findProgressParentView() override { return shared_view(); }
  std::string searchText() const override { return search_text_; }
  void setSearchText(std::string text) override { search_text_ = std::move(text); }
  void setScrubberHidden(bool) override {}
  void findModeCancelled() override;
  // Ctrl+Z: the undo button's press, its sheet at the window's top right.
  void pressUndo();
  void watch();

 private:
  void zoomTo(double zoom);
  // Single-page mode: to the page at index, when there is one.
  void turnTo(std::int32_t index);
  std::unique_ptr<KNDocViewManager> makeViewManager(KNDocument* document, KNDocLoaderManager* loader,
                                                    nq::IntegralSize screen) override {
    return std::make_unique<view::ReaderViewManager>(document, loader, screen);
  }
  // The outline menu's button, in the window's bottom bar.
  void offerOutline();
  std::string shown_;
  bool placed_ = false;
  std::shared_ptr<KNDocumentModeFind> find_;
  std::string search_text_;
  std::shared_ptr<PKNBookmarkMenu> outline_menu_;
};

class WindowLoaderManager final : public PKNPlainDocLoaderManager {
 public:
  WindowLoaderManager(std::shared_ptr<PVFile> file, std::weak_ptr<PKNDocLoaderControllerBase> controller,
                      ScreenSession& session);
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override;
  void documentLoadFailed(KNDocument* document) override;

 private:
  ScreenSession& session_;
  bool given_tried_ = false;
};

class WindowLoaderController final : public PKNDocLoaderControllerBase {
 public:
  WindowLoaderController(std::shared_ptr<PVFile> file, ScreenSession& session)
      : PKNDocLoaderControllerBase(std::move(file)), session_(session) {}
  std::shared_ptr<platform::ui::ViewController> standardDocLoaded(KNDocument* document,
                                                                  PKNDocLoaderManager* manager) override;
  std::shared_ptr<platform::ui::ViewController> portfolioLoaded(KNDocument* document,
                                                                PKNDocLoaderManager* manager) override {
    return standardDocLoaded(document, manager);
  }

 protected:
  PKNDocLoaderManager* makeDocLoaderManager() override {
    shouldDestroyDocLoaderManager = true;
    return new WindowLoaderManager(file(), std::static_pointer_cast<PKNDocLoaderControllerBase>(shared_from_this()),
                                   session_);
  }

 private:
  ScreenSession& session_;
};

struct ScreenSession {
  const cli::ViewArguments* arguments = nullptr;
  std::ostream* err = nullptr;
  GApplication* application = nullptr;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end;
  std::shared_ptr<platform::ui::NavigationController> navigation;
  std::shared_ptr<WindowFile> file;
  std::shared_ptr<DocumentScreen> screen;
  int exit_code = cli::kExitOk;
  int password_requests = 0;
  // A worded line about what ended the run went to stderr: it says no more.
  bool reported = false;
  // The toasts' lines already written.
  std::set<std::string> noted;
  // A toast's line, once each.
  void note(const std::string& what) {
    if (noted.insert(what).second) *err << "folivo: " << arguments->file.file << ": " << what << "\n";
  }
  // The close tried to save the edits (its own alert tells a failure).
  bool tried_saving_on_close = false;
  // The user chose to close without saving.
  bool close_confirmed = false;
  std::shared_ptr<platform::ui::AlertController> save_alert;
  // Ends the run with the code (the window goes).
  void finish(int code) {
    exit_code = code;
    if (back_end) gtk_window_close(back_end->gtk_window());
  }
  // "folivo: FILE: what" on stderr, once a run.
  void report(const std::string& what) {
    if (reported) return;
    reported = true;
    *err << "folivo: " << arguments->file.file << ": " << what << "\n";
  }
  // Whether the window may go now: edits are saved first; when that fails
  // the window stays and an alert says why.
  bool mayClose();
};

WindowLoaderManager::WindowLoaderManager(std::shared_ptr<PVFile> file,
                                         std::weak_ptr<PKNDocLoaderControllerBase> controller, ScreenSession& session)
    : PKNPlainDocLoaderManager(std::move(file), std::move(controller), 0), session_(session) {}

void WindowLoaderManager::requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) {
  ++session_.password_requests;
  // The password given on the command line is tried first, once.
  if (session_.arguments->file.password && !given_tried_) {
    given_tried_ = true;
    std::string given = *session_.arguments->file.password;
    answerPasswordRequest(callback, &given);
    return;
  }
  PKNPlainDocLoaderManager::requestDocumentPasswordFromUser(callback);
}

void WindowLoaderManager::documentLoadFailed(KNDocument* document) {
  ScreenSession& session = session_;
  const bool password = session.password_requests > 0;
  PKNPlainDocLoaderManager::documentLoadFailed(document);
  if (password) {
    session.report("the password was cancelled or wrong");
    session.finish(cli::kExitPassword);
  } else {
    session.report("cannot be opened");
    session.finish(cli::kExitFailure);
  }
}

std::shared_ptr<platform::ui::ViewController> WindowLoaderController::standardDocLoaded(KNDocument* document,
                                                                                       PKNDocLoaderManager* manager) {
  hideProgress();
  // The screen owns the loader manager from now on.
  shouldDestroyDocLoaderManager = false;
  auto screen = PKNDocumentViewControllerBase::Make<DocumentScreen>(document, manager);
  const cli::ViewArguments& a = *session_.arguments;
  const std::int32_t count = screen->docViewManager()->getPageCount();
  if (a.page > count) {
    *session_.err << "folivo view: --page " << a.page << " is past the last page (" << count << ")\n";
    // Closed later, on the main loop: the screen owns the loader manager
    // whose report this is.
    session_.screen = screen;
    ScreenSession* session = &session_;
    platform::dispatch::MainLoop::Main().Post(
        [session] {
          if (session->screen) session->screen->closeDocument();
          session->finish(cli::kExitUsage);
        },
        "page past the end");
    return screen;
  }
  std::int32_t mode = 4;
  if (a.mode == "continuous") mode = static_cast<std::int32_t>(PDFViewMode::Continuous);
  if (a.mode == "single") mode = static_cast<std::int32_t>(PDFViewMode::SinglePage);
  // The page's top at the requested zoom: its origin, found once laid out.
  screen->setInitialPosition({a.page - 1, {0, 0}, a.zoom.value_or(0), 0, mode});
  session_.screen = screen;
  session_.navigation->SetViewControllers({screen}, false);
  return screen;
}

void DocumentScreen::ViewDidAppear(bool animated) {
  PKNDocumentViewControllerBase::ViewDidAppear(animated);
  KNDocViewManager* m = docViewManager();
  if (placed_ || !m) return;
  placed_ = true;
  // At the requested page's top (the restore keeps the offset it was
  // given, here none).
  const nqdoc::PageID page = m->getPageID(initialPosition().pageIndex);
  const nq::IntegralPoint origin = m->getNavigationState()->getPageOrigin(page, PDFViewMode::Invalid, -1);
  const double zoom = initialPosition().zoom > 0 ? initialPosition().zoom : m->getMinimumScale();
  m->setZoomAndScrollOffset({0, std::max(0, origin.y - m->getVerticalGutter())}, zoom);
  offerOutline();
  if (ReportsShown()) watch();
}

void DocumentScreen::watch() {
  KNDocViewManager* m = docViewManager();
  KNTileManager* tiles = tileManager();
  auto* scroll = dynamic_cast<PKNPanAndZoomScrollView*>(activeScrollView());
  // In single-page mode, only once the current page has come to rest in
  // its slot (while it slides in, the view of the page before is active)
  // and a fade is over.
  const auto* swipe = scroll ? dynamic_cast<const PKNSideSwipeScrollView*>(scroll->superview()) : nullptr;
  const bool at_rest = !swipe || (m && scroll->pageID() == m->getCurrentPageID() && !swipe->IsAnimating() &&
                                  swipe->content_offset().x == swipe->pageIDToOffset(scroll->pageID()));
  if (m && tiles && scroll && at_rest && !scroll->actuallyZooming() && !scroll->is_decelerating()) {
    const double s = nq::getScreenScale();
    const platform::ui::Rect b = scroll->bounds();
    const nq::IntegralRect visible{static_cast<std::int32_t>(b.x() * s), static_cast<std::int32_t>(b.y() * s),
                                   static_cast<std::int32_t>(b.MaxX() * s), static_cast<std::int32_t>(b.MaxY() * s)};
    if (tiles->areTilesComplete(visible, m->getCurrentPageID(), m->getViewMode(), true, m->getZoom()) ==
            kDrawComplete &&
        scroll->zoomedRenderViews().empty()) {
      const platform::ui::Rect page = scroll->ConvertRectTo(
          utils::pixelRectToPointRect(m->getPageBoundsInLayout(m->getCurrentPageID())), nullptr);
      char line[320];
      std::snprintf(line, sizeof line,
                    "shown page %d zoom %.17g dpi %.17g offset %.17g %.17g rect %.17g %.17g %.17g %.17g",
                    m->getCurrentPageIndex() + 1, m->getZoom(), m->getZoom() * KNApp::Get().getScreenDPI(),
                    scroll->content_offset().x, scroll->content_offset().y, page.x(), page.y(), page.width(),
                    page.height());
      if (shown_ != line) {
        shown_ = line;
        std::printf("%s\n", line);
        std::fflush(stdout);
      }
    }
  }
  platform::dispatch::MainLoop::Main().PostAfterFor(0.05, std::static_pointer_cast<DocumentScreen>(shared_from_this()),
                                                    [](DocumentScreen& screen) { screen.watch(); }, "shown check");
}

void DocumentScreen::zoomTo(double zoom) {
  KNDocViewManager* m = docViewManager();
  auto* scroll = dynamic_cast<PKNPanAndZoomScrollView*>(activeScrollView());
  if (!m || !scroll || zoom == m->getZoom()) return;
  // The middle of the view stays where it is on the pages.
  const double s = nq::getScreenScale(), k = zoom / m->getZoom();
  const platform::ui::Rect b = scroll->bounds();
  const double cx = (b.MidX() * s) * k - b.width() * s / 2, cy = (b.MidY() * s) * k - b.height() * s / 2;
  m->setZoomAndScrollOffset({std::max(0, static_cast<std::int32_t>(cx)), std::max(0, static_cast<std::int32_t>(cy))},
                            zoom);
}

void DocumentScreen::turnTo(std::int32_t index) {
  KNDocViewManager* m = docViewManager();
  if (m && index >= 0 && index < m->getPageCount() && index != m->getCurrentPageIndex())
    m->SetCurrentPageID(m->getPageID(index), true);
}

void DocumentScreen::pressUndo() {
  if (!is_view_loaded()) return;
  const platform::ui::Rect b = view()->bounds();
  undoPressed(view()->shared_from_this(), platform::ui::Rect(b.MaxX() - 1, b.y(), 1, 1));
}

void DocumentScreen::enterFind() {
  if (find_) {
    find_->searchBar()->BecomeFirstResponder();
    return;
  }
  find_ = KNDocumentModeFind::initWithDocViewController(
      std::static_pointer_cast<DocumentScreen>(shared_from_this()));
  find_->topBarView()->set_frame({0, 0, view()->bounds().width(), KNDocumentModeFind::kTopBarHeight});
  view()->AddSubview(find_->topBarView());
  find_->enterMode();
}

void DocumentScreen::findModeCancelled() {
  if (!find_) return;
  const std::shared_ptr<KNDocumentModeFind> mode = std::move(find_);
  mode->exitMode();
  mode->topBarView()->RemoveFromSuperview();
}

void DocumentScreen::offerOutline() {
  KNDocViewManager* m = docViewManager();
  platform::ui::NavigationController* navigation = navigation_controller();
  if (!m || !navigation || !m->getBookmarkManager() || !m->getBookmarkManager()->hasBookmarks()) return;
  outline_menu_ = PKNBookmarkMenu::initWithDocController(*this);
  auto button = std::make_shared<platform::ui::BarButtonItem>(viewerString("IDS_BOOKMARK_HEADING_TEXT_STR"));
  button->set_accessibility_label(button->title());
  std::weak_ptr<PKNBookmarkMenu> menu = outline_menu_;
  std::weak_ptr<platform::ui::BarButtonItem> weak_button = button;
  button->set_action([menu, weak_button](platform::ui::BarButtonItem&) {
    if (auto m = menu.lock())
      if (auto b = weak_button.lock()) m->presentFromBarButtonItem(b);
  });
  toolbar_items = {button};
  navigation->set_toolbar_hidden(false);
  navigation->UpdateBars();
}

bool DocumentScreen::handleKey(const std::string& key) {
  KNDocViewManager* m = docViewManager();
  platform::ui::ScrollView* scroll = activeScrollView();
  if (!m || !scroll) return false;
  const nqdoc::PageID current = m->getCurrentPageID();
  if (key == "Delete" || key == "KP_Delete") {
    if (m->getPageCount() <= 1) {
      PKNToast::initWithText(kLastPageText)->show();
      return true;
    }
    // Undone, the page comes back on screen.
    const std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
    m->deletePages(
        {current},
        [weak, current](const morvane::pdf::transactions::TransactionInfo&) {
          if (const auto self = std::static_pointer_cast<DocumentScreen>(weak.lock()))
            if (KNDocViewManager* now = self->docViewManager()) now->SetCurrentPageID(current, false);
        },
        nullptr);
    return true;
  }
  if (key == "r" || key == "R") {
    m->rotatePages({current}, 90, nullptr, nullptr);
    return true;
  }
  if (m->getViewMode() == PDFViewMode::SinglePage) {
    // The page keys turn pages as the arrows do.
    const std::int32_t index = m->getCurrentPageIndex();
    if (key == "Left" || key == "Page_Up") return turnTo(index - 1), true;
    if (key == "Right" || key == "Page_Down") return turnTo(index + 1), true;
    if (key == "Home") return turnTo(0), true;
    if (key == "End") return turnTo(m->getPageCount() - 1), true;
  }
  if (key == "Page_Up" || key == "Page_Down" || key == "Home" || key == "End") return scroll->KeyPressed(key);
  constexpr double kLine = 40;
  const platform::ui::Point o = scroll->content_offset();
  if (key == "Up" || key == "Down" || key == "Left" || key == "Right") {
    const platform::ui::Point to = scroll->ClampOffset(
        {o.x + (key == "Left" ? -kLine : key == "Right" ? kLine : 0), o.y + (key == "Up" ? -kLine : key == "Down" ? kLine : 0)});
    scroll->SetContentOffset(to, false);
    return true;
  }
  if (key == "+" || key == "=" || key == "KP_Add") {
    zoomTo(NextZoom(m->getZoom(), m->getMinimumScale(), m->getMaximumScale(), true));
    return true;
  }
  if (key == "-" || key == "KP_Subtract") {
    zoomTo(NextZoom(m->getZoom(), m->getMinimumScale(), m->getMaximumScale(), false));
    return true;
  }
  if (key == "0" || key == "KP_0") {
    zoomTo(m->getMinimumScale());
    return true;
  }
  return false;
}

bool ScreenSession::mayClose() {
  if (close_confirmed || !screen || screen->closed() || arguments->read_only) return true;
  // Asking already: the alert decides.
  if (save_alert && save_alert->presenting_view_controller()) return false;
  KNDocLoaderManager* loader = screen->docLoaderManager();
  KNDocument* document = loader ? loader->getDocument() : nullptr;
  if (!document || document->getLoadStatus() != KNDocument::kOpened || !document->isModified()) return true;
  tried_saving_on_close = true;
  if (loader->saveDocument(true)) return true;
  const std::string reason = SaveFailureReason(arguments->file.file);
  const std::string name = std::filesystem::path(arguments->file.file).filename().string();
  auto alert = platform::ui::AlertController::Make("Your Changes Could Not Be Saved",
                                                   "The edits to " + name + " could not be saved: " + reason + ".");
  ScreenSession* self = this;
  // Escape keeps editing; closing drops the edits, the file left as it was.
  alert->AddAction({"Keep Editing", platform::ui::AlertAction::Style::kCancel, nullptr});
  alert->AddAction({"Close Without Saving", platform::ui::AlertAction::Style::kDestructive,
                    [self, reason](const platform::ui::AlertAction&) {
                      self->close_confirmed = true;
                      if (self->file) self->file->neverWrite();
                      self->report("the edits could not be saved: " + reason);
                      // Closed once the alert is gone.
                      platform::dispatch::MainLoop::Main().Post([self] { self->finish(cli::kExitFailure); },
                                                                "close without saving");
                    }});
  alert->view()->set_accessibility_identifier("SaveFailedAlert");
  platform::ui::ViewController* from = utils::topPresentingViewController();
  if (!from || from->presented_view_controller()) {
    // Nowhere to ask: the edits are not dropped silently.
    return false;
  }
  save_alert = alert;
  from->Present(alert, true);
  return false;
}

void ActivateScreen(GtkApplication* application, ScreenSession& session) {
  if (session.back_end) return;
  int width = 800, height = 900;
  if (GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
      monitors && g_list_model_get_n_items(monitors) > 0) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    g_object_unref(monitor);
    width = std::min(width, g.width * 9 / 10);
    height = std::min(height, g.height * 9 / 10);
  }
  const std::string title = std::filesystem::path(session.arguments->file.file).filename().string();
  session.back_end = std::make_unique<platform::ui::gtk::GtkBackEnd>(
      application, platform::ui::Size{static_cast<double>(width), static_cast<double>(height)}, title);
  platform::ui::Application::Shared().set_key_window(session.back_end->window());
  session.file = std::make_shared<WindowFile>(session.arguments->file.file, session.arguments->read_only);
  auto loader = std::make_shared<WindowLoaderController>(session.file, session);
  session.navigation = std::make_shared<platform::ui::NavigationController>(loader);
  session.navigation->set_navigation_bar_hidden(true);
  session.back_end->window()->set_root_view_controller(session.navigation);
  GtkWindow* gtk_window = session.back_end->gtk_window();
  ScreenSession* s = &session;
  // Before the window goes (Ctrl+W, Escape or the window manager's close):
  // the edits are saved, or the window stays.
  g_signal_connect(gtk_window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                     bool may = true;
                     platform::dispatch::RunReportingErrors(
                         "window close", [&] { may = static_cast<ScreenSession*>(data)->mayClose(); });
                     return may ? FALSE : TRUE;
                   }),
                   s);
  session.back_end->on_unhandled_key = [gtk_window, s](const std::string& key, bool control) {
    // The find bar's keys while it is up (Escape leaves it, not the window).
    if (s->screen && control && (key == "f" || key == "F")) return s->screen->enterFind();
    if (s->screen && !control && s->screen->handleFindKey(key)) return;
    if (key == "Escape" || (control && (key == "w" || key == "W"))) {
      gtk_window_close(gtk_window);
      return;
    }
    if (s->screen && control && (key == "z" || key == "Z")) s->screen->pressUndo();
    if (s->screen && !control) s->screen->handleKey(key);
  };
  session.back_end->Present();
}

}  // namespace

int ShowDocumentScreen(const cli::ViewArguments& arguments, std::ostream& err) {
  // The file must be there and be a file before any window shows.
  std::error_code error;
  if (std::filesystem::is_directory(arguments.file.file, error)) {
    err << "folivo: " << arguments.file.file << ": is a directory\n";
    return cli::kExitFailure;
  }
  if (!std::filesystem::is_regular_file(arguments.file.file, error) || ::access(arguments.file.file.c_str(), R_OK) != 0) {
    err << "folivo: " << arguments.file.file << ": cannot open the file\n";
    return cli::kExitFailure;
  }
  std::string problem;
  if (!platform::ui::gtk::OpenDisplay(&problem)) {
    err << "folivo: cannot open a window: " << problem << "\n";
    return cli::kExitFailure;
  }
  // The window's options never change the user's settings: a store in
  // memory, seeded with the settings the window reads.
  platform::settings::UserDefaults& stored = platform::settings::UserDefaults::Standard();
  platform::settings::UserDefaults settings({});
  for (const char* key : {"pdfViewMode", "nightMode", "enableEGLRendering", "trimCache", "mmapCacheTiles"})
    if (const auto value = stored.ObjectForKey(key)) settings.SetObject(key, *value);
  platform::settings::UserDefaults::ScopedStandard in_memory(settings);
  if (arguments.night) KNPrefs::shared().set_nightMode(true);
  if (arguments.cpu) KNPrefs::shared().set_enableEGLRendering(false);

  platform::dispatch::MainLoop loop(platform::dispatch::MakeGLibDriver());
  platform::dispatch::MainLoop::ScopedMain installed(loop);
  auto* app = new WindowApp(!arguments.cpu && KNPrefs::shared().get_enableEGLRendering(), arguments.read_only);
  (void)app;  // registered: KNApp::Destroy deletes it
  ScreenSession session;
  session.arguments = &arguments;
  session.err = &err;
  // Errors show in the window as the viewer shows them (an alert, whose OK
  // gives up a document that failed to open; a toast over the page), and
  // as one worded line on stderr.
  static_cast<PKNApp&>(KNApp::Get()).setErrorPresenter(
      [&session](KNDocument* document, std::int32_t id, std::int32_t kind, const std::string& detail) {
        // A failed save on closing: the close's own alert says why.
        if (id == error_id::kCannotSave && session.tried_saving_on_close) return;
        // The password asked for and refused: the user has seen the
        // dialogs; the run ends saying so.
        const bool refused = id == error_id::kPasswordProtected && session.password_requests > 0;
        if (!refused) {
          const char* key = errorMessageKeyForID(id);
          const std::string message = formatWithArgument(key ? viewerString(key) : std::string(), detail);
          if (kind == kDisplayAlert)
            session.report(AsLine(message));
          else
            session.note(AsLine(message));
          displayErrorDialogIOS(document, id, kind, detail);
        }
        // Nowhere to show it: as the alert's OK would, a document that
        // failed to open is given up (the run then ends with its code).
        platform::ui::ViewController* top = utils::topPresentingViewController();
        if (kind != kDisplayAlert || (!refused && top && top->presented_view_controller())) return;
        const DocID doc = document ? document->getDocID() : kNoDocument;
        platform::dispatch::MainLoop::Main().Post(
            [document, doc] {
              if (!document || !isRunnableAliveOnMainThread(doc)) return;
              if (document->getLoadStatus() != KNDocument::kOpenFailed) return;
              if (KNDocLoaderManager* manager = document->getLoaderManager()) manager->documentLoadFailed(document);
            },
            "failed open");
      });
  AdwApplication* application = adw_application_new("org.folivo.View", G_APPLICATION_NON_UNIQUE);
  session.application = G_APPLICATION(application);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer data) {
                     platform::dispatch::RunReportingErrors("window",
                                                            [&] { ActivateScreen(a, *static_cast<ScreenSession*>(data)); });
                   }),
                   &session);
  const int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  const bool shown = session.back_end != nullptr;
  // The window is gone: the document closes as the viewer closes it.
  if (session.screen) session.screen->closeDocument();
  session.screen.reset();
  if (session.back_end) session.back_end->window()->set_root_view_controller(nullptr);
  session.navigation.reset();
  session.save_alert.reset();
  for (const std::shared_ptr<PKNToast>& toast : PKNToast::activeToasts()) toast->dismiss();
  platform::ui::Application::Shared().set_key_window(nullptr);
  // What the close posted runs before the engine stops.
  loop.RunUntilIdle();
  session.back_end.reset();
  KNApp::Destroy();
  g_object_unref(application);
  if (!shown) {
    err << "folivo: cannot open a window\n";
    return cli::kExitFailure;
  }
  if (session.exit_code != cli::kExitOk) return session.exit_code;
  return status == 0 ? cli::kExitOk : cli::kExitFailure;
}

}  // namespace folivo::view
