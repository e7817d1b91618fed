// Tests write documents only into a folder of their own: the documents
// folder setting is pointed at a "Documents" folder inside the test's
// private data folder (made when missing), before the first test, since
// the documents path is read once a run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"

namespace folivo::testing {

inline std::string UsePrivateDocumentsFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::filesystem::path folder = std::filesystem::path(data ? data : "/nonexistent") / "home" / "Documents";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  platform::settings::UserDefaults::Standard().SetObject(platform::files::kDocumentsFolderSetting,
                                                         platform::settings::Value(folder.string()));
  return platform::files::DocumentsFolder();
}

class PrivateDocumentsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { UsePrivateDocumentsFolder(); }
};

inline ::testing::Environment* const kPrivateDocumentsEnvironment =
    ::testing::AddGlobalTestEnvironment(new PrivateDocumentsEnvironment);

}  // namespace folivo::testing
