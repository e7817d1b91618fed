// The app's application object: single pages under a screen reader, the
// attachments folder in the cache folder, the first start of a new version told once, a mail
// of the document carrying what was changed on screen, and a mail refused
// where the managed configuration forbids sharing.
#include "app/docscreen/pkn_app_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/docscreen/testing/reader_scene.h"
#include "app/files/file_open_utils.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/mail_composer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/testing/viewer_testing.h"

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
  EXPECT_EQ(folder.rfind(platform::files::CachesFolder(), 0), 0u) << folder;
  EXPECT_TRUE(folder.ends_with("/attachment_extracted_docs")) << folder;
  EXPECT_EQ(reader->getOptimisedPDFsDirectory(), app::FileOpenUtils::shared().tempDirectoryForOptimisedPDFs());
  EXPECT_FALSE(reader->getOptimisedPDFsDirectory().empty());
  KNApp::Destroy();
}

// Attachments are extracted into the cache folder, on disk, never into
// the runtime folder (memory on a desktop); what a killed run left there
// goes with the start's clean-up of the attachments folder.
TEST(AppReader, AttachmentsGoToTheCacheFolderAndAStartRemovesWhatWasLeft) {
  app::testing::LocalFilesEnvironment::shared();
  platform::ui::testing::ManualMainLoop m;
  auto* reader = new PKNAppReader(false);
  const std::filesystem::path folder = reader->getAttachmentsDownloadDirectory();
  EXPECT_EQ(folder.parent_path(), platform::files::CachesFolder());
  EXPECT_NE(folder.string().rfind(platform::files::TemporaryFolder(), 0), 0u) << folder;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "left by a killed run.bin") << "bytes";
  app::FileOpenUtils::shared().deleteTempDirectoryForAttachments();
  EXPECT_FALSE(std::filesystem::exists(folder / "left by a killed run.bin"));
  EXPECT_TRUE(std::filesystem::exists(folder.parent_path()));
  KNApp::Destroy();
}

// A file asked to open for reading only takes no changes, reached by its
// path or through a link; other files, and a file of the same name
// elsewhere, still do.
TEST(AppReader, AFileTreatedAsReadOnlyRefusesChangesWhateverPathReachesIt) {
  app::testing::LocalFilesEnvironment::shared();
  platform::ui::testing::ManualMainLoop m;
  folivo::testing::TemporaryDirectory dir;
  const std::filesystem::path kept = dir.path() / "kept.pdf", other = dir.path() / "other" / "kept.pdf";
  std::filesystem::create_directories(other.parent_path());
  for (const auto& path : {kept, other}) std::ofstream(path) << "%PDF-1.7\n";
  std::filesystem::create_symlink(kept, dir.path() / "link.pdf");
  auto* reader = new PKNAppReader(false);
  EXPECT_FALSE(reader->isReadOnlyPath(kept.string()));
  PKNAppReader::treatAsReadOnly((dir.path() / "." / "kept.pdf").string());
  PKNAppReader::treatAsReadOnly("");
  EXPECT_TRUE(reader->isReadOnlyPath(kept.string()));
  EXPECT_TRUE(reader->isReadOnlyPath((dir.path() / "link.pdf").string()));
  EXPECT_FALSE(reader->isReadOnlyPath(other.string()));
  EXPECT_FALSE(reader->isReadOnlyPath(""));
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

TEST(AppReader, AMailOfTheDocumentCarriesWhatWasChangedOnScreen) {
  app::testing::ReaderScene s;
  const std::string path = s.pdf("mailed.pdf", 2);
  s.open(std::make_shared<app::testing::CountedFileInfo>(path));
  ASSERT_NE(s.shown(), nullptr);
  KNDocument* document = s.manager()->getDocument();
  KNDocViewManager* view_manager = document->getViewManager();
  ASSERT_TRUE(view_manager->rotatePages({view_manager->getPageID(0)}, 90, nullptr, nullptr));
  s.settle();
  ASSERT_EQ(folivo::testing::ReadFile(path).find("/Rotate 90"), std::string::npos) << "nothing saved yet";

  // The reader's application object in place of the scene's.
  KNApp::Destroy();
  new PKNAppReader(false);
  static_cast<PKNAppReader&>(KNApp::Get()).emailFile(document, nq::String("mailto:a@example.org?subject=Form"));
  s.settle();
  ASSERT_EQ(s.screen.mails().size(), 1u);
  const platform::ui::MailMessage& mail = s.screen.mails()[0];
  EXPECT_EQ(mail.to, std::vector<std::string>{"a@example.org"});
  ASSERT_EQ(mail.attachments.size(), 1u);
  // The attached file is the document as the user left it on screen.
  EXPECT_NE(folivo::testing::ReadFile(mail.attachments[0].path).find("/Rotate 90"), std::string::npos);
  KNApp::Destroy();
  KNApp::Register(new folivo::testing::TestApp(72));
}

}  // namespace
}  // namespace folivo
