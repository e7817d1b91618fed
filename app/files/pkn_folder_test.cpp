/*
 * Checks folders with and without a local path, the delivery of folder contents, the viewer's
 * file, and the recorders that take the place of the shell and the document viewer. The contents
 * test pairs a provider that answers inside its own making with a delegate that notes what it
 * hears, so no main loop has to run. The last test swaps process-wide services and puts the
 * earlier ones back before it ends.
 */
#include "app/files/pkn_folder.h"

#include <gtest/gtest.h>

#include "app/files/kn_document_viewer.h"
#include "app/files/kn_file.h"
#include "app/files/kn_shell_services.h"
#include "app/files/testing/test_file_info.h"
#include "app/strings/kn_string.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {
namespace {

TEST(Folder, WithoutAPathItIsTheDocumentsFolder) {
  const auto documents = PKNFolder::folderWithPath(std::nullopt);
  EXPECT_EQ(documents->path(), pods::BBDocumentsDirectoryPath());
  EXPECT_EQ(PKNFolder::displayNameForPath(*documents->path()), KNString::IDS_LOCAL_LABEL());
  EXPECT_EQ(PKNFolder::displayNameForPath("/a/Reports"), "Reports");
  // A source that keeps no local path (Dropbox's descriptors).
  PKNFolder remote;
  remote.dict["dropboxPath"] = platform::settings::Value("/x");
  // The dictionary is not empty, yet path() looks for kPathKey alone and finds nothing.
  EXPECT_FALSE(remote.path());
}

// Notes the length of each list and the code of each error, so a test can check how many came and
// in what order.
class Listing final : public PKNFolderContentsProviderDelegate {
 public:
  void folderContentsProviderContentsAvailable(PKNFolderContentsProvider&, const std::vector<PKNFileInfoPtr>& c) override {
    deliveries.push_back(c.size());
  }
  void folderContentsProviderFailedToLoad(PKNFolderContentsProvider&, const platform::Error& e) override {
    failures.push_back(e.code());
  }
  std::vector<std::size_t> deliveries;
  std::vector<long> failures;
};

// Delivers at once, inside its own making, and again on demand.
class AtOnce final : public PKNFolderContentsProviderBase {
 public:
  void generateFileList() override {
    fileListGenerated({std::make_shared<testing::TestFileInfo>("/a.pdf", "local")});
  }
  std::string folderName() const override { return "at once"; }
};

TEST(FolderContents, AProviderDeliversFromItsMakingUntilDetached) {
  auto listing = std::make_shared<Listing>();
  // Make sets the folder and the delegate before it calls generateFileList, so even this first
  // list of one file reaches the listing.
  auto provider = PKNFolderContentsProviderBase::Make<AtOnce>(PKNFolder::folderWithPath("/a"), listing);
  // Before Make returned.
  EXPECT_EQ(listing->deliveries, std::vector<std::size_t>{1});
  EXPECT_EQ(provider->folder()->path(), "/a");
  provider->fileListGenerationFailed(errorForUserCancelled());
  EXPECT_EQ(listing->failures, std::vector<long>{kUserCancelledErrorCode});
  provider->detach();
  provider->generateFileList();
  // Still the one from Make: the second list found no delegate to lock.
  EXPECT_EQ(listing->deliveries.size(), 1u);
  // A delegate that has gone: nothing happens.
  auto gone = std::make_shared<Listing>();
  auto orphan = PKNFolderContentsProviderBase::Make<AtOnce>(nullptr, gone);
  // The provider holds the delegate weakly, so this destroys the listing and the next delivery is
  // dropped.
  gone.reset();
  orphan->generateFileList();
}

TEST(ViewerFile, AnswersFromTheFileInformation) {
  auto info = std::make_shared<testing::TestFileInfo>("/a/./b/../c.pdf", "local");
  auto file = info->pvFile();
  // The path comes out standardized: "." goes and "b/.." cancels out, leaving "/a/c.pdf".
  EXPECT_EQ(std::string(file->getFilePath().view()), "/a/c.pdf");
  EXPECT_FALSE(file->isAttachment());
  EXPECT_TRUE(file->isWritable());
  // Changed after the file was made: it asks the information at each call and keeps no copy of the
  // flags.
  info->read_only = true;
  info->attachment = true;
  EXPECT_TRUE(file->isAttachment());
  EXPECT_FALSE(file->isWritable());
  EXPECT_EQ(std::dynamic_pointer_cast<KNFile>(file)->fileInfo(), info);
  EXPECT_TRUE(isUserCancelled(errorForUserCancelled()));
  // A cancelled URL request counts as the user's cancelling too.
  EXPECT_TRUE(isUserCancelled(platform::Error(kURLErrorDomain, kURLErrorCancelled)));
  EXPECT_FALSE(isUserCancelled(errorForUnsupportedFeature()));
}

TEST(NeighbourServices, RecordersAnswerUntilTheShellAndTheDocumentScreenInstallTheirs) {
  auto shell = std::make_shared<KNShellServicesRecorder>();
  auto previous_shell = KNShellServices::install(shell);
  int ran = 0;
  KNShellServices::shared().dispatchPostLaunch([&] { ++ran; });
  // The recorder runs the block at once, inside the call.
  EXPECT_EQ(ran, 1);
  const auto session = KNShellServices::shared().currentSessionDate();
  EXPECT_EQ(KNShellServices::shared().currentSessionDate(), session);
  EXPECT_FALSE(KNShellServices::shared().shouldSuppressExternalOpenRequests());
  KNShellServices::shared().returnToSourceAppForFile("a.pdf");
  EXPECT_EQ(shell->requests().back(), "returnToSourceAppForFile a.pdf");
  KNShellServices::shared().activateHomeTool();
  EXPECT_EQ(shell->requests().back(), "activateHomeTool");
  KNShellServices::install(previous_shell);

  auto viewer = std::make_shared<KNDocumentViewerRecorder>();
  auto previous_viewer = KNDocumentViewer::install(viewer);
  KNDocumentViewer::shared().loadAndOpenDocWithFileInfo(std::make_shared<testing::TestFileInfo>("/d.pdf", "local"), 0);
  KNDocumentViewer::shared().closeDocument();
  EXPECT_EQ(viewer->requests(), (std::vector<std::string>{"open /d.pdf 0", "closeDocument"}));
  EXPECT_FALSE(KNDocumentViewer::shared().documentOpened());
  EXPECT_EQ(KNDocumentViewer::shared().currentDocFileInfo(), nullptr);
  KNDocumentViewer::install(previous_viewer);
}

}  // namespace
}  // namespace app
