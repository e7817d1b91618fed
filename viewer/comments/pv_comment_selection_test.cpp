// The selected placed comment: a drag moves the comment (its Rect and the
// frame together) by what the pointer moved, kept inside the page, as one
// step the undo takes back and a redo makes again, the frame following;
// the arrows move it the way they point on screen, on an upright page and
// a turned one; Delete takes it away as one step; Escape deselects.
#include "viewer/comments/pv_comment_selection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/testing.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/opened_document.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;

class CommentSelection : public folivo::testing::OpenedDocumentTest {
 protected:
  void TearDown() override {
    comments.reset();
    OpenedDocumentTest::TearDown();
  }
  // The sample, turned by qpdf when turn is set, with a picture signature
  // placed on its first page and selected.
  bool Open(bool turned) {
    const std::string path = (folder.path() / "copy.pdf").string();
    const fs::path sample = folivo::testing::SourceDir() / "samples" / "sample.pdf";
    if (turned) {
      if (folivo::testing::RunCommand("qpdf --rotate=+90:1 " +
                                      folivo::testing::ShellQuote(sample.string()) + " " +
                                      folivo::testing::ShellQuote(path))
              .exit_code != 0)
        return false;
    } else {
      fs::copy_file(sample, path);
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    if (!openFile(path, true)) return false;
    manager->setViewMode(PDFViewMode::SinglePage);
    comments = std::make_unique<PVCommentManager>(manager.get());
    page = manager->getPageID(0);
    const std::uint32_t w = 100, h = 40;
    platform::Image picture(w, h, std::vector<std::uint8_t>(4u * w * h, 255));
    const nqdoc::SharedComment made = comments->createSignatureImage(page, picture);
    if (!made) return false;
    return comments->getSelection().select(made->getCommentID(), page,
                                           PVCommentSelection::kSignatureName);
  }
  // The placed comment's rectangle as the document has it now.
  nq::DocRect Stored() {
    const auto placed = comments->placedComment(comments->getSelection().id(), page);
    return placed ? placed->rect : nq::DocRect{};
  }
  void Step(bool redo) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      if (redo)
        document()->redoPDFTransaction(1);
      else
        document()->undoPDFTransaction(1);
    });
    drain();
    comments->getSelection().refresh();
  }
  KNDocument* document() { return loader->getDocument(); }

  std::unique_ptr<PVCommentManager> comments;
  nqdoc::PageID page;
};

void ExpectRect(const nq::DocRect& got, const nq::DocRect& want, double dx, double dy) {
  EXPECT_NEAR(got.xMin, want.xMin + dx, 0.01);
  EXPECT_NEAR(got.yMin, want.yMin + dy, 0.01);
  EXPECT_NEAR(got.xMax, want.xMax + dx, 0.01);
  EXPECT_NEAR(got.yMax, want.yMax + dy, 0.01);
}

TEST_F(CommentSelection, ADragMovesTheCommentAsOneStepKeptOnThePage) {
  ASSERT_TRUE(Open(false));
  PVCommentSelection& selection = comments->getSelection();
  ASSERT_TRUE(selection.hasSelection());
  EXPECT_EQ(selection.view()->frameView().accessibility_label(), "Signature");
  const nq::DocRect placed = Stored();
  const nq::RealPoint middle{(placed.xMin + placed.xMax) / 2, (placed.yMin + placed.yMax) / 2};
  // A point beside it is not on it: no drag begins there.
  EXPECT_FALSE(selection.beginDrag({placed.xMax + 40, middle.y}));
  ASSERT_TRUE(selection.beginDrag(middle));
  selection.dragTo({middle.x + 30, middle.y - 10});
  // The frame follows the pointer; the document has not moved yet.
  ExpectRect(selection.shownRect(), placed, 30, -10);
  ExpectRect(Stored(), placed, 0, 0);
  ASSERT_TRUE(selection.endDrag({middle.x + 50, middle.y - 100}));
  ExpectRect(Stored(), placed, 50, -100);
  ExpectRect(selection.shownRect(), placed, 50, -100);
  EXPECT_TRUE(manager->getDocument()->isModified());
  // One step back, and again.
  Step(false);
  ExpectRect(Stored(), placed, 0, 0);
  ExpectRect(selection.shownRect(), placed, 0, 0);
  // Found where it is again, and no longer where it was moved.
  EXPECT_TRUE(comments->placedCommentAt(page, middle));
  EXPECT_FALSE(comments->placedCommentAt(page, {middle.x + 50, middle.y - 100}));
  Step(true);
  ExpectRect(Stored(), placed, 50, -100);
  ExpectRect(selection.shownRect(), placed, 50, -100);
  // Dragged far past the page's left edge, it stops at the edge.
  const nq::DocRect at = Stored();
  ASSERT_TRUE(selection.beginDrag({(at.xMin + at.xMax) / 2, (at.yMin + at.yMax) / 2}));
  ASSERT_TRUE(selection.endDrag({-5000, (at.yMin + at.yMax) / 2}));
  const nq::PageGeometry box = manager->getPageGeometry(page);
  EXPECT_NEAR(Stored().xMin, box.xMin, 0.01);
  EXPECT_NEAR(Stored().yMin, at.yMin, 0.01);
  // A drag that comes back where it began moves nothing and makes no step.
  const nq::DocRect still = Stored();
  ASSERT_TRUE(selection.beginDrag({(still.xMin + still.xMax) / 2, (still.yMin + still.yMax) / 2}));
  EXPECT_FALSE(selection.endDrag({(still.xMin + still.xMax) / 2, (still.yMin + still.yMax) / 2}));
  Step(false);
  ExpectRect(Stored(), placed, 50, -100);
}

TEST_F(CommentSelection, ArrowsMoveItTheWayTheyPointOnScreen) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  // Across the screen and down it run, in page space: +x and -y upright;
  // +y and +x on a page turned a quarter clockwise.
  struct Case {
    bool turned;
    const char* key;
    double dx, dy;
  };
  const Case cases[] = {{false, "Right", 1, 0}, {false, "Down", 0, -1}, {false, "Left", -1, 0},
                        {false, "Up", 0, 1},    {true, "Right", 0, 1},  {true, "Down", 1, 0},
                        {true, "Left", 0, -1},  {true, "Up", -1, 0}};
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "upright");
    comments.reset();
    fs::remove(folder.path() / "copy.pdf");
    ASSERT_TRUE(Open(turned));
    for (const Case& c : cases) {
      if (c.turned != turned) continue;
      SCOPED_TRACE(c.key);
      const nq::DocRect before = Stored();
      ASSERT_TRUE(comments->getSelection().view()->KeyPressed(c.key));
      ExpectRect(Stored(), before, c.dx, c.dy);
    }
  }
}

TEST_F(CommentSelection, DeleteTakesItAwayAsOneStepAndEscapeDeselects) {
  ASSERT_TRUE(Open(false));
  PVCommentSelection& selection = comments->getSelection();
  const nqdoc::CommentID id = selection.id();
  const nq::DocRect placed = Stored();
  ASSERT_TRUE(selection.view()->KeyPressed("Delete"));
  EXPECT_FALSE(selection.hasSelection());
  EXPECT_FALSE(comments->placedComment(id, page));
  Step(false);
  const auto back = comments->placedCommentAt(
      page, {(placed.xMin + placed.xMax) / 2, (placed.yMin + placed.yMax) / 2});
  ASSERT_TRUE(back);
  // A click on it selects it again, by the name of what it is.
  ASSERT_TRUE(
      selection.selectAt(page, {(placed.xMin + placed.xMax) / 2, (placed.yMin + placed.yMax) / 2}));
  EXPECT_EQ(selection.name(), "Signature");
  EXPECT_FALSE(selection.selectAt(page, {placed.xMax + 60, placed.yMax + 60}));
  ASSERT_TRUE(selection.select(back->id, page, "Signature"));
  ASSERT_TRUE(selection.view()->KeyPressed("Escape"));
  EXPECT_FALSE(selection.hasSelection());
  // The undo of its making ends a selection of it.
  ASSERT_TRUE(selection.select(back->id, page, "Signature"));
  Step(false);
  EXPECT_FALSE(selection.hasSelection());
}

}  // namespace
}  // namespace folivo
