/*
 * Feeds the wire readers literal server answers and checks both what they read and what they
 * refuse. The last test covers the local path helpers, which turn a server path into one under a
 * given root or into none. The tests share no state, and most are tables whose rows print their
 * input on failure.
 */
#include "services/dropbox/dropbox_wire.h"

#include <gtest/gtest.h>

#include "services/dropbox/dropbox_local_paths.h"

namespace folivo {
namespace dropbox_wire_test {
namespace {

TEST(DropboxWire, MetadataRecordsAreReadByTheirTagAndIncompleteOnesAreNone) {
  const auto file =
      DropboxParseMetadataText(R"({".tag": "file", "name": "A b.pdf", "path_lower": "/w/a b.pdf",
      "path_display": "/W/A b.pdf", "id": "id:1", "rev": "015f", "size": 12,
      "client_modified": "2026-01-02T03:04:05Z", "sharing_info": {"read_only": true}})");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->isFile());
  EXPECT_EQ(file->path_lower, "/w/a b.pdf");
  EXPECT_EQ(file->path_display, "/W/A b.pdf");
  EXPECT_EQ(file->rev, "015f");
  EXPECT_EQ(file->size, 12u);
  EXPECT_TRUE(file->has_sharing_info);
  EXPECT_TRUE(file->read_only);
  const auto folder =
      DropboxParseMetadataText(R"({".tag": "folder", "name": "W", "path_lower": "/w"})");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->isFolder());
  // The record has no "path_display", so the lower-case path stands in for it.
  EXPECT_EQ(folder->path_display, "/w");
  EXPECT_FALSE(folder->has_sharing_info);
  // The cases fail at different checks: not an object, no tag, a file without revision or size, a
  // negative size, a folder without a path, and an unknown tag.
  for (const char* bad :
       {"", "null", "[]", R"({"path_lower": "/a"})", R"({".tag": "file", "path_lower": "/a"})",
        R"({".tag": "file", "path_lower": "/a", "rev": "1", "size": -1})", R"({".tag": "folder"})",
        R"({".tag": "link", "path_lower": "/a"})"})
    EXPECT_FALSE(DropboxParseMetadataText(bad)) << bad;
}

TEST(DropboxWire, OnlyAPathNotFoundIsNotFound) {
  struct Row {
    long status;
    const char* body;
    bool not_found;
  };
  // Status and summary must both fit: the right summary under 404 does not count, nor does 409
  // with "to" as the first component.
  for (const Row& row : std::vector<Row>{
           {409, R"({"error_summary": "path/not_found/.."})", true},
           {409, R"({"error_summary": "path_lookup/not_found/"})", true},
           {409, R"({"error_summary": "path/conflict/file/.."})", false},
           {409, R"({"error_summary": "to/not_found/"})", false},
           {404, R"({"error_summary": "path/not_found/.."})", false},
           {500, "", false},
           {409, "not json", false},
       })
    EXPECT_EQ(DropboxErrorFromAnswer(row.status, row.body).isNotFound(), row.not_found) << row.body;
  EXPECT_EQ(DropboxErrorFromAnswer(401, "{}").kind, DropboxError::Kind::kUnauthorized);
}

TEST(DropboxWire, RetryAfterComesFromTheHeaderElseTheBodyAndIsClamped) {
  EXPECT_EQ(DropboxRetryAfter("7", "", 300), 7);
  EXPECT_EQ(DropboxRetryAfter("", R"({"error": {"retry_after": 4}})", 300), 4);
  // Neither "nan" nor "-3" gives a usable wait and the body is empty, so the result is the lower
  // bound.
  EXPECT_EQ(DropboxRetryAfter("nan", "", 300), 1);
  EXPECT_EQ(DropboxRetryAfter("-3", "", 300), 1);
  EXPECT_EQ(DropboxRetryAfter("1e9", "", 300), 300);
}

TEST(DropboxLocalPaths, HostileServerPathsNeverLeaveTheirRoot) {
  struct Row {
    const char* remote;
    std::optional<std::string> local;
  };
  // A single component of 300 bytes, above the 255 that common file systems allow.
  const std::string long_name(300, 'n');
  // Doubled or missing slashes are tidied, but a "." or ".." component refuses the whole path; it
  // is not resolved.
  for (const Row& row : std::vector<Row>{
           {"/a/b.pdf", "/root/a/b.pdf"},
           {"a//b.pdf", "/root/a/b.pdf"},
           {"../x", std::nullopt},
           {"/a/../../b", std::nullopt},
           {"/a/./b", std::nullopt},
           {"/", std::nullopt},
           {"", std::nullopt},
       })
    EXPECT_EQ(DropboxLocalPathUnder("/root", row.remote), row.local) << row.remote;
  EXPECT_FALSE(DropboxLocalPathUnder("/root", "/" + long_name));
  // The explicit length keeps the embedded NUL, at which a plain literal would be cut to "/a".
  EXPECT_FALSE(DropboxLocalPathUnder("/root", std::string("/a\0b", 4)));
  for (const std::string& id :
       std::vector<std::string>{"dbid:a/b", "..", ".", "", std::string("a\0b", 3)})
    EXPECT_FALSE(DropboxIsSafeComponent(id)) << id;
  EXPECT_TRUE(DropboxIsSafeComponent("dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc"));
}

}  // namespace
}  // namespace dropbox_wire_test
}  // namespace folivo
