/*
 * Checks that a page with hidden runs is written again from its own bytes, a TJ move standing
 * where each hidden show was. Edit builds a one-page document, plays its display list through
 * ShowRecorder to learn the entry numbers of the runs to hide, then begins and commits an edit
 * with an optional layer. The tests play the edited list again or pass it to
 * WriteEditedPageContent. Adjustments takes the TJ numbers out of the result, so that the text is
 * compared exactly and the numbers on their own. The last test calls TextAdvanceOperator directly.
 */
#include "engine/authoring/edited_page_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/colour/color_space_construction.h"
#include "engine/content/gstate.h"
#include "engine/content/gstate_consumer.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::authoring {
namespace {

// One page of that content over Helvetica (F1) and a form (Fm1) showing
// "Form" in it.
std::unique_ptr<mvk::pdf::document> EditedPageDocument(const std::string& content) {
  // F1 has neither /Widths nor a font program, so the document itself cannot supply the widths the
  // expected moves rest on.
  render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects{
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>"},
      {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {4, store::testing::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                                       "/Resources << /Font << /F1 3 0 R >> >>",
                                       "BT /F1 10 Tf 10 10 Td (Form) Tj ET")},
      {10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 11 0 R "
           "/Resources << /Font << /F1 3 0 R >> /XObject << /Fm1 4 0 R >> >> >>"},
      {11, store::testing::StreamObject("", content)},
  };
  auto document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(document->store().Open());
  return document;
}

// The shows a play reaches: entry number, text and where it starts.
struct ShownRun {
  // The number BeginParagraphEdit takes to hide this show.
  std::uint64_t entry;
  std::string text;
  // The e of the text matrix before the run is shown; the page's cm is not applied to it.
  double x;
};

// Hidden runs arrive at SkipShowText and SkipShowTextArray, which are left to the base class: they
// still move the text matrix but never enter the log. A run missing from shown is therefore hidden
// or was not played.
class ShowRecorder final : public render::GStateConsumer {
 public:
  using GStateConsumer::GStateConsumer;
  std::vector<ShownRun> shown;
  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache&) override {
    shown.push_back({GetEntryIndex(), std::string(reinterpret_cast<const char*>(bytes), length),
                     text_matrix().e});
  }
  void ShowTextArray(const content::ParserOperand* elements, std::uint64_t count,
                     content::TextExtentCache&) override {
    // Only the strings are joined, so [(Hid)(den)] is logged as "Hidden" and Edit can find it by
    // that text.
    std::string text;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (elements[i].kind == store::ObjectKind::kString) text += elements[i].GetString().view();
    }
    shown.push_back({GetEntryIndex(), text, text_matrix().e});
  }
};

std::vector<ShownRun> Play(mvk::pdf::document& document, document::PageDisplayList& list) {
  render::GStateConsumerContextImpl<render::GState> context(
      pdfcolor::GetColorSpaceCache(document.caches()));
  ShowRecorder recorder(&document.caches(), context, &list.content_record());
  recorder.PlayDisplayList(list);
  return recorder.shown;
}

struct EditedPage {
  // Members are destroyed in reverse order, so the list lets go before the document whose caches
  // it was made with.
  std::unique_ptr<mvk::pdf::document> document;
  std::shared_ptr<document::PageDisplayList> list;
};

// The page's shows of the given texts hidden by one committed layer of
// that content (none: an empty layer, as a deletion commits).
EditedPage Edit(const std::string& content, const std::vector<std::string>& hidden,
                const std::optional<std::string>& layer) {
  EditedPage page{EditedPageDocument(content), nullptr};
  store::Store& store = page.document->store();
  const store::Dictionary dictionary = document::GetPageDictionary(
      store,
      document::GetPageMap(page.document->caches(), store).GetPageIDForIndex(0));
  page.list = document::GetRepresentation(
      document::GetPageDisplayListCache(page.document->caches()), dictionary);
  // The first show of each text.
  std::vector<std::uint64_t> entries;
  // The entry numbers have to be read before the edit begins, since a hidden run no longer reaches
  // the recorder.
  const std::vector<ShownRun> shown = Play(*page.document, *page.list);
  for (const std::string& text : hidden) {
    // The whole text of one show must match; "Hid" would not find "Hidden".
    const auto first = std::find_if(shown.begin(), shown.end(),
                                    [&](const ShownRun& s) { return s.text == text; });
    if (first == shown.end()) {
      // ASSERT macros need a function returning void, so a missing text is recorded as a failure
      // and the other texts are still looked up.
      ADD_FAILURE() << "no show of " << text;
      continue;
    }
    entries.push_back(first->entry);
  }
  page.list->BeginParagraphEdit(entries);
  const store::ObjectReference dictionaryReference = store.AddNewDictionaryObject();
  const store::Dictionary layerDictionary = store.GetObject(dictionaryReference).AsDictionary();
  // Without a layer the dictionary gets no /Contents, and the commit only hides the runs.
  if (layer) {
    const std::int32_t number = store.NewStreamObject();
    store.GetObject({number, 0}).AsDictionary().SetStreamData(layer->data(), layer->size());
    layerDictionary.SetReference("Contents", {number, 0});
  }
  // The layer is given the page's own resources, so /F1 in its content names the same Helvetica.
  page.list->CommitParagraphEdit(mvk::make_engine_unique<document::LayerContentRecord>(
      layerDictionary, page.list->content_record().GetResources()));
  return page;
}

// "Hidden" in Helvetica at 10 is 31.68 wide: a TJ of -3168.
constexpr double kHiddenRunWidth = 31.68;

// The written content with the number of each one-adjustment TJ read out
// and replaced by N.
std::string Adjustments(const std::string& written, std::vector<double>& numbers) {
  // For "a[-3168] TJ" the '[' is at 1 and the ']' at 7: out becomes "a[N] TJ", -3168 is stored and
  // the search goes on at 11. Numbers are appended, so a caller that reuses the vector clears it
  // first.
  std::string out;
  std::size_t at = 0;
  for (std::size_t open; (open = written.find('[', at)) != std::string::npos;) {
    const std::size_t close = written.find("] TJ", open);
    if (close == std::string::npos) break;
    out += written.substr(at, open - at) + "[N] TJ";
    numbers.push_back(std::strtod(written.c_str() + open + 1, nullptr));
    at = close + 4;
  }
  return out + written.substr(at);
}

TEST(EditedPageContent, AHiddenRunStillMovesTheTextPosition) {
  const EditedPage page =
      Edit("BT /F1 10 Tf 10 100 Td (Hidden) Tj (Shown) Tj ET", {"Hidden"}, std::nullopt);
  const std::vector<ShownRun> shown = Play(*page.document, *page.list);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Shown");
  // The glyph widths of "Hidden" add up to 722 + 222 + 4 x 556 = 3168 thousandths, or 31.68 at
  // size 10, so the next run starts at 41.68.
  EXPECT_NEAR(shown[0].x, 10 + kHiddenRunWidth, 1e-9);
}

TEST(EditedPageContent, ThePageKeepsItsBytesAndEachHiddenShowBecomesAMove) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> hidden;
    // The page's part only; the loop adds the layer's own q and Q.
    std::string expected;
    // One number for each [N], in order. An adjustment counts thousandths of the font size against
    // the move: -31.68 x 1000 / 10 = -3168. A 0 marks a number that is only compared with a bound.
    std::vector<double> moves;
  };
  const std::string layer = "BT /F1 10 Tf 10 50 Td (New) Tj ET";
  // A replaced part begins where the operator before it ended, so the space before (Hidden) goes
  // and the one after Tj stays, giving "\n (Shown)". In the last case one q and the text object
  // are left open: ET comes first, then one Q for that q and one for the added level.
  const Case cases[] = {
      {"Tj between kept operators, the page's own numbers and re untouched",
       "0.123456789 g 1 2 3.5 4 re f\nBT /F1 10 Tf 10 100 Td (Hidden) Tj (Shown)Tj ET",
       {"Hidden"},
       "q\n0.123456789 g 1 2 3.5 4 re f\nBT /F1 10 Tf 10 100 Td\n[N] TJ\n (Shown)Tj ET\nQ\n",
       {-kHiddenRunWidth * 100}},
      {"a TJ, and operators without white space between them",
       "BT/F1 10 Tf 10 100 Td[(Hid)(den)]TJ(Shown)Tj ET",
       {"Hidden"},
       "q\nBT/F1 10 Tf 10 100 Td\n[N] TJ\n(Shown)Tj ET\nQ\n",
       {-kHiddenRunWidth * 100}},
      {"' keeps its line break, \" its spacing too",
       "BT /F1 10 Tf 12 TL 10 100 Td (Shown) Tj (Hidden) ' 1 2 (Hidden2) \" ET",
       {"Hidden", "Hidden2"},
       "q\nBT /F1 10 Tf 12 TL 10 100 Td (Shown) Tj\nT*\n[N] TJ\n\n1 Tw 2 Tc\nT*\n[N] TJ\n ET\nQ\n",
       {-kHiddenRunWidth * 100, 0}},
      {"what the content leaves open is closed before the layer",
       "q 1 0 0 1 5 5 cm BT /F1 10 Tf (Hidden) Tj",
       {"Hidden"},
       "q\nq 1 0 0 1 5 5 cm BT /F1 10 Tf\n[N] TJ\n\nET\nQ\nQ\n",
       {-kHiddenRunWidth * 100}},
  };
  for (const Case& c : cases) {
    const EditedPage page = Edit(c.content, c.hidden, layer);
    const std::optional<std::string> written = WriteEditedPageContent(*page.list);
    ASSERT_TRUE(written) << c.what;
    std::vector<double> numbers;
    EXPECT_EQ(Adjustments(*written, numbers), c.expected + "q\n" + layer + "\nQ\n") << c.what;
    // This has to stop the test on a mismatch, because the loop indexes moves by the count of
    // numbers.
    ASSERT_EQ(numbers.size(), c.moves.size()) << c.what;
    // "Hidden2" is 37.24 wide, and 2 Tc adds 2 for each of its 7 characters: 51.24, so about
    // -5124, below the bound of -3168.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      // The " case: "Hidden2" is wider, with spacing; only its sign is checked.
      if (c.moves[i] == 0)
        EXPECT_LT(numbers[i], -kHiddenRunWidth * 100) << c.what;
      else
        EXPECT_NEAR(numbers[i], c.moves[i], 1e-6) << c.what;
    }
  }
}

TEST(EditedPageContent, ContentWhoseBytesCannotBeKeptIsLeftToTheListWriter) {
  struct Case {
    const char* what;
    std::string content;
    std::string hidden;
  };
  // The stray Q would close the save level put around the page's content. In the other case the Do
  // would need a new form to name, and the default write_form is empty.
  const Case cases[] = {
      {"a Q with no q open", "Q BT /F1 10 Tf 10 100 Td (Hidden) Tj ET", "Hidden"},
      {"a hidden run inside a form, without a form writer",
       "/Fm1 Do BT /F1 10 Tf 10 100 Td (Shown) Tj ET", "Form"},
  };
  for (const Case& c : cases) {
    const EditedPage page = Edit(c.content, {c.hidden}, "BT ET");
    EXPECT_FALSE(WriteEditedPageContent(*page.list)) << c.what;
  }
}

TEST(EditedPageContent, AFormHoldingAHiddenRunIsWrittenAgainFromItsBytes) {
  const EditedPage page =
      Edit("q /Fm1 Do Q /Fm1 Do BT /F1 10 Tf 10 100 Td (Shown) Tj ET", {"Form"}, "BT ET");
  // The first drawing of the form holds the hidden run (the first "Form"
  // played): only its Do names a new form.
  std::vector<std::string> forms;
  // This writer only records the content and answers a name. It enters nothing in the XObject
  // dictionary, so the result is compared as text and not played.
  const auto write_form = [&](std::string_view content, const store::Dictionary& resources,
                              const store::Dictionary& form) {
    EXPECT_TRUE(form.Get("BBox").IsValid());
    EXPECT_TRUE(resources.Get("XObject").IsValid());
    forms.emplace_back(content);
    return std::string("Fm2");
  };
  const std::optional<std::string> written = WriteEditedPageContent(*page.list, write_form);
  ASSERT_TRUE(written);
  std::vector<double> numbers;
  EXPECT_EQ(Adjustments(*written, numbers),
            "q\nq\n/Fm2 Do\n Q /Fm1 Do BT /F1 10 Tf 10 100 Td (Shown) Tj ET\nQ\nq\nBT ET\nQ\n");
  ASSERT_EQ(forms.size(), 1u);
  numbers.clear();
  // A form's content gets no q and Q around it; those are added for the page and its layers only.
  EXPECT_EQ(Adjustments(forms[0], numbers), "BT /F1 10 Tf 10 10 Td\n[N] TJ\n ET");
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_LT(numbers[0], 0);
}

TEST(EditedPageContent, TheMoveIsOneAdjustmentAlongTheLineOrAcrossIt) {
  auto document = EditedPageDocument("");
  const mvk::transient_heap_scope scope;
  render::GStateConsumerContextImpl<render::GState> context(
      pdfcolor::GetColorSpaceCache(document->caches()));
  render::GState& state = *context.CreateGState();
  // With the font size at 0 the unit of a move along the line is 0 x 0.5 = 0. Equal matrices
  // answer an empty string before that unit is looked at.
  state.horizontal_scaling = 0.5;
  // No font size set: 0.
  EXPECT_EQ(TextAdvanceOperator(state, {2, 0, 0, 2, 0, 0}, {2, 0, 0, 2, 0, 0}), std::string());
  // Here dx is 4 and the determinant 4, so tx = 4 x 2 / 4 = 2 and ty = 0. The move lies along the
  // line, but dividing by a unit of 0 is refused.
  EXPECT_EQ(TextAdvanceOperator(state, {2, 0, 0, 2, 0, 0}, {2, 0, 0, 2, 4, 0}), std::nullopt);
}

}  // namespace
}  // namespace morvane::pdf::authoring
