// folivo check on small files built here (clean, with broken objects and
// streams, repaired, hostile page trees and trailers), and its counts
// against qpdf's on real files of the shared corpus.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/store/security/test_encrypted_files.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using morvane::pdf::security::testing::EncryptedFile;
using morvane::pdf::security::testing::Encryption;
using morvane::pdf::security::testing::EveryRevision;
using morvane::pdf::store::testing::BuildPdfFile;
using morvane::pdf::store::testing::StreamObject;

using cli_testing::Outcome;
using cli_testing::RunCli;

// The temporary file lives until the run has returned, so the command can open it by path.
Outcome CheckBytes(const std::string& bytes) {
  testing::TemporaryFile file(".pdf", bytes);
  return RunCli({"check", file.path().string()});
}

// Two pages, a content stream, an Info dictionary; extra objects added.
std::map<std::int32_t, std::string> TwoPages() {
  // Keyed by object number, so a test replaces an object or adds one from 7 on by plain
  // assignment. The unchanged set gives the baseline of 6 objects, 1 stream and 2 pages; page 4
  // has no Contents, and both pages inherit their MediaBox from object 2.
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>"},
      {3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R >>"},
      {5, StreamObject("/Filter /ASCIIHexDecode", "42 54 20 45 54>")},  // "BT ET"
      {6, "<< /Title (two pages) >>"},
  };
}

TEST(CliCheck, CleanFileHasNoProblems) {
  const Outcome r = CheckBytes(BuildPdfFile(TwoPages()));
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "objects read: 6\nstreams: 1\npages: 2\nproblems: 0\n");
  EXPECT_TRUE(r.err.empty());
}

TEST(CliCheck, BrokenObjectsAndStreamsAreListedAndTheRestCounted) {
  auto objects = TwoPages();
  // DecodeParms of the wrong shape.
  objects[7] = StreamObject("/Filter /FlateDecode /DecodeParms 5", "this is not deflate data");
  // The first filter is known, the second is not; the problem line still names the whole chain.
  objects[8] = StreamObject("/Filter [/ASCIIHexDecode /NoSuchDecode]", "4142>");
  objects[9] = "<< /Key [1 2 >>";  // a dictionary closing inside an array
  // The value is sound; what breaks this object is the overwritten header below. The new text is
  // as long as the old, 8 bytes, so no other offset moves.
  objects[10] = "[(a string) 10 0 R]";
  // An intact object after the broken ones shows that the walk goes on past them.
  objects[11] = "<< /Last true >>";
  std::string bytes = BuildPdfFile(objects);
  // The table still points at object 10, whose header is gone.
  bytes.replace(bytes.find("10 0 obj"), 8, "10 0 xyz");
  const Outcome r = CheckBytes(bytes);
  EXPECT_EQ(r.code, kExitFailure);
  // Of 11 objects, 9 and 10 do not load, which leaves 9 read. Objects 7 and 8 load as dictionaries
  // and count as read, but their data do not decode, so object 5 is the one stream counted.
  EXPECT_EQ(r.out,
            "objects read: 9\nstreams: 1\npages: 2\nproblems: 4\n"
            "object 7 0: stream: damaged (FlateDecode)\n"
            "object 8 0: stream: unsupported by folivo (ASCIIHexDecode, NoSuchDecode)\n"
            "object 9 0: syntax error in its value\n"
            "object 10 0: no object at byte " +
                std::to_string(bytes.find("10 0 xyz")) + " where the cross-reference data put it\n");
}

// The problems other readers flag, each named by its object and said in
// words: data a lenient decoder passed over, faults of the page tree, and
// faults of the file that reading mended.
TEST(CliCheck, ListsWhatThePeersFlagInWords) {
  // Steps of 7 through 26 letters visit each letter before any comes round again, so the deflated
  // data spell out 26 different letters and stay longer than the 20 bytes that the cut-short case
  // keeps.
  std::string content(2000, 'x');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i * 7 % 26);
  // compressBound gives room for the worst case; compress then sets size to the bytes it wrote,
  // and the resize drops the unused rest.
  std::string deflated(compressBound(content.size()), '\0');
  uLongf size = deflated.size();
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
                     reinterpret_cast<const Bytef*>(content.data()), content.size()),
            Z_OK);
  deflated.resize(size);
  // problem is the start of the expected line, not always all of it, so a case can leave out a
  // part that depends on the file's layout.
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    std::string problem;
  };
  // Numbers 2 and 4 replace an object of the baseline file, 7 adds one to it.
  auto with = [](int number, const std::string& body) {
    auto objects = TwoPages();
    objects[number] = body;
    return BuildPdfFile(objects);
  };
  // A zlib header read as a 16-bit number must be a multiple of 31; "xx" is 0x7878, which leaves
  // 26, while the data behind it stay intact. The LZW string is given its length, 3, because it
  // holds a zero byte that would otherwise end it early.
  const Case cases[] = {
      {"a bad zlib header",
       [&] { return with(7, StreamObject("/Filter /FlateDecode", "xx" + deflated.substr(2))); },
       "object 7 0: stream: Flate data damaged (incorrect header check) (FlateDecode)"},
      {"deflate data cut short",
       [&] { return with(7, StreamObject("/Filter /FlateDecode", deflated.substr(0, 20))); },
       "object 7 0: stream: Flate data cut short (FlateDecode)"},
      {"an LZW code beyond the table",
       [&] { return with(7, StreamObject("/Filter /LZWDecode", std::string("\x20\xCB\x00", 3))); },
       "object 7 0: stream: LZW data damaged (a code beyond the table) (LZWDecode)"},
      {"a byte in ASCIIHex data that is no digit",
       [&] { return with(7, StreamObject("/Filter /ASCIIHexDecode", "4142}43>")); },
       "object 7 0: stream: ASCIIHex data end at a byte that is no hexadecimal digit "
       "(ASCIIHexDecode)"},
      {"a loop in the page tree",
       [&] {
         // Object 2 lists itself between its two real pages, so the loop is the fault and the
         // Count of 2 still fits the leaves.
         return with(2, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>");
       },
       "object 2 0: page tree: the page tree loops back to this Pages node"},
      {"a MediaBox that cannot be read",
       [&] { return with(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1] >>"); },
       "page 2: its MediaBox cannot be read (damaged)"},
      {"a page that cannot be read",
       [&] { return with(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 (1 >> ]"); },
       "object 4 0: page tree: a page that cannot be read"},
      {"a wrong stream Length",
       [&] {
         // The nine bytes of data get a Length of 9, then 4. The digit is swapped in place, so the
         // offsets in the table stay right and the Length is the one fault.
         std::string bytes = with(7, StreamObject("", "some data"));
         bytes.replace(bytes.find("/Length 9"), 9, "/Length 4");
         return bytes;
       },
       "object 7 0: stream: Length 4 is wrong; its data end at endstream, 10 bytes"},
      {"an object not where the table says",
       [&] {
         std::string bytes = with(7, "(seven)");
         const std::size_t at = bytes.find("7 0 obj");
         // A table row has a ten-digit offset, a five-digit generation and the letter n: 18
         // characters, whatever the offset. The row can thus be found by its text and replaced
         // without moving anything.
         char row[32];
         std::snprintf(row, sizeof row, "%010zu 00000 n", at);
         char moved[32];
         // Three bytes on lies the space before "obj", so no object header can be read there.
         // Reading mends this, and the fault reaches the report as a repair note.
         std::snprintf(moved, sizeof moved, "%010zu 00000 n", at + 3);
         bytes.replace(bytes.find(row), std::strlen(row), moved);
         return bytes;
       },
       "object 7 0: not at byte "},
  };
  for (const Case& c : cases) {
    const Outcome r = CheckBytes(c.bytes());
    EXPECT_EQ(r.code, kExitFailure) << c.what << "\n" << r.out << r.err;
    // The leading line break ties the match to the start of a line. It can be relied on because
    // the counts come before the problems in each report.
    EXPECT_NE(r.out.find("\n" + c.problem), std::string::npos) << c.what << "\n" << r.out;
  }
}

// An object stream that is none, and an object whose offset holds another.
TEST(CliCheck, ObjectsThatDoNotLoadSayWhy) {
  using morvane::pdf::store::testing::TestPdf;
  TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // The dictionary calls itself an object stream but has no stream data. It loads without error,
  // so the fault shows when object 6 is looked for inside it.
  pdf.Object(5, "<< /Type /ObjStm /N 1 /First 4 >>");
  // Field widths of 1, 2 and 1 bytes have to agree with the W array given to XRefStream below.
  const auto fields = [](std::vector<std::uint64_t> values) {
    return TestPdf::Fields(values, {1, 2, 1});
  };
  // One row for each number from 0 to 6. Row 3 gives the offset of object 1, row 4 is free, and
  // row 6 is of type 2: the first object inside object stream 5.
  std::string data = fields({0, 0, 255}) + fields({1, pdf.Offset(1), 0}) +
                     fields({1, pdf.Offset(2), 0}) + fields({1, pdf.Offset(1), 0}) +
                     fields({0, 0, 0}) + fields({1, pdf.Offset(5), 0}) + fields({2, 5, 0});
  // Size 7 covers the numbers 0 to 6, so the cross-reference stream, object 7, is not itself
  // listed.
  pdf.XRefStream(7, data, "/Size 7 /W [1 2 1] /Root 1 0 R");
  const Outcome r = CheckBytes(pdf.bytes());
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.out.find("\nobject 3 0: byte " + std::to_string(pdf.Offset(1)) +
                       " holds object 1 0, not this one\n"),
            std::string::npos)
      << r.out;
  // Both lines come from the visit to object 6: the container's problem is added while the reason
  // for object 6 is still being worked out, so it stands first. It is added once per container,
  // however many objects name it.
  EXPECT_NE(r.out.find("\nobject 5 0: not a stream, but listed as an object stream\n"
                       "object 6 0: listed in object stream 5, which is not a stream\n"),
            std::string::npos)
      << r.out;
}

// The files of the corpus whose faults qpdf flags and this check once
// passed over.
TEST(CliCheckCorpus, FlagsTheFaultsQpdfFlags) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  // Each pair is a path inside the corpus and the start of a line the report must hold.
  const std::pair<const char*, const char*> files[] = {
      {"qpdf/qpdf/qtest/qpdf/shared-images-errors-2-out.pdf", "object 4 0: stream: Flate data"},
      {"qpdf/qpdf/qtest/qpdf/broken-lzw.pdf", "object 4 0: stream: LZW data damaged"},
      {"qpdf/qpdf/qtest/qpdf/bad-data.pdf", "object 4 0: stream: LZW data damaged"},
      {"qpdf/qpdf/qtest/qpdf/pages-loop.pdf", "object 2 0: page tree: the page tree loops"},
      {"qpdf/qpdf/qtest/qpdf/deep-pages.pdf", "object 110 0: page tree: the page tree loops"},
      {"qpdf/qpdf/qtest/qpdf/bad34.pdf", "object 3 0: not at byte 135"},
  };
  for (const auto& [name, problem] : files) {
    const Outcome r = RunCli({"check", (corpus / name).string()});
    EXPECT_EQ(r.code, kExitFailure) << name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("\n") + problem), std::string::npos) << name << "\n" << r.out;
  }
}

TEST(CliCheck, RepairedFileIsAProblemAndItsObjectsAreRead) {
  const Outcome r = RunCli({"check", testing::FixturePath("xref/damaged-truncated.pdf").string()});
  EXPECT_EQ(r.code, kExitFailure);
  // Each object reads without a fault, yet the repair itself counts as a problem, so the exit code
  // is a failure.
  EXPECT_EQ(r.out,
            "objects read: 5\nstreams: 1\npages: 1\nproblems: 1\n"
            "cross-reference data: damaged; objects found by scanning the file\n");
}

TEST(CliCheck, HostilePageTreesAndTrailersEndQuickly) {
  // Kids that lead back to the root, and to a page twice.
  auto cycle = TwoPages();
  // The Count is the largest 32-bit signed number. Pages are counted from the leaves found, so it
  // must lead to no long loop.
  cycle[2] = "<< /Type /Pages /Kids [3 0 R 2 0 R 3 0 R] /Count 2147483647 >>";
  // A Size of 2^31 - 1: only the listed numbers are visited.
  std::string huge = BuildPdfFile(TwoPages());
  // Size is 7 for six objects and the entry 0. The trailer stands behind the objects and the
  // table, so the longer number shifts none of their offsets.
  huge.replace(huge.find("/Size 7"), 7, "/Size 2147483647");
  for (const std::string& bytes : {BuildPdfFile(cycle), huge}) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = CheckBytes(bytes);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Either code will do: the loop is a problem to report, while an oversized Size need not be
    // one. What matters is the time taken and that all six objects were read.
    EXPECT_TRUE(r.code == kExitOk || r.code == kExitFailure) << r.err;
    // rfind from position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind("objects read: 6\nstreams: 1\n", 0), 0u) << r.out;
  }
}

TEST(CliCheck, FilesThatDoNotOpenAndUsageErrors) {
  const Outcome garbage = CheckBytes("this is not a PDF file at all");
  EXPECT_EQ(garbage.code, kExitFailure);
  // A file that does not open has the same exit code as one with problems; the empty output and
  // the message on err tell the two apart.
  EXPECT_TRUE(garbage.out.empty());
  EXPECT_NE(garbage.err.find("not a PDF file, or damaged beyond repair"), std::string::npos);

  const Outcome missing = RunCli({"check", "/nonexistent/file.pdf"});
  EXPECT_EQ(missing.code, kExitFailure);
  EXPECT_NE(missing.err.find("cannot open the file"), std::string::npos);

  // No file and two files are both usage errors, with a code of their own.
  EXPECT_EQ(RunCli({"check"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"check", "a.pdf", "b.pdf"}).code, kExitUsage);
}

TEST(CliCheck, AnUnreadableEncryptDictionaryIsAProblemAndTheRestIsChecked) {
  auto objects = TwoPages();
  // With "E<" in place of "<<" the object does not parse as a dictionary, so no handler can be
  // made from it.
  objects[7] = "E< /Filter /Standard /V 5 /R 6 >>";
  const Outcome r = CheckBytes(BuildPdfFile(objects, 1, "/Encrypt 7 0 R /ID [<00> <00>]"));
  EXPECT_EQ(r.code, kExitFailure) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  // Object 7 is listed but does not load, so 6 are read; the content stream was never encrypted
  // and decodes as it stands.
  EXPECT_EQ(r.out.rfind("objects read: 6\nstreams: 1\npages: 2\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nencryption: the file is damaged\n"), std::string::npos) << r.out;

  // A handler folivo lacks decrypts nothing: the file cannot be checked.
  objects[7] = "<< /Filter /NoSuchHandler /V 1 >>";
  const Outcome unknown = CheckBytes(BuildPdfFile(objects, 1, "/Encrypt 7 0 R /ID [<00> <00>]"));
  EXPECT_EQ(unknown.code, kExitFailure);
  EXPECT_TRUE(unknown.out.empty());
  EXPECT_NE(unknown.err.find("encrypted in a way folivo does not support"), std::string::npos);
}

TEST(CliCheck, EncryptedFilesNeedTheirPassword) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Encryption& e : EveryRevision()) {
    // Each encryption kept here gets eight runs of the command: four for each of the two layouts.
    if (e.revision != 4 && e.revision != 6) continue;
    SCOPED_TRACE(e.name);
    // With object streams: they are decrypted as a whole.
    for (const char* options : {"--object-streams=disable", "--object-streams=generate"}) {
      const EncryptedFile file(e, options);
      const std::string path = file.path().string();
      const Outcome none = RunCli({"check", path});
      EXPECT_EQ(none.code, kExitPassword);
      EXPECT_TRUE(none.out.empty());
      EXPECT_EQ(none.err, "folivo: " + path + ": a password is required\n");
      // A wrong password and a missing one share an exit code, so the message has to tell them
      // apart.
      const Outcome wrong = RunCli({"check", path, "--password", "wrong"});
      EXPECT_EQ(wrong.code, kExitPassword);
      EXPECT_EQ(wrong.err, "folivo: " + path + ": the password is wrong\n");
      for (const std::string& password : {e.user, e.owner}) {
        // The option stands before the path here and after it above; both orders must be accepted.
        const Outcome r = RunCli({"check", "--password", password, path});
        EXPECT_EQ(r.code, kExitOk) << options << "\n" << r.out << r.err;
        // The object and stream counts are not compared, since object streams add to both.
        EXPECT_NE(r.out.find("pages: 1\nproblems: 0\n"), std::string::npos) << r.out;
      }
    }
  }
}

// The counts qpdf gives for a file: the objects
// its JSON lists with a value or a stream (no null ones), their streams,
// and its page count.
struct Counts {
  // Everything starts at zero, so a failed reading of qpdf's output compares as an empty file.
  std::int64_t objects = 0, streams = 0, pages = 0;
  bool operator==(const Counts&) const = default;
};

// Lets a failed EXPECT_EQ print the counts in words. It has to stand in the namespace of Counts
// for the test library to find it.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.objects << " objects, " << c.streams << " streams, " << c.pages << " pages";
}

// The path must already be quoted for the shell, as it is pasted into both command lines.
Counts QpdfCounts(const std::string& quoted) {
  Counts counts;
  const auto json = testing::RunCommand("qpdf --json=2 --json-key=qpdf --json-stream-data=none " +
                                        quoted + " 2>/dev/null");
  // With exceptions turned off, bad JSON gives a discarded value; the zero counts returned for it
  // then fail the comparison in the test.
  const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
  if (document.is_discarded()) return counts;
  // The second element of the "qpdf" array maps keys to objects; keys without the "obj:" prefix,
  // such as the trailer's, are passed over.
  for (const auto& [key, value] : document["qpdf"][1].items()) {
    if (!key.starts_with("obj:")) continue;
    // A stream counts twice, as a stream and as an object. A null value counts as neither, and
    // anything else as an object alone.
    if (value.contains("stream"))
      ++counts.streams;
    else if (value.contains("value") && value["value"].is_null())
      continue;
    ++counts.objects;
  }
  // stoll stops at the line break after the number, and throws when qpdf printed no number.
  counts.pages = std::stoll(testing::RunCommand("qpdf --show-npages " + quoted).out);
  return counts;
}

TEST(CliCheckCorpus, CountsAgreeWithQpdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  // Producers of several kinds: cross-reference streams and object
  // streams, LZW, ASCII85 and CCITT images, forms, outlines, a large book.
  const char* files[] = {
      "pypdf/001-trivial/minimal-document.pdf",
      "pypdf/006-pdflatex-outline/pdflatex-outline.pdf",
      "pypdf/007-imagemagick-images/imagemagick-CCITTFaxDecode.pdf",
      "pypdf/007-imagemagick-images/imagemagick-lzw.pdf",
      "pypdf/007-imagemagick-images/imagemagick-ASCII85Decode.pdf",
      "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf",
      "pypdf/011-google-doc-document/google-doc-document.pdf",
      "pypdf/012-libreoffice-form/libreoffice-form.pdf",
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string path = (corpus / name).string();
    // The command takes the path as one plain argument; only the qpdf calls go through a shell and
    // need the quoted form.
    const std::string quoted = testing::ShellQuote(path);
    // qpdf finds nothing wrong with them either (but for GeoTopo's
    // linearization hints, which the check does not read).
    const Outcome r = RunCli({"check", path});
    // Success here also means no problems, and that the report exists before it is parsed. A
    // failure ends the test, so later files are not tried.
    ASSERT_EQ(r.code, kExitOk) << r.out << r.err;
    Counts ours;
    std::istringstream lines(r.out);
    std::string word;
    // "objects read:" is two words and the other labels one, hence the double skip at the start:
    // "objects", "read:", 6, "streams:", 1, "pages:", 2. A change to the report's wording has to
    // be followed here.
    lines >> word >> word >> ours.objects >> word >> ours.streams >> word >> ours.pages;
    EXPECT_EQ(ours, QpdfCounts(quoted));
  }
}

}  // namespace
}  // namespace folivo::cli
