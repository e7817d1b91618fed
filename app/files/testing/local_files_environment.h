// For the local files' tests: one temporary home for the whole test
// program (HOME, the XDG variables, Documents below it), set before any
// test so that the folders computed once (Documents) and GIO's own cache
// of the data folder (where its trash is) both lie in it; and the outside
// oracles' conveniences.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/files/files.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/test_folders.h"

namespace app::testing {

class LocalFilesEnvironment : public ::testing::Environment {
 public:
  static LocalFilesEnvironment& shared() {
    static auto* environment = static_cast<LocalFilesEnvironment*>(
        ::testing::AddGlobalTestEnvironment(new LocalFilesEnvironment));
    return *environment;
  }
  void SetUp() override {
    folders_ = std::make_unique<pods::testing::TestFolders>();
    documents_ = pods::BBDocumentsDirectoryPath();
    platform::files::MediaTypeForExtension("pdf");  // GIO reads (and keeps) the data folder now
  }
  void TearDown() override { folders_.reset(); }
  const std::string& root() const { return folders_->root(); }
  const std::string& documents() const { return documents_; }

 private:
  std::unique_ptr<pods::testing::TestFolders> folders_;
  std::string documents_;
};

inline std::string Quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
inline std::string Sha256(const std::string& path) {
  return pods::testing::CommandOutput("sha256sum < " + Quoted(path) + " 2>/dev/null");
}
// getfattr's value of user.NAME, empty when there is none.
inline std::string Getfattr(const std::string& path, const std::string& name) {
  return pods::testing::CommandOutput("getfattr --only-values -n user." + name + " " + Quoted(path) + " 2>/dev/null");
}
inline bool HaveCommand(const std::string& name) {
  return pods::testing::CommandOutput("command -v " + name + " >/dev/null 2>&1 && echo yes") == "yes";
}
inline void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace app::testing
