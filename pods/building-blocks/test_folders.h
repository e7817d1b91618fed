// For tests: a private temporary folder with the XDG variables and the
// home folder pointed into it (and no documents folder named, so that the
// user's is home/Documents) and a settings store of its own installed as
// the standard one, all undone at the end.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/settings/user_defaults.h"

namespace pods::testing {

// What a shell command writes, without its final line ends (outside
// oracles: getfattr, dd, file, date).
inline std::string CommandOutput(const std::string& command, bool keep_line_ends = false) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  while (!keep_line_ends && !out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class TestFolders {
 public:
  TestFolders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-pods-XXXXXX").string();
    root_ = mkdtemp(pattern.data()) ? pattern : std::string();
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME", "XDG_DOCUMENTS_DIR"}) {
      const char* old = getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ + "/etc").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    defaults_ = std::make_unique<platform::settings::UserDefaults>(platform::settings::UserDefaults::DefaultLocation());
    scoped_ = std::make_unique<platform::settings::UserDefaults::ScopedStandard>(*defaults_);
  }
  ~TestFolders() {
    scoped_.reset();
    defaults_.reset();
    for (const auto& [name, value] : saved_)
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TestFolders(const TestFolders&) = delete;
  TestFolders& operator=(const TestFolders&) = delete;

  const std::string& root() const { return root_; }
  platform::settings::UserDefaults& defaults() { return *defaults_; }
  // The managed configuration file of the store.
  std::string managed_file() const { return root_ + "/etc/folivo/managed.json"; }

 private:
  std::string root_;
  std::map<std::string, std::optional<std::string>> saved_;
  std::unique_ptr<platform::settings::UserDefaults> defaults_;
  std::unique_ptr<platform::settings::UserDefaults::ScopedStandard> scoped_;
};

}  // namespace pods::testing
