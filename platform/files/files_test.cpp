/*
 * Checks the platform::files functions against real folders, files and environment variables, and
 * compares several answers with system tools such as getfattr, file and uname. Most tests run on a
 * fixture that gives each one a fresh temporary root and points the XDG data, cache and runtime
 * variables into it; TearDown puts the variables back and deletes the root. Environment variables,
 * the attribute system calls and the GIO table belong to the whole process, so a test that changes
 * others than the fixture's restores them itself before it ends. The tests of URLs and device
 * facts need no fixture.
 */
#include "platform/files/files.h"
#include "platform/files/folder_problems.h"
#include "platform/files/gio_library.h"
#include "platform/settings/user_defaults.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::files {
namespace {

namespace fs = std::filesystem;

// Runs the command through the shell and gives its standard output without trailing newlines, so
// that "x86_64\n" compares equal to "x86_64". The exit status is not looked at: a command that
// cannot be started or prints nothing gives an empty text, which then fails the comparison with a
// non-empty answer.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    // fread gives 0 at the end of the output or on an error, which ends the loop; a short last
    // block is appended with its own length n, not the buffer's.
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The functions under test read the environment at each call, so changing the variables in SetUp,
// or in the middle of a test, is enough to redirect them.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the six X in place, so the pattern must be a modifiable
    // string; the folder it makes is open to its owner only.
    std::string pattern = (fs::temp_directory_path() / "folivo-files-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    // The former values must be taken before the setenv calls below replace them.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      const char* v = getenv(name);
      saved_.emplace_back(name, v ? v : "");
    }
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    // Only the runtime folder is made beforehand, since the system normally provides it; data and
    // cache stay missing so that tests can watch them being made.
    mkdir((root_ + "/run").c_str(), 0700);
  }
  void TearDown() override {
    // An empty saved value means the variable is unset again, not set to an empty text.
    for (const auto& [name, value] : saved_)
      value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(root_);
  }
  std::string root_;
  // Name and former value of each variable SetUp changes; an unset variable and an empty one are
  // both kept as "".
  std::vector<std::pair<std::string, std::string>> saved_;
};

// The expected paths lie in folders that do not exist yet, so a correct answer also needs the
// missing parents to be made.
TEST_F(FilesTest, FoldersFollowTheXdgVariables) {
  EXPECT_EQ(ApplicationSupportFolder(), root_ + "/data/folivo");
  EXPECT_EQ(CachesFolder(), root_ + "/cache/folivo");
  setenv("XDG_CACHE_HOME", "relative/path", 1);  // to be ignored
  // With the relative value ignored, the answer falls back to .cache in the home folder, which
  // this test leaves as the user's own.
  const char* home = getenv("HOME");
  EXPECT_EQ(CachesFolder(), std::string(home ? home : "/") + "/.cache/folivo");
}

// Other users of the machine may list none of the app's folders: made 0700,
// narrowed when found wider; a link's target and the user's documents
// folder are the user's, and stay as they are.
TEST_F(FilesTest, TheAppsFoldersAreMadePrivateAndNarrowedWhenFoundOpen) {
  // Gives the permission bits of the path, links followed, so asking for a link answers for its
  // target. A failed stat gives 01000, a bit outside the 0777 mask, which can equal none of the
  // expected modes.
  const auto mode = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 01000u;
  };
  // The link state/folivo lies below an XDG folder, where narrowing is allowed, so only the rule
  // about links keeps its target at 0755.
  const std::string linked = root_ + "/elsewhere";
  fs::create_directory(linked);
  chmod(linked.c_str(), 0755);
  fs::create_directory(root_ + "/state");
  fs::create_directory_symlink(linked, root_ + "/state/folivo");
  // These two variables are not among those the fixture saves, so the test keeps their values and
  // restores them at its end.
  const char* was = getenv("XDG_DOCUMENTS_DIR");
  const std::string documents_before = was ? was : "";
  was = getenv("XDG_STATE_HOME");
  const std::string state_before = was ? was : "";
  setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (root_ + "/Documents").c_str(), 1);
  // Each row holds a function rather than a path because the folder is asked for twice: once to be
  // made, once to be found open and narrowed.
  const struct {
    const char* name;
    std::string (*folder)();
  } rows[] = {
      {"application support", [] { return ApplicationSupportFolder(); }},
      {"caches", [] { return CachesFolder(); }},
      {"a folder of the caches", [] { return PrivateFolder(CachesFolder() + "/attachment_extracted_docs"); }},
      {"a folder two levels below the data folder", [] { return PrivateFolder(ApplicationSupportFolder() + "/a/b"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string folder = row.folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(mode(folder), 0700u) << "when made";
    // chmod sets the exact mode whatever the umask is, so the second call surely meets a folder
    // that others may list.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(row.folder(), folder);
    EXPECT_EQ(mode(folder), 0700u) << "when found 0755";
  }
  // The data folder was missing until the first row asked for application support; parents made on
  // the way get the same mode as the folder asked for.
  EXPECT_EQ(mode(root_ + "/data"), 0700u) << "a missing XDG folder is made 0700";
  // The middle folder of "/a/b" was made by the last row and has not been widened since, so this
  // is the mode it was made with.
  EXPECT_EQ(mode(ApplicationSupportFolder() + "/a"), 0700u);
  EXPECT_EQ(PrivateFolder(root_ + "/state/folivo"), root_ + "/state/folivo");
  EXPECT_EQ(mode(linked), 0755u) << "a link's target was narrowed";
  const std::string documents = UserDocumentsFolder();
  ASSERT_EQ(documents, root_ + "/Documents");
  // The folder is widened first, so that an unwanted narrowing by DocumentsFolder would show as
  // 0700 in the check below.
  chmod(documents.c_str(), 0755);
  EXPECT_EQ(DocumentsFolder(), documents);
  EXPECT_EQ(mode(documents), 0755u) << "the user's documents folder was narrowed";
  // Nor a folder outside the XDG folders, whatever asks.
  const std::string outside = root_ + "/picked";
  fs::create_directory(outside);
  chmod(outside.c_str(), 0755);
  EXPECT_EQ(PrivateFolder(outside), outside);
  EXPECT_EQ(mode(outside), 0755u) << "a folder outside the app's was narrowed";
  // A relative path is refused with an empty answer rather than taken from the current folder.
  EXPECT_EQ(PrivateFolder("relative/path"), "");
  for (const auto& [name, value] : {std::pair{"XDG_DOCUMENTS_DIR", documents_before}, {"XDG_STATE_HOME", state_before}})
    value.empty() ? unsetenv(name) : setenv(name, value.c_str(), 1);
}

// The names are checked before any path is built from them: a slash would let a group reach
// outside Containers. The rows break one rule or more each, such as "org" with a single label and
// "org..folivo" with an empty one in the middle.
TEST_F(FilesTest, TheAppGroupContainerIsPrivateAndTakesOnlyReverseDNSNames) {
  const std::string folder = ApplicationGroupContainer("org.folivo.shared");
  ASSERT_EQ(folder, ApplicationSupportFolder() + "/Containers/org.folivo.shared");
  // The mask perms::all drops the set-id and sticky bits, leaving 0700 to compare with.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  for (const char* name : {"", "org", "../org.folivo", "org..folivo", ".org.folivo", "org.folivo.", "org/folivo.x",
                           "org.folivo x"}) {
    EXPECT_EQ(ApplicationGroupContainer(name), "") << name;
    EXPECT_FALSE(IsReverseDNSName(name)) << name;
  }
  // One label may mix capitals, digits, "-" and "_".
  EXPECT_TRUE(IsReverseDNSName("com.example.Reader-2_b"));
}

// Unlike PrivateFolder, which narrows an open folder, TemporaryFolder refuses it: others may
// already have put files there.
TEST_F(FilesTest, TheTemporaryFolderIsPrivate) {
  const std::string folder = TemporaryFolder();
  ASSERT_EQ(folder, root_ + "/run/folivo");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Open to others, or a link: refused, not used.
  chmod(folder.c_str(), 0777);
  EXPECT_EQ(TemporaryFolder(), "");
  // The folder is still empty, so remove can delete it and free its name for the link.
  fs::remove(folder);
  fs::create_directory(root_ + "/elsewhere");
  fs::create_directory_symlink(root_ + "/elsewhere", folder);
  EXPECT_EQ(TemporaryFolder(), "");
}

// Needs a temporary folder on a file system that keeps user attributes. getfattr takes the full
// name with "user.", which shows that the functions add the namespace themselves.
TEST_F(FilesTest, AttributesUnderTheUserNamespaceAgreeWithGetfattr) {
  const std::string file = root_ + "/f.pdf";
  std::ofstream(file) << "x";
  EXPECT_FALSE(GetAttribute(file, "com.quendal.test"));
  ASSERT_TRUE(SetAttribute(file, "com.quendal.test", "hello"));
  EXPECT_EQ(GetAttribute(file, "com.quendal.test"), "hello");
  EXPECT_EQ(CommandOutput("getfattr --only-values -n user.com.quendal.test " + file + " 2>/dev/null"), "hello");
  ASSERT_TRUE(SetAttribute(file, "empty", ""));
  // An attribute with an empty value is present: the answer holds "", which differs from the
  // nothing given for a missing one.
  EXPECT_EQ(GetAttribute(file, "empty"), "");
  EXPECT_TRUE(RemoveAttribute(file, "com.quendal.test"));
  EXPECT_FALSE(GetAttribute(file, "com.quendal.test"));
  // The second removal fails because the attribute is already gone; removing is not a silent
  // success.
  EXPECT_FALSE(RemoveAttribute(file, "com.quendal.test"));
  EXPECT_FALSE(GetAttribute(root_ + "/missing", "x"));
}

TEST_F(FilesTest, AttributeCallsSayWhyTheyFailed) {
  const std::string file = root_ + "/f.pdf";
  std::ofstream(file) << "x";
  // Starts at -1, which is neither 0 nor an errno value, so a call that leaves it untouched is
  // noticed.
  int failure = -1;
  EXPECT_FALSE(GetAttribute(file, "absent", &failure));
  EXPECT_EQ(failure, ENODATA);
  EXPECT_FALSE(GetAttribute(root_ + "/missing", "x", &failure));
  EXPECT_EQ(failure, ENOENT);
  EXPECT_TRUE(SetAttribute(file, "a", "1", &failure));
  // Success writes 0 over the ENOENT left by the call before, so a caller may reuse one variable.
  EXPECT_EQ(failure, 0);
  // A file system that refuses attributes, met at the system-call seam.
  static int refusal;
  // Lambdas stored as plain function pointers cannot capture, so they read the error from the
  // static variable. The comma expression sets errno first and then returns -1, as a failing
  // system call does.
  const AttributeSystemCalls refusing{
      [](const char*, const char*, void*, std::size_t) -> long { return errno = refusal, -1; },
      [](const char*, const char*, const void*, std::size_t, int) { return errno = refusal, -1; },
      [](const char*, const char*) { return errno = refusal, -1; }};
  // The replacement holds for the whole process, so the previous calls are kept and put back after
  // the loop.
  const AttributeSystemCalls previous = SetAttributeSystemCalls(refusing);
  for (int e : {ENOTSUP, EACCES, EPERM, EROFS}) {
    refusal = e;
    EXPECT_FALSE(SetAttribute(file, "a", "2", &failure));
    EXPECT_EQ(failure, e);
    EXPECT_FALSE(GetAttribute(file, "a", &failure));
    EXPECT_EQ(failure, e);
    EXPECT_FALSE(RemoveAttribute(file, "a", &failure));
    EXPECT_EQ(failure, e);
  }
  SetAttributeSystemCalls(previous);
  // Still "1", the value stored before the refusals: none of the attempts to write "2" or to
  // remove the attribute reached the file.
  EXPECT_EQ(GetAttribute(file, "a"), "1");
}

TEST_F(FilesTest, SizesReadAsTheDesktopWritesThem) {
  // GLib's texts: a no-break space before a unit of 1000 bytes or more.
  const std::vector<std::pair<std::uint64_t, std::string>> rows = {
      {0, "0 bytes"}, {1, "1 byte"}, {999, "999 bytes"}, {1000, "1.0\u00a0kB"}, {1234567, "1.2\u00a0MB"}};
  // The expected texts are English with a decimal point, so the locale is set to C for the calls.
  // 1234567 bytes are 1.234567 million, written with one decimal as 1.2; 999 stays a plain count
  // of bytes.
  const char* lc = getenv("LC_ALL");
  const std::string saved = lc ? lc : "";
  setenv("LC_ALL", "C", 1);
  for (const auto& [bytes, text] : rows) EXPECT_EQ(FormatSize(bytes), text) << bytes;
  saved.empty() ? unsetenv("LC_ALL") : setenv("LC_ALL", saved.c_str(), 1);
}

// The media type /etc/mime.types gives an extension.
std::string MimeTypesEntry(const std::string& extension) {
  std::ifstream in("/etc/mime.types");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // A line holds a type and then its extensions, parted by blanks: "image/jpeg jpeg jpg" answers
    // image/jpeg for either. A type without extensions matches nothing, and the first line that
    // lists the extension wins.
    std::istringstream words(line);
    std::string type, ext;
    words >> type;
    while (words >> ext)
      if (ext == extension) return type;
  }
  return "";
}

TEST_F(FilesTest, MediaTypesAgreeWithTheSystemTables) {
  if (!fs::exists("/etc/mime.types")) GTEST_SKIP() << "no /etc/mime.types";
  for (const char* ext : {"pdf", "jpg", "jpeg", "png", "txt", "html", "json", "svg", "zip", "docx", "xlsx",
                          "pptx", "tiff", "gif", "rtf", "csv"}) {
    // The two sides use different texts for an unknown extension, "none" and "", so one that
    // neither table knows fails instead of agreeing by accident.
    EXPECT_EQ(MediaTypeForExtension(ext).value_or("none"), MimeTypesEntry(ext)) << ext;
  }
  EXPECT_EQ(MediaTypeForExtension("PDF"), "application/pdf");
  EXPECT_FALSE(MediaTypeForExtension(""));
  EXPECT_FALSE(MediaTypeForExtension("no-such-extension-here"));
}

// A scheme's handler is what the desktop entries' x-scheme-handler types
// name: asked in a process of its own, whose data folder holds one entry.
TEST_F(FilesTest, ASchemeHasAHandlerWhenADesktopEntryNamesIt) {
  // The threadsafe style starts the test program anew for the child instead of only forking. GLib
  // keeps the data folders it has once read, so the variables must be set in a process that has
  // not asked yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 only if the named scheme has a handler and the longer one, which merely
  // begins with the same text, has none. XDG_DATA_DIRS points at a missing folder to keep the
  // machine's own desktop entries out of the answer.
  EXPECT_EXIT(
      {
        std::string pattern = (fs::temp_directory_path() / "folivo-scheme-XXXXXX").string();
        const std::string home = mkdtemp(pattern.data());
        fs::create_directories(home + "/applications");
        std::ofstream(home + "/applications/scan.desktop")
            << "[Desktop Entry]\nType=Application\nName=Scan\nExec=true %u\n"
               "MimeType=x-scheme-handler/com.example.scan;\n";
        // What update-desktop-database writes: GIO reads the types there.
        std::ofstream(home + "/applications/mimeinfo.cache")
            << "[MIME Cache]\nx-scheme-handler/com.example.scan=scan.desktop;\n";
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("XDG_DATA_DIRS", (home + "/none").c_str(), 1);
        const bool scan = HasHandlerForURIScheme("com.example.scan");
        const bool other = HasHandlerForURIScheme("com.example.scan.other");
        fs::remove_all(home);
        _exit(scan && !other ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(HasHandlerForURIScheme(""));
  EXPECT_FALSE(HasHandlerForURIScheme("com.example.no-such-scheme"));
}

// The type registry is loaded at the first look-up; without it (or with a
// library that lacks its functions) no type is known.
TEST_F(FilesTest, WithoutTheTypeRegistryNoMediaTypeIsKnown) {
  // libanl is a glibc library that opens but has no GIO functions, so loading fails at the symbol
  // look-up rather than at opening. The g_free entry must be null afterwards: a failed load leaves
  // no half-filled table.
  GioLibrary table;
  std::string error;
  EXPECT_FALSE(LibraryTable<GioLibrary>::load("libanl.so.1", &BindGioLibrary, table, error));
  EXPECT_EQ(error, "libanl.so.1: no symbol g_content_type_guess");
  EXPECT_EQ(table.g_free, nullptr);

  GioLibraryTable().reloadForTesting("libfolivo-no-such-gio.so.0");
  EXPECT_FALSE(MediaTypeForExtension("pdf"));
  EXPECT_NE(GioLibraryTable().error().find("libfolivo-no-such-gio.so.0"), std::string::npos);
  // The table is shared by the process, so the real library is loaded again for later tests; the
  // check below confirms that look-ups recover.
  GioLibraryTable().reloadForTesting(kGioSoname);
  EXPECT_EQ(MediaTypeForExtension("pdf"), "application/pdf");
}

TEST_F(FilesTest, MediaTypesByNameAgreeWithFileOnTheContent) {
  const std::string pdf = "samples/sample.pdf";
  if (!fs::exists(pdf)) GTEST_SKIP() << "no sample";
  EXPECT_EQ(MediaTypeForExtension("pdf"), CommandOutput("file --mime-type -b " + pdf));
  // The content holds NUL bytes, the first one after four bytes, so its length of 20 is given
  // explicitly; a text built without it would end there. The file command judges by this content,
  // MediaTypeForExtension by the name alone.
  const std::string jpeg = root_ + "/photo.jpg";
  std::ofstream(jpeg, std::ios::binary) << std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  EXPECT_EQ(MediaTypeForExtension("jpg"), CommandOutput("file --mime-type -b " + jpeg));
}

TEST_F(FilesTest, BundlesAndStringTables) {
  const std::string resources = root_ + "/resources";
  fs::create_directories(resources + "/Test_Resources.bundle/strings");
  std::ofstream(resources + "/Test_Resources.bundle/strings/default.json") << R"({"STR_OK": "OK", "STR_X": "x"})";
  std::ofstream(resources + "/Test_Resources.bundle/strings/fr.json") << R"({"STR_OK": "D'accord"})";
  std::ofstream(resources + "/Test_Resources.bundle/config.json") << "{}";
  setenv("FOLIVO_RESOURCES", resources.c_str(), 1);
  const char* lang = getenv("LANGUAGE");
  const std::string saved_lang = lang ? lang : "";
  // Must be set before the first LocalizedString, which reads the tables once. There is no
  // fr_FR.json, so the language is shortened to fr; STR_X is missing from fr.json and comes from
  // default.json.
  setenv("LANGUAGE", "fr_FR", 1);
  std::optional<ResourceBundle> bundle = ResourceBundle::Named("Test_Resources");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->LocalizedString("STR_OK"), "D'accord");
  EXPECT_EQ(bundle->LocalizedString("STR_X"), "x");
  EXPECT_EQ(bundle->LocalizedString("STR_MISSING"), "STR_MISSING");
  EXPECT_EQ(bundle->PathForResource("config", "json"), resources + "/Test_Resources.bundle/config.json");
  EXPECT_FALSE(bundle->PathForResource("../config", "json"));
  EXPECT_FALSE(ResourceBundle::Named("Absent"));
  EXPECT_FALSE(ResourceBundle::Named(".."));
  unsetenv("FOLIVO_RESOURCES");
  saved_lang.empty() ? unsetenv("LANGUAGE") : setenv("LANGUAGE", saved_lang.c_str(), 1);
}

TEST(DeviceFacts, ModelAndVersion) {
  // Both sides come from the running kernel, so the test holds on any architecture.
  EXPECT_EQ(HardwareModel(), CommandOutput("uname -m"));
  EXPECT_FALSE(ShortVersion().empty());
  EXPECT_NE(ShortVersion().find('.'), std::string::npos);
}

}  // namespace
}  // namespace platform::files

namespace platform::files {
namespace {

// Goes through the sources from the weakest to the strongest: the default below HOME, then the
// line of user-dirs.dirs, then the variable, each overriding the one before.
TEST_F(FilesTest, UserPicturesFolderFromTheDesktopsRecord) {
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME"}) {
    const char* v = getenv(name);
    saved.emplace_back(name, v ? v : "");
  }
  setenv("HOME", (root_ + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  // A value inherited from the desktop session would win over both the file and the default, so it
  // is removed first.
  unsetenv("XDG_PICTURES_DIR");
  EXPECT_EQ(UserPicturesFolder(), root_ + "/home/Pictures");
  EXPECT_TRUE(fs::is_directory(root_ + "/home/Pictures"));
  fs::create_directories(root_ + "/config");
  // Each folder reads its own line; the home folder itself names none.
  std::ofstream(root_ + "/config/user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(UserPicturesFolder(), root_ + "/home/Bilder");
  // Opening the file again empties it, so the line naming Bilder is gone. "$HOME/" is the home
  // folder itself, which counts as no choice, and the default Pictures is used.
  std::ofstream(root_ + "/config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/\"\n";
  EXPECT_EQ(UserPicturesFolder(), root_ + "/home/Pictures");
  setenv("XDG_PICTURES_DIR", (root_ + "/shots").c_str(), 1);
  // The variable wins although user-dirs.dirs still has a line for the folder.
  EXPECT_EQ(UserPicturesFolder(), root_ + "/shots");
  for (const auto& [name, value] : saved)
    value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
}

TEST_F(FilesTest, UserDocumentsFolderAndMountTable) {
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME"}) {
    const char* v = getenv(name);
    saved.emplace_back(name, v ? v : "");
  }
  setenv("HOME", (root_ + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(UserDocumentsFolder(), root_ + "/home/Documents");
  EXPECT_TRUE(fs::is_directory(root_ + "/home/Documents"));
  fs::create_directories(root_ + "/config");
  std::ofstream(root_ + "/config/user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  EXPECT_EQ(UserDocumentsFolder(), root_ + "/home/Papers");
  setenv("XDG_DOCUMENTS_DIR", (root_ + "/named").c_str(), 1);
  EXPECT_EQ(UserDocumentsFolder(), root_ + "/named");

  // The documents folder is the user's, unless the setting names an
  // existing folder by its absolute path.
  settings::UserDefaults store({});
  // Makes the store the standard settings, which DocumentsFolder reads, until the end of the test.
  // The store is declared first and so is destroyed last, after the installation has ended.
  settings::UserDefaults::ScopedStandard installed(store);
  EXPECT_EQ(DocumentsFolder(), root_ + "/named");
  fs::create_directories(root_ + "/chosen");
  // Setting and expected folder: a trailing slash is dropped, while a missing folder, a relative
  // path and an empty text all fall back to the user's documents folder.
  const std::vector<std::pair<std::string, std::string>> settings_rows = {
      {root_ + "/chosen", root_ + "/chosen"},
      {root_ + "/chosen/", root_ + "/chosen"},
      {root_ + "/gone", root_ + "/named"},
      {"chosen", root_ + "/named"},
      {"", root_ + "/named"},
  };
  for (const auto& [setting, expected] : settings_rows) {
    store.SetObject(kDocumentsFolderSetting, settings::Value(setting));
    EXPECT_EQ(DocumentsFolder(), expected) << setting;
  }
  // A folder named by the setting is used only if it exists; asking must not create it, unlike the
  // user's documents folder.
  EXPECT_FALSE(fs::exists(root_ + "/gone"));
  // A setting of another type than text is passed over like an unusable path.
  store.SetObject(kDocumentsFolderSetting, settings::Value(7));
  EXPECT_EQ(DocumentsFolder(), root_ + "/named");

  // A folder that cannot be made: none, and which one and why in words.
  std::ofstream(root_ + "/plain") << "a file\n";
  setenv("XDG_DOCUMENTS_DIR", (root_ + "/plain/Documents").c_str(), 1);
  EXPECT_EQ(DocumentsFolder(), "");
  // Gives the path that was wanted even though it cannot be made, so that a message can name it
  // where DocumentsFolder answers only an empty text.
  EXPECT_EQ(WantedDocumentsFolder(), root_ + "/plain/Documents");
  fs::create_directories(root_ + "/locked");
  // Read and execute without write: the folder can be listed and entered, but nothing can be made
  // in it.
  fs::permissions(root_ + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory_symlink(root_ + "/nowhere", root_ + "/dangling");
  // Each reason names the part of the path that stands in the way, not the folder asked for: for
  // plain/Documents/deeper it is plain. An empty reason means that nothing prevents the folder.
  const std::vector<std::pair<std::string, std::string>> reasons = {
      {root_ + "/named", ""},
      {root_ + "/plain/Documents/deeper", "\u201c" + root_ + "/plain\u201d is a file, not a folder"},
      {root_ + "/dangling/Documents", "\u201c" + root_ + "/dangling\u201d leads nowhere (a link to a folder that is not there)"},
      // Root may write anywhere: the reason only when the folder was not made.
      {root_ + "/locked/Documents",
       geteuid() == 0 ? "" : "you may not make folders in \u201c" + root_ + "/locked\u201d"},
  };
  for (const auto& [folder, why] : reasons) EXPECT_EQ(WhyFolderCannotBeMade(folder), why) << folder;
  fs::permissions(root_ + "/locked", fs::perms::owner_all);
  for (const auto& [name, value] : saved)
    value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);

  const std::string table = root_ + "/mtab";
  // A mount table writes a space as the octal escape \040, since spaces part its fields; the
  // doubled backslash puts that escape into the file. The reader must decode it, giving "MY CARD".
  std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/u/MY\\040CARD vfat rw 0 0\n";
  const std::vector<MountedFileSystem> mounts = MountedFileSystems(table);
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[1].type, "vfat");
  EXPECT_EQ(mounts[1].mountPoint, "/media/u/MY CARD");
  EXPECT_TRUE(MountedFileSystems(root_ + "/none").empty());
}

TEST(FileURLs, APathBecomesAnAbsoluteURLWithWhatCannotStandInOneEncoded) {
  const std::string cwd = fs::current_path().string();
  // Encoding works on bytes: "é" is C3 A9 in UTF-8 and becomes %C3%A9. "%" itself becomes %25,
  // without which a name holding "%e" would read back as a broken escape. An empty path gives an
  // empty URL, not the current folder's.
  const struct {
    const char* path;
    std::string url;
  } rows[] = {
      {"/tmp/a b/c#d%e+f\xC3\xA9~.pdf", "file:///tmp/a%20b/c%23d%25e%2Bf%C3%A9~.pdf"},
      {"rel.pdf", "file://" + cwd + "/rel.pdf"},
      {"with space.pdf", "file://" + cwd + "/with%20space.pdf"},
      // Kept as given: a ".." after a link names what the link's folder holds.
      {"../up/x.pdf", "file://" + cwd + "/../up/x.pdf"},
      {"./x.pdf", "file://" + cwd + "/./x.pdf"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(FileURLForPath(row.path), row.url) << row.path;
}

TEST(FileURLs, AFileURLGivesBackItsPathAndOtherURLsNone) {
  // The order of steps shows in the rows: a plain "?" ends the path, while %3F is decoded
  // afterwards and stays part of it. The scheme is compared without regard to case. %zz has no hex
  // digits, %4 is cut short, and %00 would end the path early in a C call, so all three give
  // nothing.
  const struct {
    const char* url;
    std::optional<std::string> path;
  } rows[] = {
      {"file:///home/u/my%20signature%20%C3%A9.jpg", "/home/u/my signature \xC3\xA9.jpg"},
      {"FILE:///tmp/x", "/tmp/x"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"file:///tmp/a%2fb%3Fc", "/tmp/a/b?c"},
      {"file:///tmp/x?query#part", "/tmp/x"},
      {"file://example.org/tmp/x", std::nullopt},
      {"file:tmp/x", std::nullopt},
      {"https:///tmp/x", std::nullopt},
      {"file:///tmp/%zz", std::nullopt},
      {"file:///tmp/%4", std::nullopt},
      {"file:///tmp/%00x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(PathForFileURL(row.url), row.path) << row.url;
  // What FileURLForPath writes reads back as the path.
  for (const char* path : {"/tmp/a b/c#d%e+f\xC3\xA9~.pdf", "/", "/\xE2\x9C\x93 ok"})
    EXPECT_EQ(PathForFileURL(FileURLForPath(path)), std::string(path)) << path;
}

}  // namespace
}  // namespace platform::files
