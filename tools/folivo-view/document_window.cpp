#include "tools/folivo-view/document_window.h"

#include <adwaita.h>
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
#include "platform/ui/document_picker.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/text_field.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/view_controller.h"
#include "tools/folivo-view/window_analytics.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "app/account/kn_fte_card_deck_view_controller.h"
#include "app/docscreen/kn_document_mode_organizing.h"
#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/kn_page_thumbnails_view_controller.h"
#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "app/docscreen/pkn_app_reader.h"
#include "app/docscreen/pkn_doc_loader_controller_reader.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_reflow_container_view_controller.h"
#include "app/docscreen/reader_close_check.h"
#include "app/docscreen/reader_file_watch.h"
#include "app/files/current_date.h"
#include "app/files/file_model_start.h"
#include "app/integration/pkn_share_menu.h"
#include "app/integration/share_menu_start.h"
#include "app/shell/service_screens_start.h"
#include "app/strings/kn_string.h"
#include "app/files/kn_file.h"
#include "app/files/kn_shell_services.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "app/files/pkn_file_info_utils.h"
#include "tools/cli.h"
#include "tools/document_texts.h"
#include "tools/folivo-view/window_size.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/localized_string.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/pv_undo_redo_manager.h"
#include "viewer/forms/kn_form_editors.h"
#include "viewer/forms/kn_form_script_services.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_app.h"
#include "viewer/ui/pkn_document_view_controller_base.h"
#include "viewer/ui/kn_document_scrubber.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"
#include "viewer/ui/pkn_reflow_scroll_view.h"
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

void ReportToastsShown() {
  PKNToast::setShownHook([](const std::string& text) {
    std::string line = "toast " + text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
}

namespace {

bool ZoomKey(const std::string& key) {
  return key == "+" || key == "=" || key == "-" || key == "0" || key == "KP_Add" || key == "KP_Subtract" ||
         key == "KP_0";
}

constexpr char kLastPageText[] = "The last page cannot be deleted.";

// The file model's file: writable when the process may write it, unless
// --read-only; never again once the user chose to close without saving.
class WindowFile final : public app::KNFile {
 public:
  WindowFile(app::PKNFileInfoPtr info, bool read_only) : KNFile(std::move(info)), read_only_(read_only) {}
  bool isWritable() const override { return !read_only_ && !never_.load() && KNFile::isWritable(); }
  void neverWrite() { never_.store(true); }

 private:
  bool read_only_;
  // Read on the engine thread.
  std::atomic<bool> never_{false};
};

// A viewer message as one line of the command line: "The document is
// damaged." becomes "the document is damaged".
std::string AsLine(std::string text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      !std::isupper(static_cast<unsigned char>(text[1])))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

class WindowApp final : public PKNAppReader {
 public:
  // read_only: the window's own file is opened for reading only (a copy
  // made of it is the user's to change).
  WindowApp(bool gpu, const std::string& file, bool read_only, std::shared_ptr<pods::ZFKAnalytics> analytics)
      : PKNAppReader(gpu, std::move(analytics)) {
    if (read_only) treatAsReadOnly(file);
  }
};

struct ScreenSession;

// What the window adds to the reader's document screen: the start page and
// zoom once it shows, the window's keys, and a line each time what a change
// brought is on screen.
class DocumentScreen final : public std::enable_shared_from_this<DocumentScreen> {
 public:
  // in_app: a screen of the app, which placed its pages itself and has its
  // own reports.
  DocumentScreen(std::weak_ptr<app::PKNDocumentViewControllerReader> screen, bool reflow, bool organise = false,
                 bool in_app = false)
      : screen_(std::move(screen)), reflow_(reflow), organise_(organise), in_app_(in_app) {}
  // Places the pages once the screen shows, then watches.
  void start();
  bool handleKey(const std::string& key);
  // Ctrl+Z (redo: Ctrl+Shift+Z, Ctrl+Y): the newest step undone (redone)
  // at once, as a desktop's Edit menu does, a toast naming it; in the page
  // grid the grid's undo (redo).
  void undoNow(bool redo);
  // Ctrl+L: the page scrubber's go-to-page dialog (documents with one).
  void goToPage();
  // Ctrl+Shift+O: into the page grid, or back out of it.
  void toggleOrganise();
  // The grid's line of what shows (the reports' test hook).
  void reportGrid(app::KNDocumentModeOrganizing& organizing);
  void watch();

 private:
  void watchReflow(PKNReflowScrollView& view);
  void appeared(PKNDocumentViewControllerBase& s);
  void zoomTo(double zoom);
  // Single-page mode: to the page at index, when there is one.
  void turnTo(std::int32_t index);
  std::weak_ptr<app::PKNDocumentViewControllerReader> screen_;
  std::string shown_;
  bool placed_ = false;
  // Opened in the reflow container (--mode reflow).
  bool reflow_ = false;
  bool organise_ = false;
  bool in_app_ = false;
};

struct ScreenSession {
  const cli::ViewArguments* arguments = nullptr;
  std::ostream* err = nullptr;
  GApplication* application = nullptr;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end;
  std::shared_ptr<platform::ui::ViewController> frame;
  std::shared_ptr<WindowFile> file;
  // The reader's screen once the document shows, and the window's side of it.
  std::shared_ptr<app::PKNDocumentViewControllerReader> screen;
  std::shared_ptr<DocumentScreen> driver;
  // The form's handler (the view manager owns it); null once closed or
  // without fields.
  KNWidgetHandler* forms = nullptr;
  // Ends form editing (the edits committed) before the document closes.
  void closeForms();
  int exit_code = cli::kExitOk;
  // The loader while the file opens.
  std::weak_ptr<app::PKNDocLoaderControllerReader> loader;
  // The page the file opens again at once another program changed it
  // (-1: the first open, at the page asked for).
  std::int32_t reopened_at = -1;
  // A password was asked for (given or typed).
  bool passwordAsked() const {
    const auto l = loader.lock();
    return l && l->docLoaderManager() && l->docLoaderManager()->wasPasswordRequested();
  }
  // A worded line about what ended the run went to stderr: it says no more.
  bool reported = false;
  // The toasts' lines already written.
  std::set<std::string> noted;
  // A toast's line, once each.
  void note(const std::string& what) {
    if (noted.insert(what).second) *err << "folivo: " << arguments->file.file << ": " << what << "\n";
  }
  // With --verbose the toast's line names the feature left out, in words,
  // then the engine's coded text, as the commands' --verbose does.
  void noteUnsupportedFeature(const std::string& what, KNDocument* document) {
    KNRendererClient* client = document ? document->getRendererClient() : nullptr;
    const std::string coded = client ? client->unsupportedFeatureReport() : std::string();
    const std::string feature = coded.empty() ? std::string() : cli::WordDocumentText(coded, 0);
    note(feature.empty() ? what : what + ": " + feature);
    if (!coded.empty()) note(coded);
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

// The document's screen is made: the start page and zoom asked for, or the
// run ends when the page is past the end.
void DocumentMade(ScreenSession& session, app::PKNDocumentViewControllerReader& screen) {
  const cli::ViewArguments& a = *session.arguments;
  session.screen = std::static_pointer_cast<app::PKNDocumentViewControllerReader>(screen.shared_from_this());
  // Form fields are filled in place, through the form's scripts (the
  // reader's view manager made them).
  session.forms = screen.docViewManager()->getWidgetHandler();
  const std::int32_t count = screen.docViewManager()->getPageCount();
  if (a.page_given && a.page > count && session.reopened_at < 0) {
    cli::PagePastTheEnd(a.page, count, *session.err);
    // Closed later, on the main loop: the screen owns the loader manager
    // whose report this is.
    ScreenSession* s = &session;
    platform::dispatch::MainLoop::Main().Post(
        [s] {
          s->closeForms();
          if (s->screen) s->screen->closeDocument();
          s->finish(cli::kExitUsage);
        },
        "page past the end");
    return;
  }
  std::int32_t mode = 4;
  if (a.mode == "continuous") mode = static_cast<std::int32_t>(PDFViewMode::Continuous);
  if (a.mode == "single") mode = static_cast<std::int32_t>(PDFViewMode::SinglePage);
  // Without --page, the page where the file was last read (the screen read
  // the file's stored position), the first when it is no longer there.
  std::int32_t index = a.page - 1;
  if (session.reopened_at >= 0) {
    index = std::min(session.reopened_at, std::max(count - 1, 0));
  } else if (!a.page_given) {
    index = screen.initialPosition().pageIndex;
    if (index < 0 || index >= count) index = 0;
  }
  // Reflow opens over the preferred layout, which closing it gives back.
  // The page's top at the requested zoom: its origin, found once laid out;
  // the text size read last is the file's still.
  screen.setInitialPosition({index, {0, 0}, a.zoom.value_or(0), screen.initialPosition().reflowFontSize, mode});
  session.driver = std::make_shared<DocumentScreen>(session.screen, a.mode == "reflow", a.tool == "organise");
  session.driver->start();
}

void DocumentScreen::start() {
  const auto s = screen_.lock();
  if (!s) return;
  if (s->window() && s->is_view_loaded() && !s->view()->hidden()) {
    appeared(*s);
    return;
  }
  platform::dispatch::MainLoop::Main().PostAfterFor(0.02, shared_from_this(), [](DocumentScreen& d) { d.start(); },
                                                    "document screen shown");
}

void DocumentScreen::appeared(PKNDocumentViewControllerBase& s) {
  KNDocViewManager* m = s.docViewManager();
  if (placed_ || !m) return;
  placed_ = true;
  const nqdoc::PageID page = m->getPageID(s.initialPosition().pageIndex);
  if (!in_app_) {
    // At the requested page's top (the restore keeps the offset it was
    // given, here none).
    const nq::IntegralPoint origin = m->getNavigationState()->getPageOrigin(page, PDFViewMode::Invalid, -1);
    const double zoom = s.initialPosition().zoom > 0 ? s.initialPosition().zoom : m->getMinimumScale();
    m->setZoomAndScrollOffset({0, std::max(0, origin.y - m->getVerticalGutter())}, zoom);
  }
  if (reflow_) {
    m->SetCurrentPageID(page, false);
    auto container = app::PKNReflowContainerViewController::initWithDocumentViewController(screen_.lock());
    pods::frontmostPresentViewController(container, false, __FILE__, __LINE__, true,
                                         [container] { container->presentedViewComplete(); });
  }
  if (organise_) toggleOrganise();
  if (ReportsShown() && !in_app_) watch();
}

void DocumentScreen::reportGrid(app::KNDocumentModeOrganizing& organizing) {
  const auto& grid = organizing.pageThumbnailsViewController();
  platform::ui::CollectionView* view = grid ? grid->collectionView() : nullptr;
  if (!view || !view->window()) return;
  // "organise pages N selected I,J centres X,Y ...": the items on screen, in
  // window points, for a test's clicks.
  std::string line = "organise pages " + std::to_string(view->NumberOfItems(0)) + " selected ";
  for (std::size_t i = 0; i < grid->selectedItems().size(); ++i)
    line += (i ? "," : "") + std::to_string(grid->selectedItems()[i]);
  line += " centres";
  for (int item = 0; item < view->NumberOfItems(0); ++item) {
    const platform::ui::Rect r = view->RectForItem({0, item});
    const platform::ui::Point c = view->ConvertPointTo({r.MidX(), r.MidY()}, nullptr);
    char point[64];
    std::snprintf(point, sizeof point, " %.0f,%.0f", c.x, c.y);
    line += point;
  }
  if (line == shown_) return;
  shown_ = line;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void DocumentScreen::toggleOrganise() {
  const auto screen = screen_.lock();
  if (!screen) return;
  if (screen->organizingMode()) {
    screen->chooseTool(app::KNTool::viewer());
    return;
  }
  // A refusal (an attachment, the document's permissions, a read-only
  // file) is told: in the screen's own alert, else in the refusal's.
  std::optional<platform::Error> refused;
  if (screen->canChooseTool(app::KNTool::organizePages(), &refused))
    screen->chooseTool(app::KNTool::organizePages());
  else
    app::PKNDocumentViewControllerReader::tellRefusal(refused);
}

void DocumentScreen::watch() {
  const auto screen = screen_.lock();
  if (!screen) return;
  if (app::KNDocumentModeOrganizing* organizing = screen->organizingMode()) {
    reportGrid(*organizing);
    platform::dispatch::MainLoop::Main().PostAfterFor(0.05, shared_from_this(),
                                                      [](DocumentScreen& driver) { driver.watch(); }, "shown check");
    return;
  }
  KNDocViewManager* m = screen->docViewManager();
  KNTileManager* tiles = screen->tileManager();
  if (auto* reflow = dynamic_cast<PKNReflowScrollView*>(screen->activeScrollView())) {
    watchReflow(*reflow);
    return;
  }
  auto* scroll = dynamic_cast<PKNPanAndZoomScrollView*>(screen->activeScrollView());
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
      // Where the pages show, between the bars.
      const platform::ui::Rect area = scroll->ConvertRectTo(scroll->bounds(), nullptr);
      char line[400];
      std::snprintf(line, sizeof line,
                    "shown page %d zoom %.17g dpi %.17g offset %.17g %.17g rect %.17g %.17g %.17g %.17g "
                    "area %.17g %.17g %.17g %.17g",
                    m->getCurrentPageIndex() + 1, m->getZoom(), m->getZoom() * KNApp::Get().getScreenDPI(),
                    scroll->content_offset().x, scroll->content_offset().y, page.x(), page.y(), page.width(),
                    page.height(), area.x(), area.y(), area.width(), area.height());
      if (shown_ != line) {
        shown_ = line;
        std::printf("%s\n", line);
        std::fflush(stdout);
      }
    }
  }
  platform::dispatch::MainLoop::Main().PostAfterFor(0.05, shared_from_this(),
                                                    [](DocumentScreen& driver) { driver.watch(); }, "shown check");
}

void DocumentScreen::watchReflow(PKNReflowScrollView& view) {
  const auto screen = screen_.lock();
  KNDocViewManager* m = screen ? screen->docViewManager() : nullptr;
  KNReflowViewManager* reflow = m ? m->getReflowViewManager() : nullptr;
  // Only at rest: an offset reported while a scroll still animates is one
  // a test could take for where the scroll ends.
  if (reflow && view.pageID() == reflow->getCurrentPage() && reflow->areVisibleTilesReady() &&
      !view.renderViews().empty() && !view.is_moving() && !view.is_dragging()) {
    const platform::ui::Rect area = view.ConvertRectTo(view.bounds(), nullptr);
    char line[300];
    std::snprintf(line, sizeof line, "shown reflow page %d font %.17g offset %.17g area %.17g %.17g %.17g %.17g",
                  m->getCurrentPageIndex() + 1, reflow->getFontSize(), view.content_offset().y, area.x(), area.y(),
                  area.width(), area.height());
    if (shown_ != line) {
      shown_ = line;
      std::printf("%s\n", line);
      std::fflush(stdout);
    }
  }
  platform::dispatch::MainLoop::Main().PostAfterFor(0.05, shared_from_this(),
                                                    [](DocumentScreen& driver) { driver.watch(); }, "shown check");
}

void DocumentScreen::goToPage() {
  const auto screen = screen_.lock();
  if (screen && screen->scrubber()) screen->scrubber()->tap();
}

void DocumentScreen::zoomTo(double zoom) {
  const auto screen = screen_.lock();
  if (!screen) return;
  KNDocViewManager* m = screen->docViewManager();
  auto* scroll = dynamic_cast<PKNPanAndZoomScrollView*>(screen->activeScrollView());
  if (!m || !scroll || zoom == m->getZoom()) return;
  // The middle of the view stays where it is on the pages.
  const double s = nq::getScreenScale(), k = zoom / m->getZoom();
  const platform::ui::Rect b = scroll->bounds();
  const double cx = (b.MidX() * s) * k - b.width() * s / 2, cy = (b.MidY() * s) * k - b.height() * s / 2;
  m->setZoomAndScrollOffset({std::max(0, static_cast<std::int32_t>(cx)), std::max(0, static_cast<std::int32_t>(cy))},
                            zoom);
}

void DocumentScreen::turnTo(std::int32_t index) {
  const auto screen = screen_.lock();
  KNDocViewManager* m = screen ? screen->docViewManager() : nullptr;
  if (m && index >= 0 && index < m->getPageCount() && index != m->getCurrentPageIndex())
    m->SetCurrentPageID(m->getPageID(index), true);
}

void DocumentScreen::undoNow(bool redo) {
  const auto screen = screen_.lock();
  if (!screen || !screen->is_view_loaded()) return;
  if (app::KNDocumentModeOrganizing* organizing = screen->organizingMode()) {
    organizing->handleKey(redo ? "Z" : "z", true);
    return;
  }
  const auto& manager = screen->undoRedoManager();
  if (!manager) return;
  if (const std::optional<std::string> done = redo ? manager->redoNow() : manager->undoNow())
    PKNToast::initWithText(*done)->show();
}

bool DocumentScreen::handleKey(const std::string& key) {
  const auto screen = screen_.lock();
  if (!screen) return false;
  // The grid covers the pages: their keys mean nothing there.
  if (app::KNDocumentModeOrganizing* organizing = screen->organizingMode()) return organizing->handleKey(key, false);
  KNDocViewManager* m = screen->docViewManager();
  platform::ui::ScrollView* scroll = screen->activeScrollView();
  if (!m || !scroll) return false;
  const nqdoc::PageID current = m->getCurrentPageID();
  // A page edit the document's own rights forbid is refused in the lock's
  // words.
  if (key == "Delete" || key == "KP_Delete" || key == "r" || key == "R")
    if (const std::optional<std::string> refused = app::PKNDocumentViewControllerReader::changesRefusal(m)) {
      presentAlertWithTitle(app::KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), *refused);
      return true;
    }
  if (key == "Delete" || key == "KP_Delete") {
    if (m->getPageCount() <= 1) {
      PKNToast::initWithText(kLastPageText)->show();
      return true;
    }
    // Undone, the page comes back on screen.
    const std::weak_ptr<app::PKNDocumentViewControllerReader> weak = screen_;
    const std::int32_t number = m->getCurrentPageIndex() + 1;
    const bool deleted = m->deletePages(
        {current},
        [weak, current](const morvane::pdf::transactions::TransactionInfo&) {
          if (const auto self = weak.lock())
            if (KNDocViewManager* now = self->docViewManager()) now->SetCurrentPageID(current, false);
        },
        nullptr);
    // No question was asked: the toast says what went and offers it back,
    // as Ctrl+Z would.
    if (deleted) {
      const auto toast = PKNToast::initWithText("Page " + std::to_string(number) + " deleted");
      toast->setAction(localizedStringOrEnglish("IDS_UNDO_DEFAULT_TITLE"), [weak] {
        if (const auto self = weak.lock())
          if (const auto& undo = self->undoRedoManager()) undo->doUndo();
      });
      toast->show();
    }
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
  if (key == "Page_Up" || key == "Page_Down" || key == "Home" || key == "End") {
    if (scroll->KeyPressed(key)) return true;
    // At a page's end or start the key goes to what holds the page: the
    // reflow pages turn.
    for (platform::ui::View* v = scroll->superview(); v; v = v->superview())
      if (v->KeyPressed(key)) return true;
    return false;
  }
  constexpr double kLine = 40;
  const platform::ui::Point o = scroll->content_offset();
  if (key == "Up" || key == "Down" || key == "Left" || key == "Right") {
    const platform::ui::Point to = scroll->ClampOffset(
        {o.x + (key == "Left" ? -kLine : key == "Right" ? kLine : 0), o.y + (key == "Up" ? -kLine : key == "Down" ? kLine : 0)});
    scroll->SetContentOffset(to, false);
    return true;
  }
  // In reading mode the zoom keys size the text, as a pinch does.
  KNReflowViewManager* reflow = m->getViewMode() == PDFViewMode::Reflow ? m->getReflowViewManager() : nullptr;
  if (reflow) {
    if (!ZoomKey(key)) return false;
    if (key == "0" || key == "KP_0") reflow->fitFontSize();
    else reflow->stepFontSize(key == "+" || key == "=" || key == "KP_Add");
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

void ScreenSession::closeForms() {
  KNWidgetHandler* handler = std::exchange(forms, nullptr);
  // A screen that closed its document (Back) let its view manager go with
  // the handlers it owns.
  if (handler && screen && !screen->closed() && screen->docViewManager()) handler->docWillClose();
}

bool ScreenSession::mayClose() {
  if (close_confirmed || !screen || screen->closed()) return true;
  ScreenSession* self = this;
  return app::readerMayClose(
      *screen, {.path = arguments->file.file,
                .forms = forms,
                .save_alert = &save_alert,
                .close_again =
                    [self] {
                      if (self->back_end) gtk_window_close(self->back_end->gtk_window());
                    },
                .will_save = [self] { self->tried_saving_on_close = true; },
                .close_without_saving =
                    [self](const std::string& reason) {
                      self->close_confirmed = true;
                      if (self->file) self->file->neverWrite();
                      self->report("the edits could not be saved: " + reason);
                      // Closed once the alert is gone.
                      platform::dispatch::MainLoop::Main().Post([self] { self->finish(cli::kExitFailure); },
                                                                "close without saving");
                    },
                .read_only = arguments->read_only,
                .save_copy =
                    [self] {
                      // Once the alert is gone: the copy's dialog takes its place.
                      platform::dispatch::MainLoop::Main().Post(
                          [self] {
                            if (self->screen && !self->screen->closed()) FromTheShareMenu(*self->screen, false);
                          },
                          "save a copy on close");
                    }});
}

// The window's frame until the app's own lands: the viewer's top bar over
// the viewer.
class WindowFrameView final : public platform::ui::View {
 public:
  explicit WindowFrameView(std::shared_ptr<app::KNDocumentViewerController> viewer) : viewer_(std::move(viewer)) {}
  void LayoutSubviews() override {
    const platform::ui::Rect b = bounds();
    const double bar = bar_hidden ? 0 : app::KNStandardTopBarViewController::kHeight;
    const std::shared_ptr<platform::ui::View> holder = viewer_->topBarView();
    holder->set_frame({0, 0, b.width(), bar});
    holder->set_hidden(bar_hidden);
    for (const auto& v : holder->subviews()) v->set_frame({0, 0, b.width(), bar});
    viewer_->view()->set_frame({0, bar, b.width(), std::max(0.0, b.height() - bar)});
  }
  bool bar_hidden = false;

 private:
  std::shared_ptr<app::KNDocumentViewerController> viewer_;
};

class WindowFrame final : public platform::ui::ViewController {
 public:
  explicit WindowFrame(std::shared_ptr<app::KNDocumentViewerController> viewer) : viewer_(std::move(viewer)) {}
  void LoadView() override {
    auto root = std::make_shared<WindowFrameView>(viewer_);
    AddChild(viewer_);
    root->AddSubview(viewer_->shared_view());
    root->AddSubview(viewer_->topBarView());
    set_view(root);
  }
  // The offset the bar's move causes.
  double setBarHidden(bool hidden) {
    auto* root = static_cast<WindowFrameView*>(view());
    if (root->bar_hidden == hidden) return 0;
    root->bar_hidden = hidden;
    root->SetNeedsLayout();
    return hidden ? -app::KNStandardTopBarViewController::kHeight : app::KNStandardTopBarViewController::kHeight;
  }

 private:
  std::shared_ptr<app::KNDocumentViewerController> viewer_;
};

// The shell's calls as the window answers them until the app's frame
// lands: back to the file browser closes the window (edits saved first);
// there is no tools menu (the bars offer no Tools) and no bar back to
// another app.
class WindowShell final : public app::KNShellServices {
 public:
  explicit WindowShell(ScreenSession& session) : session_(session) {}
  bool hasToolsMenu() override { return false; }
  platform::settings::Date currentSessionDate() override { return session_date_; }
  void dispatchPostLaunch(std::function<void()> block) override {
    if (block) platform::dispatch::MainLoop::Main().Post(std::move(block), "post launch");
  }
  bool shouldSuppressExternalOpenRequests() override { return false; }
  bool runningUIAutomation() override { return false; }
  void returnToSourceAppForFile(const std::string&) override {}
  void activatePrimaryViewController(const std::shared_ptr<platform::ui::ViewController>&, long transition) override {
    if (transition == 3 && session_.back_end) gtk_window_close(session_.back_end->gtk_window());
  }
  double showTopBarAndCalculateOffset() override { return frame() ? frame()->setBarHidden(false) : 0; }
  double hideTopBarAndCalculateOffset() override { return frame() ? frame()->setBarHidden(true) : 0; }

 private:
  WindowFrame* frame() const { return dynamic_cast<WindowFrame*>(session_.frame.get()); }
  ScreenSession& session_;
  platform::settings::Date session_date_ = app::KNCurrentDate();
};

// Opens the file at uri in the app: a folivo-view of its own hands it to
// the running app, or starts one.
void OpenInTheApp(const std::string& uri) {
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  if (!self) return;
  gchar* argv[] = {self, const_cast<gchar*>(uri.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    PKNToast::initWithText(error ? error->message : uri)->show();
    g_clear_error(&error);
  }
  g_free(self);
}

// The session's file opened in the viewer, through a loader of its own.
void OpenTheFile(ScreenSession& session) {
  auto info = app::PKNFileInfoUtils::fileInfoForPath(session.arguments->file.file, std::nullopt);
  session.file = std::make_shared<WindowFile>(info, session.arguments->read_only);
  auto loader = std::make_shared<app::PKNDocLoaderControllerReader>(session.file, 0, -1);
  session.loader = loader;
  ScreenSession* made_for = &session;
  loader->passwordToTryFirst = session.arguments->file.password;
  loader->documentScreenMade = [made_for](app::PKNDocumentViewControllerReader& screen) {
    DocumentMade(*made_for, screen);
  };
  loader->loadFailed = [made_for](bool password_asked) {
    if (password_asked) {
      made_for->report("the password was cancelled or wrong");
      made_for->finish(cli::kExitPassword);
    } else {
      made_for->report("cannot be opened");
      made_for->finish(cli::kExitFailure);
    }
  };
  app::KNDocumentViewerController::shared()->openDocWithLoaderController(loader);
}

void ActivateScreen(GtkApplication* application, ScreenSession& session) {
  if (session.back_end) return;
  const platform::ui::Size size = WithinMonitor(800, 900);
  const std::string title = std::filesystem::path(session.arguments->file.file).filename().string();
  // The file it is for, then the app's name, as the app's window says
  // what it shows.
  session.back_end =
      std::make_unique<platform::ui::gtk::GtkBackEnd>(application, size, platform::ui::gtk::WindowTitle(title));
  platform::ui::Application::Shared().set_key_window(session.back_end->window());
  // Before any bar is made: the bars ask it whether to offer Tools.
  app::KNShellServices::install(std::make_shared<WindowShell>(session));
  const auto& viewer = app::KNDocumentViewerController::shared();
  // The file model asks the viewer what is open (the viewer tool's name).
  app::KNDocumentViewerController::installDocumentViewer();
  session.frame = std::make_shared<WindowFrame>(viewer);
  session.back_end->window()->set_root_view_controller(session.frame);
  ScreenSession* opening = &session;
  // Another program's change to the file opens it again at the page shown
  // (the watch asked first when there were edits).
  app::ReaderFileWatch::Install(
      {.reopen =
           [opening](const std::string&, std::int32_t page_index) {
             opening->reopened_at = page_index;
             // The old document's handler went with it.
             opening->forms = nullptr;
             OpenTheFile(*opening);
           },
       .save_copy = [](app::PKNDocumentViewControllerReader& screen) { FromTheShareMenu(screen, false); }});
  OpenTheFile(session);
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
    WindowKeys keys;
    keys.screen = s->screen;
    keys.shown = ShownToolScreen(app::KNDocumentViewerController::shared().get());
    keys.escape_closes = true;
    keys.close = [gtk_window] { gtk_window_close(gtk_window); };
    // The chosen file opens in the app (the running one, else a new run).
    keys.open_file = [] {
      platform::ui::Window* window = platform::ui::Application::Shared().key_window();
      if (window)
        platform::ui::DocumentPicker::Present(*window, app::KNString::IDS_OPEN_STR(),
                                              [](const std::optional<std::string>& uri) {
                                                if (uri) OpenInTheApp(*uri);
                                              });
    };
    HandleWindowKey(keys, key, control);
  };
  session.back_end->Present();
}

}  // namespace

namespace {

// The welcome deck when it shows over everything.
app::KNFTECardDeckViewController* ShownDeck() {
  platform::ui::ViewController* top = platform::ui::Application::Shared().root_view_controller();
  for (; top; top = top->presented_view_controller())
    if (auto* deck = dynamic_cast<app::KNFTECardDeckViewController*>(top)) return deck;
  return nullptr;
}

// The innermost popover shown (the View mode menu, the lock's
// explanation, the editor's pickers), which a click beside it would close.
platform::ui::ViewController* ShownPopover() {
  platform::ui::ViewController* top = platform::ui::Application::Shared().root_view_controller();
  while (top && top->presented_view_controller()) top = top->presented_view_controller();
  return top && top->modal_presentation_style == platform::ui::PresentationStyle::kPopover && !top->is_being_dismissed()
             ? top
             : nullptr;
}

// A key that types: one character, or the keys that edit what was typed.
bool TypingKey(const std::string& key) {
  return key.size() == 1 || (!key.empty() && static_cast<unsigned char>(key[0]) >= 0x80) || key == "Delete" ||
         key == "KP_Delete" || key == "BackSpace" || key == "Left" || key == "Right" || key == "Home" || key == "End";
}

// Runs the shared share menu's item for the screen's document.
// The shown screen's Back, where its bar offers one; whether it did.
bool ShownScreenBack(platform::ui::ViewController* shown) {
  auto* bar = dynamic_cast<app::KNStandardTopBarViewControllerDelegate*>(shown);
  if (!bar || !bar->respondsToTopBarAction(app::KNTopBarAction::kBack)) return false;
  bar->topBarBack(nullptr);
  return true;
}

}  // namespace

void FromTheShareMenu(app::PKNDocumentViewControllerReader& screen, bool print) {
  if (auto menu = app::PKNShareMenu::initWithDocController(app::PKNShareMenuDocument::forScreen(screen))) {
    if (print) menu->printAlone();
    else menu->saveACopyAlone();
  }
}

platform::ui::ViewController* ShownToolScreen(platform::ui::ViewController* primary) {
  auto* stack = dynamic_cast<app::KNToolsAwareNavigationController*>(primary);
  platform::ui::ViewController* top = stack ? stack->top_view_controller() : nullptr;
  return top ? top : primary;
}

bool HandleWindowKey(const WindowKeys& keys, const std::string& key, bool control) {
  if (control && (key == "w" || key == "W")) {
    if (keys.close) keys.close();
    return true;
  }
  // A popover shown over the window: Escape closes it as a click beside it
  // does (its delegate asked, and told), whatever else is open below it.
  if (key == "Escape" && !control)
    if (platform::ui::ViewController* popover = ShownPopover()) {
      popover->popover_presentation_controller()->TapOutside();
      return true;
    }
  if (platform::ui::MenuController::Shared().menu_visible() && key == "Escape") {
    platform::ui::MenuController::Shared().SetMenuVisible(false);
    return true;
  }
  // The welcome deck covers everything: its keys alone.
  if (app::KNFTECardDeckViewController* deck = ShownDeck()) {
    if (!control) deck->handleKey(key);
    return true;
  }
  if (control && key == "o") {
    if (keys.open_file) keys.open_file();
    return true;
  }
  // A screen pushed over the document's (its attachments, one of them
  // open) takes the keys: the pages below are not on show.
  std::shared_ptr<app::PKNDocumentViewControllerReader> screen = keys.screen;
  if (auto* reader = dynamic_cast<app::PKNDocumentViewControllerReader*>(keys.shown))
    screen = std::static_pointer_cast<app::PKNDocumentViewControllerReader>(reader->shared_from_this());
  else if (keys.shown && screen && keys.shown != screen.get())
    screen = nullptr;
  if (!screen) {
    if (control && (key == "f" || key == "F") && keys.find_elsewhere) return keys.find_elsewhere();
    if ((key == "Escape" || key == "Alt+Left") && !control && ShownScreenBack(keys.shown)) return true;
    if (key == "Escape" && !control && keys.escape_closes && keys.close) return keys.close(), true;
    return false;
  }
  // What a field, a comment's text or the paragraph editor types is never
  // a page's shortcut.
  auto* editor = screen->docViewManager()
                     ? dynamic_cast<PVPDFEditToolHandlerIOS*>(screen->docViewManager()->getPDFEditToolHandler())
                     : nullptr;
  const bool editing = editor && editor->isEditing();
  platform::ui::Window* window = platform::ui::Application::Shared().key_window();
  // A comment's text box or note takes its typing as a field does.
  const bool typing = editing || (window && (window->text_input() ||
                                             dynamic_cast<platform::ui::TextField*>(window->first_responder())));
  DocumentScreen driver(screen, false, false, true);
  if (control) {
    // Ctrl+F opens the find bar (or gives its field the focus again).
    if (key == "f" || key == "F") return screen->enterFindMode(), true;
    if (key == "c" || key == "C") {
      // A copy the document forbids says why (nothing is copied).
      constexpr std::int32_t kDocument = 0, kCopy = 3;
      folivo::PVTextSelector* selector = screen->textSelector();
      KNDocViewManager* m = screen->docViewManager();
      if (selector && !selector->copySelection() && selector->hasSelection() && m &&
          m->isOperationRestricted(kDocument, kCopy))
        presentAlertWithTitle("", localizedStringOrEnglish("IDS_COPY_NOT_PERMITTED_STR"));
      return true;
    }
    if (editing && (key == "Return" || key == "KP_Enter")) return editor->doneEditing(), true;
    // With Ctrl the zoom keys zoom even while a paragraph takes typing.
    if (ZoomKey(key)) return driver.handleKey(key);
    // With Shift the key comes as "Z".
    if (key == "z") return driver.undoNow(false), true;
    if (key == "Z" || key == "y" || key == "Y") return driver.undoNow(true), true;
    if (key == "l" || key == "L") return driver.goToPage(), true;
    // Ctrl+Shift+O: into the page grid or out of it.
    if (key == "O") return driver.toggleOrganise(), true;
    if (key == "p" || key == "P") return FromTheShareMenu(*screen, true), true;
    if (key == "s" || key == "S") return FromTheShareMenu(*screen, false), true;
    return false;
  }
  // The find bar's keys (Return, F3, Shift+F3, Escape) while it is up.
  if (screen->handleModeKey(key)) return true;
  if (key == "Escape") {
    // The innermost thing open goes first: the paragraph open, the
    // editing mode, the page grid, another tool's mode; the window last.
    if (editing) return editor->cancelEditing(), true;
    if (screen->editingModeActive()) return screen->toggleEditing(), true;
    if (screen->organizingMode()) return driver.toggleOrganise(), true;
    if (&screen->tool() != &app::KNTool::viewer()) return screen->back(), true;
    // A document opened from another's attachments goes back to their
    // list, as its bar's Back does.
    if (screen->backStaysInWindow()) return screen->back(), true;
    if (keys.escape_closes && keys.close) keys.close();
    return keys.escape_closes;
  }
  if (typing && TypingKey(key)) return true;
  // Alt+Left is back, as the top bar's button.
  if (key == "Alt+Left") return screen->back(), true;
  if (key == "e" || key == "E") return screen->toggleEditing(), true;
  return driver.handleKey(key);
}

std::shared_ptr<void> ApplyShownOptions(const std::shared_ptr<app::PKNDocumentViewControllerReader>& screen,
                                        bool reflow, bool organise) {
  auto driver = std::make_shared<DocumentScreen>(screen, reflow, organise, true);
  driver->start();
  return driver;
}

std::shared_ptr<void> ReportShownPages(const std::shared_ptr<app::PKNDocumentViewControllerReader>& screen) {
  auto reporter = std::make_shared<DocumentScreen>(screen, false);
  reporter->watch();
  return reporter;
}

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
  for (const char* key : {"pdfViewMode", "nightMode", "enableEGLRendering", "trimCache", "mmapCacheTiles", "screenBrightnessLock"})
    if (const auto value = stored.ObjectForKey(key)) settings.SetObject(key, *value);
  CopyAnalyticsSettings(stored, settings);
  platform::settings::UserDefaults::ScopedStandard in_memory(settings);
  // The consent stays the user's: withdrawn in another process (`folivo
  // analytics off`), it reaches the copy before anything more is sent.
  struct ConsentFromTheUser {
    explicit ConsentFromTheUser(platform::settings::UserDefaults& user) { pods::ZFKAnalytics::SetConsentStore(&user); }
    ~ConsentFromTheUser() { pods::ZFKAnalytics::SetConsentStore(nullptr); }
  } consent(stored);
  // The file model: where positions are kept, the app's texts.
  app::startFileModel();
  app::installShareMenus();
  // Share File's what-to-share choice and share sheet, as the app's window
  // shows them.
  app::installShareScreens();
  if (arguments.night) KNPrefs::shared().set_nightMode(true);
  if (arguments.cpu) KNPrefs::shared().set_enableEGLRendering(false);

  platform::dispatch::MainLoop loop(platform::dispatch::MakeGLibDriver());
  platform::dispatch::MainLoop::ScopedMain installed(loop);
  stored.WatchOnLoop(loop);
  std::shared_ptr<app::KNZFKAnalytics> analytics = MakeWindowAnalytics();
  auto* app = new WindowApp(!arguments.cpu && KNPrefs::shared().get_enableEGLRendering(), arguments.file.file,
                            arguments.read_only, analytics);
  installFormScripts();
  installFormEditors();
  PVPDFEditToolHandlerIOS::installAsPlatformFactory();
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
        const bool refused = id == error_id::kPasswordProtected && session.passwordAsked();
        if (!refused) {
          const char* key = errorMessageKeyForID(id);
          const std::string message = formatWithArgument(key ? viewerString(key) : std::string(), detail);
          if (kind == kDisplayAlert)
            session.report(AsLine(message));
          else if (id == error_id::kUnsupportedFeature && session.arguments->file.verbose)
            session.noteUnsupportedFeature(AsLine(message), document);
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
  session.closeForms();
  if (session.screen) session.screen->closeDocument();
  session.screen.reset();
  if (session.back_end) session.back_end->window()->set_root_view_controller(nullptr);
  session.driver.reset();
  app::KNDocumentViewer::install(nullptr);
  app::KNDocumentViewerController::resetSharedForTesting();
  app::KNShellServices::install(nullptr);
  app::uninstallShareScreens();
  session.frame.reset();
  session.save_alert.reset();
  for (const std::shared_ptr<PKNToast>& toast : PKNToast::activeToasts()) toast->dismiss();
  platform::ui::Application::Shared().set_key_window(nullptr);
  // What the close posted runs before the engine stops.
  loop.RunUntilIdle();
  session.back_end.reset();
  KNApp::Destroy();
  // The close event the engine thread sent last.
  loop.RunUntilIdle();
  FinishWindowAnalytics();
  g_object_unref(application);
  if (!shown) {
    err << "folivo: cannot open a window\n";
    return cli::kExitFailure;
  }
  if (session.exit_code != cli::kExitOk) return session.exit_code;
  return status == 0 ? cli::kExitOk : cli::kExitFailure;
}

}  // namespace folivo::view
