// `folivo annotate` and `folivo annots`: comments made as the viewer makes
// them, saved as an update that qpdf and pikepdf read back, drawn by
// pdftoppm and mutool inside their rectangles only; their listing, its
// exit codes and escapes; and the listing of corpus files with comments
// against pikepdf and qpdf (scripts/annots-agreement.py, a fixed sample).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Two Letter pages with a grey band each, the second turned by 90.
std::string AnnotatedTwoPages() {
  // A light grey band 500 wide and 100 high, its lower-left corner at 50,500.
  const std::string content = "0.8 g 50 500 500 100 re f";
  // The length is computed because /Length has to equal the number of content bytes, whatever the
  // content is changed to.
  const std::string stream = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                             content + "\nendstream";
  // Objects are numbered by their place in this list, from 1. The stream is thus object 5, and
  // both pages share it; inserting an object means renumbering the references.
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 5 0 R >>",
      stream,
  });
}

// Three bytes a pixel, rows from the top down. A width of 0 stands for a drawing that could not be
// read, and the comparisons below rely on that.
struct AnnotsPixmap {
  int width = 0, height = 0;
  std::string rgb;
};

// A binary PPM (P6, maxval 255).
AnnotsPixmap ReadAnnotsPpm(const std::string& bytes) {
  AnnotsPixmap p;
  int maxval = 0, consumed = 0;
  // The %n conversion stores how many characters were read and is not counted in the result, so a
  // full header returns 3.
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxval, &consumed) != 3)
    return {};
  // Exactly one whitespace byte separates the header from the pixels, hence the 1. Skipping more
  // could eat pixel bytes that look like spaces.
  p.rgb = bytes.substr(static_cast<std::size_t>(consumed) + 1);
  // Cut-off pixel data counts as unreadable, which lets the loops below index without checking
  // bounds.
  if (p.rgb.size() < static_cast<std::size_t>(p.width) * p.height * 3) return {};
  return p;
}

// The peak signal-to-noise ratio over all colour samples, in dB; higher is nearer. Drawings of
// different sizes, or unreadable ones, give 0 so that they fail a lower bound. Identical ones give
// 99 instead of infinity.
double AnnotsPsnr(const AnnotsPixmap& a, const AnnotsPixmap& b) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 0;
  const std::size_t n = static_cast<std::size_t>(a.width) * a.height * 3;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The bytes go through unsigned char because a plain char may be signed, and a bright sample
    // would then turn negative.
    const double d = double(static_cast<unsigned char>(a.rgb[i])) - static_cast<unsigned char>(b.rgb[i]);
    sum += d * d;
  }
  // n / sum is the inverse of the mean squared error. If every sample is off by 1 the result is 10
  // * log10(65025), about 48.1 dB.
  return sum == 0 ? 99 : std::min(99.0, 10 * std::log10(255.0 * 255.0 * n / sum));
}

// The lower-left and upper-right corners in page space, where y grows upwards.
struct AnnotsBox {
  double x0, y0, x1, y1;
};

// Every pixel the comments changed lies inside one of their rectangles
// (page space at 72 dpi, a pixel of slack), and some pixel changed.
void ExpectAnnotsChangesInside(const AnnotsPixmap& before, const AnnotsPixmap& after, const std::vector<AnnotsBox>& boxes,
                         const std::string& who) {
  ASSERT_EQ(before.width, after.width) << who;
  // Two drawings that both failed have equal widths of 0 and would pass the test above; this one
  // stops them.
  ASSERT_GT(before.width, 0) << who;
  int changed = 0, outside = 0;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x) {
      // The offset of the pixel's first byte: whole rows above it, then the pixels to its left,
      // three bytes each.
      const std::size_t at = (static_cast<std::size_t>(y) * before.width + x) * 3;
      if (before.rgb.compare(at, 3, after.rgb, at, 3) == 0) continue;
      ++changed;
      // The pixel's centre in page space. Rows run downwards, so y is flipped within the height of
      // 792: row 0 is at 791.5.
      const double px = x + 0.5, py = 792 - (y + 0.5);
      // The centre may lie 1.5 outside: one pixel of slack, and half a pixel from the centre to
      // the edge.
      const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const AnnotsBox& b) {
        return px >= b.x0 - 1.5 && px <= b.x1 + 1.5 && py >= b.y0 - 1.5 && py <= b.y1 + 1.5;
      });
      if (!inside) ++outside;
    }
  // Asks for more than a few stray pixels, so that an appearance that is not drawn at all fails
  // instead of passing with nothing outside.
  EXPECT_GT(changed, 100) << who;
  EXPECT_EQ(outside, 0) << who;
}

// Makes six comments one after another in the same file, then checks that file through the
// listing, through other readers and as drawings. A check whose program is not installed is left
// out, and the others still run.
TEST(AnnotateCommand, CommentsAreSavedReadBackAndDrawnInsideTheirRectangles) {
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "in.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  {
    // The block closes the file before the first command reads it.
    FILE* f = std::fopen(in.c_str(), "wb");
    const std::string bytes = AnnotatedTwoPages();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // One run for each markup kind and for ink, with colour, opacity, width, author and contents
  // spread over them, then two on the turned page.
  const std::vector<std::vector<std::string>> runs = {
      {"--page", "1", "--highlight", "72 720 300 720 72 700 300 700", "--author", "Me", "--contents", "Café"},
      {"--page", "1", "--underline", "72 650 300 650 72 630 300 630", "--color", "0,0,1", "--opacity", "0.4"},
      {"--page", "1", "--strikeout", "72 600 300 600 72 580 300 580"},
      {"--page", "1", "--ink", "100,100 150,180 200,120;300,300 350,350", "--width", "3", "--opacity", ".5"},
      {"--page", "2", "--ink", "100,100 200,200"},
      {"--page", "2", "--highlight", "72 720 300 720 72 700 300 700"},
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The first run reads the clean file; each later one reads and writes OUT. The updates pile up
    // in one file, and writing over the input is exercised as well.
    std::vector<std::string> args = {"annotate", i == 0 ? in : out, "-o", out};
    args.insert(args.end(), runs[i].begin(), runs[i].end());
    const Outcome r = RunCli(args);
    // An assertion that ends the test, since each later run needs the output of this one.
    ASSERT_EQ(r.code, 0) << r.err;
  }
  const Outcome listed = RunCli({"annots", out, "--json"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  const auto comments = listed.Json()["comments"];
  // Six, although each comment also has a popup in /Annots: popups are not listed as comments.
  ASSERT_EQ(comments.size(), 6u);
  EXPECT_EQ(comments[0]["type"], "Highlight");
  EXPECT_EQ(comments[0]["contents"], "Café");
  EXPECT_EQ(comments[0]["author"], "Me");
  // Compared as a list of three numbers, which has to match the R,G,B given to the second run.
  EXPECT_EQ(comments[1]["color"], (nlohmann::ordered_json{0, 0, 1}));
  EXPECT_EQ(comments[3]["type"], "Ink");
  EXPECT_EQ(comments[5]["page"], 2);

  if (folivo::testing::HaveProgram("qpdf")) {
    const auto check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    // The output is searched for warnings besides checking the exit code, so a file that is
    // readable but questionable fails too.
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  }
  if (RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null").exit_code == 0) {
    // pikepdf reads each one back with its popup and a form appearance.
    const auto py = RunCommand(
        "/usr/bin/python3 -c \"import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1])\n"
        "for i,pg in enumerate(p.pages):\n"
        "  for a in pg.Annots:\n"
        "    s=str(a.Subtype)\n"
        "    if s=='/Popup': print(i+1,s,str(a.Parent.Subtype)); continue\n"
        "    n=a.AP.N; print(i+1,s,str(n.Subtype),len(n.read_bytes())>0,str(a.Popup.Subtype))\n"
        "\" " + ShellQuote(out) + " 2>&1");
    // An exact match, so it also fixes the order in /Annots: each popup comes right after its
    // comment and names that comment as its parent.
    EXPECT_EQ(py.out,
              "1 /Highlight /Form True /Popup\n1 /Popup /Highlight\n"
              "1 /Underline /Form True /Popup\n1 /Popup /Underline\n"
              "1 /StrikeOut /Form True /Popup\n1 /Popup /StrikeOut\n"
              "1 /Ink /Form True /Popup\n1 /Popup /Ink\n"
              "2 /Ink /Form True /Popup\n2 /Popup /Ink\n"
              "2 /Highlight /Form True /Popup\n2 /Popup /Highlight\n");
  }
  // Only the rectangles of page 1, because the drawings below are of page 1.
  std::vector<AnnotsBox> boxes;
  for (const auto& c : comments)
    if (c["page"] == 1) boxes.push_back({c["rect"][0], c["rect"][1], c["rect"][2], c["rect"][3]});
  if (folivo::testing::HaveProgram("pdftoppm")) {
    const auto draw = [&](const std::string& file) {
      return ReadAnnotsPpm(RunCommand("pdftoppm -r 72 -f 1 -l 1 " + ShellQuote(file) + " 2>/dev/null").out);
    };
    // The clean input is the reference, so whatever differs was put there by the comments.
    ExpectAnnotsChangesInside(draw(in), draw(out), boxes, "pdftoppm");
  }
  if (folivo::testing::HaveProgram("mutool")) {
    const auto draw = [&](const std::string& file) {
      // Both drawings go through this one name. Each call reads the pixels into memory before it
      // returns, so the second may overwrite the file.
      const std::string ppm = (dir.path() / "mu.ppm").string();
      RunCommand("mutool draw -q -r 72 -o " + ShellQuote(ppm) + " " + ShellQuote(file) + " 1 2>/dev/null");
      return ReadAnnotsPpm(folivo::testing::ReadFile(ppm));
    };
    ExpectAnnotsChangesInside(draw(in), draw(out), boxes, "mutool");
  }
  // Our drawing of the annotated page is as near a peer as the peers are
  // to each other (at most 30 dB asked).
  if (folivo::testing::HaveProgram("pdftoppm") && folivo::testing::HaveProgram("mutool")) {
    const std::string ours = (dir.path() / "ours.ppm").string();
    // The drawing must have the size of the peers' 72 dpi ones, since AnnotsPsnr gives 0 for
    // differing sizes.
    ASSERT_EQ(RunCli({"render", out, "-o", ours}).code, 0);
    const std::string mu = (dir.path() / "m.ppm").string();
    RunCommand("mutool draw -q -r 72 -o " + ShellQuote(mu) + " " + ShellQuote(out) + " 1 2>/dev/null");
    const AnnotsPixmap a = ReadAnnotsPpm(folivo::testing::ReadFile(ours));
    const AnnotsPixmap m = ReadAnnotsPpm(folivo::testing::ReadFile(mu));
    const AnnotsPixmap p =
        ReadAnnotsPpm(RunCommand("pdftoppm -r 72 -f 1 -l 1 " + ShellQuote(out) + " 2>/dev/null").out);
    const double peers = AnnotsPsnr(m, p);
    // It is enough to be near one of the two peers. The bound follows their own agreement up to 30
    // dB, less half a dB: peers at 27 ask for 26.5, peers at 40 ask for 29.5.
    EXPECT_GE(std::max(AnnotsPsnr(a, m), AnnotsPsnr(a, p)), std::min(30.0, peers) - 0.5)
        << "peers " << peers << " mutool " << AnnotsPsnr(a, m) << " pdftoppm " << AnnotsPsnr(a, p);
  }
}

// An underline and a strike-out of a line of 10-point text (its baseline
// at 700) whose quadrilaterals a file lists top edge first, foot first or
// round the corners: each appearance is drawn, by pdftoppm and mutool at
// 144 dpi, at the glyphs' foot (within 2 points of the baseline), the
// strike-out through their x-height.
TEST(AnnotateCommand, MarkupIsDrawnUnderTheTextWhateverOrderItsCornersComeIn) {
  // Both programs are needed, because every case below is checked in each of the two drawings.
  if (!folivo::testing::HaveProgram("pdftoppm") || !folivo::testing::HaveProgram("mutool"))
    GTEST_SKIP() << "no pdftoppm or mutool";
  folivo::testing::TemporaryDirectory dir;
  // The words have many letters that reach below the baseline at 700, so the line is tested
  // against real descenders.
  const std::string content = "BT /F1 10 Tf 72 700 Td (quickly gauging jolly typography) Tj ET";
  const std::string in = (dir.path() / "line.pdf").string();
  {
    FILE* f = std::fopen(in.c_str(), "wb");
    const std::string bytes = folivo::testing::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    });
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // One rectangle, 72..250 by 697..709, with only the order of its corners changed. The expected
  // position of the line is therefore the same for all three.
  const struct {
    const char* order;
    const char* quads;
  } orders[] = {
      {"top first", "72 709 250 709 72 697 250 697"},
      {"foot first", "72 697 250 697 72 709 250 709"},
      {"round the corners", "72 697 250 697 250 709 72 709"},
  };
  // The middle of the blue ink across the line, page space, in a drawing
  // at 144 dpi.
  const auto middle = [](const AnnotsPixmap& p) {
    double sum = 0, count = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 180; x < 460 && x < p.width; ++x) {
        // Bytes are read as unsigned, so that the differences between channels below come out
        // right.
        const auto* c = reinterpret_cast<const unsigned char*>(p.rgb.data()) + (static_cast<std::size_t>(y) * p.width + x) * 3;
        // Blue has to exceed both red and green by more than 40, which leaves out black text,
        // white paper and the greys between. At 144 dpi a row is half a unit: row 183 is at 792 -
        // 91.75 = 700.25.
        if (c[2] - c[0] > 40 && c[2] - c[1] > 40) sum += 792 - (y + 0.5) / 2, ++count;
      }
    // 0 means that no blue was found; the caller asserts a value above 0 to tell this from a
    // misplaced line.
    return count > 0 ? sum / count : 0;
  };
  // Three orders by two marks, each seen by two peers, makes twelve drawings.
  for (const auto& o : orders)
    for (const std::string mark : {"--underline", "--strikeout"}) {
      SCOPED_TRACE(std::string(o.order) + " " + mark);
      const std::string out = (dir.path() / "marked.pdf").string();
      // Starts from the unmarked file each time, so a drawing holds just the one mark under test.
      const Outcome r = RunCli({"annotate", in, "-o", out, "--page", "1", mark, o.quads, "--color", "0,0,1"});
      ASSERT_EQ(r.code, 0) << r.err;
      const std::string ppm = (dir.path() / "mu.ppm").string();
      RunCommand("mutool draw -q -r 144 -o " + ShellQuote(ppm) + " " + ShellQuote(out) + " 1 2>/dev/null");
      const std::pair<const char*, AnnotsPixmap> drawings[] = {
          {"mutool", ReadAnnotsPpm(folivo::testing::ReadFile(ppm))},
          {"pdftoppm", ReadAnnotsPpm(RunCommand("pdftoppm -r 144 -f 1 -l 1 " + ShellQuote(out) + " 2>/dev/null").out)}};
      for (const auto& [peer, drawing] : drawings) {
        const double y = middle(drawing);
        ASSERT_GT(y, 0) << peer << " draws no line";
        // An underline may lie up to 2 to either side of the baseline. A strike-out must lie
        // strictly above it and below 705.3, so the two ranges overlap but a line on the baseline
        // is never taken for a strike-out.
        if (mark == "--underline")
          EXPECT_NEAR(y, 700, 2) << peer;
        else
          EXPECT_TRUE(y > 700 && y < 705.3) << peer << " " << y;
      }
    }
}

// Every refusal must come back as the usage exit code and not as a general failure.
TEST(AnnotateCommand, BadNumbersAndPagesAreUsageErrors) {
  const folivo::testing::TemporaryFile file(".pdf", AnnotatedTwoPages());
  const std::string in = file.path().string();
  const std::string out = in + ".out.pdf";
  // Each case breaks one rule and is otherwise valid, so the exit code can be put down to that
  // rule. The ink "1,1" is a good path of one point: with --page 3 only the page is wrong, and
  // with --opacity 1.5 only the opacity.
  const std::vector<std::vector<std::string>> cases = {
      {"--page", "3", "--ink", "1,1"},
      {"--page", "1", "--ink", "1,x"},
      {"--page", "1", "--ink", "1,1 2"},
      {"--page", "1", "--ink", "nan,1"},
      {"--page", "1", "--highlight", "1 2 3 4 5 6 7"},
      {"--page", "1", "--highlight", "1 2 3 4 5 6 7 8", "--color", "2,0,0"},
      {"--page", "1", "--ink", "1,1", "--opacity", "1.5"},
      {"--page", "1", "--note", "10,10", "--opacity", "2"},
      {"--page", "1", "--free-text", "0,0,50,20", "--contents", "x", "--opacity", "-1"},
      {"--page", "1"},
      {"--page", "1", "--ink", "1,1", "--underline", "1 2 3 4 5 6 7 8"},
      {"--page", "0", "--ink", "1,1"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"annotate", in, "-o", out};
    args.insert(args.end(), c.begin(), c.end());
    EXPECT_EQ(RunCli(args).code, kExitUsage) << ::testing::PrintToString(c);
  }
  // The two exit codes differ on purpose of the caller's input: a page the document lacks is a
  // usage error, while a file that cannot be opened is a failure.
  EXPECT_EQ(RunCli({"annots", in, "--page", "3"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"annots", in + ".none"}).code, kExitFailure);
}

// Threads as the viewer lists them, the listing reading one comment at a
// time: a reply and a reply to it follow their top comment wherever they
// stand, a reply to a comment on no page and the replies of a ring stand
// alone, a group reply is a comment of its own, a reply listed before its
// top comment follows it, and an object listed twice is listed twice.
TEST(AnnotsCommand, RepliesFollowTheirTopCommentAsTheViewerListsThem) {
  // Makes a small text comment; the extra entries say what it replies to.
  const auto note = [](const std::string& extra) { return "<< /Subtype /Text /Rect [0 0 1 1] " + extra + " >>"; };
  // The comments are objects 4 to 13, and /Annots lists them out of order. 5 replies to 4 and 6 to
  // 5; 7 replies to 13, which no page lists; 8 and 9 reply to each other; 10 is a group reply to
  // 4; 12 replies to 11 but stands before it; 4 is listed again at the end.
  const folivo::testing::TemporaryFile file(
      ".pdf", folivo::testing::WritePdf(
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [4 0 R 7 0 R 5 0 R 8 0 R 9 0 R "
                   "10 0 R 12 0 R 11 0 R 6 0 R 4 0 R] >>",
                   note("/Contents (top)"), note("/IRT 4 0 R"), note("/IRT 5 0 R"), note("/IRT 13 0 R"),
                   note("/IRT 9 0 R"), note("/IRT 8 0 R"), note("/IRT 4 0 R /RT /Group"),
                   "<< /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [0 1 1 1 0 0 1 0] >>", note("/IRT 11 0 R"), note("/Contents (on no page)")}));
  const Outcome json = RunCli({"annots", file.path().string(), "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  std::vector<std::string> listed;
  // The parsed listing is held in a variable for the whole loop, which walks over a part of it.
  const auto read = json.Json();
  for (const auto& c : read["comments"])
    listed.push_back(std::to_string(c["object"].get<int>()) + (c["reply"].get<bool>() ? " reply" : ""));
  // 6 reaches 4 by way of 5, so both come right after 4. 7, 8 and 9 stand alone but are still
  // marked as replies. The second 4 has none after it, because replies are gathered under the
  // first entry of an object.
  EXPECT_EQ(listed, (std::vector<std::string>{"4", "5 reply", "6 reply", "7 reply", "8 reply", "9 reply", "10", "11",
                                              "12 reply", "4"}));
}

TEST(AnnotsCommand, ControlCharactersPrintEscaped) {
  // The strings are UTF-16BE with a byte order mark. The contents are a, U+0000, b, U+0001, c,
  // U+007F, d, U+0085 and e, which covers both ends of the control ranges; the author ends in
  // U+0085.
  const folivo::testing::TemporaryFile file(
      ".pdf", folivo::testing::WritePdf(
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [4 0 R 5 0 R 6 0 R] >>",
                   "<< /Subtype /Text /Rect [0 0 1 1] /Contents <FEFF00610000006200010063007F006400850065> /T <FEFF00410085> >>",
                   "<< /Subtype /Link /Rect [0 0 1 1] >>",
                   "<< /Subtype /Text /Rect [0 0 1 1] /IRT 4 0 R /Contents (r) >>"}));
  const Outcome text = RunCli({"annots", file.path().string()});
  ASSERT_EQ(text.code, 0) << text.err;
  // The doubled backslashes make this look for the six printed characters of each escape, not for
  // the control character itself. U+0000 in the middle also shows that the text is not cut there.
  EXPECT_NE(text.out.find("contents \"a\\u0000b\\u0001c\\u007Fd\\u0085e\""), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("author \"A\\u0085\""), std::string::npos) << text.out;
  // A reply's line begins with two spaces and the word, straight after the line break that ends
  // its top comment.
  EXPECT_NE(text.out.find("\n  reply page 1 Text 6 "), std::string::npos) << text.out;
  const Outcome json = RunCli({"annots", file.path().string(), "--json"});
  // The raw output is searched, because parsing the JSON would turn the escape back into the
  // character.
  EXPECT_NE(json.out.find("\"A\\u0085\""), std::string::npos) << json.out;
  // Two of the three annotations: the link is not a comment and is left out.
  EXPECT_EQ(json.Json()["comments"].size(), 2u);
  EXPECT_EQ(json.Json()["comments"][1]["reply"], true);
}

TEST(AnnotsCommand, CorpusCommentsAgreeWithPikepdfAndQpdf) {
  // Defines corpus, or skips the test where there is none.
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null").exit_code != 0 ||
      !folivo::testing::HaveProgram("qpdf"))
    GTEST_SKIP() << "python3-pikepdf or qpdf not installed";
  const auto r = RunCommand(
      "cd " + ShellQuote(corpus.string()) + " && /usr/bin/python3 " +
      ShellQuote((folivo::testing::SourceDir() / "scripts" / "annots-agreement.py").string()) + " " +
      ShellQuote(FOLIVO_EXECUTABLE) + " --list " +
      ShellQuote((folivo::testing::SourceDir() / "tests" / "fixtures" / "annots-agreement-sample.txt").string()) +
      " 2>&1");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The summary is looked for besides the exit code, so a run that ends well without having
  // printed its count does not pass.
  EXPECT_NE(r.out.find(", differences: 0"), std::string::npos) << r.out;
}

// Sticky notes and free text in Latin, Japanese, Korean, simplified and
// traditional Chinese and a character above U+FFFF, and in Cyrillic and
// Arabic (drawn with subsets of the desktop's faces), on an upright and a
// turned page: qpdf finds nothing wrong; flattened, the peers list the
// fonts with their encodings and give the text back; pikepdf reads /DA,
// /IT and /Contents; the peers draw inside the rectangles only, and our
// drawing is as near a peer as the peers are to each other.
TEST(AnnotateCommand, NotesAndFreeTextSurviveThePeers) {
  // Follows the same course as the markup test: one file gathers all the comments, then each
  // reader that is installed is asked about it.
  folivo::testing::TemporaryDirectory dir;
  const std::string in = (dir.path() / "in.pdf").string();
  const std::string out = (dir.path() / "out.pdf").string();
  {
    FILE* f = std::fopen(in.c_str(), "wb");
    const std::string bytes = AnnotatedTwoPages();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // 中文 and 日本語のテキスト。カタカナー (Japan1), 한국어 (Korea1), 们 (GB1
  // only), 龦 (CNS1 only), 𠀋 (U+2000B).
  const std::string cjk =
      "\xE4\xB8\xAD\xE6\x96\x87 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82"
      "\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x80\x82\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A\xE3"
      "\x83\xBC \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xE4\xBB\xAC \xE9\xBE\xA6 \xF0\xA0\x80\x8B";
  // Привет мир; مرحبا بالعالم.
  const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80";
  // Two words written right to left, stored in reading order; the space between them matters for
  // the comparisons below.
  const std::string arabic =
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85";
  // The boxes are kept apart on each page. One note has no contents, and the Arabic box is only 40
  // wide but 240 high, as its page is turned.
  const std::vector<std::vector<std::string>> runs = {
      {"--page", "1", "--note", "72,780", "--contents", "A note"},
      {"--page", "1", "--free-text", "320,700,590,780", "--contents",
       "Free text in Helvetica that wraps onto a second line", "--color", "0,0,1"},
      {"--page", "1", "--free-text", "72,300,540,400", "--contents", cjk, "--size", "16"},
      {"--page", "2", "--free-text", "100,100,300,160", "--contents", "Turned page"},
      {"--page", "2", "--note", "400,700"},
      {"--page", "1", "--free-text", "72,150,300,200", "--contents", cyrillic, "--color", "0,0,1"},
      {"--page", "2", "--free-text", "400,300,440,540", "--contents", arabic},
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::vector<std::string> args = {"annotate", i == 0 ? in : out, "-o", out};
    args.insert(args.end(), runs[i].begin(), runs[i].end());
    const Outcome r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  const Outcome listed = RunCli({"annots", out, "--json"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  const auto comments = listed.Json()["comments"];
  // Seven comments in page order: the four of page 1 come first, although two of page 2's were
  // made before the last of them.
  ASSERT_EQ(comments.size(), 7u);
  EXPECT_EQ(comments[0]["type"], "Text");
  // The corner was given as 72,780, and an icon of 18 by 18 hanging from it ends at 90 and 762.
  EXPECT_EQ(comments[0]["rect"], (nlohmann::ordered_json{72, 762, 90, 780}));
  EXPECT_EQ(comments[1]["type"], "FreeText");

  if (folivo::testing::HaveProgram("qpdf")) {
    const auto check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
    // Flattening moves the appearances into the pages' own content, where the font and text tools
    // below find them.
    const std::string flat = (dir.path() / "flat.pdf").string();
    ASSERT_EQ(RunCommand("qpdf --flatten-annotations=all " + ShellQuote(out) + " " + ShellQuote(flat)).exit_code, 0);
    if (folivo::testing::HaveProgram("pdffonts")) {
      const std::string fonts = RunCommand("pdffonts " + ShellQuote(flat) + " 2>&1").out;
      // The run of spaces is the column layout of the tool's table, so this checks the font's type
      // along with its name.
      EXPECT_NE(fonts.find("Helvetica                            Type 1"), std::string::npos) << fonts;
      // One font for each of Japanese, Korean, simplified and traditional Chinese, each with the
      // encoding of its own character set. The text mixes them, so all four must turn up in one
      // file.
      for (const char* line : {"NotoSerifCJKjp-Regular               CID Type 0        UniJIS-UTF16-H",
                               "NotoSerifCJKkr-Regular               CID Type 0        UniKS-UTF16-H",
                               "NotoSerifCJKsc-Regular               CID Type 0        UniGB-UTF16-H",
                               "NotoSansCJKtc-Bold                   CID Type 0        UniCNS-UTF16-H"})
        EXPECT_NE(fonts.find(line), std::string::npos) << fonts;
    }
    // Line breaks become spaces, so that a phrase is found even where the extractor ends a line
    // inside it.
    const auto flatText = [&](const std::string& command) {
      std::string text = RunCommand(command + " 2>/dev/null").out;
      std::replace(text.begin(), text.end(), '\n', ' ');
      return text;
    };
    for (const std::string& text :
         {flatText("pdftotext " + ShellQuote(flat) + " -"),
          flatText("mutool draw -q -F txt " + ShellQuote(flat))}) {
      EXPECT_NE(text.find("Free text in Helvetica that wraps onto"), std::string::npos) << text;
      // Six bytes are the first two characters, of three bytes each; cutting elsewhere could split
      // a character.
      EXPECT_NE(text.find(cjk.substr(0, 6)), std::string::npos) << text;
      EXPECT_NE(text.find("\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x80\x82"), std::string::npos) << text;
      EXPECT_NE(text.find("\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"), std::string::npos) << text;
      EXPECT_NE(text.find("\xE4\xBB\xAC"), std::string::npos) << text;
      EXPECT_NE(text.find("\xF0\xA0\x80\x8B"), std::string::npos) << text;
      EXPECT_NE(text.find("Turned page"), std::string::npos) << text;
      EXPECT_NE(text.find(cyrillic), std::string::npos) << text;
      // The peers space the Arabic by its glyphs and mark its direction:
      // its letters in their order, spaces and marks aside.
      std::string letters;
      for (std::size_t i = 0; i < text.size(); ++i) {
        // The bytes E2 80 AA to E2 80 AE are U+202A to U+202E, the marks that embed or override a
        // text direction.
        if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 2]) >= 0xAA && static_cast<unsigned char>(text[i + 2]) <= 0xAE) {
          // Two here and one from the loop step over the mark's three bytes.
          i += 2;
        } else if (text[i] != ' ') {
          letters += text[i];
        }
      }
      std::string word = arabic;
      // The expected word loses its space too, as all spaces were dropped from the extracted
      // letters.
      word.erase(std::remove(word.begin(), word.end(), ' '), word.end());
      EXPECT_NE(letters.find(word), std::string::npos) << text;
    }
  }
  if (RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null").exit_code == 0) {
    // The slice counts characters, not bytes, and a missing /DA or /Contents prints as "-".
    const auto py = RunCommand(
        "/usr/bin/python3 -c \"import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1])\n"
        "for i,pg in enumerate(p.pages):\n"
        "  for a in pg.Annots:\n"
        "    if a.Subtype=='/Popup': continue\n"
        "    print(i+1,str(a.Subtype),str(a.IT),str(a.get('/DA','-')),str(a.get('/Contents','-'))[:12],int(a.F))\n"
        "\" " + ShellQuote(out) + " 2>&1");
    // Twelve characters of contents are expected: for the Arabic that is eleven letters of two
    // bytes and a space, 23 bytes, while the Cyrillic is shorter and appears whole. /DA carries
    // the size and colour given. The last number is the flags: 4 is print, and a note's 28 adds
    // no-zoom (8) and no-rotate (16).
    EXPECT_EQ(py.out,
              "1 /Text /Text - A note 28\n"
              "1 /FreeText /FreeTextTypewriter /Helv 12 Tf 0 0 1 rg Free text in 4\n"
              "1 /FreeText /FreeTextTypewriter /Helv 16 Tf 0 0 0 rg " + cjk.substr(0, 6) + " \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x80\x82 4\n"
              "1 /FreeText /FreeTextTypewriter /Helv 12 Tf 0 0 1 rg " + cyrillic + " 4\n"
              "2 /FreeText /FreeTextTypewriter /Helv 12 Tf 0 0 0 rg Turned page 4\n"
              "2 /Text /Text - - 28\n"
              "2 /FreeText /FreeTextTypewriter /Helv 12 Tf 0 0 0 rg " + arabic.substr(0, 23) + " 4\n");
  }
  // Each page has its own boxes and drawings, since only the second needs its coordinates turned.
  for (const int page : {1, 2}) {
    std::vector<AnnotsBox> boxes;
    for (const auto& c : comments) {
      if (c["page"] != page) continue;
      // Starts as the listed rectangle. On page 2 the box 100,100,300,160 becomes 100,492,160,692
      // after the turn below, which matches the flipped y that ExpectAnnotsChangesInside computes.
      AnnotsBox b{c["rect"][0], c["rect"][1], c["rect"][2], c["rect"][3]};
      // A note is drawn upright on a turned page, pivoted about its
      // corner: allow its size around it.
      if (page == 2 && c["type"] == "Text") b = {b.x0 - 18, b.y0 - 18, b.x1 + 18, b.y1 + 18};
      // The page turned by 90 shows page point (x, y) at (y, x) from the
      // top left; in page space at 72 dpi that is the box (y, 792 - x).
      if (page == 2) b = {b.y0, 792 - b.x1, b.y1, 792 - b.x0};
      boxes.push_back(b);
    }
    const std::string p = std::to_string(page);
    if (folivo::testing::HaveProgram("pdftoppm")) {
      const auto draw = [&](const std::string& file) {
        return ReadAnnotsPpm(
            RunCommand("pdftoppm -r 72 -f " + p + " -l " + p + " " + ShellQuote(file) + " 2>/dev/null").out);
      };
      // Compares the same page of the clean and the annotated file, so the grey band is in both
      // and cancels out.
      ExpectAnnotsChangesInside(draw(in), draw(out), boxes, "pdftoppm page " + p);
    }
    if (folivo::testing::HaveProgram("mutool")) {
      const auto draw = [&](const std::string& file) {
        // Reused by both drawings, whose pixels are in memory by the time the file is written
        // again.
        const std::string ppm = (dir.path() / "mu.ppm").string();
        RunCommand("mutool draw -q -r 72 -o " + ShellQuote(ppm) + " " + ShellQuote(file) + " " + p + " 2>/dev/null");
        return ReadAnnotsPpm(folivo::testing::ReadFile(ppm));
      };
      ExpectAnnotsChangesInside(draw(in), draw(out), boxes, "mutool page " + p);
    }
    if (folivo::testing::HaveProgram("pdftoppm") && folivo::testing::HaveProgram("mutool")) {
      const std::string ours = (dir.path() / "ours.ppm").string();
      ASSERT_EQ(RunCli({"render", out, "--page", p, "-o", ours}).code, 0);
      const std::string mu = (dir.path() / "m.ppm").string();
      RunCommand("mutool draw -q -r 72 -o " + ShellQuote(mu) + " " + ShellQuote(out) + " " + p + " 2>/dev/null");
      const AnnotsPixmap a = ReadAnnotsPpm(folivo::testing::ReadFile(ours));
      const AnnotsPixmap m = ReadAnnotsPpm(folivo::testing::ReadFile(mu));
      const AnnotsPixmap q = ReadAnnotsPpm(
          RunCommand("pdftoppm -r 72 -f " + p + " -l " + p + " " + ShellQuote(out) + " 2>/dev/null").out);
      const double peers = AnnotsPsnr(m, q);
      // The same bound as for the markups: near one peer, by the peers' own agreement capped at 30
      // dB, with half a dB of slack. It is applied to each page separately.
      EXPECT_GE(std::max(AnnotsPsnr(a, m), AnnotsPsnr(a, q)), std::min(30.0, peers) - 0.5)
          << "page " << p << " peers " << peers << " mutool " << AnnotsPsnr(a, m) << " pdftoppm "
          << AnnotsPsnr(a, q);
    }
  }
}

// Besides the exit code, this checks that no output file appears, which holds because these
// refusals come before the document is opened.
TEST(AnnotateCommand, BadFreeTextOrNoteWritesNothing) {
  const folivo::testing::TemporaryFile file(".pdf", AnnotatedTwoPages());
  const std::string in = file.path().string();
  const std::string out = in + ".out.pdf";
  // One broken rule a case: too few and too many numbers for a note, no contents, X1 left of X0, a
  // size of 0, a colour of two components, and two kinds at once.
  const std::vector<std::vector<std::string>> usage = {
      {"--note", "1"},
      {"--note", "1,2,3"},
      {"--free-text", "10,10,100,100"},
      {"--free-text", "10,10,5,100", "--contents", "x"},
      {"--free-text", "10,10,100,100", "--contents", "x", "--size", "0"},
      {"--free-text", "10,10,100,100", "--contents", "x", "--color", "1,1"},
      {"--note", "1,2", "--free-text", "10,10,100,100"},
  };
  for (const auto& c : usage) {
    std::vector<std::string> args = {"annotate", in, "-o", out, "--page", "1"};
    args.insert(args.end(), c.begin(), c.end());
    EXPECT_EQ(RunCli(args).code, kExitUsage) << ::testing::PrintToString(c);
    // Checked inside the loop, so that the message names the very case that wrote a file.
    EXPECT_FALSE(std::filesystem::exists(out)) << ::testing::PrintToString(c);
  }
}

}  // namespace
}  // namespace folivo::cli
