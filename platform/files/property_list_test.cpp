/*
 * Checks property lists by round trips, by comparison with Python's plistlib and, where installed,
 * plistutil, and by input that must be refused. Each test first parses an empty dictionary and
 * skips itself when that gives nothing, since without libplist no conversion works.
 */
#include "platform/files/property_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace platform::files {
namespace {

namespace fs = std::filesystem;
using settings::Array;
using settings::Dictionary;
using settings::Value;

// Gives what the command prints to standard output. Its exit status is dropped, so a command that
// fails shows only as empty or partial text.
std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// Holds values that are easily damaged on the way: characters XML must escape, a negative number,
// an empty array, and 9007199254740993, which is 2^53 + 1 and would change if it passed through a
// double. It has no null, because a dropped null would make the comparisons fail.
const char* kListing = R"({"id": "root", "name": "Caf\u00e9 <&>", "members": [
  {"id": "a/1", "name": "a.pdf", "size": 12345, "last_pagenum": -1, "shared": true, "ratio": 0.5},
  {"id": "f", "content_type": "application/vnd.quendal.cirrion.folder", "members": []}], "count": 9007199254740993})";

TEST(PropertyList, WritesWhatOtherReadersRead) {
  if (!ValueFromPropertyList("<plist version=\"1.0\"><dict/></plist>")) GTEST_SKIP() << "libplist is not installed";
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("folivo-plist-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string path = (folder / "LanthorMetadata.plist").string();
  const Value listing = *settings::ParseJson(kListing);
  ASSERT_TRUE(WritePropertyListAtomically(path, listing));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadPropertyList(path), listing);

  std::ofstream(folder / "listing.json") << kListing;
  // Prints one line for each property list named after the JSON file: True when Python reads the
  // same value from both.
  const std::string compare =
      "import json, plistlib, sys\n"
      "a = json.load(open(sys.argv[1]))\n"
      "for p in sys.argv[2:]:\n"
      "    print(plistlib.load(open(p, 'rb')) == a)\n";
  std::ofstream(folder / "compare.py") << compare;
  std::string files = "'" + path + "'";
  // The shell prints nothing for a command it cannot find; the binary form is then left untested.
  if (!Shell("command -v plistutil").empty()) {
    Shell("plistutil -i '" + path + "' -o '" + (folder / "binary.plist").string() + "' -f bin");
    files += " '" + (folder / "binary.plist").string() + "'";
    // The binary form reads back to the same value.
    std::ifstream in(folder / "binary.plist", std::ios::binary);
    const std::string binary((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(ValueFromPropertyList(binary), listing);
  }
  const std::string out = Shell("python3 '" + (folder / "compare.py").string() + "' '" +
                                (folder / "listing.json").string() + "' " + files);
  // One line without plistutil, two with it. python3 has to be there, since empty output fails.
  EXPECT_TRUE(out == "True\n" || out == "True\nTrue\n") << out;
  fs::remove_all(folder);
}

TEST(PropertyList, NullsAreLeftOutAndOtherKindsTravel) {
  if (!ValueFromPropertyList("<plist version=\"1.0\"><dict/></plist>")) GTEST_SKIP() << "libplist is not installed";
  // A null in the dictionary takes its key with it; the one in the list moves false from index 2
  // to 1. The date is a whole second, 521692800 after the 2001 epoch, so it comes back exactly.
  const Value value(Dictionary{{"gone", Value()},
                               {"list", Value(Array{Value(1), Value(), Value(false)})},
                               {"bytes", Value(settings::Bytes{0, 1, 255})},
                               {"date", Value(settings::Date{1.5e9})}});
  const auto xml = PropertyListXML(value);
  ASSERT_TRUE(xml);
  EXPECT_EQ(ValueFromPropertyList(*xml),
            Value(Dictionary{{"list", Value(Array{Value(1), Value(false)})},
                             {"bytes", Value(settings::Bytes{0, 1, 255})},
                             {"date", Value(settings::Date{1.5e9})}}));
}

TEST(PropertyList, HostileDataGivesNothing) {
  if (!ValueFromPropertyList("<plist version=\"1.0\"><dict/></plist>")) GTEST_SKIP() << "libplist is not installed";
  std::string deep = "<plist version=\"1.0\">";
  // Well-formed XML, so only its depth is a reason to refuse it.
  for (int i = 0; i < 300; ++i) deep += "<array>";
  for (int i = 0; i < 300; ++i) deep += "</array>";
  deep += "</plist>";
  // "bplist00" is the header of the binary form, so that text is taken for a binary list with a
  // broken rest.
  for (const std::string& data : {std::string(), std::string("not a plist"), std::string("bplist00\xff\xff", 10),
                                  deep})
    EXPECT_FALSE(ValueFromPropertyList(data)) << data.substr(0, 40);
  EXPECT_FALSE(ReadPropertyList("/nonexistent/file.plist"));
  // The missing folder is not created: the temporary file cannot be made there, and the write
  // fails.
  EXPECT_FALSE(WritePropertyListAtomically("/nonexistent/folder/x.plist", Value(Dictionary{})));
}

}  // namespace
}  // namespace platform::files
