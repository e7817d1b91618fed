// What a cloud file answers without the service: its back end's ids, names
// it accepts, saving back through the installed upload, archives.
#include "app/cloudfiles/pkn_lanthor_file_info.h"

#include <gtest/gtest.h>

#include "app/files/testing/print_rows.h"
#include "app/files/testing/test_file_info.h"
#include "app/files/kn_persistent_file_metadata.h"
#include "pods/building-blocks/keyed_archive.h"
#include "services/cloud/sv_services.h"

namespace app {
namespace {

// Builds a file over a new record with no modification date. An empty path argument selects the
// made-up default, so Cloud("f", "a.pdf") lies at "/c/f/a.pdf"; a test that needs a path inside
// the real cloud folder passes its own.
std::shared_ptr<PKNLanthorFileInfo> Cloud(const std::string& id, const std::string& name,
                                          const std::string& source = "native", const std::string& path = "") {
  auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
  record->assetID = id;
  record->name = name;
  record->source = source;
  record->lastPageIndex = 4;
  return std::make_shared<PKNLanthorFileInfo>(record, std::nullopt, path.empty() ? "/c/" + id + "/" + name : path);
}

class SaveBackTest : public ::testing::Test {
 protected:
  // The installed upload is static, so it would outlive the test, and the one installed below
  // captures locals of the test body by reference. An empty function takes it out again.
  void TearDown() override { PKNLanthorFileInfo::installSaveBack({}); }
};

TEST(LanthorFileInfo, TheBackEndInstanceFollowsTheSource) {
  EXPECT_EQ(Cloud("a", "a.pdf")->fileSystemUniqueId(), "connector_native");
  EXPECT_EQ(Cloud("a", "a.pdf", "dropbox")->fileSystemUniqueId(), "connector_dropbox");
  // Without a record there is no source to read, so the class's own constant answers. The static
  // helper below treats an absent connector as "native" instead.
  EXPECT_EQ(PKNLanthorFileInfo(nullptr, std::nullopt, "/x").fileSystemUniqueId(), PKNLanthorFileInfo::kFileSystemUniqueId);
  EXPECT_EQ(PKNLanthorFileInfo::fileSystemUniqueIdForConnector(std::nullopt), "connector_native");
}

TEST(LanthorFileInfo, TheSameAssetIsTheSameFile) {
  // The first two share an id but differ in name and therefore in path; the third shares the first
  // one's name but not its id. Only the id may decide.
  const auto a = Cloud("id1", "a.pdf"), renamed = Cloud("id1", "b.pdf"), other = Cloud("id2", "a.pdf");
  EXPECT_TRUE(a->isSameFileAs(*renamed));
  EXPECT_FALSE(a->isSameFileAs(*other));
}

TEST(LanthorFileInfo, CapabilitiesOfFilesAndFolders) {
  const auto file = Cloud("f", "a.pdf");
  // The record is copied before the folder flag is set, so the file under test keeps its own
  // record unchanged.
  auto folder_record = std::make_shared<folivo::SVLanthorFileMetadata>(*file->metadata());
  folder_record->isFolder = true;
  const PKNLanthorFileInfo folder(folder_record, std::nullopt, "/c/f");
  EXPECT_TRUE(file->canDelete());
  EXPECT_TRUE(file->canRename());
  EXPECT_TRUE(file->canMove());
  EXPECT_FALSE(folder.canMove());
  EXPECT_FALSE(file->canDuplicate());
  EXPECT_FALSE(file->canMoveToPath("/x"));
  EXPECT_TRUE(file->usesOutbox());
  EXPECT_FALSE(file->fileTypeSupportedForService(KNFileServiceTypeOlvex));
}

TEST(LanthorFileInfo, PrintIsOfferedForPDFsOnly) {
  // The print operation reads PDFs: anything else would download, then fail.
  for (const testing::PrintRow& row : testing::kPrintRows) {
    // Each row gets its own copy of the record, and only the name and the folder flag vary.
    auto record = std::make_shared<folivo::SVLanthorFileMetadata>(*Cloud("f", row.name)->metadata());
    record->isFolder = row.folder;
    EXPECT_EQ(PKNLanthorFileInfo(record, std::nullopt, "/c/f/" + row.name).canPrint(), row.printable)
        << row.name << (row.folder ? " (folder)" : "");
  }
  // A path that ends in .pdf is not enough: without a record nothing is printable.
  EXPECT_FALSE(PKNLanthorFileInfo(nullptr, std::nullopt, "/c/x.pdf").canPrint());
}

TEST(LanthorFileInfo, NamesThatCannotBeALocalFileAreRefused) {
  const auto file = Cloud("f", "a.pdf");
  const struct {
    // The explicit length 3 keeps the zero byte inside the name; built from the plain literal, the
    // string would end after "a". The 300-byte name holds only allowed characters, so it is there
    // for the length check.
    std::string name;
    bool valid;
  } rows[] = {{"b.pdf", true},  {"a/b", false}, {"/", false}, {std::string("a\0b", 3), false},
              {".", false},     {"..", false},  {"", false},  {std::string(300, 'x'), false}};
  for (const auto& row : rows)
    EXPECT_EQ(file->filenameHasValidCharacters(row.name) && file->filenameIsValidLength(row.name), row.valid)
        << row.name.size() << " bytes";
}

TEST(LanthorFileInfo, DuplicateIsNotOffered) {
  const auto file = Cloud("f", "a.pdf");
  file->duplicateWithSuccess({}, {});  // no failure block: nothing at all
  std::optional<platform::Error> error;
  // The error is read straight after the call, so the failure block has to run before
  // duplicateWithSuccess returns.
  file->duplicateWithSuccess([] { FAIL() << "duplicated"; }, [&](const platform::Error& e) { error = e; });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kFeatureUnsupportedErrorCode);
}

TEST_F(SaveBackTest, SuccessOnlyOnceTheUploadIsQueued) {
  const auto file = Cloud("f", "a.pdf");
  // The page and bookmarks to be saved come from this state and not from the file's record, whose
  // last page is 4. Page 7 arriving below shows which of the two was passed on.
  auto state = std::make_shared<KNPersistentFileMetadata>();
  state->lastViewedPageIndex = 7;
  state->userBookmarksJSONString = "[1]";
  const struct {
    const char* name;
    bool installed;
    bool refuse;
    bool succeeded;
  } rows[] = {{"nothing installed", false, false, false}, {"refused", true, true, false}, {"queued", true, false, true}};
  for (const auto& row : rows) {
    int asked = 0;
    // Starts at a value that the state does not hold, so the later comparison with 7 holds only if
    // the upload was really given the page.
    std::int64_t page = -2;
    std::optional<std::string> bookmarks;
    // The lambda refers to counters of this pass of the loop. Every pass installs a new one or
    // clears the old one before storing, so none is called after its counters are gone. With
    // nothing installed, storing must report a failure, not a quiet success.
    if (row.installed)
      PKNLanthorFileInfo::installSaveBack([&, refuse = row.refuse](const PKNLanthorFileInfo& saved, std::int64_t p,
                                                                   const std::optional<std::string>& b)
                                              -> std::optional<platform::Error> {
        ++asked;
        EXPECT_EQ(saved.assetID(), "f");
        page = p;
        bookmarks = b;
        if (refuse) return platform::Error("test", 1);
        return std::nullopt;
      });
    else
      PKNLanthorFileInfo::installSaveBack({});
    int successes = 0, failures = 0;
    // Both blocks are counted right after the call, so the answer has to come before
    // storeWithSuccess returns, and exactly one of the two blocks may run, once.
    file->storeWithSuccess([&] { ++successes; }, [&](const platform::Error&) { ++failures; }, {}, state);
    EXPECT_EQ(successes, row.succeeded ? 1 : 0) << row.name;
    EXPECT_EQ(failures, row.succeeded ? 0 : 1) << row.name;
    EXPECT_EQ(asked, row.installed ? 1 : 0) << row.name;
    if (row.installed) {
      EXPECT_EQ(page, 7) << row.name;
      EXPECT_EQ(bookmarks, "[1]") << row.name;
    }
  }
}

TEST(LanthorFileInfo, AnArchiveReadsBackAndOneThatClimbsOutDoesNot) {
  // The archive carries its kind only as a name under "$kind", so the kind is registered before
  // anything is read back.
  PKNLanthorFileInfo::registerKind();
  // The round trip uses a path under the real cloud folder, unlike the default "/c/..." paths of
  // the other tests, because reading back checks where the path leads.
  const std::string local = folivo::SVServices::pathToLanthorRootFolder() + "/id1/a.pdf";
  const auto file = Cloud("id1", "a.pdf", "native", local);
  const auto back = std::dynamic_pointer_cast<PKNLanthorFileInfo>(
      pods::BBKeyedUnarchiver::unarchiveRootObject(pods::BBKeyedArchiver::archivedDataWithRootObject(*file)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->path(), local);
  EXPECT_EQ(back->assetID(), "id1");
  for (const char* path : {"/../../etc/passwd", "/x/../../y"}) {
    // Written by hand, since the archiver would need a file with such a path first. The second
    // path starts harmlessly, but its two ".." steps undo more than the one "x" before them.
    const std::string archive = std::string(R"({"$kind": "PKNLanthorFileInfo", "path": ")") + path + "\"}";
    EXPECT_EQ(pods::BBKeyedUnarchiver::unarchiveRootObject(archive), nullptr) << path;
  }
}

TEST(LanthorFileInfo, UploadableToTheStoreWhenTheCopyIsNotTheStoresOwn) {
  const auto store = std::make_shared<testing::TestFileSystem>(PKNLanthorFileInfo::kFileSystemId, "connector_native", nullptr);
  const auto dropbox = std::make_shared<testing::TestFileSystem>("dropbox", "dropbox-1", nullptr);
  // This file has neither an asset id nor a path in the cloud folder, while the next one has both.
  // The same outside file is then offered to another file system, so that refusal depends on the
  // target alone.
  const auto outside = Cloud("", "a.pdf", "native", "/home/u/Documents/a.pdf");
  const auto cached = Cloud("id9", "a.pdf", "native", folivo::SVServices::pathToLanthorRootFolder() + "/id9/a.pdf");
  EXPECT_TRUE(outside->canUploadToFileSystem(*store));
  EXPECT_FALSE(outside->canUploadToFileSystem(*dropbox));
  EXPECT_FALSE(cached->canUploadToFileSystem(*store)) << "the store's copy without a cache entry";
}

}  // namespace
}  // namespace app
