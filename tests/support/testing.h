// Test helpers shared by every test program: paths of the project's fixtures
// and of the shared real-world corpus, and running outside tools (peers such
// as qpdf or pdfinfo) whose output a test compares with ours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivo::testing {

// The project's source folder.
std::filesystem::path SourceDir();

// A folder of this process's own in the build folder, made 0700 at the
// first call and removed at exit: for the files that may not lie below the
// shared temporary folder, which others can write (an authority file named
// in services.json is refused there). Empty when it cannot be made.
std::filesystem::path OwnerOnlyFolder();
// The files joined, in order, into a new file of OwnerOnlyFolder(): an
// authority file that services.json may name. Its path; empty when none
// could be made.
std::string OwnerOnlyJoin(const std::vector<std::string>& files);

// A file under tests/fixtures.
std::filesystem::path FixturePath(const std::string& name);

// The shared corpus of real-world files, when present beside the project.
std::optional<std::filesystem::path> CorpusDir();

// Every .pdf file below folder of at most size_limit bytes, in a fixed order.
std::vector<std::filesystem::path> CorpusPdfFiles(const std::filesystem::path& folder,
                                                  std::uintmax_t size_limit);

// Of those, every step-th; all of them when FOLIVO_FULL_CORPUS is set.
std::vector<std::filesystem::path> SampleOfCorpus(const std::filesystem::path& folder,
                                                  std::size_t step, std::uintmax_t size_limit);

// The bytes as lower-case hexadecimal digits, two per byte.
inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Bytes given by their values, 0 to 255.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out += static_cast<char>(v);
  return out;
}

// Whole contents of a file; fails the test (and returns empty) when unreadable.
std::string ReadFile(const std::filesystem::path& path);
// Whole contents of a file, empty while there is none: for what another
// process writes (a program's output, polled until it says something).
std::string ReadIfPresent(const std::filesystem::path& path);

struct CommandResult {
  int exit_code = -1;
  std::string out;
};

// Runs a shell command, capturing its standard output.
CommandResult RunCommand(const std::string& command);
// The same with the CPU time of each of its processes limited (ulimit -t):
// a peer program that loops on a file is stopped instead of hanging the
// test (its exit code is then not 0).
CommandResult RunCommandWithCpuLimit(const std::string& command, int seconds);

// True when the named program is on PATH.
bool HaveProgram(const std::string& name);

// A Python interpreter that has every module of the comma-separated list
// (Debian's /usr/bin/python3, where Debian's python3-* packages go, then
// python3 on PATH), as a shell word; none when neither has them.
std::optional<std::string> PythonWith(const std::string& modules);

// Quotes a string for the shell.
std::string ShellQuote(const std::string& s);

// The pixels of a binary PNM image (P4 bitmap, P5 grey or P6 colour, as
// pdfimages and djpeg write them): what follows the header. Empty for
// anything else.
std::string PnmPixels(const std::string& pnm);

// The PSNR in dB of two runs of 8-bit samples (as PnmPixels gives them):
// infinity when they are equal, 0 when their sizes differ or they are empty.
double PixelPsnr(const std::string& a, const std::string& b);

// A file holding some bytes, under a name no other test process uses (CTest
// runs tests in parallel); removed when it goes out of scope.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& suffix, const std::string& bytes);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A folder of its own for the files a peer program writes, under a name no
// other test process uses; removed with everything in it when it goes out
// of scope.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace folivo::testing

// Skips the current test when the shared corpus is absent.
#define FOLIVO_CORPUS_OR_SKIP(var)                             \
  auto var##_opt = ::folivo::testing::CorpusDir();             \
  if (!var##_opt) GTEST_SKIP() << "shared corpus not present"; \
  const std::filesystem::path var = *var##_opt

// Runs a helper that may fail the test or skip it (FOLIVO_CORPUS_OR_SKIP
// in a helper skips only the rest of the helper): the test ends there
// either way.
#define FOLIVO_ASSERT_OR_SKIPPED(statement) \
  ASSERT_NO_FATAL_FAILURE(statement);       \
  if (::testing::Test::IsSkipped()) return

// Skips the current test when no Python interpreter imports the modules.
#define FOLIVO_PYTHON_OR_SKIP(var, modules)                                          \
  auto var##_opt = ::folivo::testing::PythonWith(modules);                           \
  if (!var##_opt) GTEST_SKIP() << "no python3 with " << (modules) << " installed"; \
  const std::string var = *var##_opt

// Skips the current test when a peer program is not installed.
#define FOLIVO_PROGRAM_OR_SKIP(name) \
  if (!::folivo::testing::HaveProgram(name)) GTEST_SKIP() << name << " not installed"
