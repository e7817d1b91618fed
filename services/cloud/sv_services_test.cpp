#include "services/cloud/sv_services.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "services/cloud/sv_services_constants.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;
using platform::settings::UserDefaults;

std::string Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

TEST(Services, OptionsOverridesAndClientsComeFromSettings) {
  auto& defaults = UserDefaults::Standard();
  const struct {
    std::optional<platform::settings::Value> option;
    long read;
    int endpoint;
    bool clients;
  } rows[] = {{std::nullopt, 0, 1, true},
              {platform::settings::Value(1), 1, 2, true},
              {platform::settings::Value(2), 2, 4, true},
              {platform::settings::Value(7), 7, 0, false},
              {platform::settings::Value("2"), 0, 1, true}};
  defaults.SetObject(pods::QuendalUXAuthManager::kClientIDSetting, "client");
  defaults.SetObject(pods::QuendalUXAuthManager::kClientSecretSetting, "secret");
  for (const auto& row : rows) {
    if (row.option)
      defaults.SetObject(SVServices::kServerOptionKey, *row.option);
    else
      defaults.RemoveObject(SVServices::kServerOptionKey);
    EXPECT_EQ(SVServices::serverOption(), row.read);
    EXPECT_EQ(SVServices::quendalAuthEndpoint(), row.endpoint);
    EXPECT_EQ(SVServices::latestIMSClientID().has_value(), row.clients) << row.read;
    EXPECT_EQ(SVServices::latestClientSecret().has_value(), row.clients) << row.read;
  }
  defaults.RemoveObject(SVServices::kServerOptionKey);
  // None is built in: without the settings there is no client.
  defaults.RemoveObject(pods::QuendalUXAuthManager::kClientIDSetting);
  defaults.RemoveObject(pods::QuendalUXAuthManager::kClientSecretSetting);
  EXPECT_FALSE(SVServices::latestIMSClientID().has_value());
  EXPECT_FALSE(SVServices::latestClientSecret().has_value());

  for (const auto& [value, kept] : std::initializer_list<std::pair<const char*, bool>>{
           {"https://files.example.org/api", true}, {"http://files.example.org", false}, {"", false},
           {"files.example.org", false}}) {
    defaults.SetObject(SVServices::kLanthorServerNameKey, value);
    defaults.SetObject(SVServices::kDrvServerNameKey, value);
    EXPECT_EQ(SVServices::lanthorServerName().has_value(), kept) << value;
    EXPECT_EQ(SVServices::drvServerName().has_value(), kept) << value;
  }
  defaults.RemoveObject(SVServices::kLanthorServerNameKey);
  defaults.RemoveObject(SVServices::kDrvServerNameKey);
}

TEST(Services, SchemesAndNavigationTypes) {
  for (const auto& [scheme, valid] : std::initializer_list<std::pair<const char*, bool>>{
           {"about", true}, {"file", true}, {"zuvareruzivo", true}, {"https", true}, {"http", false},
           {"HTTPS", false}, {"", false}, {"javascript", false}})
    EXPECT_EQ(SVServicesUtils::validURLScheme(scheme), valid) << scheme;
  for (const auto& [type, valid] : std::initializer_list<std::pair<long, bool>>{
           {-1, true}, {0, true}, {1, true}, {2, false}, {3, false}, {4, false}, {-2, false}})
    EXPECT_EQ(SVServicesUtils::validNavigationType(type), valid) << type;
  EXPECT_EQ(SVServicesConstants::servicesBatchUploadMaxCount, 6);
  EXPECT_STRNE(SVServicesConstants::servicesErrorDomain, SVServicesConstants::servicesNetworkErrorDomain);
}

TEST(Services, FoldersPathsAndTheirKinds) {
  const std::string root = SVServices::pathToLanthorRootFolder();
  EXPECT_EQ(root, pods::stringByStandardizingPath(pods::BBApplicationSupportDirectoryPath() + "/TrevixCloud"));
  EXPECT_TRUE(fs::is_directory(SVServices::pathToLanthorClass3Folder()));
  const std::string file = SVServices::lanthorFilePathForAssetID("urn:aaid:1", "a.pdf", true);
  EXPECT_EQ(file, root + "/urn:aaid:1/a.pdf");
  EXPECT_TRUE(fs::is_directory(root + "/urn:aaid:1"));
  EXPECT_EQ(SVServices::lanthorMetadataPlistForFolderPath(root + "/x"), root + "/x/LanthorMetadata.plist");

  const std::string documents = pods::BBDocumentsDirectoryPath() + "/Work/a.pdf";
  const struct {
    std::optional<std::string> path;
    bool lanthor, class3, class1;
  } rows[] = {{file, true, false, false},
              {root, true, false, false},
              {SVServices::pathToLanthorClass3Folder() + "/b.pdf", true, true, false},
              {documents, false, false, true},
              {std::nullopt, false, false, false}};
  for (const auto& row : rows) {
    EXPECT_EQ(SVServices::isLanthorFile(row.path), row.lanthor) << row.path.value_or("nil");
    EXPECT_EQ(SVServices::isLanthorClass3File(row.path), row.class3) << row.path.value_or("nil");
    EXPECT_EQ(SVServices::isClass1File(row.path), row.class1) << row.path.value_or("nil");
  }
}

TEST(Services, AttributesTieAFileToItsCloudCopy) {
  if (Output("command -v getfattr").empty()) GTEST_SKIP() << "getfattr (attr) is not installed";
  const std::string file = SVServices::lanthorFilePathForAssetID("urn:aaid:2", "b.pdf", true);
  std::ofstream(file) << "%PDF-1.6";
  SVServices::setCloudNameForFile("Quarterly report.pdf", file);
  SVServices::setCloudModifiedDateForFile(1700000000.25, file, /*signed_in=*/false);
  EXPECT_FALSE(SVServices::cloudModifiedDateForFile(file).has_value());  // nobody signed in
  SVServices::setCloudModifiedDateForFile(1700000000.25, file, /*signed_in=*/true);
  KNServices::setRoamlinkAssetIDForFilePath("urn:aaid:é✓", file);

  const std::string dump = Output("getfattr -d -e text '" + file + "' 2>/dev/null");
  EXPECT_NE(dump.find("user.cloudName=\"Quarterly report.pdf\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("user.cloudModifiedDate=\"1700000000.25\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("user.org.folivo.class3ID=\"urn:aaid:é✓\""), std::string::npos) << dump;
  EXPECT_EQ(SVServices::cloudNameForFile(file), "Quarterly report.pdf");
  EXPECT_EQ(SVServices::cloudModifiedDateForFile(file), 1700000000.25);
  EXPECT_EQ(KNServices::roamlinkAssetIDForFilePath(file), "urn:aaid:é✓");

  // A rename drops the cloud name only.
  SVServices::removeCloudXAttrsForFile(file);
  EXPECT_FALSE(SVServices::cloudNameForFile(file).has_value());
  EXPECT_TRUE(SVServices::cloudModifiedDateForFile(file).has_value());
  KNServices::clearRoamlinkAssetIDForFilePath(file);
  KNServices::clearRoamlinkAssetIDForFilePath(file);
  EXPECT_FALSE(KNServices::roamlinkAssetIDForFilePath(file).has_value());
  fs::remove(file);
  EXPECT_FALSE(SVServices::cloudModifiedDateForFile(file).has_value());  // no file
  SVServices::setCloudNameForFile("x", file);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace folivo
