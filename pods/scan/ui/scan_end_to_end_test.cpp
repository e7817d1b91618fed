// A whole scan on the recording back end: the synthetic photos of
// scripts/scan-photos.py taken by a fake camera (real corner detection and
// cleaning), reviewed, written as a PDF, renamed and handed over by the
// host; the PDF checked by qpdf and pdfimages.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/ui/scan_screen_fakes.h"
#include "pods/scan/ui/scan_workflow.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Renames in place and hands the result over by copying it out.
class HandingOverHost : public ZFKScanWorkflowDelegate {
 public:
  // Both folders must be set before the workflow starts: folder is given to it as its temporary
  // directory, handed receives the shared copy.
  fs::path folder, handed;
  std::string renamed;
  std::optional<std::string> scanWorkflowTempDirectory() override { return folder.string(); }
  // The new name is put in the folder the result already lies in, so the rename stays within one
  // directory. Failure is reported through done and not through the return value, which is true
  // either way.
  bool scanRenameWithWorkflow(ZFKScanWorkflow& workflow, const std::string& name, ScanErrorCallback done) override {
    std::error_code failed;
    const fs::path to = fs::path(workflow.resultPDFUrl()).parent_path() / name;
    fs::rename(workflow.resultPDFUrl(), to, failed);
    renamed = to.string();
    done(failed ? ScanError(platform::Error(platform::kCocoaErrorDomain, kScanFileWriteUnknownError)) : std::nullopt);
    return true;
  }
  // Copies from renamed, which only the rename callback fills, so the rename has to come first.
  // The error code is used twice: if the folder cannot be made, the copy into it fails as well,
  // and that is the error reported.
  bool scanPresentShareMenuWithWorkflow(ZFKScanWorkflow&, const std::shared_ptr<ui::View>&, ScanErrorCallback done) override {
    std::error_code failed;
    fs::create_directories(handed, failed);
    fs::copy_file(renamed, handed / fs::path(renamed).filename(), failed);
    done(failed ? ScanError(platform::Error(platform::kCocoaErrorDomain, kScanFileWriteUnknownError)) : std::nullopt);
    return true;
  }
};

TEST(ScanEndToEnd, SyntheticPhotosBecomeARenamedHandedOverPdf) {
  // Besides the check, this provides the variable python that the command below is built from.
  FOLIVO_PYTHON_OR_SKIP(python, "cv2, numpy");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdfimages");
  testing::TestFolders folders;
  folivo::testing::TemporaryDirectory dir;
  const std::string script = ShellQuote((folivo::testing::SourceDir() / "scripts/scan-photos.py").string());
  // A fixed seed makes the script start from the same random state on each run.
  ASSERT_EQ(RunCommand(python + " " + script + " make " + ShellQuote(dir.path().string()) +
                       " --count 2 --seed 11 --width 800 --height 600")
                .exit_code,
            0);
  std::vector<platform::Image> photos;
  // A directory is listed in no fixed order, so nothing further down may depend on which photo
  // becomes which page. The work and handed folders do not exist yet at this point.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().extension() == ".jpg") photos.push_back(platform::Image::Read(entry.path()));
  ASSERT_EQ(photos.size(), 2u);

  ui::testing::ManualMainLoop m;
  ui::RecordingBackEnd screen({1024, 768});
  auto root = std::make_shared<ui::ViewController>();
  screen.window()->set_root_view_controller(root);
  ui::Application::Shared().set_key_window(screen.window());
  m.loop.AdvanceBy(1);
  // Waits for a condition instead of a fixed time, because how long detection, cleaning and
  // writing take differs from run to run.
  const auto until = [&](const std::function<bool()>& done) { ASSERT_TRUE(scantest::RunMainLoopUntil(m.loop, done)); };
  auto host = std::make_shared<HandingOverHost>();
  host->folder = dir.path() / "work";
  host->handed = dir.path() / "handed";
  fs::create_directories(host->folder);
  auto screens = std::make_shared<scantest::FakeScreens>();
  auto client = std::make_shared<RecordingAnalyticsClient>();
  userOptInStatus.set(true);
  const ZFKScanConfiguration configuration = ZFKScanConfiguration::defaultConfiguration();
  auto workflow = ZFKScanWorkflow::initWithConfiguration(configuration, ZFKAnalytics::Create(client), host, screens);
  bool ended = false;
  ScanError result;
  // The completion is the only place that sets ended, so waiting for it also makes result ready to
  // read.
  workflow->presentWorkflowFromViewController(*root, (host->folder / "Scan.pdf").string(), [&](const ScanError& e) {
    ended = true;
    result = e;
  });
  m.loop.AdvanceBy(1);
  ASSERT_TRUE(screens->capture);
  // The camera takes both photos, then asks for the review.
  bool taken = false;
  scantest::AddPhotos(*screens->capture, configuration, photos, [&](std::size_t first) {
    // first is the page index that AddPhotos reports back, and the review is opened from that
    // page.
    screens->capture->to().imageCaptureControllerReviewFromPageIndex(*screens->capture, first);
    taken = true;
  });
  until([&] { return taken; });
  m.loop.AdvanceBy(1);
  ASSERT_EQ(workflow->document()->pages().size(), 2u);
  // Nothing is built at once by this action; the finish pointer stays null until the workflow asks
  // for that screen.
  screens->preview->to().imagePreviewControllerAction(*screens->preview, kZFKSPreviewSave);
  until([&] { return screens->finish != nullptr; });
  m.loop.AdvanceBy(1);
  // The name differs from the Scan.pdf the workflow was started with, so the file has to be
  // renamed before it is shared. The view may be null because this host ignores it.
  screens->finish->to().finishScreenControllerShareFromView(*screens->finish, nullptr, std::string("Receipts.pdf"));
  until([&] { return ended; });
  EXPECT_FALSE(result);
  const fs::path pdf = host->handed / "Receipts.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  // The scan document goes with the scan, once its pipelines have stopped:
  // the deletion may come after the completion under load.
  const std::string scanDocument = workflow->document()->url();
  until([&] { return !fs::exists(scanDocument); });
  // The error stream is merged into the output so that a failed check prints what qpdf complained
  // of.
  const auto checked = RunCommand("qpdf --check " + ShellQuote(pdf.string()) + " 2>&1");
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
  // One JPEG a page.
  std::istringstream listed(RunCommand("pdfimages -list " + ShellQuote(pdf.string())).out);
  std::string line;
  // The first two lines of the listing are the column titles and the rule below them, not images.
  std::getline(listed, line);
  std::getline(listed, line);
  int images = 0;
  std::vector<int> pages;
  while (std::getline(listed, line)) {
    std::istringstream fields(line);
    int page = 0, num = 0;
    std::string type, width, height, color, comp, bpc, enc;
    // The encoding is the ninth column, so the fields before it are read just to reach it.
    fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
    EXPECT_EQ(type, "image");
    EXPECT_EQ(enc, "jpeg");
    pages.push_back(page);
    ++images;
  }
  EXPECT_EQ(images, 2);
  // The count alone would also accept two images on one page; the page numbers show one on each,
  // in order.
  EXPECT_EQ(pages, (std::vector<int>{1, 2}));
  const auto actions = client->names("trackAction");
  EXPECT_NE(std::find(actions.begin(), actions.end(), "ZFKScan:Operation:Rename"), actions.end());
  EXPECT_NE(std::find(actions.begin(), actions.end(), "ZFKScan:Operation:Share Menu"), actions.end());
  // The application and the analytics object are shared by the whole process, so they must let go
  // of this test's window and client before the next test.
  ui::Application::Shared().set_key_window(nullptr);
  ZFKScanAnalytics::shared().setAnalytics(nullptr);
}

}  // namespace
}  // namespace pods
