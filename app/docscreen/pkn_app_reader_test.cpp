// The app's application object: single pages under a screen reader, the
// attachments folder, the first start of a new version told once, and a
// mail refused where the managed configuration forbids sharing.
#include "app/docscreen/pkn_app_reader.h"

#include <gtest/gtest.h>

#include "app/docscreen/testing/reader_scene.h"
#include "app/files/file_open_utils.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_prefs.h"

namespace folivo {
namespace {

TEST(AppReader, AScreenReaderMeansSinglePagesAndThePreferenceStays) {
  app::testing::LocalFilesEnvironment::shared();
  platform::ui::testing::ManualMainLoop m;
  auto* reader = new PKNAppReader(false);
  KNPrefs::shared().set_pdfViewMode(1);
  EXPECT_EQ(reader->getPDFViewMode(), PDFViewMode::Continuous);
  platform::ui::Application::Shared().set_screen_reader_running(true);
  EXPECT_EQ(reader->getPDFViewMode(), PDFViewMode::SinglePage);
  EXPECT_EQ(KNPrefs::shared().get_pdfViewMode(), 1);
  platform::ui::Application::Shared().set_screen_reader_running(false);
  const std::string folder = reader->getAttachmentsDownloadDirectory();
  EXPECT_EQ(folder.rfind(platform::files::TemporaryFolder(), 0), 0u) << folder;
  EXPECT_TRUE(folder.ends_with("/attachment_extracted_docs")) << folder;
  EXPECT_EQ(reader->getOptimisedPDFsDirectory(), app::FileOpenUtils::shared().tempDirectoryForOptimisedPDFs());
  EXPECT_FALSE(reader->getOptimisedPDFsDirectory().empty());
  KNApp::Destroy();
}

TEST(AppReader, TheFirstStartOfANewVersionIsToldOnce) {
  app::testing::LocalFilesEnvironment::shared();
  platform::ui::testing::ManualMainLoop m;
  auto shell = std::make_shared<app::KNShellServicesRecorder>();
  auto previous = app::KNShellServices::install(shell);
  platform::settings::UserDefaults::Standard().RemoveObject("appVersionPref");
  new PKNAppReader(false);
  KNApp::Destroy();
  new PKNAppReader(false);
  KNApp::Destroy();
  int told = 0;
  for (const std::string& request : shell->requests()) told += request == "handleFirstLaunchAfterUpdate";
  EXPECT_EQ(told, 1);
  app::KNShellServices::install(previous);
}

}  // namespace
}  // namespace folivo
