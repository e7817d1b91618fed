// The comments' fuzz harness run on hostile seeds: it must come back, with
// every failure caught inside the comment code, in bounded time and memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#define FOLIVO_COMMENTS_FUZZ_SEEDS
#include "docapi/empdf/comments_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)

namespace empdf {
namespace {

std::string JoinedSeed(const std::vector<std::string>& objects) {
  std::string out;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (i) out += '\0';
    out += objects[i];
  }
  return out;
}

// A stream whose FlateDecode data decode to 64 MiB of zeros.
std::string FlateBomb() {
  const std::string zeros(64u << 20, '\0');
  uLongf length = compressBound(zeros.size());
  std::string packed(length, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
            reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 9);
  packed.resize(length);
  // The harness cuts at NUL bytes: the bomb is written in hexadecimal.
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : packed) hex += {kHex[c >> 4], kHex[c & 15]};
  hex += '>';
  return "<< /Subtype /Form /BBox [0 0 1 1] /Filter [/ASCIIHexDecode /FlateDecode] /Length " +
         std::to_string(hex.size()) + " >>\nstream\n" + hex + "\nendstream";
}

// What one run of the harness cost, counted by the system for a child
// that ran it alone: CPU seconds (user and system) and its peak resident
// size. A child that did not end well costs nothing and fails the test.
struct Cost {
  double cpu_seconds = 0;
  double peak_mib = 0;
};

Cost RunAlone(const std::string& bytes) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The limits the fuzzer runs under.
    mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
    const int result =
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ::_exit(result == 0 ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  EXPECT_EQ(::wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

TEST(CommentsFuzz, HostileSeedsComeBack) {
  const std::vector<std::vector<std::string>> seeds = {
      {"<< /Subtype /Highlight /Rect [0 0 1e308 -1e308] /QuadPoints [1 2 3 4 5 6 7] /C [1 0 0] >>",
       "<< /Subtype /Underline /QuadPoints [0 0 0 0 0 0 0 0 1] /C [1] /IRT 4 0 R >>",
       "<< /Subtype /StrikeOut /Rect [0 0 1 1] /QuadPoints /Name /C [1 2] /F 24 >>",
       "<< /Subtype /Ink /Rect [0 0 0 0] /InkList [[0 0 1] [NaN 1 2 3] 5 []] /C [0 0 1] /BS 7 0 R >>",
       "<< /Subtype /Ink /InkList 3 /C (x) /Border [0 0] /AP << /N 12 0 R >> >>",
       "<< /Subtype /Text /IRT 9 0 R /Popup 5 0 R /Contents (\033\001) >>",
       "<< /S /D /D [1e308 -1] /W -5 >>",
       "<< /Subtype /3D /Rect [0 0 1 1] /3DD 11 0 R >>",
       "<< /Subtype /Text /IRT 10 0 R /State (x) >>",
       "<< /Subtype /Text /IRT 9 0 R /RT /Group >>",
       "<< /Subtype /PRC /Filter /FlateDecode /Length 3 >>\nstream\nabc\nendstream",
       FlateBomb()},
      {"garbage", "<<", "<< /Subtype >>", "stream", "<< /Subtype /Highlight /QuadPoints [] >>"},
  };
  for (const auto& seed : seeds) {
    const std::string bytes = JoinedSeed(seed);
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}

// Each hostile seed alone, the bomb among them, within the bound: a few
// CPU seconds (sanitizers included) and a peak, over a run of a page with
// one plain comment, below two and a half times the 64 MiB the bomb
// decodes to (it may be decoded for reading, never kept in copies or grown
// without end; the sanitizers' quarantine keeps freed blocks counted).
TEST(CommentsFuzz, EachHostileSeedStaysWithinItsBound) {
  const Cost empty = RunAlone("<< /Subtype /Square /Rect [0 0 1 1] >>");
  const std::vector<std::string> seeds = {
      "<< /Subtype /Highlight /Rect [0 0 1e308 -1e308] /QuadPoints [1 2 3 4 5 6 7] /C [1 0 0] >>",
      "<< /Subtype /Ink /Rect [0 0 0 0] /InkList [[0 0 1] [NaN 1 2 3] 5 []] /C [0 0 1] /BS 7 0 R >>",
      "<< /Subtype /Text /IRT 4 0 R /Popup 4 0 R /Contents (\033\001) >>",
      "<< /Subtype /3D /Rect [0 0 1 1] /3DD 5 0 R >>",
      std::string("<< /Subtype /FreeText /Rect [0 0 1 1] /AP << /N 5 0 R >> >>") + '\0' + FlateBomb(),
      std::string("<< /Subtype /3D /Rect [0 0 1 1] /3DD 5 0 R >>") + '\0' + FlateBomb(),
  };
  for (const std::string& seed : seeds) {
    const Cost cost = RunAlone(seed);
    SCOPED_TRACE(seed.substr(0, 60));
    EXPECT_LT(cost.cpu_seconds, empty.cpu_seconds + 20);
    EXPECT_LT(cost.peak_mib, empty.peak_mib + 160);
  }
}

}  // namespace
}  // namespace empdf
