/*
 * Checks the path edits on literal strings, and the file functions on real files, links and
 * attributes below a test folder. Expected values for media types and attributes come partly from
 * the command-line tools file and getfattr, so the results are held against something other than
 * this library. The tests of the app's folders compare with whatever those folders are in this
 * process, as they are computed only once.
 */
#include "pods/building-blocks/file_utilities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

TEST(BBPaths, PathStartsWithPath) {
  struct Case {
    const char* p;
    const char* q;
    bool starts;
  };
  // "/a/bc" begins with the text "/a/b" but not with its components, so it must fail. A path
  // counts as starting with itself, and a relative path does not start with an absolute one.
  const Case cases[] = {
      {"/a/bc", "/a/b", false}, {"/a/b/c", "/a/b", true}, {"/a/b", "/a/b", true},
      {"/a/./b/", "/a/b", true}, {"/a/b/../c", "/a/b", false}, {"/a", "/a/b", false},
      {"a/b", "/a", false},     {"/", "/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(pathStartsWithPath(c.p, c.q), c.starts) << c.p << " " << c.q;
}

TEST(BBPaths, ComponentEdits) {
  EXPECT_EQ(stringByReplacingLastPathComponentWithComponent("/a/b.pdf", "c.pdf"), "/a/c.pdf");
  EXPECT_EQ(stringByReplacingLastPathComponentWithComponent("b", "c"), "c");
  // Index 2 is "b", since the root "/" takes index 0.
  EXPECT_EQ(stringByReplacingPathComponentAtIndex("/a/b/c", 2, "x"), "/a/x/c");
  EXPECT_EQ(stringByReplacingPathComponentAtIndex("/a/b/c", 9, "x"), "/a/b/c");
  // The index is out of range, but the path is still rebuilt and loses its extra slashes.
  EXPECT_EQ(stringByReplacingPathComponentAtIndex("/a//b/", 9, "x"), "/a/b");
  EXPECT_EQ(stringByReplacingPathExtensionWithExtension("/a/report.docx", "pdf"), "/a/report.pdf");
  EXPECT_EQ(stringByReplacingPathExtensionWithExtension("/a/report", "pdf"), "/a/report.pdf");
  EXPECT_EQ(pathExtension("/a/.hidden"), "");
  EXPECT_EQ(stringByDeletingPrefix("prefix-name", "prefix-"), "name");
  EXPECT_EQ(stringByDeletingPrefix("ab", "xyz"), "");
  EXPECT_EQ(stringByDeletingSuffix("name.tmp", ".tmp"), "name");
  // The name spells its accent as a separate combining character and must come back byte for byte.
  EXPECT_EQ(normalizedFilename("Cafe\xcc\x81.pdf"), "Cafe\xcc\x81.pdf");
}

// Both report.pdf and report(1).pdf are taken, so the next free name is report(2).pdf. Among the
// refused names, the one with a NUL is built with its length, 8, because a plain C string would
// end at "nul".
TEST(BBPaths, FreeNames) {
  testing::TestFolders folders;
  const std::string dir = folders.root() + "/names";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/report.pdf") << "";
  std::ofstream(dir + "/report(1).pdf") << "";
  std::ofstream(dir + "/name") << "";
  EXPECT_EQ(uniquePathInDirectoryPath(dir, "report.pdf"), dir + "/report(2).pdf");
  EXPECT_EQ(uniquePathInDirectoryPath(dir, "name"), dir + "/name(1)");
  EXPECT_EQ(uniquePathInDirectoryPath(dir, "fresh.pdf"), dir + "/fresh.pdf");
  // One path component only.
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "../escape.pdf", "a/b.pdf", std::string("nul\0.pdf", 8)})
    EXPECT_FALSE(uniquePathInDirectoryPath(dir, bad)) << bad;
  // A dangling link takes its name too.
  std::filesystem::create_symlink(dir + "/nowhere", dir + "/link.pdf");
  EXPECT_EQ(uniquePathInDirectoryPath(dir, "link.pdf"), dir + "/link(1).pdf");
  EXPECT_EQ(normalizeFilenamesInDirectoryPath(dir), 0);
}

TEST(BBPaths, AFolderFullOfNamesIsGivenUp) {
  testing::TestFolders folders;
  const std::string dir = folders.root() + "/full";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/x") << "";
  // Together with x itself this takes x(1) to x(9999), which is 10000 names, just as many as are
  // tried. Freeing the last candidate, x(9999), must then make the search succeed.
  for (int n = 1; n < kMaxUniqueNameTries; ++n) std::ofstream(dir + "/x(" + std::to_string(n) + ")") << "";
  EXPECT_FALSE(uniquePathInDirectoryPath(dir, "x"));
  std::filesystem::remove(dir + "/x(9999)");
  EXPECT_EQ(uniquePathInDirectoryPath(dir, "x"), dir + "/x(9999)");
}

TEST(BBFiles, MediaTypesSizesAndAttributes) {
  testing::TestFolders folders;
  // The type comes from the extension alone, whatever its case, and no file need exist at the
  // path. The sample is named relative to the working directory, so the test must run where
  // samples/ is found.
  EXPECT_EQ(mimeTypeForPath("/tmp/Report.PDF"), testing::CommandOutput("file --mime-type -b samples/sample.pdf"));
  EXPECT_FALSE(mimeTypeForPath("/tmp/noextension"));
  EXPECT_EQ(mimeTypeForPath("/tmp/card.pub"), "application/vnd.ms-publisher");
  EXPECT_EQ(mimeTypeForPath("/tmp/scan.JPG"), BBFileTypes::jpegMimeType);

  const std::string file = folders.root() + "/local.pdf";
  std::ofstream(file) << "12345678";
  EXPECT_EQ(fileSizeForPath(file), 8u);
  EXPECT_EQ(fileSizeForPath(folders.root() + "/missing"), 0u);
  // A link counts as an item, also one that leads nowhere.
  std::filesystem::create_symlink(folders.root() + "/missing", folders.root() + "/dangling");
  // The empty name stands for the test folder itself, which shows that directories count as items.
  for (const auto& [name, exists] : {std::pair{"/local.pdf", true}, {"", true}, {"/dangling", true}, {"/missing", false}})
    EXPECT_EQ(itemExistsAtPath(folders.root() + name), exists) << name;
  setXattr("abcde", file, "com.quendal.assetid");
  // On disk the attribute's name carries the prefix "user.", which callers of setXattr leave out.
  // The count of 5 shows that no terminator is stored.
  EXPECT_EQ(testing::CommandOutput("getfattr --only-values -n user.com.quendal.assetid " + file + " | wc -c"), "5");
  EXPECT_EQ(xattrAtPath(file, "com.quendal.assetid"), "abcde");
  setXattr(std::nullopt, file, "com.quendal.assetid");
  EXPECT_FALSE(xattrAtPath(file, "com.quendal.assetid"));
  // The bytes ff and fe never occur in UTF-8, so the value can be written but reads back as
  // nothing.
  setXattr(std::string("\xff\xfe"), file, "bad");
  EXPECT_FALSE(xattrAtPath(file, "bad"));
  // An empty text and a missing attribute look the same to a reader.
  setXattr(std::string(""), file, "empty");
  EXPECT_FALSE(xattrAtPath(file, "empty"));
}

TEST(BBFiles, TheAppsFoldersAreComputedOnce) {
  testing::TestFolders folders;
  // A copy, not a reference, so that the last comparison would notice a change of the stored
  // string.
  const std::string documents = BBDocumentsDirectoryPath();
  ASSERT_FALSE(documents.empty());
  EXPECT_EQ(BBDocumentsDirectoryURL(), "file://" + documents);
  // The user's documents folder, not one of the app's own.
  EXPECT_EQ(lastPathComponent(documents), "Documents");
  EXPECT_FALSE(pathStartsWithPath(documents, BBApplicationSupportDirectoryPath()));
  EXPECT_EQ(BBApplicationSupportDirectoryURL(), "file://" + BBApplicationSupportDirectoryPath());
  // Process-wide: a later change of the variables does not move them.
  setenv("XDG_DATA_HOME", (folders.root() + "/elsewhere").c_str(), 1);
  EXPECT_EQ(BBDocumentsDirectoryPath(), documents);
}

}  // namespace
}  // namespace pods

namespace pods {
namespace {

TEST(BBFiles, TrimmedPathsKeepThePlaceBelowTheAppsFolders) {
  testing::TestFolders folders;
  const std::string documents = BBDocumentsDirectoryPath();
  const std::string support = BBApplicationSupportDirectoryPath();
  const std::string d = lastPathComponent(documents), s = lastPathComponent(support);
  // The second row shows that the path is standardised before it is trimmed. The third lies below
  // a different home and is matched by the folder's name alone. The support row holds only while
  // no component of that path bears the Documents name, which is looked for first.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {documents + "/a/b.pdf", "/a/b.pdf"},
      {documents + "/./a/../b.pdf", "/b.pdf"},
      {"/other/home/" + d + "/x.pdf", "/x.pdf"},
      {support + "/RecentFiles/local", s + "/RecentFiles/local"},
      {"/elsewhere/file.pdf", "/elsewhere/file.pdf"},
      {"/", "/"},
  };
  for (const auto& [full, trimmed] : rows) {
    EXPECT_EQ(trimmedPathFromFullPath(full), trimmed) << full;
  }
  // The way back depends on the first component: a leading "/" leads to Documents, the support
  // folder's name to a place beside that folder.
  EXPECT_EQ(fullPathFromTrimmedPath("/a/b.pdf"), documents + "/a/b.pdf");
  EXPECT_EQ(fullPathFromTrimmedPath(s + "/RecentFiles/local"), support + "/RecentFiles/local");
  EXPECT_EQ(fullPathFromTrimmedPath(""), "");
}

}  // namespace
}  // namespace pods
