// The comment tools on real pages: notes, free text, markup over selected
// words and ink made through the view manager's gestures, saved and read
// back by qpdf, pdftotext and pdftoppm; the authoring state; text
// selection and copy under the document's rights.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/pasteboard.h"
#include "tests/support/testing.h"
#include "viewer/comments/pv_comment_gesture_handler.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_comment_text_editor.h"
#include "viewer/comments/pv_text_selection_handler.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/opened_document.h"

namespace folivo {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

struct Box {
  double x0, y0, x1, y1;
  std::string word;
};

// pdftotext's word boxes of page 1, in page space (y up).
std::vector<Box> Words(const std::string& path) {
  const auto result = RunCommand("pdftotext -f 1 -l 1 -bbox " + ShellQuote(path) + " -");
  std::vector<Box> boxes;
  double height = 0;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    double w = 0, h = 0;
    if (std::sscanf(line.c_str(), " <page width=\"%lf\" height=\"%lf\"", &w, &h) == 2) height = h;
    Box b{};
    char word[256] = {};
    if (std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]",
                    &b.x0, &b.y0, &b.x1, &b.y1, word) == 5) {
      b = {b.x0, height - b.y1, b.x1, height - b.y0, word};
      boxes.push_back(b);
    }
  }
  return boxes;
}

// Every annotation dictionary of the file, as qpdf's JSON gives it.
std::vector<nlohmann::json> Annotations(const std::string& path) {
  const auto result = RunCommand("qpdf --json=2 --json-key=qpdf " + ShellQuote(path));
  std::vector<nlohmann::json> out;
  const nlohmann::json j = nlohmann::json::parse(result.out, nullptr, false);
  if (!j.contains("qpdf") || j["qpdf"].size() < 2) return out;
  for (const auto& [key, object] : j["qpdf"][1].items()) {
    if (!object.contains("value") || !object["value"].is_object()) continue;
    const nlohmann::json& value = object["value"];
    if (value.contains("/Subtype") && value.contains("/Rect") && value.value("/Type", "/Annot") == "/Annot")
      out.push_back(value);
  }
  return out;
}

std::vector<double> Numbers(const nlohmann::json& array) {
  std::vector<double> out;
  for (const auto& v : array) out.push_back(v.get<double>());
  return out;
}

// One quadrilateral covers the word's box: to a point across, and to a
// tenth of the box's height up and down (pdftotext's boxes come from the
// font's bounding box, the engine's from its ascent and descent).
bool Covers(const std::vector<double>& quads, const Box& word) {
  const double dy = std::max(1.0, (word.y1 - word.y0) / 10);
  for (std::size_t q = 0; q + 8 <= quads.size(); q += 8) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (std::size_t i = q; i < q + 8; i += 2) {
      x0 = std::min(x0, quads[i]), x1 = std::max(x1, quads[i]);
      y0 = std::min(y0, quads[i + 1]), y1 = std::max(y1, quads[i + 1]);
    }
    if (word.x0 >= x0 - 1 && word.x1 <= x1 + 1 && word.y0 >= y0 - dy && word.y1 <= y1 + dy) return true;
  }
  return false;
}

class FreeTextAtTap : public PVCommentGestureHandler {
 public:
  using PVCommentGestureHandler::PVCommentGestureHandler;
  void editFreeTextAt(const KNDocPoint& at) override { made = manager->createFreeText(at, "Free words here"); }
  PVCommentManager* manager = nullptr;
  nqdoc::SharedComment made;
};

class CountingManager : public PVCommentManager {
 public:
  using PVCommentManager::PVCommentManager;
  void showCannotEditNotice() override { ++notices; }
  int notices = 0;
};

class MenuCounting : public PVTextSelectionHandler {
 public:
  using PVTextSelectionHandler::PVTextSelectionHandler;
  void showSelectionMenu(const nqdoc::PageID&) override { ++menus; }
  int menus = 0;
};

class CommentToolsTest : public folivo::testing::OpenedDocumentTest {
 protected:
  void TearDown() override {
    gestures.reset();
    selection.reset();
    selector.reset();
    comments.reset();
    OpenedDocumentTest::TearDown();
  }

  // A copy of the file in the test's folder, optionally through qpdf with
  // the given arguments (an encryption that takes rights away).
  std::string Copy(const fs::path& from, const std::string& qpdfArgs = {}) {
    const std::string to = (folder.path() / ("copy-" + std::to_string(copies++) + ".pdf")).string();
    if (qpdfArgs.empty()) {
      fs::copy_file(from, to);
    } else {
      const auto r = RunCommand("qpdf " + qpdfArgs + " " + ShellQuote(from.string()) + " " + ShellQuote(to));
      EXPECT_EQ(r.exit_code, 0) << r.out;
    }
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    return to;
  }

  bool Open(const std::string& path) {
    if (!openFile(path, true)) return false;
    manager->setViewMode(PDFViewMode::SinglePage);
    comments = std::make_unique<CountingManager>(manager.get());
    selector = std::make_unique<PVTextSelector>(manager.get());
    gestures = std::make_unique<FreeTextAtTap>(comments.get(), selector.get());
    gestures->manager = comments.get();
    selection = std::make_unique<MenuCounting>(selector.get());
    manager->addHandler(gestures.get());
    manager->addHandler(selection.get());
    page = document()->getPageID(0);
    return true;
  }

  KNPoint Canvas(double x, double y) {
    double cx = 0, cy = 0;
    manager->convertPageToCanvas(cx, cy, page, x, y);
    return {static_cast<std::int32_t>(std::lround(cx)), static_cast<std::int32_t>(std::lround(cy))};
  }
  void Tap(double x, double y) {
    const KNPoint p = Canvas(x, y);
    ASSERT_TRUE(manager->wantsTapGesture(++gesture, p));
    manager->handleTapGesture(gesture, p);
  }
  void Drag(const std::vector<nq::RealPoint>& points) {
    const KNPoint first = Canvas(points.front().x, points.front().y);
    ASSERT_TRUE(manager->wantsDragGesture(++gesture, first));
    manager->handleDragGesture(GesturePhase::Began, gesture, first);
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
      manager->handleDragGesture(GesturePhase::Changed, gesture, Canvas(points[i].x, points[i].y));
    manager->handleDragGesture(GesturePhase::Ended, gesture, Canvas(points.back().x, points.back().y));
  }
  void LongPressDrag(nq::RealPoint from, nq::RealPoint to) {
    const KNPoint a = Canvas(from.x, from.y), b = Canvas(to.x, to.y);
    ASSERT_TRUE(manager->wantsLongPressGesture(++gesture, a));
    manager->handleLongPressGesture(GesturePhase::Began, gesture, a);
    manager->handleLongPressGesture(GesturePhase::Changed, gesture, b);
    manager->handleLongPressGesture(GesturePhase::Ended, gesture, b);
  }
  bool Save(const std::string& to) {
    bool saved = false;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(
        document(), [&] { saved = document()->GetDocument()->saveAsPDF(to.c_str()); });
    drain();
    return saved;
  }
  // The centre of a word's box.
  static nq::RealPoint Centre(const Box& b) { return {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2}; }

  int copies = 0;
  GestureID gesture = 0;
  nqdoc::PageID page;
  std::unique_ptr<CountingManager> comments;
  std::unique_ptr<PVTextSelector> selector;
  std::unique_ptr<FreeTextAtTap> gestures;
  std::unique_ptr<MenuCounting> selection;
};

fs::path Sample() { return folivo::testing::SourceDir() / "samples" / "sample.pdf"; }

TEST_F(CommentToolsTest, AuthoringIsOneToolAtATime) {
  ASSERT_TRUE(Open(Copy(Sample())));
  const struct {
    std::int32_t type;
    bool begins;
  } cases[] = {{kPVToolStickyNote, true}, {1, false}, {kPVToolHighlight, true}, {kPVToolStrikeOut, true},
               {kPVToolUnderline, true},  {kPVToolFreeText, true}, {kPVToolInk, true}, {7, false},
               {kPVToolNone, false},      {-1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(comments->beginAuthoring(c.type), c.begins) << c.type;
    if (!c.begins) {
      EXPECT_EQ(comments->getAuthoringType(), kPVToolNone);
      continue;
    }
    EXPECT_EQ(comments->getAuthoringType(), c.type);
    // Refused while one is under way, and nothing changes.
    EXPECT_FALSE(comments->beginAuthoring(kPVToolHighlight));
    EXPECT_EQ(comments->getAuthoringType(), c.type);
    comments->endAuthoring();
    EXPECT_EQ(comments->getAuthoringType(), kPVToolNone);
  }

  // The reset is announced before the tool goes.
  ASSERT_TRUE(comments->beginAuthoring(kPVToolInk));
  std::int32_t typeWhenTold = -1;
  auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      PVCommentManagerNotifications::notificationResetActiveTool, comments.get(), nullptr,
      [&](const platform::dispatch::Notification&) { typeWhenTold = comments->getAuthoringType(); });
  comments->resetActiveTool();
  EXPECT_EQ(typeWhenTold, kPVToolInk);
  EXPECT_EQ(comments->getAuthoringType(), kPVToolNone);
}

TEST(InkCommentHandlerTest, AStateIsTakenOnlyFromIdle) {
  PVInkCommentHandler ink(nullptr);
  const struct {
    std::int32_t state;
    bool taken;
    std::int32_t after;
  } steps[] = {{1, true, 1}, {2, false, 1}, {1, false, 1}, {0, true, 0}, {0, true, 0},
               {2, true, 2}, {1, false, 2}, {3, true, 0}, {0, true, 0}, {3, false, 0}};
  for (const auto& s : steps) {
    if (s.state == 3) {
      // Stands for "cancel": back to idle whatever the state.
      ink.cancel();
    } else {
      EXPECT_EQ(ink.setAuthoringActive(s.state), s.taken) << s.state;
    }
    EXPECT_EQ(ink.getAuthoringState(), s.after) << s.state;
  }
  EXPECT_FALSE(ink.beginDrawing({}));  // idle: no drawing
}

TEST(InkCommentViewTest, StrokesAreUndoneAndRedoneOneAtATime) {
  PVInkCommentView view({});
  std::vector<std::pair<bool, bool>> told;
  auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      PVInkCommentViewConstants::undoRedoStateChanged, &view, nullptr,
      [&](const platform::dispatch::Notification& n) {
        told.push_back({*n.Info<bool>(PVInkCommentViewConstants::undoEnabledKey),
                        *n.Info<bool>(PVInkCommentViewConstants::redoEnabledKey)});
      });
  EXPECT_FALSE(view.undoPath());
  EXPECT_FALSE(view.addPoint({1, 1}));  // no stroke begun
  for (int s = 0; s < 3; ++s) {
    ASSERT_TRUE(view.beginStroke({10.0 * s, 0}));
    EXPECT_TRUE(view.addPoint({10.0 * s, 5}));
    EXPECT_TRUE(view.addPoint({10.0 * s, 5}));  // a repeated point is kept once
    view.endStroke();
  }
  EXPECT_FALSE(view.beginStroke({NAN, 0}));
  ASSERT_EQ(view.strokes().size(), 3u);
  EXPECT_EQ(view.strokes()[1].size(), 2u);
  EXPECT_TRUE(view.undoPath());
  EXPECT_TRUE(view.undoPath());
  EXPECT_EQ(view.strokes().size(), 1u);
  EXPECT_TRUE(view.redoPath());
  EXPECT_EQ(view.strokes().size(), 2u);
  EXPECT_EQ(view.strokes()[1][0].x, 10);
  // A new stroke drops what could be redone.
  ASSERT_TRUE(view.beginStroke({50, 50}));
  EXPECT_FALSE(view.canRedo());
  EXPECT_FALSE(view.redoPath());
  ASSERT_GE(told.size(), 6u);
  EXPECT_EQ(told[3], std::make_pair(true, true));   // after the first undo
  EXPECT_EQ(told.back(), std::make_pair(true, false));
  view.clear();
  EXPECT_EQ(told.back(), std::make_pair(false, false));

  // A long drag keeps its first points, and there is a last stroke.
  ASSERT_TRUE(view.beginStroke({0, 0}));
  for (std::size_t i = 1; i < PVInkCommentView::kMaxPointsPerStroke + 10; ++i)
    view.addPoint({static_cast<double>(i), 0});
  EXPECT_EQ(view.strokes()[0].size(), PVInkCommentView::kMaxPointsPerStroke);
  for (std::size_t i = 1; i < PVInkCommentView::kMaxStrokes; ++i) ASSERT_TRUE(view.beginStroke({0, 0}));
  EXPECT_FALSE(view.beginStroke({0, 0}));
}

TEST_F(CommentToolsTest, EveryToolMakesItsCommentAndTheSavedFileHoldsThem) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  const std::string path = Copy(Sample());
  const std::vector<Box> words = Words(path);
  ASSERT_GE(words.size(), 3u);
  // The title line: "folivo sample document".
  const Box first = words[0], last = words[2];
  ASSERT_EQ(first.word, "folivo");
  ASSERT_EQ(last.word, "document");
  ASSERT_TRUE(Open(path));

  std::vector<std::int32_t> created;
  auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      PVCommentManagerNotifications::notificationCommentCreated, nullptr, nullptr,
      [&](const platform::dispatch::Notification& n) { created.push_back(*n.Info<std::int32_t>("type")); });

  ASSERT_TRUE(comments->beginAuthoring(kPVToolStickyNote));
  Tap(400, 500);
  comments->endAuthoring();
  ASSERT_TRUE(comments->beginAuthoring(kPVToolFreeText));
  Tap(72, 400);
  EXPECT_TRUE(gestures->made);
  comments->endAuthoring();
  for (const std::int32_t type : {kPVToolHighlight, kPVToolStrikeOut, kPVToolUnderline}) {
    ASSERT_TRUE(comments->beginAuthoring(type));
    Drag({Centre(first), {Centre(first).x + 30, Centre(first).y}, Centre(last)});
    EXPECT_FALSE(selector->hasSelection());  // the markup took it
    comments->endAuthoring();
  }
  ASSERT_TRUE(comments->beginAuthoring(kPVToolInk));
  PVInkCommentHandler& ink = comments->getInkHandler();
  ASSERT_TRUE(ink.setAuthoringActive(PVInkCommentHandler::kFreehand));
  Drag({{100, 300}, {150, 320}, {200, 300}});
  Drag({{100, 250}, {200, 250}});
  Drag({{300, 300}, {350, 350}});  // undone
  ASSERT_TRUE(ink.getInkView());
  EXPECT_TRUE(ink.getInkView()->undoPath());
  EXPECT_TRUE(comments->hasPendingInk());
  EXPECT_TRUE(ink.commit());
  EXPECT_EQ(ink.getAuthoringState(), PVInkCommentHandler::kIdle);
  EXPECT_FALSE(comments->hasPendingInk());
  comments->endAuthoring();
  drain();
  EXPECT_EQ(created, (std::vector<std::int32_t>{0, 5, 2, 3, 4, 6}));

  const std::string saved = (folder.path() / "saved.pdf").string();
  ASSERT_TRUE(Save(saved));
  const auto check = RunCommand("qpdf --check " + ShellQuote(saved));
  EXPECT_EQ(check.exit_code, 0) << check.out;

  std::map<std::string, nlohmann::json> bySubtype;
  for (const nlohmann::json& a : Annotations(saved)) bySubtype[a["/Subtype"].get<std::string>()] = a;
  for (const char* subtype : {"/Text", "/FreeText", "/Highlight", "/StrikeOut", "/Underline", "/Ink"})
    EXPECT_TRUE(bySubtype.count(subtype)) << subtype;
  for (const char* markup : {"/Highlight", "/StrikeOut", "/Underline"}) {
    if (!bySubtype.count(markup)) continue;
    const std::vector<double> quads = Numbers(bySubtype[markup]["/QuadPoints"]);
    ASSERT_EQ(quads.size() % 8, 0u);
    for (std::size_t w = 0; w < 3; ++w) EXPECT_TRUE(Covers(quads, words[w])) << markup << " " << words[w].word << " quads " << ::testing::PrintToString(quads);
    // Nothing of the next line is marked.
    for (std::size_t w = 3; w < words.size(); ++w) EXPECT_FALSE(Covers(quads, words[w])) << words[w].word;
    // Each quadrilateral lists its top edge first, readers' order: the
    // underline is drawn along the second edge.
    for (std::size_t q = 0; q + 8 <= quads.size(); q += 8)
      EXPECT_GT(quads[q + 1], quads[q + 5]) << markup << " quads " << ::testing::PrintToString(quads);
  }
  if (bySubtype.count("/Ink")) {
    EXPECT_EQ(bySubtype["/Ink"]["/InkList"].size(), 2u);
  }
  if (bySubtype.count("/FreeText")) {
    EXPECT_NE(bySubtype["/FreeText"]["/Contents"].get<std::string>().find("Free words here"), std::string::npos);
  }
  const nlohmann::json& note = bySubtype["/Text"];
  if (note.contains("/Rect")) {
    const std::vector<double> rect = Numbers(note["/Rect"]);
    EXPECT_NEAR(rect[0], 400, 2);
    EXPECT_NEAR(rect[3], 500, 2);
  }

  // pdftoppm draws the highlight over the title: its box turns from white
  // and black to yellow and black (little blue left).
  if (folivo::testing::HaveProgram("pdftoppm")) {
    const auto blue = [&](const std::string& file) {
      const auto r = RunCommand("pdftoppm -r 72 -f 1 -l 1 -x " + std::to_string(int(first.x0)) + " -y " +
                                std::to_string(792 - int(first.y1)) + " -W " +
                                std::to_string(int(last.x1 - first.x0)) + " -H " +
                                std::to_string(int(first.y1 - first.y0)) + " " + ShellQuote(file));
      const std::string pixels = folivo::testing::PnmPixels(r.out);
      double sum = 0, count = 0;
      for (std::size_t i = 2; i < pixels.size(); i += 3) sum += static_cast<unsigned char>(pixels[i]), ++count;
      return count ? sum / count : -1;
    };
    const double before = blue(path), after = blue(saved);
    EXPECT_GT(before, 100);
    EXPECT_LT(after, before / 2) << before << " " << after;
  }
}

// A note tapped at the page's edge or corner is put inside the page: its
// icon moved in from the edge, its point where the tap was otherwise.
TEST_F(CommentToolsTest, ANoteTappedAtThePagesEdgeStaysInsideIt) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string path = Copy(Sample());
  ASSERT_TRUE(Open(path));
  const struct {
    nq::RealPoint at;
    std::vector<double> rect;
  } cases[] = {
      {{611, 500}, {594, 482, 612, 500}},
      {{612, 792}, {594, 774, 612, 792}},
      {{2, 5}, {2, 0, 20, 18}},
      {{300, 400}, {300, 382, 318, 400}},
  };
  ASSERT_TRUE(comments->beginAuthoring(kPVToolStickyNote));
  for (const auto& c : cases) {
    const nq::DocRect r = comments->stickyNoteRect({c.at, page});
    EXPECT_EQ((std::vector<double>{r.xMin, r.yMin, r.xMax, r.yMax}), c.rect) << c.at.x << "," << c.at.y;
    ASSERT_TRUE(comments->createStickyNote({c.at, page}, "Edge"));
  }
  comments->endAuthoring();
  const std::string saved = (folder.path() / "notes-saved.pdf").string();
  ASSERT_TRUE(Save(saved));
  std::vector<std::vector<double>> rects;
  for (const nlohmann::json& a : Annotations(saved))
    if (a["/Subtype"] == "/Text") rects.push_back(Numbers(a["/Rect"]));
  ASSERT_EQ(rects.size(), std::size(cases));
  for (const std::vector<double>& rect : rects)
    EXPECT_TRUE(rect[0] >= 0 && rect[1] >= 0 && rect[2] <= 612 && rect[3] <= 792) << ::testing::PrintToString(rect);
}

TEST_F(CommentToolsTest, ADocumentWithoutTheRightToAnnotateRefusesTheMode) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  ASSERT_TRUE(Open(Copy(Sample(), "--encrypt '' owner 256 --annotate=n --")));
  EXPECT_FALSE(comments->canEnterCommentAuthoring());
  EXPECT_FALSE(comments->enterCommentAuthoring());
  EXPECT_EQ(comments->notices, 1);
  for (const std::int32_t type : {0, 2, 3, 4, 5, 6}) EXPECT_FALSE(comments->beginAuthoring(type));
  EXPECT_EQ(comments->getAuthoringType(), kPVToolNone);
  EXPECT_FALSE(comments->createStickyNote({{100, 100}, page}));
}

TEST_F(CommentToolsTest, CopyNeedsTheRightToExtractText) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  const struct {
    const char* qpdfArgs;
    bool copies;
  } cases[] = {{"", true}, {"--encrypt '' owner 256 --extract=n --", false},
               {"--encrypt '' owner 256 --annotate=n --", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qpdfArgs);
    const std::string path = Copy(Sample(), c.qpdfArgs);
    const std::vector<Box> words = Words(Copy(Sample()));
    ASSERT_TRUE(Open(path));
    platform::ui::Pasteboard& board = platform::ui::Pasteboard::General();
    board.SetString("before");
    const std::int64_t count = board.ChangeCount();
    // A long press on "sample", dragged to "document".
    LongPressDrag(Centre(words[1]), Centre(words[2]));
    ASSERT_TRUE(selector->hasSelection());
    EXPECT_EQ(selection->menus, 1);
    EXPECT_EQ(selector->getSelectedText(), "sample document");
    EXPECT_EQ(selector->canCopy(), c.copies);
    EXPECT_EQ(selector->copySelection(), c.copies);
    EXPECT_EQ(board.String(), c.copies ? "sample document" : "before");
    EXPECT_EQ(board.ChangeCount(), count + (c.copies ? 1 : 0));
    // A tap elsewhere drops the selection.
    Tap(300, 100);
    EXPECT_FALSE(selector->hasSelection());
    EXPECT_FALSE(selector->copySelection());
    gestures.reset();
    selection.reset();
    selector.reset();
    comments.reset();
  }
}

TEST_F(CommentToolsTest, NoTextNearATouchSelectsNothing) {
  ASSERT_TRUE(Open(Copy(Sample())));
  EXPECT_FALSE(selector->selectWordAt({{NAN, 10}, page}));
  EXPECT_FALSE(selector->extendSelectionTo({{100, 100}, page}));
  EXPECT_FALSE(selector->createMarkupFromSelection(*comments, kPVToolHighlight));
  EXPECT_TRUE(selector->getSelectedText().empty());
  EXPECT_FALSE(comments->createFreeText({{72, 400}, page}, ""));
  EXPECT_FALSE(comments->createInk(page, {}));
}

// A text box is typed upright on a page turned by 0, 90, 180 or 270: its
// Rect runs from the tapped corner across and down the screen as the page
// shows it; the editor opened on it lies across the screen at the box's
// width in the page's scale, the font in that scale too; typed again, the
// box keeps its corner and width and grows down the screen.
TEST_F(CommentToolsTest, ATextBoxOnATurnedPageIsTypedUprightAndItsRectTurnsWithThePage) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  struct Case {
    int turn;
    std::array<double, 4> rect, grown;
  };
  // 16-point text: a line is 19.2 points, and the box 4 more.
  const Case cases[] = {
      {0, {300, 276.8, 500, 300}, {300, 257.6, 500, 300}},
      {90, {300, 300, 323.2, 500}, {300, 300, 342.4, 500}},
      {180, {100, 300, 300, 323.2}, {100, 300, 300, 342.4}},
      {270, {276.8, 100, 300, 300}, {257.6, 100, 300, 300}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Open(Copy(Sample(), "--rotate=+" + std::to_string(c.turn) + ":1")));
    EXPECT_EQ(comments->pageTurn(page), c.turn);
    ASSERT_TRUE(comments->createFreeText({{300, 300}, page}, "Rot box")) << c.turn;
    std::vector<nqdoc::CommentID> ids;
    std::vector<std::array<double, 4>> boxes;
    const auto list = [&] {
      ids.clear();
      boxes.clear();
      KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
        for (const auto& s : document()->GetDocument()->getPageCommentSummaries(page, false)) {
          ids.push_back(s->id);
          boxes.push_back({s->bounds[0], s->bounds[1], s->bounds[2], s->bounds[3]});
        }
      });
    };
    list();
    ASSERT_EQ(boxes.size(), 1u) << c.turn;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(boxes[0][i], c.rect[i], 0.01) << c.turn << " " << i;
    // Opened again by a tap: across the screen, 200 points in the page's
    // scale.
    Tap((c.rect[0] + c.rect[2]) / 2, (c.rect[1] + c.rect[3]) / 2);
    ASSERT_TRUE(gestures->editor()) << c.turn;
    gestures->editor()->LayoutSubviews();
    const platform::ui::Rect frame = gestures->editor()->textView().frame();
    const KNPoint a = Canvas(c.rect[0], c.rect[1]), b = Canvas(c.rect[2], c.rect[3]);
    const double across = std::abs(static_cast<double>(a.x - b.x)), down = std::abs(static_cast<double>(a.y - b.y));
    EXPECT_NEAR(frame.size.width, across, 2) << c.turn;
    EXPECT_GT(frame.size.width, 5 * down / 2) << c.turn;
    EXPECT_GT(frame.size.height, down / 2) << c.turn;
    gestures->editor()->textView().set_text("Rot box");
    gestures->editor()->done();
    EXPECT_TRUE(comments->editFreeText(ids[0], page, {boxes[0][0], boxes[0][1], boxes[0][2], boxes[0][3]},
                                       "Rot box\nand a second line"));
    list();
    ASSERT_EQ(boxes.size(), 1u) << c.turn;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(boxes[0][i], c.grown[i], 0.01) << c.turn << " " << i;
    gestures.reset();
    selection.reset();
    selector.reset();
    comments.reset();
  }
}

TEST_F(CommentToolsTest, MarkupOnACorpusPageCoversTheSelectedWords) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  const fs::path file = corpus / "pypdf" / "002-trivial-libre-office-writer" / "002-trivial-libre-office-writer.pdf";
  if (!fs::exists(file)) GTEST_SKIP() << file << " not present";
  const std::string path = Copy(file);
  const std::vector<Box> words = Words(path);
  ASSERT_GE(words.size(), 5u);
  ASSERT_TRUE(Open(path));
  ASSERT_TRUE(comments->beginAuthoring(kPVToolHighlight));
  Drag({Centre(words[1]), Centre(words[3])});  // "ipsum dolor sit"
  comments->endAuthoring();
  const std::string saved = (folder.path() / "corpus-saved.pdf").string();
  ASSERT_TRUE(Save(saved));
  EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(saved)).exit_code, 0);
  std::vector<double> quads;
  for (const nlohmann::json& a : Annotations(saved))
    if (a["/Subtype"] == "/Highlight") quads = Numbers(a["/QuadPoints"]);
  ASSERT_FALSE(quads.empty());
  for (std::size_t w = 1; w <= 3; ++w) EXPECT_TRUE(Covers(quads, words[w])) << words[w].word;
  EXPECT_FALSE(Covers(quads, words[0]));
  EXPECT_FALSE(Covers(quads, words[4]));
}

// A comment made is one step of the document's undo list: undone, the
// page has no comment and the document is as its file (nothing to save);
// redone, the comment is back and a save writes it.
TEST_F(CommentToolsTest, AMadeCommentIsUndoneAndRedoneAsOneStep) {
  const std::string path = Copy(Sample());
  ASSERT_TRUE(Open(path));
  const auto notes = [&] {
    std::size_t count = 0;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      for (const auto& s : document()->GetDocument()->getPageCommentSummaries(page, false))
        if (s->subtype == nqdoc::kCommentText) ++count;
    });
    return count;
  };
  ASSERT_TRUE(comments->createStickyNote({{400, 500}, page}, "Kept"));
  EXPECT_EQ(notes(), 1u);
  EXPECT_TRUE(document()->isModified());
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] { document()->undoPDFTransaction(1); });
  EXPECT_EQ(notes(), 0u);
  EXPECT_FALSE(document()->isModified()) << "the undone note leaves nothing to save";
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] { document()->redoPDFTransaction(1); });
  EXPECT_EQ(notes(), 1u);
  EXPECT_TRUE(document()->isModified());
  const std::string saved = (folder.path() / "redone.pdf").string();
  ASSERT_TRUE(Save(saved));
  std::ifstream in(saved, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(bytes.find("/Subtype /Text") != std::string::npos || bytes.find("/Subtype/Text") != std::string::npos);
  EXPECT_NE(bytes.find("Kept"), std::string::npos);
}

// The page's notes and text boxes as the engine lists them: subtype,
// text and box.
struct Listed {
  std::int32_t subtype = 0;
  std::string contents;
  std::array<double, 4> box{};
};

// A text box typed again (a click on it opens its text, Done closes it) is
// the same comment with the new text, one step of the undo list: undone,
// the box is back with its first text where it was; undone again, it is
// gone; redone twice, the new text is back, and a save writes the one text
// box with it.
TEST_F(CommentToolsTest, ATextBoxTypedAgainIsEditedInPlaceAsOneStep) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  ASSERT_TRUE(Open(Copy(Sample())));
  const auto listed = [&] {
    std::vector<Listed> out;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      for (const auto& s : document()->GetDocument()->getPageCommentSummaries(page, false))
        out.push_back({s->subtype, std::string(s->contents.view()), {s->bounds[0], s->bounds[1], s->bounds[2], s->bounds[3]}});
    });
    return out;
  };
  const auto step = [&](bool undo) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      undo ? document()->undoPDFTransaction(1) : document()->redoPDFTransaction(1);
    });
  };
  ASSERT_TRUE(comments->beginAuthoring(kPVToolFreeText));
  Tap(100, 300);
  ASSERT_TRUE(gestures->made);
  const std::vector<Listed> made = listed();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].contents, "Free words here");
  // The click on the box, with the tool still on, opens its text.
  Tap((made[0].box[0] + made[0].box[2]) / 2, (made[0].box[1] + made[0].box[3]) / 2);
  ASSERT_TRUE(gestures->editor());
  EXPECT_EQ(gestures->editor()->text(), "Free words here");
  const std::string longer = "Free words here, and enough words more to take a second line";
  gestures->editor()->textView().set_text(longer);
  gestures->editor()->done();
  EXPECT_FALSE(gestures->editor());
  const std::vector<Listed> edited = listed();
  ASSERT_EQ(edited.size(), 1u) << "the box was edited, not another made";
  EXPECT_EQ(edited[0].contents, longer);
  EXPECT_EQ(edited[0].subtype, nqdoc::kCommentFreeText);
  // Its top-left corner and width stay; it grows down to its lines.
  EXPECT_NEAR(edited[0].box[0], made[0].box[0], 0.01);
  EXPECT_NEAR(edited[0].box[3], made[0].box[3], 0.01);
  EXPECT_NEAR(edited[0].box[2], made[0].box[2], 0.01);
  EXPECT_LT(edited[0].box[1], made[0].box[1] - 5);

  step(true);
  const std::vector<Listed> undone = listed();
  ASSERT_EQ(undone.size(), 1u) << "the undo took the box away instead of its new text";
  EXPECT_EQ(undone[0].contents, "Free words here");
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(undone[0].box[i], made[0].box[i], 0.01) << i;
  step(true);
  EXPECT_TRUE(listed().empty());
  step(false);
  ASSERT_EQ(listed().size(), 1u);
  EXPECT_EQ(listed()[0].contents, "Free words here");
  step(false);
  ASSERT_EQ(listed().size(), 1u);
  EXPECT_EQ(listed()[0].contents, longer);

  const std::string saved = (folder.path() / "edited.pdf").string();
  ASSERT_TRUE(Save(saved));
  std::vector<nlohmann::json> boxes;
  for (const nlohmann::json& a : Annotations(saved))
    if (a["/Subtype"] == "/FreeText") boxes.push_back(a);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0]["/Contents"].get<std::string>().find(longer), std::string::npos) << boxes[0];
  EXPECT_TRUE(boxes[0].contains("/AP"));
}

// A text box emptied goes, as one step, which the undo takes back with its
// text; a note typed again keeps its new text as a step of its own, so that
// undoing it leaves the note with its first text.
TEST_F(CommentToolsTest, AnEmptiedTextBoxAndANoteTypedAgainAreStepsOfTheirOwn) {
  ASSERT_TRUE(Open(Copy(Sample())));
  const auto listed = [&] {
    std::vector<Listed> out;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      for (const auto& s : document()->GetDocument()->getPageCommentSummaries(page, false))
        out.push_back({s->subtype, std::string(s->contents.view()), {s->bounds[0], s->bounds[1], s->bounds[2], s->bounds[3]}});
    });
    return out;
  };
  const auto undo = [&] {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] { document()->undoPDFTransaction(1); });
  };
  const auto centre = [](const Listed& l) { return nq::RealPoint{(l.box[0] + l.box[2]) / 2, (l.box[1] + l.box[3]) / 2}; };
  ASSERT_TRUE(comments->createFreeText({{100, 300}, page}, "Soon gone"));
  ASSERT_EQ(listed().size(), 1u);
  Tap(centre(listed()[0]).x, centre(listed()[0]).y);
  ASSERT_TRUE(gestures->editor());
  gestures->editor()->textView().set_text("");
  gestures->editor()->done();
  EXPECT_TRUE(listed().empty());
  undo();
  ASSERT_EQ(listed().size(), 1u);
  EXPECT_EQ(listed()[0].contents, "Soon gone");
  undo();
  EXPECT_TRUE(listed().empty());

  ASSERT_TRUE(comments->createStickyNote({{400, 500}, page}, "First"));
  ASSERT_EQ(listed().size(), 1u);
  Tap(centre(listed()[0]).x, centre(listed()[0]).y);
  ASSERT_TRUE(gestures->editor());
  EXPECT_EQ(gestures->editor()->text(), "First");
  gestures->editor()->textView().set_text("First, then more");
  gestures->editor()->done();
  ASSERT_EQ(listed().size(), 1u);
  EXPECT_EQ(listed()[0].contents, "First, then more");
  undo();
  ASSERT_EQ(listed().size(), 1u) << "the undo took the note away instead of its new text";
  EXPECT_EQ(listed()[0].contents, "First");
  undo();
  EXPECT_TRUE(listed().empty());
}

}  // namespace
}  // namespace folivo
