#include "docapi/writer/form_regeneration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "docapi/writer/save_dl_consumer.h"
#include "engine/content/gstate_consumer.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/store/test_values.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::writer {
namespace {

// The first name drawn for a dictionary of n keys, by the standard
// generator's first outputs.
std::string FirstFmName(std::uint32_t n, int skip) {
  std::mt19937 generator(n);
  std::uint32_t v = 0;
  for (int taken = 0; taken <= skip; ++taken) {
    do v = generator() & 0xFFFFFF;
    while (v >= 9'999'501);
  }
  return "Fm" + std::to_string(500 + v);
}

TEST(FormRegeneration, NamesDependOnTheDictionarySizeAndSkipTakenOnes) {
  const char* dictionaries[] = {"<< >>",
                                "<< /A 1 >>",
                                "<< /A 1 /B 2 >>",
                                "<< /A 1 /B 2 /C 3 >>",
                                "<< /A 1 /B 2 /C 3 /D 4 >>",
                                "<< /A 1 /B 2 /C 3 /D 4 /E 5 >>"};
  for (std::uint32_t n = 0; n < 6; ++n) {
    store::testing::SyntaxStore s({{2, dictionaries[n]}});
    const std::string name = MakeUniqueResourceName(s.Dict(2), "Fm");
    EXPECT_EQ(name, FirstFmName(n, 0)) << n;
    EXPECT_EQ(MakeUniqueResourceName(s.Dict(2), "Fm"), name) << "the same every time";
    const std::int64_t number = std::stoll(name.substr(2));
    EXPECT_GE(number, 500);
    EXPECT_LE(number, 10'000'000);
  }
  // A name the dictionary holds is passed over for the next draw; a null
  // value does not count.
  const std::string first = FirstFmName(1, 0);
  store::testing::SyntaxStore taken(
      {{2, "<< /" + first + " 2 0 R >>"}, {3, "<< /" + first + " null >>"}});
  EXPECT_EQ(MakeUniqueResourceName(taken.Dict(2), "Fm"), FirstFmName(1, 1));
  EXPECT_EQ(MakeUniqueResourceName(taken.Dict(3), "Fm"), first);
}

TEST(FormRegeneration, TheNewFormCopiesTheOldOnesEntriesAndIsWrittenCompressed) {
  store::testing::SyntaxStore s(
      {{2, "<< /XObject << /Fm0 3 0 R >> >>"},
       {3,
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 5 5] "
        "/Resources << /Font << /F1 4 0 R >> >> /Length 7 /Filter /LZWDecode "
        "/DecodeParms << /Predictor 12 >> >>"}});
  const store::Dictionary resources = s.Dict(2);
  const std::string name = CreateEditedFormXObject(s.store(), "0 0 m S", resources, s.Dict(3));
  const store::Dictionary xobjects = resources.GetDictionary("XObject");
  EXPECT_EQ(name, FirstFmName(1, 0));
  const store::Dictionary form = xobjects.GetDictionary(name);
  EXPECT_EQ(store::testing::Describe(form.GetUnresolved("BBox")), "[0 0 10 10]");
  EXPECT_EQ(store::testing::Describe(form.GetUnresolved("Matrix")), "[1 0 0 1 5 5]");
  EXPECT_EQ(store::testing::Describe(form.GetUnresolved("Filter")), "/FlateDecode");
  EXPECT_TRUE(form.GetUnresolved("DecodeParms").IsNull());
  EXPECT_EQ(form.GetInteger("Length", 0), 7);  // the new data's own
  // Copies: changing the new form's Resources leaves the old one's.
  form.GetDictionary("Resources").GetDictionary("Font").SetInteger("F2", 1);
  EXPECT_TRUE(s.Dict(3).GetDictionary("Resources").GetDictionary("Font").Get("F2").IsNull());
  // The old form is still there under its name.
  EXPECT_EQ(xobjects.GetUnresolved("Fm0").GetReference().number, 3);
  store::testing::SyntaxStore bare({{2, "<< >>"}, {3, "<< /Subtype /Form >>"}});
  EXPECT_THROW(CreateEditedFormXObject(bare.store(), "", bare.Dict(2), bare.Dict(3)),
               mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::writer

namespace morvane::pdf::writer {
namespace {

// A page drawing form 5 twice, a hidden form 6 under optional content
// that is off, then text of its own; form 5 draws form 8 inside a save
// level. Every form shows text.
std::unique_ptr<store::Store> FormsWithText() {
  const std::string font = " /Resources << /Font << /F1 9 0 R >> >>";
  return store::testing::OpenStore(
      {{1,
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [7 0 R] /D << /OFF [7 0 R] >> "
        ">> >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /XObject << /F5 5 0 R /F6 6 0 R >> /Font << /F1 9 0 R >> >> >>"},
       {4, store::testing::StreamObject(
               "", "/F5 Do /F5 Do /F6 Do BT /F1 9 Tf (page) Tj ET")},
       {5, store::testing::StreamObject(
               "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F1 9 0 "
               "R >> /XObject << /F8 8 0 R >> >>",
               "q 2 0 0 2 0 0 cm BT /F1 9 Tf (five) Tj ET Q /F8 Do 0 0 m 10 10 l S")},
       {6, store::testing::StreamObject(
               "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 7 0 R" + font,
               "BT /F1 9 Tf (six) Tj ET")},
       {7, "<< /Type /OCG /Name (hidden) >>"},
       {8, store::testing::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]" + font,
                                        "BT /F1 9 Tf (eight) Tj ET")},
       {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
}

// The entry numbers of the text shown, in playing order.
class ShownTextEntries final : public render::GStateConsumer {
 public:
  using GStateConsumer::GStateConsumer;
  void ShowText(const std::uint8_t* bytes, std::uint64_t length,
                content::TextExtentCache&) override {
    shown.emplace_back(reinterpret_cast<const char*>(bytes), length);
    entries.push_back(GetEntryIndex());
  }
  std::vector<std::string> shown;
  std::vector<std::uint64_t> entries;
};

std::string StreamText(const store::Dictionary& stream) {
  std::string data;
  const mvk::owned_data_block_stream blocks = stream.payload().HasReplacedData()
                                                   ? stream.OpenReplacedStream()
                                                   : stream.OpenStream(true, nullptr);
  for (mvk::data_block b = blocks->next_block(); !b.empty(); b = blocks->next_block())
    data.append(reinterpret_cast<const char*>(b.data), b.length);
  return data;
}

std::vector<std::string> FreshNames(const store::Dictionary& xobjects) {
  std::vector<std::string> names;
  for (auto it = xobjects.begin(); it != xobjects.end(); ++it)
    if ((*it).first.substr(0, 2) == "Fm") names.emplace_back((*it).first);
  return names;
}

// The page written with the shown text of these numbers (in playing
// order: five, eight, five, eight, page) hidden as a paragraph edit hides
// it, through the document's display list.
struct HiddenTextCase {
  std::vector<int> hidden;
  const char* page;  // with FmA, FmB for the new forms in the order drawn
};

class FormRegenerationOfHiddenText : public ::testing::TestWithParam<HiddenTextCase> {};

TEST_P(FormRegenerationOfHiddenText, WritesEachDrawingWithHiddenTextAgain) {
  const HiddenTextCase& c = GetParam();
  auto store = FormsWithText();
  document::DocumentCaches caches(*store);
  const store::Dictionary page = store->GetPageDictionary(0);
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(caches), page);
  render::GStateConsumerContextImpl<render::GState> context(nullptr);
  ShownTextEntries probe(&caches, context, &list->content_record());
  list->Play(probe);
  ASSERT_EQ(probe.shown, (std::vector<std::string>{"five", "eight", "five", "eight", "page"}));
  std::vector<std::uint64_t> hidden;
  for (const int i : c.hidden) hidden.push_back(probe.entries[i]);
  list->BeginParagraphEdit(hidden);
  // Forms 1 (5), 2 (8 in it), 3 (5), 4 (8 in it); the hidden form plays none.
  ASSERT_EQ(list->form_ranges().size(), 4u);
  EXPECT_EQ(list->form_ranges().at(1).last_form, 2);
  EXPECT_EQ(list->form_ranges().at(4).last_form, 4);

  std::string written = WritePageContents(*store, page, &caches);
  const store::Dictionary xobjects = page.GetDictionary("Resources").GetDictionary("XObject");
  const std::vector<std::string> fresh = FreshNames(xobjects);
  // New names in the order the Dos name them.
  std::vector<std::string> order;
  for (std::size_t at = written.find("/Fm"); at != std::string::npos;
       at = written.find("/Fm", at + 1))
    order.push_back(written.substr(at + 1, written.find(' ', at) - at - 1));
  ASSERT_EQ(order.size(), fresh.size()) << written;
  std::string expected = c.page;
  if (order.size() > 0) expected.replace(expected.find("FmA"), 3, order[0]);
  if (order.size() > 1) expected.replace(expected.find("FmB"), 3, order[1]);
  EXPECT_EQ(written, expected);
  if (order.size() > 1) {
    EXPECT_NE(order[0], order[1]);
  }
  // Each new form: the old one's content without its hidden text, a save
  // level and its matrix kept; the inner form written again when its own
  // text is hidden, named in the new form's resources.
  const auto hides = [&c](int i) { return std::count(c.hidden.begin(), c.hidden.end(), i) > 0; };
  for (std::size_t i = 0; i < order.size(); ++i) {
    const store::Dictionary form = xobjects.GetDictionary(order[i]);
    EXPECT_EQ(store::testing::Describe(form.GetUnresolved("BBox")), "[0 0 10 10]");
    const std::string data = StreamText(form);
    // Which drawing of form 5 this is: the first unless only the second's
    // texts are hidden.
    const int drawing = (hides(0) || hides(1)) && i == 0 ? 0 : 2;
    EXPECT_NE(data.find("q\n2 0 0 2 0 0 cm\nBT\n/F1 9 Tf\n"), std::string::npos) << data;
    EXPECT_NE(data.find("ET\nQ\n/F"), std::string::npos) << data;
    EXPECT_EQ(data.find("(five)") == std::string::npos, hides(drawing)) << data;
    const std::size_t inner = data.find("Q\n/") + 3;
    const std::string inner_name = data.substr(inner, data.find(' ', inner) - inner);
    if (!hides(drawing + 1)) {
      EXPECT_EQ(inner_name, "F8");
      continue;
    }
    const store::Dictionary inner_form =
        form.GetDictionary("Resources").GetDictionary("XObject").GetDictionary(inner_name);
    EXPECT_EQ(StreamText(inner_form), "BT\n/F1 9 Tf\nET\n") << inner_name;
  }
  // The old forms are unchanged.
  EXPECT_EQ(StreamText(store->GetObject({5, 0}).AsDictionary()),
            "q 2 0 0 2 0 0 cm BT /F1 9 Tf (five) Tj ET Q /F8 Do 0 0 m 10 10 l S");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormRegenerationOfHiddenText,
    ::testing::Values(
        // Only the first drawing's text: the first Do names a new form,
        // the second and the hidden form's keep the old names.
        HiddenTextCase{{0}, "/FmA Do\n/F5 Do\n/F6 Do\nBT\n/F1 9 Tf\n(page) Tj\nET\n"},
        // The text of the form inside the first drawing: the first
        // drawing is written again, naming a new inner form.
        HiddenTextCase{{1}, "/FmA Do\n/F5 Do\n/F6 Do\nBT\n/F1 9 Tf\n(page) Tj\nET\n"},
        // The text of the form inside the second drawing: that drawing is
        // written again, naming a new inner form.
        HiddenTextCase{{3}, "/F5 Do\n/FmA Do\n/F6 Do\nBT\n/F1 9 Tf\n(page) Tj\nET\n"},
        // Both drawings: two new forms under two names.
        HiddenTextCase{{0, 2}, "/FmA Do\n/FmB Do\n/F6 Do\nBT\n/F1 9 Tf\n(page) Tj\nET\n"},
        // Text after the forms: the forms' entries are passed without
        // playing them, so the page's own text is the one hidden.
        HiddenTextCase{{4}, "/F5 Do\n/F5 Do\n/F6 Do\nBT\n/F1 9 Tf\nET\n"}));

TEST(FormRegeneration, WithoutHiddenEntriesThePageIsWrittenAsItWas) {
  auto store = FormsWithText();
  EXPECT_EQ(WritePageContents(*store, store->GetPageDictionary(0)),
            "/F5 Do\n/F5 Do\n/F6 Do\nBT\n/F1 9 Tf\n(page) Tj\nET\n");
}

}  // namespace
}  // namespace morvane::pdf::writer
