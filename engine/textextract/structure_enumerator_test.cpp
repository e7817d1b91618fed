#include "engine/textextract/structure_enumerator.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/page_text.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {
namespace {

// Entries: 1 the list's own q, 2 BT, 3 Tf, 4 Td, 5 (Hello) Tj, 6 the TJ,
// 7 Td, 8 (World) Tj, 9 ET, 10 q, 11 cm, 12 the image, 13 Q.
constexpr const char* kEnumContent =
    "BT /F1 10 Tf 10 100 Td (Hello) Tj [(ab) -200 (cd) 300 (ef)] TJ 0 -20 Td (World) Tj ET "
    "q 20 0 0 20 50 50 cm /Im1 Do Q";

// The image is one pixel of eight-bit gray, so a single byte is its whole data. It has no
// ImageMask entry and is therefore reported to the handler.
std::unique_ptr<mvk::pdf::document> EnumPage() {
  render::InstallDocumentFonts();
  auto document = mvk::pdf::testing::OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>"},
      {4, store::testing::StreamObject("", kEnumContent)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, store::testing::StreamObject(
              "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
              "/BitsPerComponent 8",
              std::string(1, '\x80'))},
  });
  EXPECT_TRUE(document->store().Open());
  return document;
}

// With the defaults this is the very start of an entry; after set to 1 means the point just behind
// the glyph.
ContentPoint EnumAt(document::PageID page, std::uint64_t entry, std::uint64_t string = 0,
                std::uint64_t glyph = 0, std::uint8_t after = 0) {
  ContentPoint p;
  p.page = page;
  p.entry = entry;
  p.string = string;
  p.glyph = glyph;
  p.after = after;
  return p;
}

std::string EnumWhere(const ContentPoint& p) {
  return std::to_string(p.entry) + "." + std::to_string(p.string) + "." + std::to_string(p.glyph);
}

// Writes down per leaf the characters with their positions, and the other
// callbacks.
class EnumRecorder : public MarkHandler {
 public:
  // Starts with one empty string, and EndOfLeaf adds the next. Three leaves that all end with a
  // pause thus leave four strings, the last one empty.
  std::vector<std::string> leaves{""};
  // Both limits count characters from 1 across all leaves. The counter is raised before it is
  // compared, so 0 never matches.
  int stopAtCharacter = 0;
  int throwAtCharacter = 0;
  int characters = 0;

  bool BeginTextRun(const render::GState&, const ContentPoint& p, const LeafContent&,
                    const NodeLayout&, const render::TextContext&, bool, bool) override {
    leaves.back() += "<" + EnumWhere(p) + " ";
    return true;
  }
  void EndTextRun(const LeafContent&) override { leaves.back() += ">"; }
  bool BeginString(const ContentPoint&, const LeafContent&, const NodeLayout&,
                   const std::uint8_t*, const std::uint8_t*, const text::CharCodeMap*,
                   bool) override {
    return true;
  }
  void EndString(const ContentPoint&, const LeafContent&) override {}
  bool BeginGlyph(const ContentPoint&, const LeafContent&, const NodeLayout&, bool) override {
    return true;
  }
  void EndGlyph(const ContentPoint&, const LeafContent&) override {}
  void AddCharacter(const ContentPoint& p, std::uint32_t c, bool) override {
    ++characters;
    // Thrown before the character is written down, whereas a requested stop still records the
    // character it falls on.
    if (characters == throwAtCharacter) throw std::runtime_error("handler failed");
    if (characters == stopAtCharacter) stopRequested = 1;
    leaves.back() += static_cast<char>(c);
    leaves.back() += "@" + EnumWhere(p) + " ";
  }
  void Path(const ContentPoint&, const LeafContent&, const NodeLayout&, PathIterator,
            PathIterator, bool, int, int) override {}
  void Image(const Matrix&, const Matrix& device, const ContentPoint& p, const LeafContent&,
             const NodeLayout&) override {
    leaves.back() += "image@" + std::to_string(p.entry) + " scale " + std::to_string(device.a);
  }
  void InlineImage(const Matrix&, const Matrix&, const ContentPoint&, const LeafContent&,
                   const NodeLayout&) override {}
  void BeginMarkedContent(const content::BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void EndOfLeaf(const LeafContent&) override { leaves.push_back(""); }
};

// The order of the members matters: page and list are made from the document, and being declared
// after it they are also destroyed before it.
struct EnumFixture {
  std::unique_ptr<mvk::pdf::document> document = EnumPage();
  document::PageID page =
      document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
  std::shared_ptr<document::PageDisplayList> list = document::GetRepresentation(
      document::GetPageDisplayListCache(document->caches()),
      document::GetPageDictionary(document->store(), page));
  PageStructure structure{page};
  TextConsumerSetup setup{&document->caches()};

  // Leaves under the root, in reading order as given.
  void Leaves(const std::vector<content::ContentRange>& ranges) {
    // Rising keys fix the reading order as the order of the ranges given, whatever their order in
    // the content.
    std::uint64_t key = 0;
    for (const content::ContentRange& range : ranges) {
      StructureNode* leaf = structure.NewNode(structure.root, nullptr);
      leaf->content = structure.NewLeafContent(range);
      structure.root->childMap[key++] = leaf;
    }
    std::int64_t counter = 0;
    NumberStructureNodes(*structure.root, counter);
  }
  content::ContentRange Entry(std::uint64_t e) {
    // The end lies behind the last glyph of each text entry used here, which is at most string 2,
    // glyph 1 or string 0, glyph 4, and still before the next entry. Such a leaf ends only when
    // later content arrives.
    return {EnumAt(page, e), EnumAt(page, e, 2, 5, 1)};
  }
};

TEST(StructureEnumerator, LeavesInContentOrderShareOnePlayback) {
  for (const bool engine : {false, true}) {
    std::optional<ContextLock> lock;
    if (engine) lock.emplace();
    EnumFixture f;
    f.Leaves({f.Entry(5), f.Entry(6), f.Entry(8), f.Entry(12)});
    EnumRecorder recorder;
    {
      StructureEnumerator enumerator(f.setup, f.list, f.page, recorder, f.structure);
      EnumerateLeaves(recorder, enumerator, f.structure.ActiveRoot());
      // Each range ends after the point the playback has reached, so no leaf forces a restart.
      EXPECT_EQ(enumerator.playbacks(), 1u) << engine;
    }
    // The last leaf ends with the page: no pause, no end of leaf.
    ASSERT_EQ(recorder.leaves.size(), 4u);
    EXPECT_EQ(recorder.leaves[0], "<5.0.0 H@5.0.0 e@5.0.1 l@5.0.2 l@5.0.3 o@5.0.4 >");
    EXPECT_EQ(recorder.leaves[1],
              "<6.0.0 a@6.0.0 b@6.0.1 c@6.1.0 d@6.1.1 e@6.2.0 f@6.2.1 >");
    EXPECT_EQ(recorder.leaves[2], "<8.0.0 W@8.0.0 o@8.0.1 r@8.0.2 l@8.0.3 d@8.0.4 >");
    // The scale is the 20 of the cm operator before the image.
    EXPECT_EQ(recorder.leaves[3], "image@12 scale 20.000000");
  }
}

TEST(StructureEnumerator, ReadingOrderAgainstContentRestartsThePlayback) {
  EnumFixture f;
  f.Leaves({f.Entry(8), f.Entry(5), f.Entry(6)});
  EnumRecorder recorder;
  StructureEnumerator enumerator(f.setup, f.list, f.page, recorder, f.structure);
  EnumerateLeaves(recorder, enumerator, f.structure.ActiveRoot());
  // Entry 8 is delivered first. Entry 5 ends before the point reached and starts the second
  // playback, which then also serves entry 6.
  EXPECT_EQ(enumerator.playbacks(), 2u);
  // Entry 6 ends with a pause as well, when the playback comes to World, so a fourth, empty string
  // follows.
  ASSERT_EQ(recorder.leaves.size(), 4u);
  EXPECT_EQ(recorder.leaves[0], "<8.0.0 W@8.0.0 o@8.0.1 r@8.0.2 l@8.0.3 d@8.0.4 >");
  EXPECT_EQ(recorder.leaves[1], "<5.0.0 H@5.0.0 e@5.0.1 l@5.0.2 l@5.0.3 o@5.0.4 >");
}

TEST(StructureEnumerator, OfTheFirstArrayOnlyLaterStringsAndGlyphsAreReported) {
  EnumFixture f;
  // From "d" (string 1, glyph 1) to "e" (string 2, glyph 0); then a leaf
  // inside one string, "orl" of World, whose glyphs must sit where a full
  // playback puts them.
  f.Leaves({{EnumAt(f.page, 6, 1, 1), EnumAt(f.page, 6, 2, 0, 1)},
            {EnumAt(f.page, 8, 0, 1), EnumAt(f.page, 8, 0, 3, 1)}});
  EnumRecorder recorder;
  StructureEnumerator enumerator(f.setup, f.list, f.page, recorder, f.structure);
  EnumerateLeaves(recorder, enumerator, f.structure.ActiveRoot());
  ASSERT_EQ(recorder.leaves.size(), 3u);
  // The run begins at string 1, glyph 0, where the playback enters the string, though "c" itself
  // is declined. The range ends just behind "e", so "f" is left out.
  EXPECT_EQ(recorder.leaves[0], "<6.1.0 d@6.1.1 e@6.2.0 >");
  // "W" is laid out but not reported, which is why "o" keeps glyph index 1.
  EXPECT_EQ(recorder.leaves[1], "<8.0.0 o@8.0.1 r@8.0.2 l@8.0.3 >");
}

TEST(StructureEnumerator, StopInTheFirstLeafEndsTheWalk) {
  EnumFixture f;
  f.Leaves({f.Entry(5), f.Entry(6), f.Entry(8)});
  EnumRecorder recorder;
  recorder.stopAtCharacter = 2;
  StructureEnumerator enumerator(f.setup, f.list, f.page, recorder, f.structure);
  EnumerateLeaves(recorder, enumerator, f.structure.ActiveRoot());
  // The stop unwinds the playback without a pause, so EndOfLeaf is not called and no second string
  // is added.
  ASSERT_EQ(recorder.leaves.size(), 1u);
  // The second character is still recorded, but the closing mark is missing, because the end of
  // the run is not reported during the unwinding.
  EXPECT_EQ(recorder.leaves[0], "<5.0.0 H@5.0.0 e@5.0.1 ");
}

TEST(StructureEnumerator, HandlerExceptionsReachTheCaller) {
  for (const bool engine : {false, true}) {
    std::optional<ContextLock> lock;
    if (engine) lock.emplace();
    EnumFixture f;
    // Entry 6 belongs to no leaf, so its characters are not counted: Hello takes 1 to 5 and World
    // begins at 6.
    f.Leaves({f.Entry(5), f.Entry(8)});
    EnumRecorder recorder;
    recorder.throwAtCharacter = 7;  // the "o" of World
    StructureEnumerator enumerator(f.setup, f.list, f.page, recorder, f.structure);
    try {
      EnumerateLeaves(recorder, enumerator, f.structure.ActiveRoot());
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      // Type and text are those of the exception thrown on the other thread, since the exception
      // itself is carried over.
      EXPECT_STREQ(e.what(), "handler failed");
    }
    // The first leaf was complete before the failure and stays recorded.
    EXPECT_EQ(recorder.leaves[0], "<5.0.0 H@5.0.0 e@5.0.1 l@5.0.2 l@5.0.3 o@5.0.4 >");
    // The enumerator is usable again: a new playback.
    recorder.throwAtCharacter = 0;
    enumerator.currentLeaf = f.structure.ActiveRoot()->children()[0];
    enumerator.EnumerateCurrentRange();
    // The failure stopped the first playback, so asking for a leaf again has to start a second
    // one.
    EXPECT_EQ(enumerator.playbacks(), 2u);
  }
}

TEST(StructureEnumerator, LeafWithoutContentAndEmptyStructure) {
  EnumFixture f;
  EnumRecorder recorder;
  StructureEnumerator enumerator(f.setup, f.list, f.page, recorder, f.structure);
  // A page without structure has nothing to enumerate.
  EnumerateLeaves(recorder, enumerator, f.structure.ActiveRoot());
  // The root has neither a parent nor content, so EnumerateLeaves passes over it before a thread
  // is started.
  EXPECT_EQ(enumerator.playbacks(), 0u);
  // Unlike the bare root this node has a parent, so it counts as a leaf, and its missing content
  // is an error.
  StructureNode* empty = f.structure.NewNode(f.structure.root, nullptr);
  f.structure.root->childMap[0] = empty;
  std::int64_t counter = 0;
  NumberStructureNodes(*f.structure.root, counter);
  EXPECT_THROW(EnumerateLeaves(recorder, enumerator, f.structure.ActiveRoot()), mvk::unknown);
}

TEST(StructureEnumerator, DestructionMidPageJoinsTheThread) {
  for (const bool engine : {false, true}) {
    std::optional<ContextLock> lock;
    if (engine) lock.emplace();
    EnumFixture f;
    f.Leaves({f.Entry(5), f.Entry(6), f.Entry(8)});
    EnumRecorder recorder;
    {
      StructureEnumerator enumerator(f.setup, f.list, f.page, recorder, f.structure);
      enumerator.currentLeaf = f.structure.ActiveRoot()->children()[0];
      // On return the other thread is blocked within Pause, with its playback unfinished.
      enumerator.EnumerateCurrentRange();
    }  // paused in the first leaf's run: stopped and joined here
    EXPECT_EQ(recorder.leaves[0], "<5.0.0 H@5.0.0 e@5.0.1 l@5.0.2 l@5.0.3 o@5.0.4 >");
    // One string for the finished leaf and the empty one that EndOfLeaf added; the destruction has
    // reported nothing more.
    EXPECT_EQ(recorder.leaves.size(), 2u);
  }
}

}  // namespace
}  // namespace morvane::pdf::textextract
