/*
 * Exercises the Dropbox file info object at two levels. The model tests work on local state: a
 * copy in the cache folder, the marks stored on that copy, archives and notifications. The linked
 * tests put a file on a test server, list it to get an info object, and run a load or store whose
 * callbacks Run collects into one outcome. Requests run on a worker queue and answers on the main
 * queue, so a test that looks at leftovers after a callback first drains the worker and then main.
 * Objects for the same remote file share state through the copy on disk, which is why many tests
 * make a second or third object and expect it to see the first one's work.
 */
#include "app/dropbox/pkn_dropbox_file_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/testing/dropbox_fixture.h"
#include "engine/store/security/sha_digest.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/http_client.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "pods/networking/zfk_url_strings.h"
#include "services/dropbox/dropbox_wire.h"
#include "tests/support/test_server.h"

namespace app {
namespace dropbox_file_info_test {
namespace {

using PKNDropboxLinkedFixture = testing::DropboxLinkedFixture;

namespace fs = std::filesystem;
using folivo::DropboxMetadata;
using folivo::testing::TestServer;
using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::settings::UserDefaults;

// Builds a file record from a display path, deriving the lowered path and the name from it; the
// revision and size can be set when a test compares them.
DropboxMetadata FileRecord(const std::string& display, const std::string& rev = "0001",
                           std::uint64_t size = 3) {
  DropboxMetadata metadata;
  metadata.kind = DropboxMetadata::Kind::kFile;
  metadata.path_display = display;
  std::string lower = display;
  // Works byte by byte, and the cast to unsigned char is needed because tolower is undefined for
  // negative values, which the bytes of a UTF-8 letter may be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The lowered path gets a leading slash while path_display keeps its spelling: "../x" gives
  // path_lower "/../x".
  metadata.path_lower = lower.empty() || lower[0] != '/' ? "/" + lower : lower;
  // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole string becomes the
  // name.
  metadata.name = display.substr(display.rfind('/') + 1);
  metadata.rev = rev;
  metadata.size = size;
  metadata.client_modified = "2026-01-02T03:04:05Z";
  return metadata;
}

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a content
// mismatch rather than an exception.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, std::size_t size) {
  // An ofstream does not create folders, so the slot folder has to exist before the file is
  // opened.
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of the statement, so the full size is on disk when
  // the caller measures it or changes its time.
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Sums regular files only and adds nothing for folders, giving a figure to hold against the totals
// the trim reports. A missing root throws.
std::uint64_t TreeBytes(const fs::path& root) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

class PKNDropboxFileInfoModel : public testing::DropboxFixture {
 protected:
  // Replaces the base class's SetUp without calling it, so Install is the one step run here before
  // each model test.
  void SetUp() override { Install(""); }
};

TEST_F(PKNDropboxFileInfoModel, ReferenceCountsLiveOnTheCopyAndStopAtZero) {
  auto info = PKNDropboxFileInfo::make("dbid:AAA", FileRecord("/Work/A.pdf"));
  ASSERT_TRUE(info);
  info->removeReference();  // no copy: nothing
  EXPECT_FALSE(info->isReferenced());
  // The process id keeps two test runs on the same machine from sharing this source file.
  const fs::path source =
      fs::temp_directory_path() / ("dropbox-src-" + std::to_string(getpid()) + ".pdf");
  std::ofstream(source) << "%PDF";
  std::optional<platform::Error> error;
  ASSERT_TRUE(info->populateFileCacheWithDataFromFilePath(source.string(), &error));
  const std::string copy = *info->cachedFilePath();
  // Populating the cache also marks the copy with the lowered remote path and the revision from
  // the record.
  EXPECT_EQ(PKNDropboxFileInfo::remotePathAtPath(copy), "/work/a.pdf");
  EXPECT_EQ(PKNDropboxFileInfo::revisionAtPath(copy), "0001");
  // A second time: the copy exists (516), nothing changes.
  EXPECT_FALSE(info->populateFileCacheWithDataFromFilePath(source.string(), &error));
  EXPECT_EQ(error->code(), PKNDropboxFileInfo::kFileExistsErrorCode);

  info->removeReference();
  // The raw attribute is read here: a removal at zero leaves the text "0", not a negative number.
  EXPECT_EQ(platform::files::GetAttribute(copy, PKNDropboxFileInfo::dropbox_refCount()), "0");
  info->addReference();
  // The duplicate is a separate object that points at the same copy, so one reference added
  // through each gives a count of 2 on the file.
  auto other = std::static_pointer_cast<PKNDropboxFileInfo>(info->copy());
  other->addReference();
  EXPECT_EQ(PKNDropboxFileInfo::refCountAtPath(copy), 2);
  EXPECT_TRUE(info->isReferenced());
  // Three removals against a count of 2 go 1, 0, 0; the last must not take it below zero. All go
  // through the duplicate, yet the first object also reads as unreferenced.
  for (int i = 0; i < 3; ++i) other->removeReference();
  EXPECT_EQ(PKNDropboxFileInfo::refCountAtPath(copy), 0);
  EXPECT_FALSE(info->isReferenced());
  fs::remove(source);
}

// Two accounts hold a file with the same path and revision, so the account id is all that tells
// them apart.
TEST_F(PKNDropboxFileInfoModel, IdentityAndTheMetadataFanOutKeyOnAccountAndPath) {
  auto a = PKNDropboxFileInfo::make("dbid:AAA", FileRecord("/Same.pdf", "0001"));
  auto b = PKNDropboxFileInfo::make("dbid:BBB", FileRecord("/Same.pdf", "0001"));
  EXPECT_FALSE(a->isSameFileAs(*b));
  EXPECT_TRUE(a->isSameFileAs(*a->copy()));
  // Names the file by its account and its old lowered path. The checks follow directly, so the
  // observers must have run by the time Post returns. Only the object of dbid:AAA moves to "0002",
  // and its originalRev stays at "0001".
  platform::dispatch::NotificationCenter::Default().Post(
      PKNDropboxFileInfo::notificationDBMetadataChanged(), nullptr,
      {{PKNDropboxFileInfo::kAccountIdKey, std::string("dbid:AAA")},
       {PKNDropboxFileInfo::kOldRemotePathKey, std::string("/same.pdf")},
       {PKNDropboxFileInfo::kNewMetadataKey, FileRecord("/Same.pdf", "0002")}});
  EXPECT_EQ(a->rev(), "0002");
  EXPECT_EQ(b->rev(), "0001");
  EXPECT_EQ(a->originalRev(), "0001");
}

// An archive of the file information's kind with the fields given.
struct RawArchive : pods::BBCoding {
  // Entries go into the archive as given, so a test can leave a key out or store a value that the
  // real encoder would not write.
  platform::settings::Dictionary fields;
  // Using the file info's own kind makes the unarchiver build a PKNDropboxFileInfo from these
  // fields.
  std::string archiveKind() const override { return PKNDropboxFileInfo::kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override {
    for (const auto& [key, value] : fields) coder.encodeValue(key, value);
  }
};

// Returns null when the archive is refused. The kind is registered first, because the unarchiver
// needs it to find the class.
std::shared_ptr<PKNDropboxFileInfo> Decoded(const RawArchive& archive) {
  PKNDropboxFileInfo::registerKind();
  return std::dynamic_pointer_cast<PKNDropboxFileInfo>(pods::BBKeyedUnarchiver::unarchiveRootObject(
      pods::BBKeyedArchiver::archivedDataWithRootObject(archive)));
}

TEST_F(PKNDropboxFileInfoModel, ArchivesResolveUnderTheCurrentRootAndHostileOnesKeepNoCopy) {
  using platform::settings::Value;
  auto info = PKNDropboxFileInfo::make("dbid:AAA", FileRecord("/Docs/Plan.pdf", "0007", 1234));
  // The test writes no file at this path, so the comparison after the round trip is about the path
  // alone.
  info->setCachedFilePath(KNDropboxUtils::fileCacheFolder() +
                          "/dbid:AAA/11111111-1111-1111-1111-111111111111/Plan.pdf");
  PKNDropboxFileInfo::registerKind();
  const auto round =
      std::dynamic_pointer_cast<PKNDropboxFileInfo>(pods::BBKeyedUnarchiver::unarchiveRootObject(
          pods::BBKeyedArchiver::archivedDataWithRootObject(*info)));
  ASSERT_TRUE(round);
  EXPECT_TRUE(round->isSameFileAs(*info));
  EXPECT_EQ(round->cachedFilePath(), info->cachedFilePath());
  EXPECT_EQ(round->size(), 1234u);
  EXPECT_EQ(round->rev(), "0007");
  EXPECT_EQ(round->displayDate(), info->displayDate());

  // Written under another root, read under this one: the same account,
  // slot and name; a hostile path keeps no copy.
  struct Row {
    // The path below the cache root, beginning with a slash; the current root is put in front of
    // it when decoding.
    const char* stripped;
    bool kept;
  };
  // The refused rows each break the account/slot/name shape differently: one climbs from AAA into
  // BBB, one names an account other than accountId, one has two plain folders where a single slot
  // belongs, and one climbs out of the root.
  for (const Row& row : std::vector<Row>{
           {"/dbid:AAA/11111111-1111-1111-1111-111111111111/Plan.pdf", true},
           {"/dbid:AAA/../dbid:BBB/11111111-1111-1111-1111-111111111111/Plan.pdf", false},
           {"/dbid:BBB/11111111-1111-1111-1111-111111111111/Plan.pdf", false},
           {"/dbid:AAA/a/b/Plan.pdf", false},
           {"/../../etc/passwd", false},
       }) {
    RawArchive archive;
    archive.fields = {{"accountId", Value("dbid:AAA")},
                      {"remotePath", Value("/docs/plan.pdf")},
                      {"pathDisplay", Value("Docs/Plan.pdf")},
                      {"cachedFilePathWithfileCacheFolderStripped", Value(row.stripped)}};
    const auto decoded = Decoded(archive);
    // A bad cache path costs the object only its copy; the rest of the archive still decodes.
    ASSERT_TRUE(decoded) << row.stripped;
    EXPECT_EQ(decoded->cachedFilePath().has_value(), row.kept) << row.stripped;
    if (row.kept) {
      EXPECT_EQ(*decoded->cachedFilePath(),
                KNDropboxUtils::fileCacheFolder() +
                    "/dbid:AAA/11111111-1111-1111-1111-111111111111/Plan.pdf");
    }
    // Without "size" and "isReadOnlyObj": 0 and no.
    EXPECT_EQ(decoded->size(), 0u);
    EXPECT_FALSE(decoded->isReadOnly());
    // The archived display path had no leading slash; decoding adds it.
    EXPECT_EQ(decoded->pathDisplay(), "/Docs/Plan.pdf");
  }
  RawArchive hostile;
  // A bad account id is treated more strictly than a bad cache path: no object comes back at all.
  hostile.fields = {{"accountId", Value("../dbid:AAA")}, {"remotePath", Value("/x.pdf")}};
  EXPECT_FALSE(Decoded(hostile));
}

TEST_F(PKNDropboxFileInfoModel, HostileServerNamesMakeNoSlotOutsideTheAccount) {
  const std::string root = KNDropboxUtils::fileCacheFolder();
  struct Row {
    std::string display;
    bool slot;
  };
  // Only the last path component names the file in a slot, so "/a/../../b" becomes "b" and is
  // accepted, while "/a/.." ends in ".." and is refused. The explicit length 8 keeps the NUL byte
  // inside the string; without it the literal would end at "/a".
  for (const Row& row : std::vector<Row>{{"../x", true},
                                         {"/a/../../b", true},
                                         {"/a/..", false},
                                         {std::string("/a\0b.pdf", 8), false},
                                         {"/" + std::string(300, 'n'), false},
                                         {"/ok.pdf", true}}) {
    auto info = PKNDropboxFileInfo::make("dbid:AAA", FileRecord(row.display));
    const auto slot = info->createNewCachedFilePath();
    EXPECT_EQ(slot.has_value(), row.slot) << row.display;
    if (!slot) continue;
    // canonical fails on a path that does not exist, so the slot's file has to be written first.
    std::ofstream(*slot) << "x";
    const std::string real = fs::canonical(*slot).string();
    // canonical resolves ".." and symbolic links on both sides, so the prefix test compares real
    // locations rather than spellings.
    EXPECT_EQ(real.rfind(fs::canonical(root).string() + "/dbid:AAA/", 0), 0u) << real;
  }
  // An account id containing a slash would name a nested folder, so it gets no cache folder.
  EXPECT_EQ(KNDropboxUtils::fileCacheFolderForAccountId("dbid:a/b"), "");
}

TEST_F(PKNDropboxFileInfoModel, TrimRemovesOldestUnreferencedSlotsBelowTenMiBAndNothingElse) {
  constexpr std::size_t kMiB = 1u << 20;
  struct Row {
    int copies;  // of 1 MiB each, oldest first
    bool aggressive;
    int removed;  // slots
    bool referenced_kept;
  };
  // With 12 copies the tree holds 12 MiB - 512 + 20 bytes. Removing copies 1 and 2 leaves 10 MiB -
  // 492, just below the limit, so trimming stops at two slots. Nine copies start below it and lose
  // none; the aggressive row removes all three unreferenced slots whatever the size.
  for (const Row& row :
       std::vector<Row>{{9, false, 0, true}, {12, false, 2, true}, {4, true, 3, true}}) {
    const std::string root = KNDropboxUtils::fileCacheFolder();
    // Each row starts from an empty cache, as copies left from the row before would count towards
    // the total.
    fs::remove_all(root);
    std::vector<fs::path> copies;
    for (int i = 0; i < row.copies; ++i) {
      char slot[40];
      // Fills a slot-shaped name of 36 characters, which fits the 40-byte buffer with its
      // terminator; the index keeps the slots distinct.
      std::snprintf(slot, sizeof slot, "%08d-0000-4000-8000-000000000000", i);
      const fs::path file = fs::path(Account("dbid:AAA")) / slot / "f.pdf";
      // The 512 bytes taken off the first copy outweigh the two 10-byte files below. Without this,
      // two removals would leave 10 MiB + 20 bytes and a third slot would have to go.
      WriteFile(file, kMiB - (i == 0 ? 512 : 0));
      // Ages run from 100 hours for copy 0 downwards, one hour apart. The time is set after
      // writing, since writing would reset it.
      fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
      copies.push_back(file);
    }
    // The oldest is referenced; a stray file and a non-slot folder beside.
    PKNDropboxFileInfo::setRefCount(1, copies[0].string());
    WriteFile(fs::path(Account("dbid:AAA")) / "stray.pdf", 10);
    WriteFile(fs::path(Account("dbid:BBB")) / "notaslot" / "g.pdf", 10);
    const std::uint64_t before = TreeBytes(root);
    const auto result = PKNDropboxFileInfo::trimFileCache(root, row.aggressive);
    EXPECT_EQ(result.total_before, before);
    EXPECT_EQ(static_cast<int>(result.slots_removed), row.removed) << row.copies;
    EXPECT_EQ(TreeBytes(root), result.total_after);
    if (row.copies > 10 && !row.aggressive) {
      EXPECT_LT(result.total_after, PKNDropboxFileInfo::kTrimThreshold);
    }
    EXPECT_TRUE(fs::exists(copies[0]));
    EXPECT_TRUE(fs::exists(fs::path(Account("dbid:AAA")) / "stray.pdf"));
    EXPECT_TRUE(fs::exists(fs::path(Account("dbid:BBB")) / "notaslot" / "g.pdf"));
    // The oldest unreferenced go first.
    for (int i = 1; i <= row.removed; ++i) EXPECT_FALSE(fs::exists(copies[i].parent_path())) << i;
    // In the aggressive row 3 + 1 equals 4, meaning the last copy was itself removed, so this
    // check does not apply there.
    if (row.removed + 1 < row.copies) {
      EXPECT_TRUE(fs::exists(copies.back()));
    }
  }
  // A copy waiting in the outbox stays, though unreferenced, even when purging aggressively.
  const fs::path queued =
      fs::path(Account("dbid:AAA")) / "44444444-0000-4000-8000-000000000000" / "q.pdf";
  WriteFile(queued, 10);
  // The predicate receives a copy's path and returns true to hold it back, which applies even in
  // aggressive mode.
  PKNDropboxFileInfo::trimFileCache(
      KNDropboxUtils::fileCacheFolder(), true,
      [&](const std::string& path) { return path == queued.string(); });
  EXPECT_TRUE(fs::exists(queued));
  // The start-up reset.
  PKNDropboxFileInfo::resetReferenceCounts(KNDropboxUtils::fileCacheFolder());
  // The referenced copy of the last row survived the trims with a count of 1, so the reset has
  // something to clear.
  for (const auto& entry : fs::recursive_directory_iterator(KNDropboxUtils::fileCacheFolder()))
    EXPECT_EQ(PKNDropboxFileInfo::refCountAtPath(entry.path().string()), 0);
}

TEST_F(PKNDropboxFileInfoModel, ConversionReferencesArePercentEncodedPaths) {
  struct Row {
    const char* display;
    const char* source;
    const char* parent;
  };
  // Encoding works on the bytes of the lowered path and leaves slashes alone: "é" is the two bytes
  // C3 A9, and a literal "%" becomes "%25". The parent keeps its trailing slash, and a file at the
  // top level has "/" as parent.
  for (const Row& row : std::vector<Row>{
           {"/work/a b.pdf", "/work/a%20b.pdf", "/work/"},
           {"/x.pdf", "/x.pdf", "/"},
           {"/Ré/%.pdf", "/r%C3%A9/%25.pdf", "/r%C3%A9/"},
       }) {
    auto info = PKNDropboxFileInfo::make("dbid:AAA", FileRecord(row.display));
    const auto spec = info->vrcAssetSpec();
    ASSERT_TRUE(spec);
    EXPECT_EQ(*spec->at("source").string(), PKNDropboxFileInfo::vrcDropboxURIPrefix() + row.source);
    EXPECT_EQ(*spec->at("sourceType").string(), "URI");
    EXPECT_EQ(info->vrcParentFolderURI(), PKNDropboxFileInfo::vrcDropboxURIPrefix() + row.parent);
  }
  // Built by hand, since FileRecord makes only files; no revision is set, and the info reports
  // none.
  auto folder = DropboxMetadata{};
  folder.kind = DropboxMetadata::Kind::kFolder;
  folder.path_lower = "/docs";
  folder.path_display = "Docs";
  auto info = PKNDropboxFileInfo::make("dbid:AAA", folder);
  EXPECT_TRUE(info->isDirectory());
  EXPECT_EQ(info->rev(), std::nullopt);
  EXPECT_EQ(info->size(), 0u);
  EXPECT_FALSE(info->canSharePublicLink());
  EXPECT_EQ(info->pathDisplay(), "/Docs");
  EXPECT_EQ(info->fileSystemUniqueId(), "dropbox_dbid:AAA");
  std::optional<long> code;
  // The code is read right after the call, so the failure block has to run before
  // deleteWithSuccess returns.
  info->deleteWithSuccess([] { FAIL(); },
                          [&](const platform::Error& error) { code = error.code(); });
  EXPECT_EQ(code, kFeatureUnsupportedErrorCode);
}

// ---- Transfers against the test server

TEST_F(PKNDropboxLinkedFixture, LoadsUseReferencedCurrentAndOutdatedCopiesAsTheyShould) {
  Put("/Docs/Plan.pdf", "%PDF-1.4 first");
  auto info = Listed("/docs/plan.pdf");
  // No copy: a download into a new slot, stamped.
  auto loaded = Run([&](auto s, auto f, auto p) { info->loadWithSuccess(s, f, p); });
  ASSERT_TRUE(loaded.succeeded);
  const std::string first = *info->cachedFilePath();
  EXPECT_EQ(ReadAll(first), "%PDF-1.4 first");
  EXPECT_EQ(PKNDropboxFileInfo::remotePathAtPath(first), "/docs/plan.pdf");
  ASSERT_TRUE(loaded.progress);

  // Current and unreferenced: one metadata request, no download.
  const std::size_t downloads = Count("/2/files/download");
  // A new object that has loaded nothing itself; it finds the existing copy in the cache, and the
  // matching revision mark lets it use that copy.
  auto again = Listed("/docs/plan.pdf");
  ASSERT_TRUE(Run([&](auto s, auto f, auto p) { again->loadWithSuccess(s, f, p); }).succeeded);
  EXPECT_EQ(*again->cachedFilePath(), first);
  EXPECT_EQ(Count("/2/files/download"), downloads);

  // Referenced: no request at all, even when the server has a newer one.
  again->addReference();
  Put("/Docs/Plan.pdf", "%PDF-1.4 second");
  const std::size_t requests = server_.Requests().size();
  auto third = Listed("/docs/plan.pdf");
  // Listing sends requests of its own, so the count that must stay still is taken after it.
  const std::size_t after_listing = server_.Requests().size();
  auto used = Run([&](auto s, auto f, auto p) { third->loadWithSuccess(s, f, p); });
  ASSERT_TRUE(used.succeeded);
  // The progress block is called only when a download starts, so its absence shows that the copy
  // was used directly.
  EXPECT_FALSE(used.progress);
  EXPECT_EQ(server_.Requests().size(), after_listing);
  EXPECT_GT(after_listing, requests);
  EXPECT_EQ(*third->cachedFilePath(), first);

  // Unreferenced and outdated: its slot goes, a new one holds the new revision.
  again->removeReference();
  ASSERT_TRUE(Run([&](auto s, auto f, auto p) { third->loadWithSuccess(s, f, p); }).succeeded);
  EXPECT_NE(*third->cachedFilePath(), first);
  // The whole slot folder goes, not just the file in it, before the new download gets its own
  // slot.
  EXPECT_FALSE(fs::exists(fs::path(first).parent_path()));
  EXPECT_EQ(ReadAll(*third->cachedFilePath()), "%PDF-1.4 second");
}

TEST_F(PKNDropboxLinkedFixture, ACancelledDownloadLeavesNoSlotAndReportsUserCancelled) {
  Put("/Big.pdf", std::string(100000, 'b'));
  auto info = Listed("/big.pdf");
  // Slows the server so that the cancellation arrives while the download is still under way.
  server_.Control({{"delay", 5}});
  // One more than the requests seen so far, which is the download request itself, as there is no
  // copy and so no metadata request.
  const std::size_t sent = server_.Requests().size() + 1;
  std::thread canceller;
  auto outcome = Run([&](auto s, auto f, auto p) {
    info->loadWithSuccess(s, f, [&, p](const std::shared_ptr<KNProgress>& progress) {
      p(progress);
      // The progress block runs before the download is queued. Waiting for the request inside it
      // would hold up the very call that sends it, so a separate thread waits and cancels.
      canceller = std::thread([this, sent, progress] {
        server_.WaitForRequests(sent);
        progress->cancel();
      });
    });
  });
  // The thread uses locals of this test, and destroying a std::thread that is still joinable ends
  // the program.
  canceller.join();
  server_.Control(nlohmann::json::object());
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), kUserCancelledErrorCode);
  // The failure is reported without waiting for the download to end. Draining the worker lets the
  // download return and queue its answer; draining main then runs that answer, which removes the
  // slot again if the transfer had recreated it.
  worker_.Sync([] {});
  main_.Sync([] {});
  std::size_t slots = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Account("dbid:AAA"))) ++slots;
  EXPECT_EQ(slots, 0u);
  EXPECT_FALSE(info->cachedFilePath());
}

TEST_F(PKNDropboxLinkedFixture, AStoreOverAFileChangedElsewhereKeepsBothAndSaysSo) {
  Put("/Report.pdf", "%PDF-1.4 original");
  auto info = Listed("/report.pdf");
  ASSERT_TRUE(Run([&](auto s, auto f, auto p) { info->loadWithSuccess(s, f, p); }).succeeded);
  // Rewrites the copy in place, so its revision mark stays and the store can name the revision the
  // edit was based on.
  std::ofstream(*info->cachedFilePath(), std::ios::binary) << "%PDF-1.4 our edit";

  // Unchanged on the server: replaced in place, at our revision.
  std::vector<std::string> changed;
  auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      PKNDropboxFileInfo::notificationDBMetadataChanged(), nullptr, nullptr,
      [&](const platform::dispatch::Notification& note) {
        changed.push_back(*note.Info<std::string>(PKNDropboxFileInfo::kOldRemotePathKey));
      });
  std::vector<std::string> beside;
  auto conflict = platform::dispatch::NotificationCenter::Default().AddObserver(
      PKNDropboxFileInfo::notificationSavedBesideConflict(), nullptr, nullptr,
      [&](const platform::dispatch::Notification& note) {
        beside.push_back(*note.Info<std::string>(PKNDropboxFileInfo::kNewNameKey));
      });
  ASSERT_TRUE(
      Run([&](auto s, auto f, auto p) { info->storeWithSuccess(s, f, p, nullptr); }).succeeded);
  EXPECT_EQ(ServerFile("/Report.pdf"), "%PDF-1.4 our edit");
  EXPECT_EQ(changed, std::vector<std::string>{"/report.pdf"});
  // The store moves rev on to the server's new revision, while originalRev keeps the one the
  // object was made with.
  EXPECT_NE(info->rev(), info->originalRev());

  // Changed elsewhere since: ours goes beside it, theirs stays, the user is told.
  Put("/Report.pdf", "%PDF-1.4 their edit");
  std::ofstream(*info->cachedFilePath(), std::ios::binary) << "%PDF-1.4 our second edit";
  ASSERT_TRUE(
      Run([&](auto s, auto f, auto p) { info->storeWithSuccess(s, f, p, nullptr); }).succeeded);
  EXPECT_EQ(ServerFile("/Report.pdf"), "%PDF-1.4 their edit");
  EXPECT_EQ(ServerFile("/Report (1).pdf"), "%PDF-1.4 our second edit");
  EXPECT_EQ(beside, std::vector<std::string>{"Report (1).pdf"});
  // The object now follows the renamed file, so a later store goes to "Report (1).pdf" and not to
  // the file changed elsewhere.
  EXPECT_EQ(info->remotePath(), "/report (1).pdf");
  // Still one from the first store: a save beside a conflict posts its own notification instead,
  // because the original path did not take our content.
  EXPECT_EQ(changed.size(), 1u);

  // A refusal without a call error is a failure (512).
  Control("/_test/upload_refuse", nlohmann::json::object());
  auto refused = Run([&](auto s, auto f, auto p) { info->storeWithSuccess(s, f, p, nullptr); });
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code(), PKNDropboxFileInfo::kWriteFailedErrorCode);
}

TEST_F(PKNDropboxLinkedFixture, StoringWithoutACopyFailsWithNoSuchFile) {
  Put("/a.pdf", "x");
  auto info = Listed("/a.pdf");
  auto outcome = Run([&](auto s, auto f, auto p) { info->storeWithSuccess(s, f, p, nullptr); });
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), platform::kFileNoSuchFileError);
  // The progress object is handed out before the copy is looked for, so even this early failure
  // has one.
  EXPECT_TRUE(outcome.progress);
}

TEST_F(PKNDropboxLinkedFixture, AFileIsGoneOnlyWhenTheServerSaysNotFound) {
  Put("/here.pdf", "x");
  auto here = Listed("/here.pdf");
  // Made locally and never put on the server, so asking for its path gives "not found".
  auto gone = PKNDropboxFileInfo::make("dbid:AAA", FileRecord("/gone.pdf"));
  const auto status = [&](const std::shared_ptr<PKNDropboxFileInfo>& info) {
    // Shared because std::function needs a copyable callable, which a promise is not, and because
    // the completion runs after the block on main has returned.
    auto promise = std::make_shared<std::promise<bool>>();
    main_.Async([&, promise] {
      info->fetchFileStatusWithCompletion([promise](bool g) { promise->set_value(g); });
    });
    auto future = promise->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
  };
  EXPECT_FALSE(status(here));
  EXPECT_TRUE(status(gone));
  // A busy or unreachable server keeps the entry.
  server_.Control({{"status", 503}});
  // Asks about the same missing file as before: the answer turns to false because an error other
  // than "not found" is no proof that the file is gone.
  EXPECT_FALSE(status(gone));
  server_.Stop();
  EXPECT_FALSE(status(gone));
}

// A real document from the fake account: downloaded whole, edited (qpdf
// rewrites it with object streams), saved back; the server's copy is a
// sound PDF.
TEST_F(PKNDropboxLinkedFixture, ACorpusDocumentGoesThereAndBackWhole) {
  const fs::path original = "../shared/corpus/pypdf/006-pdflatex-outline/pdflatex-outline.pdf";
  if (!fs::exists(original)) GTEST_SKIP() << "the shared corpus is absent";
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  const std::string bytes = ReadAll(original);
  Put("/Papers/Outline.pdf", bytes);
  auto info = Listed("/papers/outline.pdf");
  ASSERT_TRUE(Run([&](auto s, auto f, auto p) { info->loadWithSuccess(s, f, p); }).succeeded);
  const std::string copy = *info->cachedFilePath();
  const auto digest = [](const std::string& data) {
    std::uint8_t out[32];
    morvane::pdf::security::ShaDigest(reinterpret_cast<const std::uint8_t*>(data.data()),
                                      data.size(), out, 32);
    return std::string(reinterpret_cast<const char*>(out), 32);
  };
  EXPECT_EQ(digest(ReadAll(copy)), digest(bytes));
  info->addReference();  // as the viewer does while the document is open
  // Two levels up is the account folder, so qpdf's output never shares a slot with the copy.
  const fs::path edited = fs::path(copy).parent_path().parent_path() / "edited.pdf";
  ASSERT_EQ(
      std::system(
          ("qpdf --object-streams=generate '" + copy + "' '" + edited.string() + "'").c_str()),
      0);
  // Copies into the existing file. Renaming the edited one over it would lose what is stored on
  // the copy, such as its reference count.
  fs::copy_file(edited, copy, fs::copy_options::overwrite_existing);
  fs::remove(edited);
  ASSERT_TRUE(
      Run([&](auto s, auto f, auto p) { info->storeWithSuccess(s, f, p, nullptr); }).succeeded);
  info->removeReference();
  const std::string saved = ServerFile("/Papers/Outline.pdf");
  // Shows that the upload replaced the server's bytes; without it, a store that did nothing would
  // be noticed only by the digest check.
  EXPECT_NE(saved, bytes);
  EXPECT_EQ(digest(saved), digest(ReadAll(copy)));
  const fs::path check =
      fs::temp_directory_path() / ("dropbox-saved-" + std::to_string(getpid()) + ".pdf");
  std::ofstream(check, std::ios::binary) << saved;
  EXPECT_EQ(std::system(("qpdf --check '" + check.string() + "' >/dev/null").c_str()), 0);
  fs::remove(check);
}

TEST_F(PKNDropboxLinkedFixture, ThumbnailsAreAskedOncePerRevisionAndKeptInTheMirroredTree) {
  // Scales 0.5, 1 and 2 match 32, 64 and 128, which is 64 per unit. Scale 3 would be 192, so it
  // takes the next larger size, and 10 takes the largest listed.
  for (const auto& [scale, size] : std::vector<std::pair<double, std::string>>{
           {0.5, "w32h32"}, {1, "w64h64"}, {2, "w128h128"}, {3, "w640h480"}, {10, "w1024h768"}})
    EXPECT_EQ(PKNDropboxFileInfo::thumbnailSizeForScale(scale), size) << scale;
  Put("/Pics/Plan.png", "an image");
  auto info = Listed("/pics/plan.png");
  const std::size_t asked = Count("/2/files/get_thumbnail_v2");
  main_.Sync([&] { EXPECT_TRUE(info->icon()); });  // the type icon meanwhile
  // Worker before main: the request runs on the worker and its result is applied on main, so the
  // opposite order could finish before the result is queued.
  worker_.Sync([] {});
  main_.Sync([] {});
  EXPECT_EQ(Count("/2/files/get_thumbnail_v2"), asked + 1);
  const std::string thumbnail = *info->cachedIconPath();
  EXPECT_EQ(thumbnail, KNDropboxUtils::iconCacheFolderForAccountId("dbid:AAA") + "/pics/plan.png");
  // The file stored on the server is plain text, so a PNG signature here means the thumbnail
  // answer was kept, not the file's content.
  EXPECT_EQ(ReadAll(thumbnail).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(PKNDropboxFileInfo::revisionAtPath(thumbnail), info->rev());
  // Another object of the same revision reads it from disk.
  auto again = Listed("/pics/plan.png");
  main_.Sync([&] { EXPECT_TRUE(again->icon()); });
  worker_.Sync([] {});
  EXPECT_EQ(Count("/2/files/get_thumbnail_v2"), asked + 1);
  // A thumbnail of another revision is dropped and asked again.
  PKNDropboxFileInfo::setRevision(std::string("old"), thumbnail);
  auto third = Listed("/pics/plan.png");
  main_.Sync([&] { third->icon(); });
  worker_.Sync([] {});
  main_.Sync([] {});
  EXPECT_EQ(Count("/2/files/get_thumbnail_v2"), asked + 2);
  EXPECT_EQ(PKNDropboxFileInfo::revisionAtPath(thumbnail), third->rev());
  // Hostile paths make no thumbnail file.
  auto hostile = PKNDropboxFileInfo::make("dbid:AAA", FileRecord("/a/../../b.pdf"));
  // The thumbnail tree mirrors the whole remote path, so a ".." anywhere in it matters, whereas a
  // cache slot uses only the last component.
  EXPECT_FALSE(hostile->cachedIconPath());
}

}  // namespace
}  // namespace dropbox_file_info_test
}  // namespace app
