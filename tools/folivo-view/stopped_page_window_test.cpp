// A page whose drawing the engine stops, as a user meets it: folivo-view
// FILE under the tests' X server shows the page with what could be drawn,
// and a toast over it says why in the command line's words, which go to
// stderr as one line: forms that each draw the next twice, sixty deep, are
// stopped by the content's work budget, a chain of 100,000 forms by how
// deep content may nest (the same reason whichever build, whose frame sizes
// decide whether the stack or the count of nested plays gives out first).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/testing/form_chains.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tools/folivo-view/document_window_walk.h"
#include "tools/folivo-view/window_title.h"

namespace folivo::view::document_walk {
namespace {

TEST(StoppedPageWindow, TheToastOverThePageSaysWhatTheCommandLineSays) {
  FOLIVO_SKIP_WITHOUT_X();
  using morvane::pdf::content::testing::FormChain;
  using morvane::pdf::store::testing::BuildPdfFile;
  const std::string folder = TestFolder("stopped-page");
  const struct {
    const char* name;
    std::string pdf;
    const char* line;
  } cases[] = {
      {"twice.pdf", BuildPdfFile(FormChain(60, "[0 0 100 100]", true)),
       "page 1: content damaged or too complex; drawn what could be read"},
      {"deep.pdf", BuildPdfFile(FormChain(100000, "[0 0 100 100]", false)),
       "page 1: content nested too deeply; drawn what could be read"},
  };
  for (const auto& c : cases) {
    const std::string file = folder + "/" + c.name;
    std::ofstream(file, std::ios::binary) << c.pdf;
    const std::string said = "folivo: " + file + ": " + c.line + "\n";
    Window w({file});
    WaitForFirstPage(w, walk::DocumentTitle(file));
    // The toast is posted with its line.
    EXPECT_TRUE(XServer::Shared().WaitFor([&] { return w.Errors() == said; }, 400)) << w.Errors();
    SavePng(::testing::TempDir() + std::filesystem::path(c.name).stem().string() + "-toast.png",
            XServer::Shared().WaitStill());
    // Once, however many tiles the page is painted in.
    ExpectClosedByCtrlW(w);
    EXPECT_EQ(w.Errors(), said);
    // The command line says the same of the file.
    std::string out, err;
    RunProgram({kRenderer, "render", file, "-o", folder + "/page.png"}, &out, {}, &err);
    EXPECT_EQ(err, said) << c.name;
  }
}

}  // namespace
}  // namespace folivo::view::document_walk
