// folivo attachments --save: a link or file already in the folder is never
// written through (refused, or replaced by --force with a new file renamed
// over it), and a stream that expands far is written as it is read, not
// held whole.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/peak_memory.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::RunCli;
using folivo::testing::ReadFile;

// One attachment "report.txt" whose stream is `data` as given (with its
// /Filter entry, when any).
std::string OneAttachmentPdf(const std::string& data, const std::string& filter = "") {
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a) 4 0 R] >> >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
       "<< /Type /Filespec /F (report.txt) /EF << /F 5 0 R >> >>",
       "<< /Type /EmbeddedFile " + filter + " /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream"});
}

std::size_t Entries(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++n;
  }
  return n;
}

// What stands at the attachment's name before the save: a link to a file
// outside the folder, or a plain file; with and without --force.
TEST(AttachmentsSave, ATakenNameIsRefusedOrReplacedNeverWrittenThrough) {
  struct Case {
    bool link;
    bool force;
  };
  for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string(c.link ? "link" : "file") + (c.force ? " --force" : ""));
    folivo::testing::TemporaryDirectory folder;
    const std::string in = (folder.path() / "attached.pdf").string();
    std::ofstream(in, std::ios::binary) << OneAttachmentPdf("report bytes");
    const std::filesystem::path victim = folder.path() / "victim";
    std::ofstream(victim) << "precious";
    const std::filesystem::path saved = folder.path() / "saved";
    std::filesystem::create_directory(saved);
    const std::filesystem::path target = saved / "report.txt";
    if (c.link)
      std::filesystem::create_symlink(victim, target);
    else
      std::ofstream(target) << "old";
    std::vector<std::string> args = {"attachments", in, "--save", saved.string()};
    if (c.force) args.push_back("--force");
    const auto run = RunCli(args);
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(run.out, "12 /report.txt\n") << "listed whatever the save does";
    EXPECT_EQ(Entries(saved), 1u) << "no temporary left beside it";
    if (c.force) {
      EXPECT_EQ(run.code, kExitOk) << run.err;
      EXPECT_FALSE(std::filesystem::is_symlink(target));
      EXPECT_EQ(ReadFile(target), "report bytes");
    } else {
      EXPECT_EQ(run.code, kExitFailure);
      EXPECT_EQ(run.err, "folivo: " + target.string() +
                             ": a file of that name is there already (--force replaces it)\n");
      EXPECT_EQ(std::filesystem::is_symlink(target), c.link);
      if (!c.link) {
        EXPECT_EQ(ReadFile(target), "old");
      }
    }
  }
}

// A deflated stream of 512 MiB of zeros is saved whole in a
// process whose peak stays far below the file's size.
TEST(AttachmentsSave, AnExpandingStreamIsStreamedToItsFile) {
  FOLIVO_PROGRAM_OR_SKIP("time");
  constexpr std::size_t kExpanded = std::size_t{512} << 20;
  std::string deflated;
  {
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    const std::string zeros(1 << 20, '\0');
    char out[1 << 16];
    for (std::size_t fed = 0; fed <= kExpanded; fed += zeros.size()) {
      const bool last = fed == kExpanded;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      z.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
      do {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        deflated.append(out, sizeof out - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
  }
  folivo::testing::TemporaryDirectory folder;
  const std::string in = (folder.path() / "bomb.pdf").string();
  std::ofstream(in, std::ios::binary) << OneAttachmentPdf(deflated, "/Filter /FlateDecode");
  const std::filesystem::path saved = folder.path() / "saved";
  const cli_testing::PeakRun run =
      cli_testing::RunForPeakMemory({"attachments", in, "--save", saved.string()});
  ASSERT_EQ(run.code, kExitOk) << run.out;
  EXPECT_EQ(run.out, std::to_string(kExpanded) + " /report.txt\n");
  EXPECT_EQ(std::filesystem::file_size(saved / "report.txt"), kExpanded);
  std::printf("peak %ld KiB for %zu MiB saved\n", run.peakKiB, kExpanded >> 20);
  EXPECT_LT(run.peakKiB, 256 * 1024);
}

}  // namespace
}  // namespace folivo::cli
