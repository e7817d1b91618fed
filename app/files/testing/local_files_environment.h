// For the local files' tests: one temporary home for the rest of the test
// program (HOME, the XDG variables, Documents below it), made by the first
// of them, so that the folders computed once (Documents) lie in it and
// GIO, when this is the first to ask, keeps its data folder (where its
// trash is) there too; and the outside oracles' conveniences.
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
  // Made at the first call, torn down at the program's end.
  static LocalFilesEnvironment& shared() {
    static auto* environment = [] {
      auto* made = new LocalFilesEnvironment;
      made->folders_ = std::make_unique<pods::testing::TestFolders>();
      made->documents_ = pods::BBDocumentsDirectoryPath();
      platform::files::MediaTypeForExtension("pdf");  // GIO reads (and keeps) the data folder now
      ::testing::AddGlobalTestEnvironment(made);
      return made;
    }();
    return *environment;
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
