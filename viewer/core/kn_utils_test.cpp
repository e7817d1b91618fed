// The viewer's utilities at their edges: keys, file URLs (Linux's path
// limit), link schemes, comparisons, file-size classes of real files made
// by truncate, MD5 equal to md5sum's, pixel and point rectangles, bridges.
#include "viewer/core/kn_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "docapi/uft/vector.h"
#include "tests/support/testing.h"

namespace folivo::utils {
namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Makes null visible, so that an expectation can tell it from an empty string.
std::string text(const nq::String& s) { return s.isNull() ? "<null>" : std::string(s.view()); }

TEST(ViewerUtils, CombineKeysJoinsTheKeysThatAreThere) {
  EXPECT_EQ(text(combineKeys(2, "AA", "Fo")), "AA /Fo");
  EXPECT_EQ(text(combineKeys(1, "V")), "V");
  // The null in the middle adds neither text nor separator; the " /" comes from "Parent".
  EXPECT_EQ(text(combineKeys(3, "Parent", nullptr, "V")), "Parent /V");
  EXPECT_EQ(text(combineKeys(3, "A", "B", nullptr)), "A /B /");
  // A count of zero passes the assertion that stops the all-null call below.
  EXPECT_EQ(text(combineKeys(0)), "");
  // The death test runs the call in a child process, so the fatal assertion doesn't end the test
  // run. The text is matched against what the child writes to standard error.
  EXPECT_DEATH(combineKeys(2, static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)),
               "going to be dead soon!!");
}

TEST(ViewerUtils, FileURLsEncodeThePathAndRefuseOnlyPathsBeyondLinuxsLimit) {
  EXPECT_EQ(text(fileURL(nq::String("/tmp/a b.pdf"))), "file:///tmp/a%20b.pdf");
  EXPECT_EQ(text(fileURL(nq::String())), "<null>");
  // A relative name is the current folder's file: a save then lands there.
  EXPECT_EQ(text(fileURL(nq::String("rel.pdf"))), "file://" + std::filesystem::current_path().string() + "/rel.pdf");
  // 1,025 bytes was once the limit; deep Linux paths of up to 4,096 open.
  for (const std::size_t length : {std::size_t{1024}, std::size_t{1025}, std::size_t{4096}}) {
    // The slash takes one byte of the length, so the path is exactly as long as the row says, and
    // 4,096 tests the inclusive limit.
    const std::string path = "/" + std::string(length - 1, 'a');
    EXPECT_EQ(text(fileURL(nq::String(path.c_str()))), "file://" + path) << length;
  }
  // 4,097 bytes, one more than is accepted.
  const std::string too_long = "/" + std::string(4096, 'a');
  EXPECT_EQ(text(fileURL(nq::String(too_long.c_str()))), "<null>");
}

// The rows include a scheme with nothing after it, one a character short ("http:/"), and one
// behind a space, which fails because the match starts at the first byte.
TEST(ViewerUtils, KnownSchemesIgnoreCase) {
  const struct {
    const char* text;
    bool known;
  } rows[] = {{"TEL:123", true},          {"mailto:", true},        {"mail", false},
              {"ftp://example.org", false}, {"Https://x", true},     {"http:/", false},
              {"", false},                {" http://x", false}};
  for (const auto& row : rows) EXPECT_EQ(hasKnownURLScheme(nq::String(row.text)), row.known) << row.text;
}

TEST(ViewerUtils, ComparisonsAtTheirEdges) {
  EXPECT_TRUE(isEqualAtPrecision(0.12345, 0.12349));
  EXPECT_FALSE(isEqualAtPrecision(0.1234, 0.1235));
  // These scale to 10000.1 and 10000.9, which both truncate to 10000, so neither is less.
  EXPECT_FALSE(isLessAtPrecision(1.00001, 1.00009));
  EXPECT_TRUE(isLessAtPrecision(1.0, 1.0001));
  EXPECT_TRUE(isEqualAtPrecision(-0.00001, 0.00001));  // both truncate to 0

  // One text with each kind of line end, and one with two line ends in a row, which must not
  // collapse into one.
  const nq::String crlf("a\r\nb"), lf("a\nb"), cr("a\rb"), two("a\n\nb");
  EXPECT_TRUE(isEqualIgnoringLineEnds(crlf, lf));
  EXPECT_TRUE(isEqualIgnoringLineEnds(crlf, cr));
  // The first line ends match; then the second LF meets "b" and the comparison fails.
  EXPECT_FALSE(isEqualIgnoringLineEnds(two, lf));
  // The loop ends with "ab" used up and "c" left over, so only the final length check finds the
  // difference.
  EXPECT_FALSE(isEqualIgnoringLineEnds(nq::String("ab"), nq::String("abc")));
  EXPECT_FALSE(isEqualIgnoringLineEnds(nq::String(), nq::String()));

  EXPECT_TRUE(isEqualNQString(nq::String("x"), nq::String("x")));
  // Two nulls are unequal by rule, here and for data on the next line.
  EXPECT_FALSE(isEqualNQString(nq::String(), nq::String()));
  EXPECT_FALSE(isEqualNQData(nq::Data(), nq::Data()));

  EXPECT_EQ(boundedLength("abc", 2), 2u);
  EXPECT_EQ(boundedLength("abc", 10), 3u);
  EXPECT_EQ(boundedLength(nullptr, 5), 0u);
  EXPECT_EQ(boundedLength("abc", 0), 0u);
}

// Comma and space are each a delimiter, so ", " and ",," are both one run. The input gives "a",
// "b" and "c", with nothing for the trailing " ,".
TEST(ViewerUtils, SplitDropsEmptyTokens) {
  uft::Vector out = uft::Vector::create();
  split(nq::String("a, b,,c ,"), out, ", ");
  ASSERT_EQ(out.length(), 3u);
  EXPECT_EQ(stringWithUFTValue(out[0]), "a");
  EXPECT_EQ(stringWithUFTValue(out[2]), "c");
  // A null text must leave the vector as it was, here empty.
  uft::Vector none = uft::Vector::create();
  split(nq::String(), none, ",");
  EXPECT_EQ(none.length(), 0u);
}

// Sizes sit on a class's upper bound and one byte past it, such as 1,048,576 and 1,048,577 around
// 1 MB. truncate sets a length without writing data, so the 600 MB file costs little where the
// file system supports sparse files.
TEST(ViewerUtils, FileSizeClassesOfFilesMadeByTruncate) {
  folivo::testing::TemporaryDirectory folder;
  const struct {
    std::int64_t bytes;
    const char* label;
  } rows[] = {{0, "0KB - 100KB"},
              {102'400, "0KB - 100KB"},
              {102'401, "101KB - 500KB"},
              {1'048'576, "501KB - 1MB"},
              {1'048'577, "1MB - 5MB"},
              {600LL << 20, "Greater than 500MB"}};
  for (const auto& row : rows) {
    const std::filesystem::path file = folder.path() / ("f" + std::to_string(row.bytes));
    ASSERT_EQ(RunCommand("truncate -s " + std::to_string(row.bytes) + " " + ShellQuote(file.string())).exit_code, 0);
    EXPECT_EQ(text(fileSizeBucket(static_cast<std::int64_t>(std::filesystem::file_size(file)))), row.label)
        << row.bytes;
  }
  // Exactly 500 MB still belongs to the class it closes. The number is passed directly, since no
  // file is needed for the arithmetic.
  EXPECT_EQ(text(fileSizeBucket(500LL << 20)), "100MB - 500MB");
}

// The system's md5sum serves as an independent reference, so no digests are written into the test.
TEST(ViewerUtils, Md5OfFilesEqualsMd5sum) {
  folivo::testing::TemporaryDirectory folder;
  std::vector<std::filesystem::path> files = {folder.path() / "empty"};
  // With an empty file the first read returns nothing, and the digest is that of no bytes.
  ASSERT_EQ(RunCommand("touch " + ShellQuote(files[0].string())).exit_code, 0);
  // Larger than one read chunk, with a tail.
  files.push_back(folder.path() / "chunks");
  // With chunks of 616,448 bytes this takes two full reads and a tail of 67,104, so the digest has
  // to carry over between updates.
  ASSERT_EQ(RunCommand("head -c 1300000 /dev/urandom > " + ShellQuote(files[1].string())).exit_code, 0);
  // The corpus files are an extra: without the corpus, the two files made above are still checked.
  if (auto corpus = folivo::testing::CorpusDir()) {
    for (const auto& pdf : folivo::testing::SampleOfCorpus(*corpus / "pypdf", 4, 20u << 20)) files.push_back(pdf);
  }
  for (const auto& file : files) {
    // md5sum prints the digest before the file name, so the first 32 characters are the digest.
    const std::string expected = RunCommand("md5sum " + ShellQuote(file.string())).out.substr(0, 32);
    EXPECT_EQ(md5StringForFileWithPath(file.string()).value_or("<none>"), expected) << file;
  }
  EXPECT_EQ(md5StringForFileWithPath((folder.path() / "missing").string()), std::nullopt);
  EXPECT_EQ(md5StringForFileWithPath(folder.path().string()), std::nullopt);  // a folder reads as an error
}

// The expected values are computed from the scale in use, so the test holds on any screen. Origin
// and size are truncated separately, as in the conversion, because truncating their sum could
// differ by a pixel.
TEST(ViewerUtils, PixelAndPointRectanglesFollowTheScreenScale) {
  const double s = nq::getScreenScale();
  const nq::IntegralRect pixels = pointRectToPixelRect(platform::ui::Rect(10.6, 3.3, 100.9, 50.5));
  EXPECT_EQ(pixels, (nq::IntegralRect{static_cast<std::int32_t>(10.6 * s), static_cast<std::int32_t>(3.3 * s),
                                      static_cast<std::int32_t>(10.6 * s) + static_cast<std::int32_t>(100.9 * s),
                                      static_cast<std::int32_t>(3.3 * s) + static_cast<std::int32_t>(50.5 * s)}));
  // The width is 110 - 10 = 100 pixels and the height 70 - 20 = 50, each then divided by the
  // scale.
  const platform::ui::Rect points = pixelRectToPointRect({10, 20, 110, 70});
  EXPECT_DOUBLE_EQ(points.origin.x, 10 / s);
  EXPECT_DOUBLE_EQ(points.size.width, 100 / s);
  EXPECT_DOUBLE_EQ(points.size.height, 50 / s);
}

TEST(ViewerUtils, StringBridges) {
  EXPECT_EQ(stringWithNQString(nq::String()), "");
  EXPECT_EQ(stringWithNQString(nq::String("é")), "é");
  EXPECT_THROW(stringWithUFTString(uft::String()), std::invalid_argument);
  EXPECT_THROW(stringWithUFTValue(uft::Value()), std::invalid_argument);
  EXPECT_EQ(stringWithUFTValue(uftString("abc")), "abc");
  // The explicit length 3 is needed on both sides: built from a plain C string, the text would
  // stop at "a" and the test would no longer cover the embedded zero.
  EXPECT_EQ(std::string(nqString(std::string("a\0b", 3)).view()), std::string("a\0b", 3));
  const platform::ui::Color c = selectedChoiceTextColor();
  // Exact equality works because both sides widen the same single-precision value.
  EXPECT_EQ(c.red, static_cast<double>(0.18f));
  EXPECT_EQ(c.alpha, 1.0);
}

}  // namespace
}  // namespace folivo::utils
