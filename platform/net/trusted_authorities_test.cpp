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
  fs::permissions(safe / "ca.pem", fs::perms::owner_read | fs::perms::owner_write);
  if (const std::string open = WhyAuthorityFileIsOpen((safe / "ca.pem").string()); !open.empty())
    GTEST_SKIP() << "the build folder lies where " << open;
  fs::create_directory(safe / "group");
  fs::permissions(safe / "group", fs::perms::owner_all | fs::perms::group_all);
  std::ofstream(safe / "group" / "ca.pem") << "x";
  fs::create_symlink("loop", safe / "loop");
  fs::create_symlink("ca.pem", safe / "same");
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

}  // namespace
}  // namespace platform::net
