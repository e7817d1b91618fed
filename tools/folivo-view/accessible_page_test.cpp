// folivo-view's page as a screen reader meets it, tried as a new user with
// a screen reader would: the program under the tests' X server on a
// session's accessibility bus with the screen-reader flag set, its tree
// read through libatspi (platform/ui-gtk/testing/accessible_tree.py). The
// page's elements carry the roles, names and frames of its records, and
// Tab and the arrow keys go from one to the next in reading order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/private_bus.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"

namespace folivo::view::accessible_page_test {
namespace {

using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::RunProgram;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kViewer = FOLIVO_VIEW_EXECUTABLE;
constexpr char kOnABus[] = "FOLIVO_TEST_ON_AN_ACCESSIBILITY_BUS";

std::string stream(const std::string& content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// A heading, a figure (a 50 x 40 square at 100, 100), a link's text, and a
// text field, in that reading order; the second page plain.
std::string TaggedPdf() {
  const std::string content =
      "/H1 <</MCID 0>> BDC BT /F1 24 Tf 72 700 Td (Hello) Tj ET EMC\n"
      "/Figure <</MCID 1>> BDC 0 0 1 rg 100 100 50 40 re f EMC\n"
      "/Span <</MCID 2>> BDC BT /F1 12 Tf 72 500 Td (More) Tj ET EMC\n";
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 7 0 R "
      "/AcroForm << /Fields [12 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R 14 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 4 0 R /StructParents 0 /Annots [12 0 R] >>",
      stream(content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream("0.5 g 10 10 100 100 re f"),
      "<< /Type /StructTreeRoot /K [8 0 R 9 0 R 10 0 R 11 0 R] /ParentTree 13 0 R "
      "/ParentTreeNextKey 2 >>",
      "<< /Type /StructElem /S /H1 /P 7 0 R /Pg 3 0 R /K 0 >>",
      "<< /Type /StructElem /S /Figure /P 7 0 R /Pg 3 0 R /K 1 /Alt (A blue square) >>",
      "<< /Type /StructElem /S /Link /P 7 0 R /Pg 3 0 R /K 2 >>",
      "<< /Type /StructElem /S /Form /P 7 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 12 0 R >> >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 400 272 420] /P 3 0 R "
      "/StructParent 1 >>",
      "<< /Nums [0 [8 0 R 9 0 R 10 0 R] 1 11 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
  });
}

struct Node {
  int depth = 0;
  std::string role, name, description, states;
  double x = 0, y = 0, width = 0, height = 0;
};

std::vector<Node> ReadTree(pid_t pid, std::string* problem) {
  std::string out, err;
  const int status = RunProgram({"/usr/bin/python3", "platform/ui-gtk/testing/accessible_tree.py",
                                 std::to_string(pid), "*"},
                                &out, {}, &err);
  if (status != 0) {
    *problem = err;
    return {};
  }
  std::vector<Node> nodes;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
    f.resize(6);
    Node n{std::atoi(f[0].c_str()), f[1], f[2], f[3], f[4]};
    std::sscanf(f[5].c_str(), "%lf,%lf,%lf,%lf", &n.x, &n.y, &n.width, &n.height);
    nodes.push_back(n);
  }
  return nodes;
}

const Node* Find(const std::vector<Node>& tree, const std::string& role, const std::string& name) {
  for (const Node& n : tree)
    if (n.role == role && n.name == name) return &n;
  return nullptr;
}

std::string Listing(const std::vector<Node>& tree) {
  std::string text;
  for (const Node& n : tree)
    text += std::string(2 * n.depth, ' ') + n.role + " \"" + n.name + "\" \"" + n.description + "\" " +
            n.states + " " + std::to_string(n.x) + "," + std::to_string(n.y) + " " +
            std::to_string(n.width) + "x" + std::to_string(n.height) + "\n";
  return text;
}

// The outer test runs the inner one in a session of its own, whose
// accessibility bus at-spi2-core's launcher starts.
TEST(AccessiblePage, AScreenReaderReadsThePagesElementsAndTheKeysMoveThroughThem) {
  XServer& x = XServer::Shared();
  if (!x.running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
  if (platform::ui::testing::FindProgram("dbus-run-session").empty()) GTEST_SKIP() << "no dbus-run-session";
  x.Export();
  std::string out, err;
  const int status =
      platform::ui::gtk::testing::RunOnABusOfItsOwn("AccessiblePageOnABus.*", kOnABus, &out, &err);
  if (const std::size_t skipped = out.find("no accessibility bus"); skipped != std::string::npos)
    GTEST_SKIP() << out.substr(skipped, out.find('\n', skipped) - skipped);
  EXPECT_EQ(status, 0) << out << err;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out << err;
}

TEST(AccessiblePageOnABus, ElementsRolesNamesFramesAndKeys) {
  if (!std::getenv(kOnABus)) GTEST_SKIP() << "run by AccessiblePage.AScreenReaderReads...";
  if (RunProgram({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                  "--method", "org.a11y.Bus.GetAddress"}) != 0)
    GTEST_SKIP() << "no accessibility bus (at-spi2-core)";
  // What a screen reader that starts says to the bus.
  ASSERT_EQ(RunProgram({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                        "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                        "ScreenReaderEnabled", "<true>"}),
            0);
  XServer& x = XServer::Shared();
  ASSERT_TRUE(x.running());
  // xdotool types on this process's server.
  x.Export();
  const std::string folder = ::testing::TempDir() + "accessible-page-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder + "/config");
  const std::string file = folder + "/tagged.pdf";
  std::ofstream(file, std::ios::binary) << TaggedPdf();
  // The X server's environment, but GTK speaking AT-SPI.
  std::vector<std::string> changes;
  for (const std::string& e : x.Environment())
    if (e.rfind("GTK_A11Y", 0) != 0 && e.rfind("NO_AT_BRIDGE", 0) != 0) changes.push_back(e);
  changes.insert(changes.end(), {"GTK_A11Y=atspi", "NO_AT_BRIDGE", "XDG_CONFIG_HOME=" + folder + "/config",
                                 "FOLIVO_VIEW_REPORTS=1"});
  const std::string reports = folder + "/out";
  const pid_t pid = StartProgram({kViewer, "--document", file, "--mode", "single"}, ChangedEnvironment(changes), reports,
                                 folder + "/err");
  ASSERT_GT(pid, 0);
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
  } stop{pid};

  // Where the page shows: its rectangle in the window, from the last
  // report. The page is laid out again once the bottom toolbar shows, so
  // the tree is read until its heading stands where the last report puts
  // it (what is checked below), which ends the layout.
  double zoom = 0, dpi = 0, ox = 0, oy = 0, rx = 0, ry = 0, rw = 0, rh = 0;
  const auto read_report = [&] {
    const std::string s = folivo::testing::ReadIfPresent(reports);
    const std::size_t at = s.rfind("shown page ");
    int page = 0;
    return at != std::string::npos &&
           std::sscanf(s.c_str() + at, "shown page %d zoom %lf dpi %lf offset %lf %lf rect %lf %lf %lf %lf", &page,
                       &zoom, &dpi, &ox, &oy, &rx, &ry, &rw, &rh) == 9;
  };
  ASSERT_TRUE(x.WaitFor(read_report, 300));
  std::vector<Node> tree;
  std::string problem;
  ASSERT_TRUE(x.WaitFor(
      [&] {
        tree = ReadTree(pid, &problem);
        const Node* heading = Find(tree, "heading", "Hello");
        return Find(tree, "link", "More") != nullptr && heading && read_report() &&
               std::abs(heading->x - (rx + 72 * rw / 612)) <= 1.5;
      },
      100))
      << problem << Listing(tree);
  const double k = rw / 612;  // points of the window a point of the page

  // The records' roles, names and frames (page space upwards from the
  // bottom; the window's downwards from its top).
  const Node* heading = Find(tree, "heading", "Hello");
  const Node* figure = Find(tree, "image", "A blue square");
  const Node* link = Find(tree, "link", "More");
  ASSERT_TRUE(heading && figure && link) << Listing(tree);
  EXPECT_NEAR(figure->x, rx + 100 * k, 1.5) << Listing(tree);
  EXPECT_NEAR(figure->y, ry + (792 - 140) * k, 1.5);
  EXPECT_NEAR(figure->width, 50 * k, 1.5);
  EXPECT_NEAR(figure->height, 40 * k, 1.5);
  // Helvetica 24: "Hello" is 54.672 points wide from 72, on the baseline
  // at 700.
  EXPECT_NEAR(heading->x, rx + 72 * k, 1.5);
  EXPECT_NEAR(heading->width, 54.672 * k, 1.5);
  EXPECT_LT(heading->y, ry + (792 - 700) * k);
  EXPECT_GT(heading->y + heading->height, ry + (792 - 700) * k);
  EXPECT_NEAR(link->x, rx + 72 * k, 1.5);
  // The heading's level is told as such, not as a description.
  EXPECT_EQ(heading->description, "");

  // Tab enters the page's elements at the first; Down, Tab and Right go on
  // in reading order; Up and Shift+Tab come back.
  const auto focused = [&](const std::string& role, const std::string& name) {
    return x.WaitFor(
        [&] {
          tree = ReadTree(pid, &problem);
          const Node* n = Find(tree, role, name);
          return n && n->states.find("focused") != std::string::npos;
        },
        40);
  };
  const auto key = [](const std::string& name) {
    ASSERT_EQ(RunProgram({"xdotool", "mousemove", "300", "300", "key", name}), 0);
  };
  key("Tab");
  EXPECT_TRUE(focused("heading", "Hello")) << Listing(tree);
  key("Down");
  EXPECT_TRUE(focused("image", "A blue square")) << Listing(tree);
  key("Tab");
  EXPECT_TRUE(focused("link", "More")) << Listing(tree);
  key("Up");
  EXPECT_TRUE(focused("image", "A blue square")) << Listing(tree);
  key("shift+Tab");
  EXPECT_TRUE(focused("heading", "Hello")) << Listing(tree);
  if (std::getenv("FOLIVO_GTK_SHOTS")) std::printf("%s", Listing(tree).c_str());
}

}  // namespace
}  // namespace folivo::view::accessible_page_test
