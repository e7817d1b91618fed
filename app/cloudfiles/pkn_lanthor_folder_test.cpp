// A cloud folder's description carries its record and cache folder; a
// local folder's answers none of the record's facts.
#include "app/cloudfiles/pkn_lanthor_folder.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(LanthorFolder, TheRecordAndThePathComeBack) {
  auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
  record->assetID = "d1";
  record->name = "Docs";
  record->isFolder = true;
  record->source = "dropbox";
  const auto folder = PKNLanthorFolder::folderWithMetadata(record, std::string("/cache/d1"));
  EXPECT_EQ(folder->path(), "/cache/d1");
  EXPECT_EQ(PKNLanthorFolder::assetID(*folder), "d1");
  EXPECT_EQ(PKNLanthorFolder::name(*folder), "Docs");
  EXPECT_EQ(PKNLanthorFolder::source(*folder), "dropbox");
  EXPECT_FALSE(folder->etag);
}

TEST(LanthorFolder, AbsentValuesAreNotStored) {
  const auto folder = PKNLanthorFolder::folderWithMetadata(nullptr, std::nullopt);
  EXPECT_TRUE(folder->dict.empty());
  const auto local = PKNFolder::folderWithPath(std::string("/home/u/Documents/x"));
  EXPECT_FALSE(PKNLanthorFolder::assetID(*local));
  EXPECT_FALSE(PKNLanthorFolder::name(*local));
  EXPECT_FALSE(PKNLanthorFolder::source(*local));
  // Something else under the record's key is no record.
  local->dict[PKNLanthorFolder::kMetaKey] = std::string("{not an archive");
  EXPECT_FALSE(PKNLanthorFolder::assetID(*local));
}

}  // namespace
}  // namespace app
