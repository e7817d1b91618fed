#include <gtest/gtest.h>

#include "services/cloud/pkn_lanthor_cache_entry.h"
#include "services/cloud/sv_bookmark_utils.h"
#include "services/cloud/sv_lanthor_cache_entry.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_user_identity_model.h"

namespace folivo {
namespace models_test {
namespace {

using platform::settings::Array;
using platform::settings::Date;
using platform::settings::Dictionary;
using platform::settings::Value;

constexpr double kNow = 1'800'000'000;

Dictionary Json(const std::string& text) { return **platform::settings::ParseJson(text)->dictionary(); }

TEST(LanthorFileMetadata, ReadsOnlyValuesOfTheExpectedType) {
  const struct {
    const char* json;
    std::string id, name;
    bool folder;
    std::uint64_t size;
    std::int64_t page;
    double modified;
    std::string source;
    std::optional<std::string> parent, bookmarks;
  } rows[] = {
      {R"({"id": "a", "name": "a.pdf", "size": 12345, "content_type": "application/pdf", "last_pagenum": 3,
          "modified": "2026-01-02T03:04:05", "source": "dropbox", "parent_id": "p", "bookmarks": "[]", "shared": true})",
       "a", "a.pdf", false, 12345, 3, 1767323045, "dropbox", "p", "[]"},
      {R"({"id": "f", "content_type": "application/vnd.quendal.cirrion.folder", "size": 12345})", "f", "", true, 0, -1,
       kNow, "native", std::nullopt, std::nullopt},
      {R"({"id": 5, "name": 7, "last_pagenum": "3", "modified": "", "source": 1, "parent_id": null})", "", "", false, 0,
       -1, kNow, "native", std::nullopt, std::nullopt},
      {R"({"modified": "2026/01/02 03:04:05", "size": "9", "last_pagenum": true})", "", "", false, 0, -1, kNow, "native",
       std::nullopt, std::nullopt},
      {R"({"modified": null, "size": -1})", "", "", false, 0, -1, kNow, "native", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    const SVLanthorFileMetadata record = SVLanthorFileMetadata::initWithAttributes(Json(row.json), kNow);
    EXPECT_EQ(record.assetID, row.id) << row.json;
    EXPECT_EQ(record.name, row.name) << row.json;
    EXPECT_EQ(record.isFolder, row.folder) << row.json;
    EXPECT_EQ(record.size, row.size) << row.json;
    EXPECT_EQ(record.lastPageIndex, row.page) << row.json;
    EXPECT_EQ(record.modifiedDate.seconds, row.modified) << row.json;
    EXPECT_EQ(record.source, row.source) << row.json;
    EXPECT_EQ(record.parentID, row.parent) << row.json;
    EXPECT_EQ(record.userBookmarksJSONString, row.bookmarks) << row.json;
    EXPECT_FALSE(record.isShared) << row.json;
  }
}

TEST(LanthorFileMetadata, EqualityIsTheAssetID) {
  const auto a = SVLanthorFileMetadata::initWithAttributes(Json(R"({"id": 5, "name": "x"})"), kNow);
  const auto b = SVLanthorFileMetadata::initWithAttributes(Json(R"({"id": 6, "name": "y"})"), kNow);
  const auto c = SVLanthorFileMetadata::initWithAttributes(Json(R"({"id": "c"})"), kNow);
  EXPECT_TRUE(a.isEqual(b));
  EXPECT_FALSE(a.isEqual(c));
}

TEST(LanthorFileMetadata, ArchivesWithoutBookmarksOrSharedAndCopiesWhole) {
  SVRegisterServicesArchiveKinds();
  SVLanthorFileMetadata record("id/1", std::string("parent"), "a.pdf", Date{1.5e9}, 42, false,
                               (std::int64_t{1} << 33) + 7, std::string("[1]"), true, std::string("dropbox"), kNow);
  const SVLanthorFileMetadata copy = record;
  EXPECT_EQ(copy.parentID, "parent");
  EXPECT_EQ(copy.userBookmarksJSONString, "[1]");
  EXPECT_TRUE(copy.isShared);

  const auto read = std::dynamic_pointer_cast<SVLanthorFileMetadata>(
      pods::BBKeyedUnarchiver::unarchiveRootObject(pods::BBKeyedArchiver::archivedDataWithRootObject(record)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->assetID, "id/1");
  EXPECT_EQ(read->parentID, "parent");
  EXPECT_EQ(read->name, "a.pdf");
  EXPECT_EQ(read->modifiedDate.seconds, 1.5e9);
  EXPECT_EQ(read->size, 42u);
  EXPECT_EQ(read->lastPageIndex, 7);  // read back as 32 bits
  EXPECT_EQ(read->source, "dropbox");
  EXPECT_FALSE(read->userBookmarksJSONString);
  EXPECT_FALSE(read->isShared);

  pods::BBKeyedUnarchiver bare(Dictionary{{"id", "x"}});
  const auto old = SVLanthorFileMetadata::initWithCoder(bare);
  EXPECT_EQ(old->source, "native");
  EXPECT_EQ(old->lastPageIndex, 0);
}

TEST(LanthorFileMetadata, RootAndDirectoryRecords) {
  const auto root = SVLanthorFileMetadata::initAsRootWithName("Cloud", kNow);
  EXPECT_EQ(root.assetID, kLanthorPlaceholderRootID);
  EXPECT_TRUE(root.isFolder);
  EXPECT_EQ(root.lastPageIndex, -1);
  EXPECT_EQ(root.userBookmarksJSONString, SVBookmarkUtils::shared().emptyUserBookmarkString());
  EXPECT_EQ(root.modifiedDate.seconds, kNow);
  const auto folder = SVLanthorFileMetadata::initWithDirectoryPath("/a/b/Work");
  EXPECT_EQ(folder.assetID, "/a/b/Work");
  EXPECT_EQ(folder.name, "Work");
  EXPECT_TRUE(folder.isFolder);
}

TEST(LanthorCacheEntry, OlderArchivesReadWithTheirDefaults) {
  SVRegisterServicesArchiveKinds();
  pods::BBKeyedUnarchiver old(Dictionary{{"name", "a.pdf"}, {"assetID", "a"}, {"modifiedDate", 1.0e9},
                                         {"isPageNumDirty", true}});
  const auto entry = SVLanthorCacheEntry::initWithCoder(old);
  EXPECT_EQ(entry->name, "a.pdf");
  EXPECT_TRUE(entry->isPageIndexDirty);
  EXPECT_TRUE(entry->isRooted);
  EXPECT_FALSE(entry->isParent || entry->isShared || entry->isBookmarksDirty);
  EXPECT_EQ(entry->source, "native");

  SVLanthorCacheEntry full("F", "f", Date{2e9}, false, true, true, true, false, std::string("dropbox"));
  const auto read = std::dynamic_pointer_cast<SVLanthorCacheEntry>(
      pods::BBKeyedUnarchiver::unarchiveRootObject(pods::BBKeyedArchiver::archivedDataWithRootObject(full)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->modifiedDate, Date{2e9});
  EXPECT_TRUE(read->isBookmarksDirty && read->isShared && read->isParent);
  EXPECT_FALSE(read->isRooted);
  EXPECT_EQ(read->source, "dropbox");
  EXPECT_TRUE(read->isEqual(SVLanthorCacheEntry("other", "f", std::nullopt, false, false, false, false, true, {})));
}

TEST(LegacyLanthorCacheEntry, ReadsTheOldDirtyFlagAndPageIndex) {
  const struct {
    Dictionary fields;
    bool dirty;
    std::int32_t page;
  } rows[] = {
      {{{"path", "/d/a.pdf"}, {"assetID", "a"}, {"isDirty", true}}, true, -1},
      {{{"path", "/d/a.pdf"}, {"isDirty", true}, {"isDirtyForPageNumUpdate", false}, {"last_pagenum", 4}}, false, 4},
  };
  for (const auto& row : rows) {
    pods::BBKeyedUnarchiver coder(row.fields);
    const auto entry = PKNLanthorCacheEntry::initWithCoder(coder);
    EXPECT_EQ(entry->isDirtyForPageIndexUpdate, row.dirty);
    EXPECT_EQ(entry->lastPageIndex, row.page);
    EXPECT_FALSE(entry->bookmarksJSONString);
  }
}

TEST(UserIdentityModel, EnterpriseAccountsAndTypedFields) {
  const struct {
    const char* type;
    bool enterprise;
  } rows[] = {{"federated", true}, {"enterprise", true}, {"Enterprise", false}, {"quendalid", false}};
  for (const auto& row : rows)
    EXPECT_EQ(SVUserIdentityModel(Dictionary{{"account_type", row.type}}).enterpriseUser(), row.enterprise) << row.type;
  const SVUserIdentityModel model(Json(R"({"user_id": "u", "email": null, "mrkt_perm_email": 1,
                                          "first_time": {"a": 1}, "display_name": 3})"));
  EXPECT_EQ(model.user_id, "u");
  EXPECT_FALSE(model.email);
  EXPECT_FALSE(model.display_name);
  EXPECT_TRUE(model.mrkt_perm_email);
  ASSERT_TRUE(model.first_time);
  EXPECT_EQ(model.first_time->size(), 1u);
}

TEST(BookmarkUtils, PrettyJsonOrNothing) {
  EXPECT_EQ(SVBookmarkUtils::shared().emptyUserBookmarkString(), *SVBookmarkUtils::shared().jsonStringFromArray({}));
  const auto text = SVBookmarkUtils::shared().jsonStringFromArray(Array{Value(Dictionary{{"page", 2}})});
  ASSERT_TRUE(text);
  EXPECT_NE(text->find('\n'), std::string::npos);
  EXPECT_EQ(platform::settings::ParseJson(*text), Value(Array{Value(Dictionary{{"page", 2}})}));
  EXPECT_FALSE(SVBookmarkUtils::shared().jsonStringFromArray(Array{Value(Date{1})}));
}

}  // namespace
}  // namespace models_test
}  // namespace folivo
