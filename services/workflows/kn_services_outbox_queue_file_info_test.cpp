/*
 * Checks outbox entries from three sides: what survives an archive, how the transfer status
 * appears as a task, and which text a failure gets. The archive tests go through
 * KNServicesOutboxQueueManager::entriesFromArchive(), either with an archive made from a live
 * entry or with hand-written JSON that Read() wraps, so they cover the kind names and the dropping
 * of bad entries as well as the fields. The status tests work on entries directly, with no outbox
 * behind them.
 */
#include "services/workflows/kn_services_outbox_queue_file_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/files/file_open_utils.h"
#include "app/strings/kn_string.h"
#include "platform/files/files.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/sv_bookmark_utils.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "services/workflows/testing/private_documents.h"
#include "tests/support/testing.h"

namespace folivo {
namespace outbox_entry_test {
namespace {

using Entry = KNServicesOutboxQueueFileInfo;

// Takes the root objects as comma-separated JSON and puts the archive's envelope around them, so a
// fixture spells out just its entries. The count of refused roots goes to dropped if the caller
// passes one.
std::vector<std::shared_ptr<Entry>> Read(const std::string& roots, std::size_t* dropped = nullptr) {
  return KNServicesOutboxQueueManager::entriesFromArchive(R"({"archive": "keyed", "version": 1, "root": [)" + roots +
                                                              "]}",
                                                          dropped);
}

// Called several times within a test, which relies on getting the same folder each time: below,
// the directory is created through one call and the file written under the path from another.
std::string Documents() { return testing::UsePrivateDocumentsFolder(); }

// Gives each archived field a value other than its default, so a field lost on the way cannot pass
// for one that was read back.
TEST(OutboxEntry, ArchivesEveryFieldAndReadsItBack) {
  const std::string path = Documents() + "/Reports/a.pdf";
  std::filesystem::create_directories(Documents() + "/Reports");
  // Five bytes, written before the entry is made, because the entry's record is expected to hold
  // the size 5.
  std::ofstream(path) << "12345";
  auto entry = std::make_shared<Entry>(path, std::string("asset-1"), KNFileTransferTypeExport, 4, std::string("[]"),
                                       true, std::string("dropbox"));
  EXPECT_EQ(entry->fileTransferErrorReason, app::KNString::IDS_EXPORT_FAILED_ERROR());
  EXPECT_EQ(entry->metadata()->parentID, std::optional<std::string>(KNServicesQueueFileInfoConstants::outBoxPlaceHolderParentID));
  EXPECT_EQ(entry->metadata()->size, 5u);
  EXPECT_EQ(entry->name(), "a.pdf");
  EXPECT_EQ(entry->serviceConnector(), "dropbox");
  entry->exportFormat = "docx";
  entry->exportLanguage = "en-us";
  entry->convertedFilename = "a.docx";
  entry->timestamp = platform::settings::Date{1.5e9};
  entry->uploadedAssetID = "asset-2";
  // Set although it is not archived: the check further down expects it to be gone after reading.
  entry->uploadedPath = "/cache/asset-2/a.pdf";
  entry->fileConversionIntermediateState = 3;
  entry->setFileTransferStatus(KNFileTransferStatusInterrupted);
  entry->setAutoRetryAttempts(1);
  const auto read = KNServicesOutboxQueueManager::entriesFromArchive(
      pods::BBKeyedArchiver::archivedDataWithRootObjects({entry}));
  // Stops the test here if nothing was read, as the next line takes the first element.
  ASSERT_EQ(read.size(), 1u);
  const Entry& back = *read[0];
  EXPECT_EQ(back.path(), path);
  EXPECT_EQ(back.assetID(), "asset-1");
  EXPECT_EQ(back.fileTransferType(), KNFileTransferTypeExport);
  EXPECT_EQ(back.fileTransferStatus(), KNFileTransferStatusInterrupted);
  EXPECT_EQ(back.autoRetryAttempts(), 1u);
  EXPECT_EQ(back.exportFormat, entry->exportFormat);
  EXPECT_EQ(back.exportLanguage, entry->exportLanguage);
  EXPECT_EQ(back.convertedFilename, entry->convertedFilename);
  EXPECT_EQ(back.timestamp, entry->timestamp);
  EXPECT_EQ(back.uploadedAssetID, entry->uploadedAssetID);
  EXPECT_EQ(back.uploadedPath, std::nullopt) << "the copy's path is this run's";
  EXPECT_EQ(back.fileConversionIntermediateState, 3);
  EXPECT_EQ(back.fileTransferErrorReason, entry->fileTransferErrorReason);
  EXPECT_EQ(back.metadata()->lastPageIndex, 4);
  EXPECT_EQ(back.taskCategory(), KNOutboxTaskConstants::taskCategoryConversion());
  // The entry was stored with the transfer status KNFileTransferStatusInterrupted, which as a task
  // counts as in progress and not as KNOutboxTaskStatusInterrupted.
  EXPECT_EQ(back.taskStatus(), KNOutboxTaskStatusInProgress);
}

// Each row is an archive of its own. A bad entry must cost itself and not its neighbours, so names
// lists the survivors in order and dropped counts the rest.
TEST(OutboxEntry, FixturesOfEveryForm) {
  const std::string docs = Documents();
  const std::string metadata = R"({"$kind": "SVLanthorFileMetadata", "id": "m1", "name": "m.pdf", "source": "native"})";
  // In the last row, for example, four roots go in: an unknown kind, the number 5, a metadata
  // record, which is a known kind but no entry, and a good entry. That leaves k.pdf and a count of
  // 3.
  const struct {
    const char* what;
    std::string roots;
    std::vector<std::string> names;  // of the entries read, in order
    std::size_t dropped;
  } rows[] = {
      {"the current form", R"({"$kind": "KNServicesOutboxQueueFileInfo", "path": ")" + docs +
                               R"(/m.pdf", "metadata": )" + metadata + R"(, "fileTransferType": 2, "fileTransferStatus": 0})",
       {"m.pdf"}, 0},
      {"both legacy entry names and the legacy record name",
       R"({"$kind": "PKNLanthorOutboxFileInfo", "path": "/x/a.pdf"}, {"$kind": "PKNServicesOutboxFileInfo", "path": "/x/b.pdf",)"
       R"( "metadata": {"$kind": "KNLanthorFileMetadata", "id": "b1", "name": "b.pdf"}})",
       {"a.pdf", "b.pdf"}, 0},
      {"the older form", R"({"$kind": "PKNLanthorOutboxFileInfo", "path": "/x/old.pdf", "assetID": "o1",)"
                         R"( "fileAttributes": {"NSFileSize": 12, "NSFileModificationDate": 1000, "NSFileType": "NSFileTypeRegular"},)"
                         R"( "lastViewedPagenum": 7})",
       {"old.pdf"}, 0},
      {"a path that is no string", R"({"$kind": "KNServicesOutboxQueueFileInfo", "path": 5}, {"$kind": "KNServicesOutboxQueueFileInfo", "path": "/x/ok.pdf"})",
       {"ok.pdf"}, 1},
      {"a record of the wrong kind", R"({"$kind": "KNServicesOutboxQueueFileInfo", "path": "/x/a.pdf", "metadata": {"$kind": "PKNLanthorFileInfo", "path": "/x"}})",
       {}, 1},
      {"a record that is no object", R"({"$kind": "KNServicesOutboxQueueFileInfo", "path": "/x/a.pdf", "metadata": "m"})", {}, 1},
      {"a status that is no number", R"({"$kind": "KNServicesOutboxQueueFileInfo", "path": "/x/a.pdf", "fileTransferStatus": "1"})", {}, 1},
      {"an older asset id that is no string", R"({"$kind": "PKNLanthorOutboxFileInfo", "path": "/x/a.pdf", "assetID": 3})", {}, 1},
      {"older attributes that are no dictionary", R"({"$kind": "PKNLanthorOutboxFileInfo", "path": "/x/a.pdf", "fileAttributes": []})", {}, 1},
      {"a reason that is no string", R"({"$kind": "KNServicesOutboxQueueFileInfo", "path": "/x/a.pdf", "fileTransferErrorReason": 1})", {}, 1},
      {"an uploaded asset id that is no string", R"({"$kind": "KNServicesOutboxQueueFileInfo", "path": "/x/a.pdf", "uploadedAssetID": 7})", {}, 1},
      {"a time stamp that is no date", R"({"$kind": "KNServicesOutboxQueueFileInfo", "path": "/x/a.pdf", "timestamp": "now"})", {}, 1},
      {"unknown kinds and elements of another kind",
       R"({"$kind": "NSObject"}, 5, {"$kind": "SVLanthorFileMetadata", "id": "z"}, {"$kind": "KNServicesOutboxQueueFileInfo", "path": "/x/k.pdf"})",
       {"k.pdf"}, 3},
  };
  for (const auto& row : rows) {
    // No row expects 99, so a reader that leaves the count unset fails even in the rows that
    // expect 0.
    std::size_t dropped = 99;
    const auto entries = Read(row.roots, &dropped);
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry->name());
    EXPECT_EQ(names, row.names) << row.what;
    EXPECT_EQ(dropped, row.dropped) << row.what;
  }
  // The older form's record.
  const auto old = Read(R"({"$kind": "PKNLanthorOutboxFileInfo", "path": "/x/old.pdf", "assetID": "o1",)"
                        R"( "fileAttributes": {"NSFileSize": 12, "NSFileModificationDate": 1000}, "lastViewedPagenum": 7})");
  // The older form has no metadata record; one must be built from the loose asset id, file
  // attributes and page number.
  ASSERT_EQ(old.size(), 1u);
  const auto& record = *old[0]->metadata();
  EXPECT_EQ(record.assetID, "o1");
  // Spelled out rather than taken from the constant, so a change of the text itself shows up here.
  EXPECT_EQ(record.parentID, std::optional<std::string>("outBoxPlaceHolderParentID"));
  EXPECT_EQ(record.size, 12u);
  EXPECT_EQ(record.modifiedDate, platform::settings::Date{1000});
  EXPECT_EQ(record.lastPageIndex, 7);
  // The fixture says nothing of bookmarks, sharing or source, so this and the next two checks pin
  // the defaults: the empty bookmark text, not shared, and the native connector.
  EXPECT_EQ(record.userBookmarksJSONString, SVBookmarkUtils::shared().emptyUserBookmarkString());
  EXPECT_FALSE(record.isShared);
  EXPECT_EQ(old[0]->serviceConnector(), "native");
}

// An archive can outlive the home directory it was written under. The part after the documents
// folder's name, here /Reports/a.pdf, is kept and put under the current folder; the file itself is
// not created for this.
TEST(OutboxEntry, APathOfAnEarlierHomeIsReadUnderTheCurrentOne) {
  const std::string docs_name = pods::lastPathComponent(Documents());
  const auto entries = Read(R"({"$kind": "KNServicesOutboxQueueFileInfo", "path": "/home/someone-else/)" + docs_name +
                            R"(/Reports/a.pdf"})");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->path(), Documents() + "/Reports/a.pdf");
}

// The row's second line names what it waits with: the copy's size, the
// connector it goes to; no token is left unfilled.
TEST(OutboxEntry, StatusTextsFillTheirTokens) {
  folivo::testing::TemporaryDirectory folder;
  const std::string path = (folder.path() / "a.pdf").string();
  // Binary mode keeps the size at exactly 2048 bytes, the number that the pending text is compared
  // with below.
  std::ofstream(path, std::ios::binary) << std::string(2048, 'x');
  // Runs through the same states as the table in the next test, -1 included, so a state with a
  // text of its own cannot be missed there.
  for (const std::int64_t status : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) {
    // An entry on the stack will do here, since setting a status and asking for the text do not
    // need shared ownership; reporting a failure would.
    Entry entry(path, std::nullopt, KNFileTransferTypeUpload, -1, std::nullopt, false, std::nullopt);
    entry.setFileTransferStatus(status);
    const std::string text = entry.statusText();
    // A dollar sign left in the text means that a token was not replaced.
    EXPECT_EQ(text.find('$'), std::string::npos) << status << ": " << text;
    // By the table in the next test this holds for status 0 alone: it can execute without being a
    // recoverable failure, while 2 and 7 are both.
    if (entry.taskStatus() == KNOutboxTaskStatusPending) {
      EXPECT_NE(text.find(app::FileOpenUtils::stringForFileSize(2048)), std::string::npos) << text;
    }
  }
}

// Pins the mapping from transfer status to task state. Executable entries are 0, 2 and 7, running
// ones 1, 5 and 6, and 4 is the one permanent failure; 3 and -1 are none of these.
TEST(OutboxEntry, TaskViewOfTheTransferStates) {
  const struct {
    std::int64_t status;
    bool can_execute, recoverable, permanent, in_progress;
  } rows[] = {{0, true, false, false, false},  {1, false, false, false, true}, {2, true, true, false, false},
              {3, false, false, false, false}, {4, false, false, true, false}, {5, false, false, false, true},
              {6, false, false, false, true},  {7, true, true, false, false},  {-1, false, false, false, false}};
  for (const auto& row : rows) {
    Entry entry("/x/a.pdf", std::nullopt, KNFileTransferTypeUpload, -1, std::nullopt, false, std::nullopt);
    // Made anew for each row, so the count of 2 covers a single status change: one call before it
    // and one after.
    int heard = 0;
    auto observation = entry.Observe(KNOutboxTaskConstants::taskStatusPropertyName(),
                                     [&](std::string_view, platform::dispatch::Change) { ++heard; });
    entry.setFileTransferStatus(row.status);
    EXPECT_EQ(heard, 2) << "will and did";
    EXPECT_EQ(entry.canExecute(), row.can_execute) << row.status;
    EXPECT_EQ(entry.statusRecoverableFailure(), row.recoverable) << row.status;
    EXPECT_EQ(entry.statusPermanentFailure(), row.permanent) << row.status;
    EXPECT_EQ(entry.statusInProgress(), row.in_progress) << row.status;
    EXPECT_FALSE(entry.statusText().empty());
  }
  Entry upload("/x/a.pdf", std::nullopt, KNFileTransferTypeUpload, -1, std::nullopt, false, std::nullopt);
  EXPECT_EQ(upload.taskCategory(), KNOutboxTaskConstants::taskCategoryUpload());
  EXPECT_EQ(upload.fileTransferErrorReason, "");
  // makeExport() also serves a creation, here without format or language. The reason must follow
  // the type that is passed, and the page must be -1.
  auto create = Entry::makeExport("/x/a.docx", std::nullopt, KNFileTransferTypeCreate, std::nullopt, std::nullopt,
                                  std::nullopt);
  EXPECT_EQ(create->fileTransferErrorReason, app::KNString::IDS_CREATE_FAILED_ERROR());
  EXPECT_EQ(create->metadata()->lastPageIndex, -1);
  EXPECT_FALSE(create->isDirectory());
}

TEST(OutboxEntry, FailureReasons) {
  // Builds an error as the file service reports it, with the code nested under "error". A null
  // code leaves that entry out, which exercises the fall-back to the status and the general texts.
  auto service = [](long status, const char* code) {
    platform::Error::UserInfo info;
    if (code)
      info["error"] = platform::settings::Value(platform::settings::Dictionary{{"code", std::string(code)}});
    return platform::Error(SVServicesConstants::servicesErrorDomain, status, info);
  };
  EXPECT_EQ(KNOutboxFailureReason(service(500, nullptr), true), app::KNString::IDS_CLOUD_UPLOAD_ERROR());
  EXPECT_EQ(KNOutboxFailureReason(service(500, nullptr), false), app::KNString::IDS_CLOUD_FILE_UPDATE_ERROR());
  EXPECT_EQ(KNOutboxFailureReason(service(403, "QuotaExceeded"), true), app::KNString::IDS_CLOUD_UPLOAD_QUOTA_ERROR());
  EXPECT_EQ(KNOutboxFailureReason(service(409, "DuplicateName"), true), app::KNString::IDS_CLOUD_UPLOAD_DUPLICATE_ERROR());
  // With no code given, the status alone selects the text, and it does so for updates; the 500
  // above has no such text and gets the general one.
  EXPECT_EQ(KNOutboxFailureReason(service(404, nullptr), false), app::KNString::IDS_CLOUD_FILE_UPDATE_ERROR_FILE_NOT_FOUND());
  // An error of another domain skips the service's codes altogether and gets the general upload
  // text.
  EXPECT_EQ(KNOutboxFailureReason(platform::Error("x", 1), true), app::KNString::IDS_CLOUD_UPLOAD_ERROR());
}

}  // namespace
}  // namespace outbox_entry_test
}  // namespace folivo
