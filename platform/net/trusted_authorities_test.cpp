/*
 * Tries the path walk, and the refusal sentence built on it, with real files, folders and links in
 * a folder from OwnerOnlyFolder. Each test first checks that a plain file there is accepted, since
 * the walk starts at / and a writable folder higher up would spoil the expected reasons. The
 * second test also installs files, which changes state shared by the whole process, and clears it
 * at the end.
 */
#include "platform/net/trusted_authorities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/testing.h"

namespace platform::net {
namespace {

namespace fs = std::filesystem;

// What the walk from / down says of paths that the services configuration's
// test does not meet (the requests themselves are tried there).
TEST(TrustedAuthorities, OnlyAFileNoOneButItsOwnerCanChangeIsTaken) {
  const fs::path safe = folivo::testing::OwnerOnlyFolder();
  ASSERT_FALSE(safe.empty());
  std::ofstream(safe / "ca.pem") << "-----BEGIN CERTIFICATE-----\n";
  // Sets the mode outright, so the result does not depend on the umask.
  fs::permissions(safe / "ca.pem", fs::perms::owner_read | fs::perms::owner_write);
  if (const std::string open = WhyAuthorityFileIsOpen((safe / "ca.pem").string()); !open.empty())
    GTEST_SKIP() << "the build folder lies where " << open;
  fs::create_directory(safe / "group");
  fs::permissions(safe / "group", fs::perms::owner_all | fs::perms::group_all);
  // The content does not matter here: WhyAuthorityFileIsOpen looks at modes and types, not at the
  // text.
  std::ofstream(safe / "group" / "ca.pem") << "x";
  // The target is relative and names the link itself, so the walk meets it again until the 41st
  // link passes the limit of 40.
  fs::create_symlink("loop", safe / "loop");
  fs::create_symlink("ca.pem", safe / "same");
  // Leads to a file that is accepted by itself, yet the path is refused: the walk stops at the
  // group folder before it reads the link.
  fs::create_symlink("../ca.pem", safe / "group" / "up");
  const struct {
    const char* name;
    fs::path path;
    std::string why;
  } rows[] = {
      {"a file of the owner's", safe / "ca.pem", ""},
      {"the same by way of dots", safe / "." / ".." / safe.filename() / "ca.pem", ""},
      {"a relative link beside it", safe / "same", ""},
      {"a link in a folder its group can write", safe / "group" / "up",
       "others can write to " + (safe / "group").string()},
      {"in a folder its group can write", safe / "group" / "ca.pem",
       "others can write to " + (safe / "group").string()},
      {"a link to itself", safe / "loop", (safe / "loop").string() + " leads round in links"},
      {"a folder", safe, safe.string() + " is not a file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WhyAuthorityFileIsOpen(row.path.string()), row.why);
  }
}

// The one sentence every place that tells of a refused authority file
// says: the file named, and why (open to others through a link, missing,
// holding no certificate); nothing for a file that is taken.
TEST(TrustedAuthorities, ARefusalIsOneSentenceNamingTheFileAndWhy) {
  const fs::path safe = folivo::testing::OwnerOnlyFolder();
  ASSERT_FALSE(safe.empty());
  const fs::path good = safe / "good.pem", open = safe / "open.pem", link = safe / "open-link.pem",
                 empty = safe / "empty.pem";
  // Only the BEGIN line is looked for, so the body need not be a real certificate.
  std::ofstream(good) << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  std::ofstream(open) << "-----BEGIN CERTIFICATE-----\n";
  std::ofstream(empty) << "no certificate here\n";
  // Set after the file is written, because the umask usually takes away others' write permission
  // at creation.
  fs::permissions(open, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write |
                            fs::perms::others_read | fs::perms::others_write);
  // The target is absolute, so the walk starts again from /, and the sentence names both the link
  // that was asked for and the open file it leads to.
  fs::create_symlink(open, link);
  if (const std::string taken = WhyAuthorityFileIsRefused(good.string()); !taken.empty())
    GTEST_SKIP() << "the build folder lies where " << taken;
  const struct {
    fs::path path;
    std::string why;
  } rows[] = {
      {good, ""},
      {link, "the authority file " + link.string() + " is not used: others can write to " + open.string()},
      {safe / "missing.pem",
       "the authority file " + (safe / "missing.pem").string() + " is not used: " + (safe / "missing.pem").string() +
           " cannot be read"},
      {empty, "the authority file " + empty.string() + " is not used: " + empty.string() + " holds no certificate"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(WhyAuthorityFileIsRefused(row.path.string()), row.why);
  }
  // Installing a refused file installs none and says the same.
  EXPECT_EQ(SetInstalledCAFile(link.string()), rows[1].why);
  // The reason outlives the call that caused it, until the next install replaces it.
  EXPECT_EQ(RefusedCAFileReason(), rows[1].why);
  EXPECT_EQ(SetInstalledCAFile(good.string()), "");
  // An empty path removes the installed authorities, so later tests in this process do not inherit
  // them.
  EXPECT_EQ(SetInstalledCAFile(""), "");
}

}  // namespace
}  // namespace platform::net
