// The local files on real files in a temporary home: icons, listing, the
// archive's relative paths, and rename, duplicate, move and delete checked
// with the outside tools (sha256sum, getfattr, trash-list, the recents
// archive read back by Python's json).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "app/analytics/testing/recorded_analytics.h"
#include "app/files/attribute_store.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_local_file_operations.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/files/kn_password_protected_files_manager.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/files/pkn_local_file_info.h"
#include "app/files/pkn_local_folder_content_provider.h"
#include "app/files/testing/local_files_environment.h"
#include "app/files/testing/print_rows.h"
#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/keyed_archive.h"
#include "tests/support/testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::Getfattr;
using testing::LocalFilesEnvironment;
using testing::Quoted;
using testing::Sha256;
using testing::Write;


// Gives every case a file system manager and a real folder of its own. The helpers read results
// back through outside programs, so that the code under test does not vouch for itself.
class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::LocalFilesTest started = testing::StartLocalFilesTest();
    manager_ = std::move(started.manager);
    folder_ = std::move(started.folder);
    // The cases count on this folder: it is the target of moves, and it shows up in the listings
    // and their counts.
    fs::create_directories(folder_ + "/sub");
  }
  // Undoes what is set for the whole process: the registry, the replaced file system, trash and
  // attribute calls, and the attribute store. Anything left in place would act on the next case
  // run in the same program.
  void TearDown() override {
    KNFileSystemRegistry::shared().resetForTesting();
    manager_->recentFilesHandler()->clearRecentsWithCompletion(nullptr);
    SetFileSystemCalls({});
    platform::files::SetTrashFunction(nullptr);
    platform::files::SetAttributeSystemCalls({});
    // Empty unless the case installed a store of its own, so the shared store is put back just
    // where it was replaced.
    if (previous_store_) KNAttributeStore::setShared(std::move(*previous_store_));
  }
  // A real PDF of the corpus (else a small one of ours) copied in.
  std::string CopyIn(const std::string& name, const std::string& into = "") {
    const std::string target = (into.empty() ? folder_ : into) + "/" + name;
    const auto corpus = folivo::testing::CorpusDir();
    const fs::path source = corpus ? *corpus / "pypdf/006-pdflatex-outline/pdflatex-outline.pdf" : fs::path();
    std::error_code error;
    // Falls back to a few bytes of PDF when there is no corpus or the copy fails. copy_file
    // without options also fails when the target exists, in which case the small file overwrites
    // it.
    if (!corpus || !fs::copy_file(source, target, error)) Write(target, "%PDF-1.4\n% " + name + "\n%%EOF\n");
    return target;
  }
  // The paths the recents archive holds, read back by Python.
  std::set<std::string> ArchivedPaths() {
    // The cast is needed because plistPath belongs to the concrete handler and not to the protocol
    // that the manager returns.
    auto handler = std::dynamic_pointer_cast<KNStandardRecentFilesHandler>(manager_->recentFilesHandler());
    // Walks the whole JSON tree and prints the path of each object of the local kind, however
    // deeply the archive nests it.
    const std::string out = pods::testing::CommandOutput(
        "python3 -c 'import json,sys\n"
        "def walk(v):\n"
        "  if isinstance(v,dict):\n"
        "    if v.get(\"$kind\")==\"PKNLocalFileInfo\": print(v[\"path\"])\n"
        "    [walk(x) for x in v.values()]\n"
        "  elif isinstance(v,list): [walk(x) for x in v]\n"
        "walk(json.load(open(sys.argv[1])))' " +
        Quoted(handler->plistPath()));
    // A set, so neither the order of the recents nor a repeated entry shows in the comparisons.
    std::set<std::string> paths;
    std::size_t at = 0;
    // Splits the output at newlines and copes with a last line that has none: "/a\n/b" gives "/a"
    // up to index 2, then "/b" from index 3 to the end, where the loop breaks.
    while (at < out.size()) {
      const std::size_t end = out.find('\n', at);
      paths.insert(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return paths;
  }
  // GIO reads the home and data folders once a process: when an earlier
  // test of this program asked it first, its trash lies in a home that has
  // gone (a probe shows it).
  bool OurTrash() {
    const std::string probe = folder_ + "/probe";
    Write(probe, "probe");
    const std::string trash = platform::files::HomeTrashFolder();
    // The folder's path alone proves little, so a probe file is really trashed as well. Cases that
    // look into the trash skip themselves when either check fails.
    if (trash != LocalFilesEnvironment::shared().root() + "/data/Trash" || !platform::files::MoveToTrash(probe).trashed)
      return false;
    // Clears the probe together with its info file. The wildcard also catches a probe stored under
    // a changed name because one was there before.
    pods::testing::CommandOutput("rm -f " + Quoted(trash) + "/files/probe* " + Quoted(trash) + "/info/probe*");
    return true;
  }
  // Brings an expected path into the form the archive stores, so that it can be compared with
  // ArchivedPaths.
  std::string Relative(const std::string& path) { return PKNLocalFileInfo::encodedPath(path, LocalFilesEnvironment::shared().documents()); }

  std::shared_ptr<KNLocalFileSystemManager> manager_;
  std::string folder_;
  // The shared attribute store while a test has one of its own.
  std::optional<std::shared_ptr<KNAttributeStore>> previous_store_;
};

TEST_F(LocalFiles, IconsFollowExtensionThenMediaType) {
  struct Case {
    const char* name;
    const char* browser;
    const char* progress;
  };
  // Covers capitals in the extension, old and new office formats, and XML shown as text. An
  // unknown extension and a name without one get the same generic image in both sizes.
  const Case cases[] = {
      {"photo.JPG", "m_ftimg", "m_loadimg"},      {"slides.PPTX", "m_ftptt", "m_loadptt"},
      {"Report.pdf", "m_ftpdf", "m_loadpdf"},     {"letter.docx", "m_ftdoc", "m_loaddoc"},
      {"sheet.xlsx", "m_ftxls", "m_loadxls"},     {"old.doc", "m_ftdoc", "m_loaddoc"},
      {"old.ppt", "m_ftptt", "m_loadptt"},        {"old.xls", "m_ftxls", "m_loadxls"},
      {"notes.txt", "m_fttxt", "m_loadtxt"},      {"feed.xml", "m_fttxt", "m_loadtxt"},
      {"thing.qqzzunknown", "m_ftgen", "m_ftgen"}, {"noextension", "m_ftgen", "m_ftgen"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PKNFileInfoUtils::imageNameForFileWithName(c.name, PKNFileIconTypeFileBrowser), c.browser) << c.name;
    EXPECT_EQ(PKNFileInfoUtils::imageNameForFileWithName(c.name, PKNFileIconTypeProgressView), c.progress) << c.name;
    // A name alone is not enough: the image it stands for has to be there too.
    EXPECT_NE(PKNFileInfoUtils::imageForFileWithName(c.name, PKNFileIconTypeFileBrowser), nullptr) << c.name;
  }
  // The value 2 is neither of the two icon kinds used above; it must give no name and no image
  // instead of falling back to one of them.
  EXPECT_EQ(PKNFileInfoUtils::imageNameForFileWithName("a.pdf", 2), std::nullopt);
  EXPECT_EQ(PKNFileInfoUtils::imageForFileWithName("a.pdf", 2), nullptr);
  // A locked PDF, recorded by its full path, gets the lock under both kinds.
  const std::string locked = CopyIn("locked.pdf");
  KNPasswordProtectedFilesManager::shared().setPasswordProtectedFile(true, locked);
  EXPECT_EQ(PKNFileInfoUtils::imageNameForFileWithName(locked, PKNFileIconTypeFileBrowser), "m_ftpdflock");
  EXPECT_EQ(PKNFileInfoUtils::imageNameForFileWithName(locked, PKNFileIconTypeProgressView), "m_loadpdflock");
  // The manager is shared and TearDown does not reset it, so the record is cleared here.
  KNPasswordProtectedFilesManager::shared().setPasswordProtectedFiles({});
}

// Debian's own samples, our icon beside `file` and xdg-mime: the icons go by
// name, the tools partly by content; each disagreement is listed.
TEST_F(LocalFiles, IconsBesideFileAndXdgMime) {
  // Differences are collected and printed, not failed, because the samples and the tools' answers
  // vary from machine to machine. The jpg icon is the one result asserted.
  std::vector<std::string> disagreements;
  int compared = 0;
  for (const char* extension : {"docx", "pptx", "xlsx", "jpg", "txt", "xml"}) {
    // find rounds sizes up to whole units, so -4M admits files of at most 3 MiB. The first sample
    // found is taken; which one that is depends on the machine.
    const std::string sample = pods::testing::CommandOutput(
        std::string("find /usr/share -name '*.") + extension + "' -type f -size -4M 2>/dev/null | head -1");
    if (sample.empty()) {
      disagreements.push_back(std::string(extension) + ": no sample on this machine");
      continue;
    }
    ++compared;
    const std::string icon = *PKNFileInfoUtils::imageNameForFileWithName(sample, PKNFileIconTypeFileBrowser);
    const std::string by_content = pods::testing::CommandOutput("file --mime-type -b " + Quoted(sample));
    // Without xdg-mime the answer stays empty, and the comparison with it is left out below.
    const std::string by_xdg = testing::HaveCommand("xdg-mime")
                                   ? pods::testing::CommandOutput("xdg-mime query filetype " + Quoted(sample) + " 2>/dev/null")
                                   : "";
    // What the tools' type would give under the same rules.
    auto icon_of = [](const std::string& mime) -> std::string {
      // Images are tested before the "xml" ending, so that image/svg+xml counts as an image. The
      // office types contain "openxmlformats" but do not end in "xml", so they get past the text
      // rule to their own.
      if (mime.rfind("image", 0) == 0) return "m_ftimg";
      if (mime.rfind("text", 0) == 0 || (mime.size() >= 3 && mime.compare(mime.size() - 3, 3, "xml") == 0)) return "m_fttxt";
      if (mime.find("wordprocessingml") != std::string::npos || mime == "application/msword") return "m_ftdoc";
      if (mime.find("presentation") != std::string::npos || mime.find("powerpoint") != std::string::npos) return "m_ftptt";
      if (mime.find("spreadsheet") != std::string::npos || mime.find("excel") != std::string::npos) return "m_ftxls";
      return "m_ftgen";
    };
    if (icon_of(by_content) != icon) disagreements.push_back(sample + ": ours " + icon + ", file " + by_content);
    if (!by_xdg.empty() && icon_of(by_xdg) != icon) disagreements.push_back(sample + ": ours " + icon + ", xdg-mime " + by_xdg);
    // Where the name decides for both, ours must agree with xdg-mime's name-based answer.
    if (std::string(extension) == "jpg") {
      EXPECT_EQ(icon, "m_ftimg");
    }
  }
  for (const std::string& line : disagreements) std::cout << "  disagreement: " << line << "\n";
  // With nothing compared the case is reported as skipped, so that an empty run does not pass for
  // agreement.
  if (compared == 0) GTEST_SKIP() << "no samples under /usr/share";
}

// Six entries lie in the folder: sub, Report.pdf, two forms, a hidden file and a dangling link.
// The forms go whatever the case of their extension, the hidden file goes too, and three remain.
TEST_F(LocalFiles, ListingHidesFormsListsFoldersFirstAndAlwaysDelivers) {
  CopyIn("Report.pdf");
  Write(folder_ + "/Notes.form", "form");
  Write(folder_ + "/NOTES2.FORM", "form");
  Write(folder_ + "/.hidden.pdf", "x");
  fs::create_symlink(folder_ + "/gone", folder_ + "/dangling.pdf");  // its attributes cannot be read
  const std::vector<PKNFileInfoPtr> list = PKNLocalFolderContentProvider::listFolderDelivering(folder_);
  std::vector<std::string> names;
  for (const auto& info : list) names.push_back(info->name() + (info->isDirectory() ? "/" : ""));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "sub/");
  // The folder's first place is fixed, but the order among the files is not promised, so they are
  // compared as a set.
  EXPECT_EQ(std::set<std::string>(names.begin() + 1, names.end()), (std::set<std::string>{"Report.pdf", "dangling.pdf"}));
  for (const auto& info : list) {
    if (info->name() == "dangling.pdf") {
      // The link leads nowhere, so no size can be read; the entry is listed all the same, with 0.
      EXPECT_EQ(info->size(), 0u);
    }
  }
  // The same folder makes listFolder throw when called this way, while listFolderDelivering above
  // went on past the entry it could not read.
  EXPECT_THROW(PKNLocalFolderContentProvider::listFolder(folder_, true), PKNInvalidFilePathException);
  // A folder that cannot be read lists as empty.
  EXPECT_TRUE(PKNLocalFolderContentProvider::listFolderDelivering(folder_ + "/missing").empty());
}

// Counts the calls and keeps the size of the last listing, which is enough to tell one delivery
// from none or from several.
class ListingDelegate final : public PKNFolderContentsProviderDelegate {
 public:
  void folderContentsProviderContentsAvailable(PKNFolderContentsProvider&, const std::vector<PKNFileInfoPtr>& contents) override {
    ++deliveries;
    count = contents.size();
  }
  void folderContentsProviderFailedToLoad(PKNFolderContentsProvider&, const platform::Error&) override { ++failures; }
  int deliveries = 0, failures = 0;
  std::size_t count = 0;
};

TEST_F(LocalFiles, TheProviderDeliversOnTheMainLoop) {
  CopyIn("a.pdf");
  // A missing folder has to deliver once as well, with an empty list, or a view waiting for its
  // contents would wait for ever.
  for (const std::string& folder : {folder_, folder_ + "/missing"}) {
    auto delegate = std::make_shared<ListingDelegate>();
    auto provider = PKNFolderContentsProviderBase::Make<PKNLocalFolderContentProvider>(PKNFolder::folderWithPath(folder), delegate);
    // Runs the main loop in up to 2000 rounds with a pause of 1 ms each, about two seconds in all,
    // and stops at the first delivery. If none comes, the expectation below fails and nothing
    // hangs.
    for (int i = 0; i < 2000 && delegate->deliveries == 0; ++i) {
      platform::dispatch::MainLoop::Main().RunUntilIdle();
      usleep(1000);
    }
    EXPECT_EQ(delegate->deliveries, 1) << folder;
    // Two entries are the file and the "sub" folder made in SetUp.
    EXPECT_EQ(delegate->count, folder == folder_ ? 2u : 0u);
    EXPECT_EQ(provider->folderName(), pods::lastPathComponent(folder));
  }
}

TEST_F(LocalFiles, ArchivedPathsStayInsideDocuments) {
  struct Case {
    std::string stored;
    std::optional<std::string> under_a;
  };
  // The two roots are mere text and need not exist; the coders take the Documents folder as an
  // argument, which lets an archive be "moved" from one to the other.
  const std::string a = "/home/a/Documents", b = "/srv/other/Docs";
  // The two long entries sit on either side of the length limit. The root has 17 characters, so
  // 4095 - 17 - 1 = 4077 letters after the slash make a path of exactly 4,095, which is accepted;
  // one letter more is refused.
  const Case cases[] = {
      {"/sub/Report.pdf", a + "/sub/Report.pdf"},
      {"/", a},
      {"sub/x.pdf", a + "/sub/x.pdf"},
      {"/../../etc/passwd", std::nullopt},
      {"/sub/../../x", std::nullopt},
      {"/sub/./y.pdf", a + "/sub/y.pdf"},
      {"/" + std::string(4095 - a.size() - 1, 'n'), a + "/" + std::string(4095 - a.size() - 1, 'n')},
      {"/" + std::string(4096 - a.size() - 1, 'n'), std::nullopt},
  };
  // The message is cut to 40 characters, as the long entries would otherwise fill the output with
  // thousands of letters.
  for (const Case& c : cases) EXPECT_EQ(PKNLocalFileInfo::decodedPath(c.stored, a), c.under_a) << c.stored.substr(0, 40);
  // The same entry read under another Documents folder lands at the same place in it.
  EXPECT_EQ(PKNLocalFileInfo::encodedPath(a + "/sub/Report.pdf", a), "/sub/Report.pdf");
  EXPECT_EQ(PKNLocalFileInfo::decodedPath(PKNLocalFileInfo::encodedPath(a + "/sub/Report.pdf", a), b), b + "/sub/Report.pdf");

  // Through the archive: a folder stays a folder, a forged path is dropped.
  const auto folder = PKNLocalFileInfo::MakeDirectory(folder_ + "/sub", 2);
  // A full round trip through the registered kind, which also shows that the folder flag and the
  // level survive and not just the path.
  auto read = std::dynamic_pointer_cast<PKNLocalFileInfo>(
      pods::BBKeyedUnarchiver::unarchiveRootObject(pods::BBKeyedArchiver::archivedDataWithRootObject(*folder)));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->path(), folder_ + "/sub");
  EXPECT_TRUE(read->isDirectory());
  EXPECT_EQ(read->levelFromRootFolder(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<PKNLocalFileInfo>(folder->copy())->isDirectory());
  std::string forged = pods::BBKeyedArchiver::archivedDataWithRootObject(*folder);
  const std::string relative = Relative(folder_ + "/sub");
  // The path stands in the archive as plain text, so it can be exchanged there. This goes through
  // the registered reader, where a refused path must cost the whole object, not just its path.
  forged.replace(forged.find(relative), relative.size(), "/../../../etc/passwd");
  EXPECT_EQ(pods::BBKeyedUnarchiver::unarchiveRootObject(forged), nullptr);
}

// The app's own documents are read from its resources, never from
// Documents: their entries come back there and nowhere else.
TEST_F(LocalFiles, ArchivedResourcePathsStayInsideTheResources) {
  const std::string r = "/usr/share/folivo/resources";
  struct Case {
    std::string stored;
    std::optional<std::string> read;
  };
  // A leading slash and ".." are refused outright here, unlike in the Documents form, where "/" is
  // the normal beginning. The entry with a NUL byte needs its length given, or the string would
  // end at the "a".
  const Case cases[] = {
      {"GettingStarted.pdf", r + "/GettingStarted.pdf"},
      {"docs/./a.pdf", r + "/docs/a.pdf"},
      {"", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"../../../etc/passwd", std::nullopt},
      {"docs/../../x.pdf", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PKNLocalFileInfo::decodedResourcePath(c.stored, r), c.read) << c.stored;
  EXPECT_EQ(PKNLocalFileInfo::encodedResourcePath(r + "/GettingStarted.pdf", r), "GettingStarted.pdf");
  // The folder itself has no relative name, and the next line checks that a neighbour whose name
  // merely begins with the same text is not taken for its content.
  EXPECT_EQ(PKNLocalFileInfo::encodedResourcePath(r, r), std::nullopt);
  EXPECT_EQ(PKNLocalFileInfo::encodedResourcePath(r + "-other/x.pdf", r), std::nullopt);
  EXPECT_EQ(PKNLocalFileInfo::encodedResourcePath(folder_ + "/x.pdf", r), std::nullopt);

  // Through the archive, with the identifier its row is named by.
  const auto source = platform::files::ResourceBundle::Main().PathForResource("GettingStarted", "pdf");
  // Stops the case here, because the path is dereferenced on the next line.
  ASSERT_TRUE(source) << "the resources have no getting-started document";
  const auto info = PKNFileInfoUtils::fileInfoForPath(*source, std::nullopt);
  ASSERT_NE(info, nullptr);
  // Set on the object and not on the file, so the value can come back through the archive alone.
  info->setAccessibilityIdentifier("GettingStartedPDF");
  const auto read = std::dynamic_pointer_cast<PKNLocalFileInfo>(
      pods::BBKeyedUnarchiver::unarchiveRootObject(pods::BBKeyedArchiver::archivedDataWithRootObject(*info)));
  ASSERT_NE(read, nullptr);
  // Compared in standardised form, since both the writer and the reader standardise the path.
  EXPECT_EQ(read->path(), pods::stringByStandardizingPath(*source));
  EXPECT_EQ(read->accessibilityIdentifier(), "GettingStartedPDF");
}

TEST_F(LocalFiles, MembersOfFilesAndFolders) {
  const auto file = PKNFileInfoUtils::fileInfoForPath(CopyIn("Report.pdf"), false);
  const auto folder = PKNLocalFileInfo::MakeDirectory(folder_ + "/sub");
  EXPECT_EQ(file->fileSystemUniqueId(), "local");
  EXPECT_EQ(file->size(), fs::file_size(folder_ + "/Report.pdf"));
  EXPECT_EQ(file->parentName(), pods::lastPathComponent(folder_));
  EXPECT_TRUE(file->observesThumbnails());
  // A copy holds no registration of its own, so it must not claim to follow updates.
  EXPECT_FALSE(std::dynamic_pointer_cast<PKNLocalFileInfo>(file->copy())->observesThumbnails());
  // Calls through pointers to the base class's members, which still dispatch to the override. Each
  // of these abilities must hold for the PDF and be missing for the folder.
  for (bool (PKNFileInfo::*member)() const :
       {&PKNFileInfo::canDuplicate, &PKNFileInfo::canMove, &PKNFileInfo::canMail, &PKNFileInfo::canPrint}) {
    EXPECT_TRUE((*file.*member)());
    EXPECT_FALSE((*folder.*member)());
  }
  EXPECT_TRUE(folder->canDelete());
  EXPECT_TRUE(folder->canRename());
  // The number 9 stands beside the named services to show that a folder is refused before the
  // service matters.
  for (KNFileServiceType service : {KNFileServiceTypeOlvex, KNFileServiceTypeDravo, KNFileServiceType(9)})
    EXPECT_FALSE(folder->fileTypeSupportedForService(service));
  // The file is in that folder already and so finds its own name taken there.
  EXPECT_FALSE(file->canMoveToPath(folder_));
  EXPECT_TRUE(file->canMoveToPath(folder_ + "/sub"));
  EXPECT_TRUE(file->filenameExists("sub"));
  EXPECT_FALSE(file->filenameHasValidCharacters("../x"));
  // A name is at most 255 bytes (the path at most 4,095).
  EXPECT_TRUE(file->filenameIsValidLength(std::string(255, 'n')));
  EXPECT_FALSE(file->filenameIsValidLength(std::string(256, 'n')));
  // Compares pointers: asking for the same image name twice has to give the same shared image.
  EXPECT_EQ(folder->icon(), PKNFileInfoUtils::imageNamed("m_folder"));
}

TEST_F(LocalFiles, PrintIsOfferedForPDFsOnly) {
  // The print operation reads PDFs: another file would only show that it failed.
  for (const testing::PrintRow& row : testing::kPrintRows) {
    const std::string path = folder_ + "/" + row.name;
    if (row.folder) {
      fs::create_directories(path);
    } else {
      // All files get the same PDF bytes, so a row that is not printable can differ from the
      // others by its name alone.
      Write(path, "%PDF-1.4\n%%EOF\n");
    }
    const auto info =
        row.folder ? PKNLocalFileInfo::MakeDirectory(path) : PKNFileInfoUtils::fileInfoForPath(path, false);
    ASSERT_NE(info, nullptr) << row.name;
    EXPECT_EQ(info->isDirectory(), row.folder) << row.name;
    EXPECT_EQ(info->canPrint(), row.printable) << row.name << (row.folder ? " (folder)" : "");
  }
}

// Follows one file through a successful rename and a refused one. What belongs to the document
// stays (bytes, reading position), what belongs to the row goes (identifier), and the recents hold
// the new path in place of the old.
TEST_F(LocalFiles, RenameKeepsBytesAndPositionDropsIdentifierAndFollowsRecents) {
  const std::string path = CopyIn("Report.pdf");
  const std::string sha = Sha256(path);
  FileOpenUtils::shared().setLastViewedPageIndex(7, path);
  // The attribute is written by an outside tool, which names it in full with the "user." prefix.
  // The "ok" appears only if setfattr succeeded, so a file system without attributes stops the
  // case here.
  ASSERT_TRUE(pods::testing::CommandOutput("setfattr -n user.accessibilityIdentifier -v row7 " + Quoted(path) + " && echo ok") == "ok");
  const std::string position = Getfattr(path, "lastViewedPosition");
  // Without this check, a position that was never written would compare equal to an equally
  // missing one after the rename.
  ASSERT_FALSE(position.empty());
  auto info = PKNFileInfoUtils::fileInfoForPath(path, false);
  EXPECT_EQ(info->accessibilityIdentifier(), "row7");
  manager_->recentFilesHandler()->addFileInfo(info);
  EXPECT_EQ(ArchivedPaths(), (std::set<std::string>{Relative(path)}));

  // Begins recording just before the rename, so the list of events holds what the rename itself
  // reported.
  testing::RecordedAnalytics analytics;
  bool done = false;
  info->renameWithFilename("Renamed.pdf", [&] { done = true; }, nullptr);
  ASSERT_TRUE(done);
  EXPECT_EQ(analytics.events(), (std::vector<std::string>{"My Documents:Local:Rename:Single"}));
  const std::string renamed = folder_ + "/Renamed.pdf";
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(info->path(), renamed);
  EXPECT_EQ(info->name(), "Renamed.pdf");
  EXPECT_EQ(Sha256(renamed), sha);
  EXPECT_EQ(Getfattr(renamed, "lastViewedPosition"), position);
  EXPECT_EQ(Getfattr(renamed, "accessibilityIdentifier"), "");
  // Exactly one path: the old entry has been replaced, not joined by a second.
  EXPECT_EQ(ArchivedPaths(), (std::set<std::string>{Relative(renamed)}));

  // Onto a name that exists: refused, both files whole.
  const std::string other = CopyIn("Other.pdf");
  // Given other contents than the renamed file, so that an overwrite in either direction would
  // show in the checks below.
  Write(other, "other bytes");
  std::optional<platform::Error> failed;
  info->renameWithFilename("Other.pdf", nullptr, [&](const platform::Error& e) { failed = e; });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code(), EEXIST);
  EXPECT_EQ(Sha256(renamed), sha);
  EXPECT_EQ(pods::testing::CommandOutput("cat " + Quoted(other)), "other bytes");
  EXPECT_EQ(info->path(), renamed);
  // A refused rename reports nothing.
  EXPECT_EQ(analytics.events().size(), 1u);
}

TEST_F(LocalFiles, DuplicateTakesTheNextFreeNameWithItsThumbnail) {
  const std::string path = CopyIn("Report.pdf");
  // Takes the first numbered name, so the duplicate has to move on to (2).
  Write(folder_ + "/Report(1).pdf", "one");
  FileOpenUtils::shared().setLastViewedPageIndex(3, path);
  pods::setXattr(std::string("row"), path, PKNLocalFileInfo::kAccessibilityIdentifierAttribute);
  // Not a picture, just text that can be recognised: the thumbnail's bytes are compared here and
  // nothing draws them.
  Write(FileOpenUtils::shared().thumbnailPathForDocumentPath(path, true), "png of report");
  auto info = PKNFileInfoUtils::fileInfoForPath(path, false);
  bool done = false;
  info->duplicateWithSuccess([&] { done = true; }, nullptr);
  ASSERT_TRUE(done);
  const std::string copy = folder_ + "/Report(2).pdf";
  EXPECT_EQ(Sha256(copy), Sha256(path));
  EXPECT_EQ(Getfattr(copy, "lastViewedPosition"), Getfattr(path, "lastViewedPosition"));
  EXPECT_EQ(Getfattr(copy, "accessibilityIdentifier"), "");
  // The identifier is removed from the copy only; the source's row keeps its name.
  EXPECT_EQ(Getfattr(path, "accessibilityIdentifier"), "row");
  EXPECT_EQ(FileOpenUtils::shared().pngThumnailForPath(copy), "png of report");
  EXPECT_EQ(info->path(), path);  // the object still describes the source
}

TEST_F(LocalFiles, MoveIntoAFolderAndOverAnExistingName) {
  const std::string path = CopyIn("Report.pdf");
  const std::string sha = Sha256(path);
  FileOpenUtils::shared().setLastViewedPageIndex(5, path);
  const std::string position = Getfattr(path, "lastViewedPosition");
  Write(FileOpenUtils::shared().thumbnailPathForDocumentPath(path, true), "moved png");
  auto info = PKNFileInfoUtils::fileInfoForPath(path, false);
  // Added before the move, so that the archive can show the old path being exchanged for the new
  // one.
  manager_->recentFilesHandler()->addFileInfo(info);
  ASSERT_TRUE(info->moveToPath(folder_ + "/sub"));
  const std::string moved = folder_ + "/sub/Report.pdf";
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Sha256(moved), sha);
  EXPECT_EQ(Getfattr(moved, "lastViewedPosition"), position);
  EXPECT_EQ(FileOpenUtils::shared().pngThumnailForPath(moved), "moved png");
  EXPECT_EQ(ArchivedPaths(), (std::set<std::string>{Relative(moved)}));

  // Back over a file of the same name: replaced in one rename, its thumbnail by ours.
  Write(folder_ + "/Report.pdf", "older report");
  Write(FileOpenUtils::shared().thumbnailPathForDocumentPath(folder_ + "/Report.pdf", true), "old png");
  // The way back meets a file of the same name. moveToPath does not ask about it but replaces it,
  // so the bytes and the thumbnail must both be those of the moved file.
  ASSERT_TRUE(info->moveToPath(folder_));
  EXPECT_EQ(Sha256(folder_ + "/Report.pdf"), sha);
  EXPECT_EQ(FileOpenUtils::shared().pngThumnailForPath(folder_ + "/Report.pdf"), "moved png");
  EXPECT_EQ(ArchivedPaths(), (std::set<std::string>{Relative(folder_ + "/Report.pdf")}));
  // Listing hidden names too shows that no temporary file stays behind from the replacement.
  EXPECT_EQ(pods::testing::CommandOutput("ls -A " + Quoted(folder_)), "Report.pdf\nsub");
}

TEST_F(LocalFiles, AFolderOverAFolderTrashesTheOldOneOnlyAfterTheMove) {
  if (!OurTrash()) GTEST_SKIP() << "GIO keeps another test's home in this process (run alone, as CTest does)";
  fs::create_directories(folder_ + "/A");
  Write(folder_ + "/A/new.pdf", "new");
  fs::create_directories(folder_ + "/sub/A");
  Write(folder_ + "/sub/A/old.pdf", "old");
  auto info = PKNLocalFileInfo::MakeDirectory(folder_ + "/A");
  ASSERT_TRUE(info->moveToPath(folder_ + "/sub"));
  // The folder is replaced as a whole: a merge of the two would list old.pdf here beside new.pdf.
  EXPECT_EQ(pods::testing::CommandOutput("ls -A " + Quoted(folder_ + "/sub/A")), "new.pdf");
  EXPECT_EQ(pods::testing::CommandOutput("ls -A " + Quoted(folder_ + "/sub")), "A");
  // The replaced folder is in the trash, whole.
  const std::string trash = platform::files::HomeTrashFolder() + "/files";
  bool found = false;
  // Searches by content, because the trash may store the folder under a changed name when an "A"
  // is already in it.
  for (const auto& entry : fs::directory_iterator(trash)) {
    if (fs::exists(entry.path() / "old.pdf")) found = true;
  }
  EXPECT_TRUE(found);
}

// The second rename of a folder replace fails: the move is undone, nothing lost.
int FailSecondNoReplace(const char* from, const char* to) {
  // Counts over the life of the process and is never set back, so the failure strikes once, at the
  // second call. A case using this function relies on no earlier one having called it.
  static int calls = 0;
  if (++calls == 2) return ENOSPC;
  return ::rename(from, to) == 0 ? 0 : errno;
}

TEST_F(LocalFiles, AMoveFailingPartWayLosesNothing) {
  fs::create_directories(folder_ + "/A");
  Write(folder_ + "/A/new.pdf", "new");
  fs::create_directories(folder_ + "/sub/A");
  Write(folder_ + "/sub/A/old.pdf", "old");
  KNFileSystemCalls calls;
  calls.renameNoReplace = &FailSecondNoReplace;
  // The table is copied from its defaults with one entry changed, so the other calls still reach
  // the real file system.
  SetFileSystemCalls(calls);
  auto info = PKNLocalFileInfo::MakeDirectory(folder_ + "/A");
  EXPECT_FALSE(info->moveToPath(folder_ + "/sub"));
  EXPECT_EQ(pods::testing::CommandOutput("cat " + Quoted(folder_ + "/A/new.pdf")), "new");
  EXPECT_EQ(pods::testing::CommandOutput("cat " + Quoted(folder_ + "/sub/A/old.pdf")), "old");
  // No leftover name may remain from the half-done exchange, and the old folder must be back under
  // its own.
  EXPECT_EQ(pods::testing::CommandOutput("ls -A " + Quoted(folder_ + "/sub")), "A");
  // The object must go on naming the place where the folder still is, since the move did not
  // happen.
  EXPECT_EQ(info->path(), folder_ + "/A");
}

int CrossDevice(const char*, const char*) { return EXDEV; }

TEST_F(LocalFiles, AMoveAcrossFileSystemsCopiesChecksThenRemoves) {
  const std::string path = CopyIn("Report.pdf");
  const std::string sha = Sha256(path);
  FileOpenUtils::shared().setLastViewedPageIndex(9, path);
  const std::string position = Getfattr(path, "lastViewedPosition");
  KNFileSystemCalls calls;
  calls.renameNoReplace = &CrossDevice;
  SetFileSystemCalls(calls);
  auto info = PKNFileInfoUtils::fileInfoForPath(path, false);
  // The copy's own rename into place crosses no device: only the first call refuses.
  calls.renameNoReplace = [](const char* from, const char* to) -> int {
    // The first call reports another device, which sends the move down its copying path; later
    // calls are real renames, so the finished copy can be put in its place.
    static int n = 0;
    if (n++ == 0) return EXDEV;
    return ::rename(from, to) == 0 ? 0 : errno;
  };
  SetFileSystemCalls(calls);
  ASSERT_TRUE(info->moveToPath(folder_ + "/sub"));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Sha256(folder_ + "/sub/Report.pdf"), sha);
  EXPECT_EQ(Getfattr(folder_ + "/sub/Report.pdf", "lastViewedPosition"), position);
  // Just the finished file is left, with no partial copy beside it.
  EXPECT_EQ(pods::testing::CommandOutput("ls -A " + Quoted(folder_ + "/sub")), "Report.pdf");
  // A real other file system, where the machine has one.
  struct stat here {}, shm {};
  // Different device numbers prove that /dev/shm really is another file system than the home.
  // Where it is not, or cannot be written, this part is left out and the simulated crossing above
  // stands alone.
  if (::stat(folder_.c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
      ::access("/dev/shm", W_OK) == 0) {
    // Puts the real calls back, so that the refusal now comes from the system itself.
    SetFileSystemCalls({});
    // The process id keeps runs going on at the same time out of each other's folder.
    const std::string away = "/dev/shm/folivo-move-" + std::to_string(::getpid());
    fs::create_directories(away);
    // Calls the operation directly, so its errno result can be checked; info still names the place
    // the file has left.
    EXPECT_EQ(KNLocalFileOperations::moveReplacing(folder_ + "/sub/Report.pdf", away + "/Report.pdf"), 0);
    EXPECT_EQ(Sha256(away + "/Report.pdf"), sha);
    EXPECT_EQ(Getfattr(away + "/Report.pdf", "lastViewedPosition"), position);
    EXPECT_FALSE(fs::exists(folder_ + "/sub/Report.pdf"));
    fs::remove_all(away);
  }
}

TEST_F(LocalFiles, DeleteMovesToTheDesktopTrash) {
  if (!OurTrash()) GTEST_SKIP() << "GIO keeps another test's home in this process (run alone, as CTest does)";
  const std::string path = CopyIn("Trashed.pdf");
  const std::string sha = Sha256(path);
  Write(FileOpenUtils::shared().thumbnailPathForDocumentPath(path, true), "png");
  auto info = PKNFileInfoUtils::fileInfoForPath(path, false);
  manager_->recentFilesHandler()->addFileInfo(info);
  bool done = false;
  info->deleteWithSuccess([&] { done = true; }, [](const platform::Error&) {});
  ASSERT_TRUE(done);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(FileOpenUtils::shared().pngThumnailForPath(path), std::nullopt);
  // Accepts an empty set or a set holding one empty string, two ways in which "no entry" can come
  // out of the reading helper.
  EXPECT_TRUE(ArchivedPaths().empty() || ArchivedPaths() == std::set<std::string>{""});
  const std::string trash = platform::files::HomeTrashFolder();
  ASSERT_TRUE(fs::exists(trash + "/files/Trashed.pdf"));
  EXPECT_EQ(Sha256(trash + "/files/Trashed.pdf"), sha);
  const std::string trashinfo = pods::testing::CommandOutput("cat " + Quoted(trash + "/info/Trashed.pdf.trashinfo"));
  EXPECT_NE(trashinfo.find("[Trash Info]"), std::string::npos);
  // The info file records where the item came from, in percent-encoded form. The plain path
  // matches because the case's names need no encoding.
  EXPECT_NE(trashinfo.find("Path=" + path), std::string::npos) << trashinfo;
  if (testing::HaveCommand("trash-list")) {
    EXPECT_NE(pods::testing::CommandOutput("trash-list 2>/dev/null").find(path), std::string::npos);
    // Answers the tool's prompt with 0, the first item it offers for this folder, and so shows
    // that another program can bring the file back unchanged.
    pods::testing::CommandOutput("echo 0 | trash-restore " + Quoted(folder_) + " >/dev/null 2>&1");
    EXPECT_EQ(Sha256(path), sha);
  }
}

// Stands in for a place without a trash. It sets notSupported, which deleteWithSuccess turns into
// ENOTSUP and leaves to the failure block to explain.
platform::files::TrashResult NoTrashHere(const std::string&) {
  platform::files::TrashResult result;
  result.notSupported = true;
  result.message = "Trashing on system internal mounts is not supported";
  return result;
}

TEST_F(LocalFiles, WithoutATrashTheDeleteFailsAndTheFileStays) {
  const std::string path = CopyIn("Kept.pdf");
  const std::string sha = Sha256(path);
  platform::files::SetTrashFunction(&NoTrashHere);
  auto info = PKNFileInfoUtils::fileInfoForPath(path, false);
  manager_->recentFilesHandler()->addFileInfo(info);
  std::optional<platform::Error> failed;
  // The success block fails the case if it is ever called, and the error is kept for the checks
  // that follow.
  info->deleteWithSuccess([] { FAIL(); }, [&](const platform::Error& e) { failed = e; });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code(), ENOTSUP);
  EXPECT_EQ(Sha256(path), sha);
  // The entry must stay: the recents are touched only after the item has really gone.
  EXPECT_EQ(ArchivedPaths(), (std::set<std::string>{Relative(path)}));
}

// A file system that refuses every attribute (a FAT stick's).
const platform::files::AttributeSystemCalls kRefusingAttributes{
    [](const char*, const char*, void*, std::size_t) -> long { return errno = ENOTSUP, -1; },
    [](const char*, const char*, const void*, std::size_t, int) { return errno = ENOTSUP, -1; },
    [](const char*, const char*) { return errno = ENOTSUP, -1; }};

// A trash that merely renames the file next to itself. It takes the path away as the real one
// does, but does not depend on GIO or on which home it read first.
platform::files::TrashResult TrashBeside(const std::string& path) {
  platform::files::TrashResult result;
  result.trashed = ::rename(path.c_str(), (path + ".trashed").c_str()) == 0;
  return result;
}

TEST_F(LocalFiles, PositionsTheFileRefusedFollowRenameAndMoveAndGoWithTheTrash) {
  // A store of this test's: an earlier test's may lie in a home that has gone.
  previous_store_ = KNAttributeStore::setShared(std::make_shared<KNAttributeStore>(folder_ + ".sqlite"));
  platform::files::SetAttributeSystemCalls(kRefusingAttributes);
  platform::files::SetTrashFunction(&TrashBeside);
  // Asks as the viewer would, through the public reading call, while the lambda after it looks
  // straight into the store. Together they show both what is answered and where it is kept.
  auto page = [](const std::string& path) { return FileOpenUtils::shared().lastViewedPositionForFile(path).pageIndex; };
  auto stored = [](const std::string& path) {
    return KNAttributeStore::shared().valueForKey(KNAttributeStore::keyForPath(path), "lastViewedPosition");
  };
  const std::string path = CopyIn("Report.pdf");
  FileOpenUtils::shared().setLastViewedPageIndex(7, path);
  // Proves that the position went to the store, since the file refused the attribute; the rest of
  // the case depends on that.
  ASSERT_TRUE(stored(path));
  auto info = PKNFileInfoUtils::fileInfoForPath(path, false);

  // Both blocks may be empty. The outcome is read from the disk on the lines that follow.
  info->renameWithFilename("Renamed.pdf", nullptr, nullptr);
  const std::string renamed = folder_ + "/Renamed.pdf";
  ASSERT_TRUE(fs::exists(renamed));
  EXPECT_EQ(page(renamed), 7);
  // Entries in the store go by path, so a new file under the old name would inherit the position
  // if the rename had left the old entry behind.
  Write(path, "a new file under the old name");
  EXPECT_FALSE(stored(path));

  ASSERT_TRUE(info->moveToPath(folder_ + "/sub"));
  const std::string moved = folder_ + "/sub/Renamed.pdf";
  EXPECT_EQ(page(moved), 7);
  EXPECT_FALSE(stored(renamed));

  // A folder's items keep theirs when the folder is renamed.
  auto folder = PKNLocalFileInfo::MakeDirectory(folder_ + "/sub");
  // Renaming the folder changes the path of everything in it, so the entries of the items below
  // must move too, though no operation names them. From here on info holds an outdated path, and a
  // fresh object is made below.
  folder->renameWithFilename("Box", nullptr, nullptr);
  const std::string boxed = folder_ + "/Box/Renamed.pdf";
  ASSERT_TRUE(fs::exists(boxed));
  EXPECT_EQ(page(boxed), 7);

  // Over a file that had a position of its own: ours replaces it.
  const std::string older = CopyIn("Renamed.pdf");
  // A different page, so that 7 after the move can only come from the moved file.
  FileOpenUtils::shared().setLastViewedPageIndex(2, older);
  auto inner = PKNFileInfoUtils::fileInfoForPath(boxed, false);
  ASSERT_TRUE(inner->moveToPath(folder_));
  EXPECT_EQ(page(older), 7);

  bool done = false;
  inner->deleteWithSuccess([&] { done = true; }, nullptr);
  ASSERT_TRUE(done);
  EXPECT_FALSE(stored(older));
  Write(older, "a new file where the trashed one was");
  // Page 0 is what a file without a stored position reports; the new file starts fresh.
  EXPECT_EQ(page(older), 0);
}

TEST_F(LocalFiles, TheBackEndValidatesItsRecents) {
  const std::string kept = CopyIn("kept.pdf"), gone = CopyIn("gone.pdf");
  fs::create_directories(folder_ + "/became");
  // All three objects are made while their items exist. The third describes a folder as if it were
  // a file, which stands for a file whose place a folder has taken since.
  const std::vector<PKNFileInfoPtr> files = {PKNFileInfoUtils::fileInfoForPath(kept, false),
                                             PKNFileInfoUtils::fileInfoForPath(gone, false),
                                             PKNFileInfoUtils::fileInfoForPath(folder_ + "/became", false)};
  fs::remove(gone);
  std::vector<std::string> invalid;
  manager_->validateFiles(files, [&](const std::vector<PKNFileInfoPtr>& bad) {
    for (const auto& f : bad) invalid.push_back(f->name());
  });
  // Both kinds of bad entry are reported, in the order they were given. The list is read right
  // after the call, so the answer has to come before validateFiles returns.
  EXPECT_EQ(invalid, (std::vector<std::string>{"gone.pdf", "became"}));
  EXPECT_EQ(KNFileSystemRegistry::shared().fileSystemByUniqueId("local").get(), static_cast<KNFileSystemProtocol*>(manager_.get()));
  EXPECT_EQ(manager_->manager(), manager_.get());
  EXPECT_EQ(manager_->section()->sources().size(), 1u);
  // Starts with a value, so that finding it empty afterwards shows that the call cleared it.
  std::optional<std::string> reason = "set";
  EXPECT_FALSE(manager_->supportsService(KNFileServiceType(7), &reason));
  EXPECT_EQ(reason, std::nullopt);
  bool called = false;
  // An upload to the local file system must answer at once with an error and no file; the flag is
  // set only if both are so.
  manager_->uploadFileInfo(files[0], [&](const PKNFileInfoPtr& uploaded, bool, const std::optional<platform::Error>& e) {
    called = !uploaded && e && e->code() == kFeatureUnsupportedErrorCode;
  }, nullptr);
  EXPECT_TRUE(called);
}

TEST_F(LocalFiles, ServicesFollowTheTypeAndTheManagedSwitches) {
  const auto pdf = PKNFileInfoUtils::fileInfoForPath(CopyIn("Report.pdf"), false);
  Write(folder_ + "/letter.docx", "word");
  const auto word = PKNFileInfoUtils::fileInfoForPath(folder_ + "/letter.docx", false);
  // Without a managed feature set, or with no back end serving the services: no.
  EXPECT_FALSE(pdf->fileTypeSupportedForService(KNFileServiceTypeOlvex));
  // The managed feature alone is not enough: no file system has been registered for the services
  // yet, so the answers remain no until the registration below.
  auto feature = KNEMMFeatureTrevix::installAtStart();
  EXPECT_FALSE(pdf->fileTypeSupportedForService(KNFileServiceTypeOlvex));
  EXPECT_FALSE(manager_->supportsService(KNFileServiceTypeOlvex, nullptr));
  feature->registerFileSystemId("lanthor", {KNEMMFeatureTrevix::olvexFeature, KNEMMFeatureTrevix::dravoFeature});
  // Once a back end serves them, the file's type decides: the PDF goes with one service and the
  // Word document with the other, and neither with both.
  EXPECT_TRUE(pdf->fileTypeSupportedForService(KNFileServiceTypeOlvex));
  EXPECT_FALSE(pdf->fileTypeSupportedForService(KNFileServiceTypeDravo));
  EXPECT_FALSE(word->fileTypeSupportedForService(KNFileServiceTypeOlvex));
  EXPECT_TRUE(word->fileTypeSupportedForService(KNFileServiceTypeDravo));
  EXPECT_TRUE(manager_->supportsService(KNFileServiceTypeOlvex, nullptr));
  EXPECT_TRUE(manager_->supportsService(KNFileServiceTypeDravo, nullptr));
  // Withdraws the registration made above, which TearDown does not touch.
  feature->unRegisterFileSystemId("lanthor");
}

TEST_F(LocalFiles, HandedInFilesGetAppropriatePermissions) {
  const std::string path = CopyIn("handed.pdf");
  ::chmod(path.c_str(), 0600);
  // Setting the immutable flag takes a privilege and a file system that knows it. Where that fails
  // the case goes on, and checks the mode alone.
  const bool immutable = pods::testing::CommandOutput("chattr +i " + Quoted(path) + " 2>/dev/null && echo yes") == "yes";
  FileOpenUtils::shared().forceAppropriatePermissions(path);
  // The owner-only mode 600 has been widened to 644. If the file was immutable, the flag had to
  // come off first, as the system refuses a change of mode while it is set.
  EXPECT_EQ(pods::testing::CommandOutput("stat -c %a " + Quoted(path)), "644");
  if (immutable) {
    // Cuts the line to its flags column, because an "i" somewhere in the path would otherwise be
    // taken for the flag.
    EXPECT_EQ(pods::testing::CommandOutput("lsattr -d " + Quoted(path) + " | cut -c1-20").find('i'), std::string::npos);
  }
}

}  // namespace
}  // namespace app
