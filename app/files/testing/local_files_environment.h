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

#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/files/pkn_local_file_info.h"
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

// A local-files test's start: the file model with the local back end
// alone registered, and an empty folder of the test's own name under
// Documents.
struct LocalFilesTest {
  std::shared_ptr<KNLocalFileSystemManager> manager;
  std::string folder;
};
inline LocalFilesTest StartLocalFilesTest() {
  LocalFilesEnvironment::shared();
  PKNLocalFileInfo::registerKind();
  KNRecentFilesEntry::registerKind();
  KNFileSystemRegistry::shared().resetForTesting();
  LocalFilesTest started{std::make_shared<KNLocalFileSystemManager>(), {}};
  KNFileSystemRegistry::shared().registerFileSystemManager(started.manager);
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  started.folder = LocalFilesEnvironment::shared().documents() + "/" + test->name();
  std::filesystem::remove_all(started.folder);
  return started;
}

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
