// The cloud store's list in a window of the GTK back end under the tests'
// X server, against the tests' file service with a user signed in: a
// folder's rows as the service lists them, the progress display of an
// operation over them, the move dialog's folder chooser, and an error
// alert; a file mailed and printed from its row's actions. Each screen is
// taken from the X server; FOLIVO_GTK_SHOTS keeps them in the test's
// temporary folder (and says where).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/browser/pkn_folder_browser_view_controller.h"
#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"
#include "app/cloudstore/pkn_lanthor_folder_list_view_controller.h"
#include "app/strings/kn_string.h"
#include "platform/files/files.h"
#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "platform/ui-gtk/gtk_back_end.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/pkn_modal_progress_hud.h"
#include "tests/support/testing.h"

namespace folivo::view::cloud_list_window_test {
namespace {

namespace dispatch = platform::dispatch;
namespace ui = platform::ui;
using platform::settings::Dictionary;
using platform::settings::Value;
using platform::ui::testing::XServer;

// Both the window's size and the area Shot takes from the screen's top left corner, so the two
// stay in step when either figure changes.
constexpr int kWidth = 414, kHeight = 736;

// The PDF the service holds for the list's first file: a corpus file of a
// few pages when there is one, else the app's own guide.
std::string ServedDocument() {
  if (const auto corpus = folivo::testing::CorpusDir()) {
    const auto files = folivo::testing::CorpusPdfFiles(*corpus / "qpdf", 60000);
    for (const auto& file : files) {
      const auto pages = folivo::testing::RunCommand("pdfinfo " + folivo::testing::ShellQuote(file.string()) +
                                                     " 2>/dev/null | grep '^Pages:'");
      // The space before the digit and the line end after it keep longer counts out: "Pages: 12"
      // ends in "2" but has no " 2" before its line end, so only 2 or 3 pages match. Where pdfinfo
      // prints nothing, no file matches and the guide is served.
      if (pages.out.find(" 2\n") != std::string::npos || pages.out.find(" 3\n") != std::string::npos)
        return file.string();
    }
  }
  // Empty when the bundle has no guide either; SetUp then seeds the first file without bytes
  // behind it, and the mail and print test stops at its own check.
  return platform::files::ResourceBundle::Main().PathForResource("GettingStarted", "pdf").value_or("");
}

bool GtkOpen() {
  // A function's static: the lambda runs on the first call alone, so the display is opened once in
  // the process and each later test gets the same answer, a failure included.
  static const bool open = [] {
    if (!XServer::Shared().running()) return false;
    XServer::Shared().Export();
    return platform::ui::gtk::OpenDisplay(nullptr);
  }();
  return open;
}

// Builds the application, its window and the list's screen anew for each test, and runs GTK's loop
// by hand: nothing on screen moves on unless a test calls Pump or Until.
class CloudListWindow : public app::testing::SignedInCloud {
 protected:
  void SetUp() override {
    if (!GtkOpen()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    SignedInCloud::SetUp();
    // A skip or fatal failure inside the base's SetUp returns from that function only, so it has
    // to be looked for here before anything is built on it.
    if (IsSkipped() || HasFatalFailure()) return;
    served_ = ServedDocument();
    const auto Asset = [this](const std::string& id, const std::string& name, const std::string& parent, bool folder) {
      Dictionary asset{{"id", id}, {"name", name}, {"parent_id", parent}, {"size", 48213},
                       {"modified", "2026-03-04T05:06:07"},
                       {"content_type", folder ? "application/vnd.quendal.cirrion.folder" : "application/pdf"}};
      // Only this file has real bytes behind it, and its size is then the file's own instead of
      // the figure the other rows share.
      if (id == "a1" && !served_.empty()) {
        asset["data_file"] = served_;
        asset["size"] = static_cast<long>(std::filesystem::file_size(served_));
      }
      return Value(std::move(asset));
    };
    // Three folders and three files: the 6 rows the tests wait for in the list and the 3 in the
    // folder chooser are counted from here. The id and name of "a1" are used again to find its row
    // and its local copy.
    Seed({Asset("d1", "Projects", "root-id", true), Asset("d2", "Archive", "root-id", true),
          Asset("d3", "Invoices", "root-id", true), Asset("a1", "Annual report.pdf", "root-id", false),
          Asset("b1", "Budget 2026.pdf", "root-id", false), Asset("c1", "Contract.pdf", "root-id", false)});
    // With no id and the non-unique flag, the application claims no name on the bus, so tests do
    // not meet one another's instance. Registering runs its startup without g_application_run; GTK
    // wants that done before windows are added.
    application_ = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_application_register(G_APPLICATION(application_), nullptr, nullptr);
    back_end_ = std::make_unique<platform::ui::gtk::GtkBackEnd>(application_, ui::Size{kWidth, kHeight}, "cloud list");
    back_end_->Present();
    screen_ = app::PKNLanthorFileListViewController::make(app::PKNLanthorFileListViewController::rootFolder());
    screen_->network_reachable = [] { return true; };
    // Keeps the dialog for the test to look into and presents it from the navigation controller.
    // navigation_ is read when the dialog comes, not here, so it may be made after this is set.
    screen_->present_move_dialog = [this](const std::shared_ptr<ui::ViewController>& dialog) {
      dialog_ = dialog;
      navigation_->Present(dialog, false);
    };
    navigation_ = std::make_shared<ui::NavigationController>(screen_);
    back_end_->window()->set_root_view_controller(navigation_);
    // The progress display covers the key window.
    ui::Application::Shared().set_key_window(back_end_->window());
  }
  // Taken down from the outside in: the window lets go of the screens, the loop runs what is still
  // queued while they are alive, and only then are they released. The application goes after the
  // back end that was built on it.
  void TearDown() override {
    // GoogleTest calls TearDown after a skipped or failed SetUp too, when there may be no back end
    // yet.
    if (back_end_) {
      ui::Application::Shared().set_key_window(nullptr);
      back_end_->window()->set_root_view_controller(nullptr);
      loop_.RunUntilIdle();
      screen_.reset();
      navigation_.reset();
      dialog_.reset();
      back_end_.reset();
      // Lets GTK deal with the events left by the closed window; the limit of 100 rounds keeps a
      // source that is always ready from holding the test up.
      Pump([] { return !g_main_context_pending(nullptr); }, 100);
      g_object_unref(application_);
    }
    SignedInCloud::TearDown();
  }
  dispatch::Executor* completionQueue() override { return &dispatch::MainQueue(); }

  // Runs the loop until the condition holds or the rounds are used up. The condition is asked
  // again for the result, so it must bear being called repeatedly.
  bool Pump(const std::function<bool()>& condition, int rounds = 4000) {
    // The iterations below block until there is something to do. This timer wakes them every 5 ms,
    // so the condition is looked at again and the rounds run out even when nothing happens: 4000
    // idle rounds are about 20 seconds, a busy loop uses them up sooner.
    const guint wake = g_timeout_add(5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!condition() && rounds-- > 0) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    return condition();
  }
  // Rounds of the loop until the condition holds, then a few frames so the
  // window shows it.
  bool Until(const std::function<bool()>& condition) {
    const bool met = Pump(condition, 20000);
    for (int i = 0; i < 20; ++i) {
      gtk_widget_queue_draw(back_end_->root_widget());
      // A condition that never holds makes this exactly three iterations after each redraw, 60 in
      // all. They run whether or not the wait was met.
      Pump([] { return false; }, 3);
    }
    return met;
  }
  std::size_t Rows(const app::PKNFileListViewController& list) const {
    std::size_t rows = 0;
    for (const auto& section : list.fileList()) rows += section.size();
    return rows;
  }
  // The screen is taken and checked in every run; the variable only decides whether it is also
  // written. A failed check here ends Shot, not the test that called it.
  void Shot(const std::string& name) {
    const platform::Image shown = platform::ui::testing::ScreenTopLeft(kWidth, kHeight);
    ASSERT_FALSE(shown.empty()) << name;
    if (!std::getenv("FOLIVO_GTK_SHOTS")) return;
    const auto png = platform::EncodePng(shown.width(), shown.height(), platform::PixelLayout::kRgba, shown.rgba().data());
    const std::string path = ::testing::TempDir() + "gtk-cloud-" + name + ".png";
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
    std::printf("screenshot %s\n", path.c_str());
  }

  // Declared before the screens and the back end, since members are destroyed in reverse order:
  // the loop outlives them all, and installed_, which refers to it, goes before it.
  dispatch::MainLoop loop_{dispatch::MakeGLibDriver(nullptr)};
  dispatch::MainLoop::ScopedMain installed_{loop_};
  // Holds the reference gtk_application_new returned, given back in TearDown.
  GtkApplication* application_ = nullptr;
  std::unique_ptr<platform::ui::gtk::GtkBackEnd> back_end_;
  std::shared_ptr<app::PKNLanthorFileListViewController> screen_;
  std::shared_ptr<ui::NavigationController> navigation_;
  std::shared_ptr<ui::ViewController> dialog_;
  std::string served_;
};

TEST_F(CloudListWindow, TheListItsProgressDisplayTheFolderChooserAndAnAlert) {
  ASSERT_TRUE(Until([&] { return Rows(*screen_) == 6; })) << Rows(*screen_) << " rows";
  Shot("list");

  screen_->showHUDWithText(app::KNString::IDS_CLOUD_MOVE_FILES_PROGRESS_STR());
  ASSERT_TRUE(Until([&] { return screen_->hud() && !screen_->hud()->hidden(); }));
  Shot("progress");
  screen_->hideHud();
  // The condition holds at once; the call is there for its frames, so the window is drawn without
  // the display before the dialog comes.
  Until([] { return true; });

  // The last row of the last section. The dialog has to be presented within this call, as the next
  // line looks for it without running the loop.
  screen_->moveFiles({screen_->fileList().back().back()});
  ASSERT_NE(dialog_, nullptr);
  const auto dialog = std::dynamic_pointer_cast<app::PKNFolderBrowserViewController>(dialog_);
  ASSERT_NE(dialog, nullptr);
  const auto chooser = std::dynamic_pointer_cast<app::PKNLanthorFolderListViewController>(dialog->view_controllers().back());
  ASSERT_NE(chooser, nullptr);
  // Of the six seeded rows only the folders can be moved into, so the three PDFs must be missing
  // here.
  ASSERT_TRUE(Until([&] { return Rows(*chooser) == 3; })) << "the three folders, no file";
  Shot("chooser");
  chooser->cancel();
  // The dialog has to be gone first: the wait for the alert looks at the same presented
  // controller.
  ASSERT_TRUE(Until([&] { return navigation_->presented_view_controller() == nullptr; }));

  screen_->addFolderFailed("Projects", platform::Error(folivo::SVServicesConstants::servicesErrorDomain, 409));
  // Presented as the app presents it, over the front-most screen.
  ASSERT_TRUE(Until([&] {
    // The cast gives null both while nothing is presented and while something other than an alert
    // is, so the wait simply goes on.
    return dynamic_cast<ui::AlertController*>(navigation_->presented_view_controller()) != nullptr;
  }));
  Shot("alert");
}

// Drawn by a peer at 100 dpi: one page of a PDF as PNM pixels.
std::string PeerPixels(const std::string& tool, const std::string& path, int page) {
  using folivo::testing::RunCommand;
  using folivo::testing::ShellQuote;
  const std::string n = std::to_string(page);
  if (tool == "mutool")
    return folivo::testing::PnmPixels(
        RunCommand("mutool draw -q -c rgb -F pnm -o - -r 100 " + ShellQuote(path) + " " + n + " 2>/dev/null").out);
  // Text and graphics are smoothed because Ghostscript does not do so by itself. Its comment lines
  // begin at index 3, just after "P6" and the line end; with the comment's line end at 20, the
  // loop erases 20 - 2 = 18 characters, 3 to 20, and looks again.
  if (tool == "gs") {
    std::string pnm = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r100 -dTextAlphaBits=4 "
                                 "-dGraphicsAlphaBits=4 -dFirstPage=" + n + " -dLastPage=" + n +
                                 " -sOutputFile=- " + ShellQuote(path) + " 2>/dev/null")
                          .out;
    // Its header's comment lines left out.
    while (pnm.size() > 3 && pnm[3] == '#') pnm.erase(3, pnm.find('\n', 3) - 2);
    return folivo::testing::PnmPixels(pnm);
  }
  // Any other tool name ends up here, with pdftoppm.
  return folivo::testing::PnmPixels(
      RunCommand("pdftoppm -r 100 -f " + n + " -l " + n + " " + ShellQuote(path) + " 2>/dev/null").out);
}

// A file of the list mailed and printed from its row, as its row's menu
// runs them: the copy is downloaded under the progress display first; the
// mail reaches xdg-email (a fake on PATH that notes its arguments and the
// attachment's bytes as they are when it runs), and the print goes through
// GTK's print-to-file into a PDF that qpdf finds clean, its pages as near
// the original as the peers are to each other, or 30 dB (render-check's
// rule; Ghostscript draws the printed copy, since pdftoppm sets a
// page-filling image a pixel low).
TEST_F(CloudListWindow, AFileMailedAndPrintedFromItsRow) {
  for (const char* program : {"qpdf", "gs", "pdftoppm", "pdfinfo", "mutool", "python3"})
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << "no " << program;
  ASSERT_FALSE(served_.empty()) << "no PDF to serve";
  folivo::testing::TemporaryDirectory folder;
  const std::filesystem::path bin = folder.path() / "bin", mail = folder.path() / "mail.json",
                              printed = folder.path() / "printed.pdf";
  std::filesystem::create_directories(bin);
  // The notes are written under another name and then renamed, so the test, which waits for the
  // file to exist, never reads half of them. Python 3 runs this script, one reason it is among the
  // programs needed.
  std::ofstream(bin / "xdg-email") << "#!/usr/bin/python3\n"
                                      "import hashlib, json, os, sys\n"
                                      "a = sys.argv[1:]\n"
                                      "files = {}\n"
                                      "for i in range(len(a) - 1):\n"
                                      "    if a[i] == '--attach':\n"
                                      "        p = a[i + 1]\n"
                                      "        files[p] = hashlib.sha256(open(p, 'rb').read()).hexdigest() "
                                      "if os.path.isfile(p) else ''\n"
                                      "out = '"
                                   << mail.string()
                                   << "'\n"
                                      "open(out + '.part', 'w').write(json.dumps({'args': a, 'files': files}))\n"
                                      "os.rename(out + '.part', out)\n";
  std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
  // The fake, not a desktop's mail portal, takes the mail.
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Copied into strings before the variables are changed, since a pointer from getenv may not
  // survive setenv. The address set below names a socket that does not exist.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved_bus = bus ? bus : "";
  ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder.path() / "no-bus").string()).c_str(), 1);
  // A destructor, so the environment and the print setting are put back when a failed assertion
  // leaves the test early. It is declared after the temporary folder and so runs before that is
  // removed.
  struct Restore {
    std::string path, bus;
    bool had_bus;
    ~Restore() {
      ::setenv("PATH", path.c_str(), 1);
      // A variable that was not set is removed again rather than left empty, which would be a
      // different thing to whoever reads it.
      if (had_bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
      else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
      app::PKNFileListViewController::setPrintExportForTesting("");
    }
  } restore{saved_path, saved_bus, bus != nullptr};
  app::PKNFileListViewController::setPrintExportForTesting(printed.string());

  ASSERT_TRUE(Until([&] { return Rows(*screen_) == 6; })) << Rows(*screen_) << " rows";
  std::optional<ui::IndexPath> row;
  // Looked up by name, as the place of a row depends on how the list is divided into sections.
  for (std::size_t s = 0; s < screen_->fileList().size(); ++s)
    for (std::size_t r = 0; r < screen_->fileList()[s].size(); ++r)
      if (screen_->fileList()[s][r]->name() == "Annual report.pdf") row = ui::IndexPath{int(s), int(r)};
  ASSERT_TRUE(row);
  // Runs the handler of the row's action with that title; false when the row offers none. What the
  // action starts is waited for separately.
  const auto Run = [&](const std::string& title) {
    for (const auto& action : screen_->fileEditActionsForRowAtIndexPath(*row))
      if (action->title() == title) return action->handler()(), true;
    return false;
  };
  // Where the app keeps its copy of this file: the attachment must be that path, not the file the
  // service reads from.
  const std::string local = folivo::SVServices::lanthorFilePathForAssetID("a1", "Annual report.pdf", false);
  const auto Sha256 = [](const std::string& path) {
    const std::string out = folivo::testing::RunCommand("sha256sum " + folivo::testing::ShellQuote(path)).out;
    return out.substr(0, out.find(' '));
  };

  // The service answers slowly: the display shows while the copy comes.
  files_.Control({{"delay", 1}});
  ASSERT_TRUE(Run(app::KNString::IDS_EMAILFILE_COMMAND_LABEL()));
  ASSERT_TRUE(Until([&] { return screen_->hud() && !screen_->hud()->hidden(); }));
  EXPECT_EQ(screen_->hud()->labelText(), app::KNString::IDS_CLOUD_DOWNLOADING_STR());
  Shot("downloading");
  ASSERT_TRUE(Until([&] { return std::filesystem::exists(mail); })) << "xdg-email was not run";
  // The delay has done its work once the mail is out; the printing below is not to wait on it.
  files_.Control({});
  EXPECT_FALSE(screen_->taskInProgress());
  const std::string json = folivo::testing::ReadFile(mail);
  // Evaluates a Python expression over the notes, v, and returns its text without a line end, so
  // it can be compared as it is. An expression that fails prints nothing there and so matches no
  // expected value.
  const auto Field = [&](const std::string& expression) {
    return folivo::testing::RunCommand("python3 -c " +
                                       folivo::testing::ShellQuote("import json,sys\nv=json.load(open(sys.argv[1]))\n"
                                                                   "sys.stdout.write(str(" + expression + "))") +
                                       " " + folivo::testing::ShellQuote(mail.string()))
        .out;
  };
  // The argument after the flag: in ['--attach', '/x/a.pdf'] the flag is at 0 and the path at 1.
  EXPECT_EQ(Field("v['args'][v['args'].index('--attach') + 1]"), local) << json;
  // The digest was taken while the fake ran, so this shows the attachment was whole at the moment
  // it was handed over.
  EXPECT_EQ(Field("list(v['files'].values())[0]"), Sha256(served_)) << json;
  Shot("mailed");

  // Printed from the copy now there: no second download.
  ASSERT_TRUE(Run(app::KNString::IDS_PRINTDOCUMENT_COMMAND_LABEL()));
  // Both are needed: the file alone may still be being written, and the absence of an operation
  // alone does not show that anything was printed.
  ASSERT_TRUE(Until([&] { return screen_->printOperation() == nullptr && std::filesystem::exists(printed); }));
  // qpdf exits with 0 only when it has neither errors nor warnings; a file it merely warns about
  // fails here.
  EXPECT_EQ(folivo::testing::RunCommand("qpdf --check " + folivo::testing::ShellQuote(printed.string()) +
                                        " >/dev/null 2>&1")
                .exit_code,
            0);
  const auto Pages = [](const std::string& path) {
    return folivo::testing::RunCommand("pdfinfo " + folivo::testing::ShellQuote(path) + " | grep '^Pages:'").out;
  };
  EXPECT_EQ(Pages(printed.string()), Pages(served_));
  // Drops the six characters of "Pages:"; atoi skips the spaces that follow, so "Pages:   3" gives
  // 3.
  const int pages = std::atoi(Pages(served_).substr(6).c_str());
  // Without a page the loop below would compare nothing and pass.
  ASSERT_GT(pages, 0);
  for (int page = 1; page <= pages; ++page) {
    const std::string copy = PeerPixels("gs", printed.string(), page);
    const std::string poppler = PeerPixels("pdftoppm", served_, page), mupdf = PeerPixels("mutool", served_, page);
    const double peers = folivo::testing::PixelPsnr(poppler, mupdf);
    const double nearer =
        std::max(folivo::testing::PixelPsnr(copy, poppler), folivo::testing::PixelPsnr(copy, mupdf));
    std::printf("page %d: nearer peer %.1f dB, peers to each other %.1f dB\n", page, nearer, peers);
    // Peers 34 dB apart ask for min(30, 34) - 0.5 = 29.5 dB of the copy; on a page where they
    // agree only to 22 dB, 21.5 is enough.
    EXPECT_GE(nearer, std::min(30.0, peers) - 0.5) << "page " << page;
  }
  Shot("printed");
}

}  // namespace
}  // namespace folivo::view::cloud_list_window_test
