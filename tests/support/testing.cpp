#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <atomic>
#include <cerrno>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace folivo::testing {

std::filesystem::path SourceDir() { return FOLIVO_SOURCE_DIR; }

namespace {

// Removed by the process that made it, as the private user folders are.
class OwnerOnly {
 public:
  OwnerOnly() : owner_(getpid()) {
    const std::filesystem::path parent = std::filesystem::path(FOLIVO_BINARY_DIR) / "test-owner-only";
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    std::filesystem::permissions(parent, std::filesystem::perms::owner_all, ec);
    std::string pattern = (parent / (std::string(program_invocation_short_name) + "-XXXXXX")).string();
    if (!ec && mkdtemp(pattern.data())) path_ = pattern;
  }
  ~OwnerOnly() {
    std::error_code ignored;
    if (!path_.empty() && getpid() == owner_) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  pid_t owner_;
  std::filesystem::path path_;
};

}  // namespace

std::filesystem::path OwnerOnlyFolder() {
  static const OwnerOnly folder;
  return folder.path();
}

std::string OwnerOnlyJoin(const std::vector<std::string>& files) {
  static std::atomic<int> counter{0};
  const std::filesystem::path folder = OwnerOnlyFolder();
  if (folder.empty()) return "";
  const std::filesystem::path path = folder / ("joined-" + std::to_string(counter++) + ".pem");
  std::ofstream out(path, std::ios::binary);
  for (const std::string& file : files) out << std::ifstream(file, std::ios::binary).rdbuf();
  return out.good() ? path.string() : "";
}

std::vector<std::filesystem::path> CorpusPdfFiles(const std::filesystem::path& folder,
                                                  std::uintmax_t size_limit) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".pdf" &&
        entry.file_size() <= size_limit)
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::filesystem::path> SampleOfCorpus(const std::filesystem::path& folder,
                                                  std::size_t step, std::uintmax_t size_limit) {
  std::vector<std::filesystem::path> files = CorpusPdfFiles(folder, size_limit);
  if (std::getenv("FOLIVO_FULL_CORPUS")) return files;
  std::vector<std::filesystem::path> sample;
  for (std::size_t k = 0; k < files.size(); k += step) sample.push_back(files[k]);
  return sample;
}

std::filesystem::path FixturePath(const std::string& name) {
  return SourceDir() / "tests" / "fixtures" / name;
}

std::optional<std::filesystem::path> CorpusDir() {
  auto dir = SourceDir().parent_path() / "shared" / "corpus";
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return dir;
  return std::nullopt;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string ReadIfPresent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  if (in) out << in.rdbuf();
  return out.str();
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 65536> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.out.append(buffer.data(), n);
  int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

CommandResult RunCommandWithCpuLimit(const std::string& command, int seconds) {
  return RunCommand("ulimit -t " + std::to_string(seconds) + "; " + command);
}

bool HaveProgram(const std::string& name) {
  return RunCommand("command -v " + ShellQuote(name) + " >/dev/null 2>&1").exit_code == 0;
}

std::optional<std::string> PythonWith(const std::string& modules) {
  static std::mutex lock;
  static std::map<std::string, std::optional<std::string>> found;
  std::lock_guard<std::mutex> guard(lock);
  auto it = found.find(modules);
  if (it != found.end()) return it->second;
  std::optional<std::string> python;
  // Finding the modules, without importing them, is quick.
  const std::string probe = "import importlib.util, sys; sys.exit(not all(importlib.util.find_spec(m.strip()) for m in '" +
                            modules + "'.split(',')))";
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    if (RunCommand(std::string(candidate) + " -c " + ShellQuote(probe) + " >/dev/null 2>&1")
            .exit_code == 0) {
      python = candidate;
      break;
    }
  }
  found.emplace(modules, python);
  return python;
}

std::string ShellQuote(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string PnmPixels(const std::string& pnm) {
  if (pnm.size() < 2 || pnm[0] != 'P' || pnm[1] < '4' || pnm[1] > '6') return {};
  const int fields = pnm[1] == '4' ? 2 : 3;  // width, height and, but for bitmaps, maxval
  std::size_t at = 2;
  for (int k = 0; k < fields; ++k) {
    while (at < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[at]))) ++at;
    while (at < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[at]))) ++at;
  }
  return at < pnm.size() ? pnm.substr(at + 1) : std::string();
}

double PixelPsnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    squares += d * d;
  }
  if (squares == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

namespace {

std::filesystem::path UniqueTemporaryPath(const std::string& suffix) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         ("folivo-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + suffix);
}

// Every test process keeps its settings, data, caches and runtime files in
// folders of its own, made before main: tests that reach the app's standard
// settings store or its breadcrumbs would otherwise write the user's files,
// and test programs run side by side would read each other's writes (or
// count each other's downloads in flight as their own leftovers). Programs a test starts inherit
// the folders, and so does a test program started again by a death test:
// only the process that made them removes them.
class PrivateUserFolders {
 public:
  PrivateUserFolders() {
    if (std::getenv(kMarker)) return;
    root_ = UniqueTemporaryPath(std::string("-") + program_invocation_short_name + ".home");
    std::error_code ec;
    std::filesystem::create_directories(root_ / "config", ec);
    std::filesystem::create_directories(root_ / "data", ec);
    std::filesystem::create_directories(root_ / "cache", ec);
    // The runtime folder too (the app's temporary files, downloads and
    // uploads in flight wait there), owner-only as the desktop's is.
    std::filesystem::create_directories(root_ / "run", ec);
    std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all, ec);
    if (ec) return;
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    setenv("FOLIVO_FONT_INDEX_DIR", (root_ / "font-index").c_str(), 1);
    setenv(kMarker, root_.c_str(), 1);
    owner_ = getpid();
  }
  ~PrivateUserFolders() {
    if (owner_ == 0 || getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PrivateUserFolders(const PrivateUserFolders&) = delete;
  PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

 private:
  static constexpr char kMarker[] = "FOLIVO_TEST_USER_FOLDERS";
  pid_t owner_ = 0;
  std::filesystem::path root_;
};

const PrivateUserFolders private_user_folders;

// Every test program works in the source folder, whatever folder it was
// started from (CTest's build folder, `ctest --test-dir` from elsewhere, a
// program run by hand): the fixtures its tests name below the project
// (samples/, resources/, tests/support/...) and the corpus beside it are
// found from the folder the build gives, as under CTest.
[[maybe_unused]] const bool in_source_folder = [] { return chdir(FOLIVO_SOURCE_DIR) == 0; }();

// Line by line: a test program that aborts or is killed keeps what it had
// printed (under CTest its output is a pipe, which the C library buffers
// in blocks and loses with the process).
[[maybe_unused]] const bool stdout_by_lines = [] { return std::setvbuf(stdout, nullptr, _IOLBF, 0) == 0; }();

#if defined(__SANITIZE_ADDRESS__)
// What the shared libraries allocate while the loader initialises them is
// theirs to keep for the life of the process, and the leak checker is told
// to ignore it. GLib's first block of quark strings is such: once a process
// holds more than 2,048 quarks (GStreamer's registry alone passes that where
// many plug-ins are installed), GLib moves them to a larger block and lets
// the first one go on purpose, so that look-ups never take a lock. The
// executable's pre-initialisers run before any library's initialiser, and
// its prioritised constructors after all of them.
void IgnoreLibraryInitialisers(int, char**, char**) { __lsan_disable(); }
__attribute__((section(".preinit_array"), used)) void (*const ignore_library_initialisers)(
    int, char**, char**) = IgnoreLibraryInitialisers;
__attribute__((constructor(101))) void CheckLeaksAgain() { __lsan_enable(); }
#endif

}  // namespace

TemporaryFile::TemporaryFile(const std::string& suffix, const std::string& bytes)
    : path_(UniqueTemporaryPath(suffix)) {
  std::ofstream(path_, std::ios::binary) << bytes;
}

TemporaryFile::~TemporaryFile() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

TemporaryDirectory::TemporaryDirectory() : path_(UniqueTemporaryPath(".d")) {
  std::filesystem::create_directories(path_);
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace folivo::testing

#if defined(__SANITIZE_ADDRESS__)
// An abort (a library's failed assertion, a guard of ours) is reported with
// its stack, as a crash is. Weak: a test program may name its own options.
extern "C" __attribute__((weak)) const char* __asan_default_options() { return "handle_abort=1"; }
#endif
