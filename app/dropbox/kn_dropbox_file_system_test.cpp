/*
 * Runs the Dropbox back end against a test server that the fixtures steer through Put, Control and
 * Count. Listings, an upload and account changes are started on the main queue, and the test
 * thread then waits for the answer through a future or by draining the queues. Server state, such
 * as the page size or a forced failure, stays in force for later requests in the same test, so the
 * order of the Control calls matters. The checks cover both what the caller receives and what the
 * server saw, for example how many continuation requests a listing cost.
 */
#include "app/dropbox/kn_dropbox_file_system.h"

#include <gtest/gtest.h>

#include "app/browser/kn_file_browser_source_constants.h"
#include "app/dropbox/kn_dropbox_file_system_manager.h"
#include "app/dropbox/pkn_dropbox_file_list_view_controller.h"
#include "app/dropbox/pkn_dropbox_folder.h"
#include "app/dropbox/pkn_dropbox_folder_content_provider.h"
#include "app/dropbox/testing/dropbox_fixture.h"
#include "app/files/pkn_temp_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace dropbox_file_system_test {
namespace {

namespace fs = std::filesystem;

// List turns the provider's delegate callbacks into one return value: a list of files, or an empty
// list with the error. The tests can then read a listing as if it were synchronous.
class KNDropboxBackEnd : public testing::DropboxLinkedFixture {
 protected:
  // Delivers what a provider gives to its delegate.
  struct Receiver : PKNFolderContentsProviderDelegate {
    // A promise takes one value only. A provider that answered twice, or gave a list and then an
    // error, would make set_value throw, so the "arrives once" part of the listing test rests on
    // this.
    std::promise<std::pair<std::vector<PKNFileInfoPtr>, std::optional<platform::Error>>> promise;
    void folderContentsProviderContentsAvailable(
        PKNFolderContentsProvider&, const std::vector<PKNFileInfoPtr>& contents) override {
      promise.set_value({contents, std::nullopt});
    }
    void folderContentsProviderFailedToLoad(PKNFolderContentsProvider&,
                                            const platform::Error& error) override {
      promise.set_value({{}, error});
    }
  };
  std::pair<std::vector<PKNFileInfoPtr>, std::optional<platform::Error>> List(
      const std::string& remote_path) {
    // The receiver and the provider are both locals of List, so they stay alive until the answer
    // has been taken out of the future.
    auto receiver = std::make_shared<Receiver>();
    auto future = receiver->promise.get_future();
    std::shared_ptr<PKNFolderContentsProviderBase> provider;
    // The provider is made on the main queue while the test thread waits; the answer itself comes
    // later, through the receiver.
    main_.Sync([&] {
      provider = PKNFolderContentsProviderBase::Make<PKNDropboxFolderContentProvider>(
          PKNDropboxFolder::folderWithAccountId("dbid:AAA", remote_path, ""), receiver);
    });
    // The bound of 30 seconds turns a missing answer into a reported failure at this line.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
  }
};

TEST_F(KNDropboxBackEnd, AFivePageListingArrivesOnceInOrderAndAFailedContinuationGivesNoList) {
  std::vector<std::string> expected;
  // Ten names with a single digit sort the same way by text as by number, so the expected order
  // does not depend on how f10 would compare with f2. The files are put under /Docs but expected
  // under /docs, since remotePath gives the path in lower case.
  for (int i = 0; i < 10; ++i) {
    Put("/Docs/f" + std::to_string(i) + ".pdf", "x");
    expected.push_back("/docs/f" + std::to_string(i) + ".pdf");
  }
  // Ten files at two to a page make five pages: the first comes with the listing request itself,
  // and the other four each take one continue request, which is the count checked below.
  Control("/_test/page_size", {{"size", 2}});
  const auto [entries, error] = List("/docs");
  ASSERT_FALSE(error);
  std::vector<std::string> paths;
  for (const auto& entry : entries)
    paths.push_back(std::static_pointer_cast<PKNDropboxFileInfo>(entry)->remotePath());
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(Count("/2/files/list_folder/continue"), 4u);

  // The failure strikes in the middle of the listing, when some pages have already arrived. Those
  // entries must not be handed over: the caller gets the error and an empty list, never a partial
  // folder.
  Control("/_test/fail_continue", {{"after", 3}});
  const auto [none, failed] = List("/docs");
  EXPECT_TRUE(failed);
  EXPECT_TRUE(none.empty());
  // The root: "" and "/" both ask for the empty path.
  const auto [root, root_error] = List("/");
  EXPECT_FALSE(root_error);
  // The failing continuation is still set up, but a root with one entry fits in the first page of
  // two, so this listing asks for no continuation.
  EXPECT_EQ(root.size(), 1u);  // the Docs folder
}

// The list's screen with its answers on the main loop, where a screen is
// touched.
class KNDropboxBackEndScreen : public KNDropboxBackEnd {
 protected:
  // Members are constructed before this body runs, so the manual main loop is already in place
  // when the main queue is taken. The constructor also runs before gtest calls SetUp, so the
  // choice of queue is made by then.
  KNDropboxBackEndScreen() { answers_on_ = &platform::dispatch::MainQueue(); }
  platform::ui::testing::ManualMainLoop m_;
};

TEST_F(KNDropboxBackEndScreen, AFailedListingShowsTheEmptyListWithTheFailure) {
  auto screen = PKNDropboxFileListViewController::make(
      PKNDropboxFileListViewController::rootFolderForAccountId("dbid:AAA"));
  // Before any failure the text is the plain one for an empty folder; the same call gives the
  // failure text once there is one.
  EXPECT_EQ(screen->emptyListText(), KNString::IDS_CLOUD_EMPTY_FOLDER_STR());
  EXPECT_FALSE(screen->wantsEditMode());
  EXPECT_FALSE(screen->canDeleteFiles());
  EXPECT_FALSE(screen->canRenameFile());
  EXPECT_FALSE(screen->canPerformServicesOnFiles());
  // From here the server answers with status 500, so it has to be set before the provider is made
  // and starts to load.
  server_.Control({{"status", 500}});
  // The provider is held for the whole test, so it is still there when its answer arrives.
  const std::shared_ptr<PKNFolderContentsProviderBase> provider =
      screen->makeContentsProvider(screen->folder(), screen);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The answer crosses two queues: the worker handles the response, then the main loop delivers it
  // to the screen. Each turn waits for the worker and then runs the main loop by hand, because
  // nothing else runs it here. The deadline ends the loop when no failure text ever comes.
  while (!screen->failureText() && std::chrono::steady_clock::now() < end) {
    worker_.Sync([] {});
    m_.loop.RunUntilIdle();
  }
  ASSERT_TRUE(screen->failureText());
  EXPECT_EQ(screen->emptyListText(), screen->failureText());
  EXPECT_EQ(*screen->failureText(), "Dropbox could not be reached. Try again later.");
  server_.Control(nlohmann::json::object());
  EXPECT_EQ(provider->folderName(), KNString::IDS_DROPBOX_LABEL());
}

TEST_F(KNDropboxBackEnd, AnUploadGoesBesideASameNamedFileAndOpensFromTheCache) {
  Put("/Report.pdf", "theirs");
  // The directory carries the process id so that test runs side by side do not share it, while the
  // file keeps the exact name Report.pdf, which has to clash with the one on the server.
  const fs::path local =
      fs::temp_directory_path() / ("dropbox-backend-" + std::to_string(getpid())) / "Report.pdf";
  fs::create_directories(local.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before the upload reads them.
  std::ofstream(local) << "%PDF-1.4 mine";
  auto back_end = std::make_shared<KNDropboxFileSystem>(nullptr, "dbid:AAA");
  auto local_info = std::make_shared<PKNTempFileInfo>(local.string());
  std::promise<std::tuple<PKNFileInfoPtr, bool, std::optional<platform::Error>>> promise;
  // The upload is queued without waiting, and the completion writes to the promise on this stack
  // frame, which the wait below keeps in place until the answer comes.
  main_.Async([&] {
    back_end->uploadFileInfo(
        local_info,
        [&](const PKNFileInfoPtr& file, bool renamed, const std::optional<platform::Error>& error) {
          promise.set_value({file, renamed, error});
        },
        nullptr);
  });
  // Taking the future after the work was queued loses nothing: a value set earlier stays in the
  // promise's shared state.
  auto future = promise.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto [file, renamed, error] = future.get();
  ASSERT_FALSE(error);
  ASSERT_TRUE(file);
  // The flag tells the caller that the server chose another name. Both files are then read back,
  // to show that the existing one was left alone and the new one holds the local bytes.
  EXPECT_TRUE(renamed);
  EXPECT_EQ(file->name(), "Report (1).pdf");
  EXPECT_EQ(ServerFile("/Report.pdf"), "theirs");
  EXPECT_EQ(ServerFile("/Report (1).pdf"), "%PDF-1.4 mine");
  // It opens from the cache: no download.
  const std::size_t downloads = Count("/2/files/download");
  auto dropbox = std::static_pointer_cast<PKNDropboxFileInfo>(file);
  // With the path held by the info object cleared, the load cannot simply reuse it. The unchanged
  // download count then shows that the content was found without asking the server again.
  dropbox->setCachedFilePath(std::nullopt);
  ASSERT_TRUE(Run([&](auto s, auto f, auto p) { dropbox->loadWithSuccess(s, f, p); }).succeeded);
  EXPECT_EQ(Count("/2/files/download"), downloads);
  fs::remove_all(local.parent_path());
}

TEST_F(KNDropboxBackEnd, TheConversionServiceGetsTheAccessTokenOnlyAndNothingWithoutACredential) {
  KNDropboxFileSystem linked(nullptr, "dbid:AAA");
  // The conversion tasks find the credential through the back end they
  // look up in the registry.
  EXPECT_NE(dynamic_cast<folivo::KNVRCThirdPartyAuthenticating*>(static_cast<KNFileSystemProtocol*>(&linked)), nullptr);
  // Filled by the completion and checked straight after the call, so the test also requires the
  // completion to run before the fetch returns.
  std::optional<KNDropboxThirdPartyAuthentication> given;
  linked.fetchVRCThirdPartyAuthenticationWithCompletion(
      [&](const std::optional<platform::Error>& error,
          const std::optional<KNDropboxThirdPartyAuthentication>& auth) {
        EXPECT_FALSE(error);
        given = auth;
      });
  ASSERT_TRUE(given);
  EXPECT_EQ(given->tokenType, "Bearer");
  const nlohmann::json tokens = Control("/_test/tokens");
  // The server's own record of issued tokens decides: the value handed over must be among the
  // access tokens and must not be among the refresh tokens, which would give lasting access.
  EXPECT_NE(std::find(tokens["access"].begin(), tokens["access"].end(), given->accessToken),
            tokens["access"].end());
  EXPECT_EQ(std::find(tokens["refresh"].begin(), tokens["refresh"].end(), given->accessToken),
            tokens["refresh"].end());

  KNDropboxFileSystem unlinked(nullptr, "dbid:NONE");
  std::optional<long> code;
  unlinked.fetchVRCThirdPartyAuthenticationWithCompletion(
      [&](const std::optional<platform::Error>& error,
          const std::optional<KNDropboxThirdPartyAuthentication>& auth) {
        // Three outcomes stay apart: no value when the completion never ran, 0 when it ran without
        // an error, and otherwise the error's code.
        code = error ? error->code() : 0;
        EXPECT_FALSE(auth);
      });
  EXPECT_EQ(code, kFeatureUnsupportedErrorCode);
  std::optional<std::string> reason;
  EXPECT_FALSE(linked.supportsService(static_cast<KNFileServiceType>(7), &reason));
  EXPECT_EQ(reason, "0");
  EXPECT_EQ(linked.uniqueId(), "dropbox_dbid:AAA");
}

TEST_F(KNDropboxBackEnd, TheManagerKeepsOneBackEndPerLinkedAccountAndAnnouncesChanges) {
  std::vector<std::pair<std::string, const void*>> posted;
  auto& center = platform::dispatch::NotificationCenter::Default();
  // Declared after posted, so the observations are destroyed first and no handler can outlive the
  // vector it writes to.
  std::vector<platform::dispatch::Observation> observations;
  for (const std::string& name :
       {KNFileBrowserSourceConstants::notificationSourceRemoved(),
        KNFileBrowserSourceConstants::notificationSourceWantsToBeMadeActive(),
        std::string(KNFileSystemProtocolConstants::notificationFileSystemRemoved)})
    observations.push_back(center.AddObserver(
        name, nullptr, nullptr, [&posted](const platform::dispatch::Notification& note) {
          posted.emplace_back(note.name, note.sender);
        }));
  auto manager = std::make_shared<KNDropboxFileSystemManager>();
  main_.Sync([&] { manager->managerWasRegistered(); });
  // An empty Sync waits its turn behind work that the registration itself put on the main queue,
  // so the sources are read only after that has run.
  main_.Sync([] {});
  ASSERT_EQ(manager->sources().size(), 1u);
  const auto first = manager->sources()[0];
  EXPECT_EQ(first->uniqueId(), "dropbox_dbid:AAA");
  // An account that was already linked when the manager was registered is listed without any
  // notice; only later changes are announced.
  EXPECT_TRUE(posted.empty());

  // A second account: a new back end asks to be shown; the first stays the same object.
  ASSERT_TRUE(LinkAccount("dbid:BBB"));
  main_.Sync([&] { manager->updateSourcesAndSelectAccountId(std::string("dbid:BBB")); });
  ASSERT_EQ(manager->sources().size(), 2u);
  // Compares the objects, not the ids: a refresh must keep existing back ends, because other code
  // may hold on to them.
  EXPECT_EQ(manager->sources()[0], first);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, KNFileBrowserSourceConstants::notificationSourceWantsToBeMadeActive());

  // Unlinking the first: both removal notices for it, its recents archive gone.
  auto dropbox_first = std::dynamic_pointer_cast<KNDropboxFileSystem>(first);
  ASSERT_TRUE(dropbox_first->recentFilesHandler());
  posted.clear();
  utils_->unlinkAccountId("dbid:AAA");
  // Unlinking passes work between the worker and the main queue, so one wait on either would not
  // be enough; three rounds let each hop finish before the sources are read.
  for (int i = 0; i < 3; ++i) {
    worker_.Sync([] {});
    main_.Sync([] {});
  }
  ASSERT_EQ(manager->sources().size(), 1u);
  EXPECT_EQ(manager->sources()[0]->uniqueId(), "dropbox_dbid:BBB");
  ASSERT_EQ(posted.size(), 2u);
  // The order is checked too: the browser hears that the source is gone before the file system's
  // own removal notice.
  EXPECT_EQ(posted[0].first, KNFileBrowserSourceConstants::notificationSourceRemoved());
  EXPECT_EQ(posted[1].first, KNFileSystemProtocolConstants::notificationFileSystemRemoved);
}

}  // namespace
}  // namespace dropbox_file_system_test
}  // namespace app
