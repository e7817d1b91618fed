// Which viewer handles carry a cloud identity.
#include "app/cloudfiles/lanthor_pv_file.h"

#include <gtest/gtest.h>

#include "app/files/kn_file.h"
#include "app/files/testing/test_file_info.h"

namespace folivo {
namespace {

// A cloud file kind of its own, as the outbox's entries are.
class OutboxEntry final : public app::PKNLanthorFileInfo {
 public:
  using PKNLanthorFileInfo::PKNLanthorFileInfo;
};

class OtherHandle final : public PVFile {
 public:
  nq::String getFilePath() const override { return nq::String(); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }
};

TEST(LanthorPVFile, OnlyHandlesOfCloudFilesAnswer) {
  auto record = std::make_shared<SVLanthorFileMetadata>();
  record->assetID = "a1";
  record->source = "dropbox";
  const auto cloud = std::make_shared<app::PKNLanthorFileInfo>(record, std::nullopt, "/c/a1/x.pdf");
  const auto entry = std::make_shared<OutboxEntry>(record, std::nullopt, "/c/a1/x.pdf");
  const OtherHandle other;
  const app::KNFile empty(nullptr);
  const app::KNFile local(std::make_shared<app::testing::TestFileInfo>("/docs/x.pdf", "local"));
  const app::KNFile cloud_handle(cloud), entry_handle(entry);
  const struct {
    const char* name;
    const PVFile* file;
    const app::PKNLanthorFileInfo* info;
  } rows[] = {{"null", nullptr, nullptr},
              {"not a file of the app", &other, nullptr},
              {"no file information", &empty, nullptr},
              {"a local file", &local, nullptr},
              {"a cloud file", &cloud_handle, cloud.get()},
              {"an outbox entry", &entry_handle, entry.get()}};
  for (const auto& row : rows) {
    EXPECT_EQ(lanthorFileInfoFromPVFile(row.file), row.info) << row.name;
    EXPECT_EQ(lanthorMetadataForPVFile(row.file), row.info ? record.get() : nullptr) << row.name;
    EXPECT_EQ(lanthorAssetIDForPVFile(row.file), row.info ? std::optional<std::string>("a1") : std::nullopt) << row.name;
    EXPECT_EQ(lanthorSourceForPVFile(row.file), row.info ? std::optional<std::string>("dropbox") : std::nullopt)
        << row.name;
  }
}

}  // namespace
}  // namespace folivo
