#include "docapi/writer/form_regeneration.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "docapi/writer/save_dl_consumer.h"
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

TEST(FormRegeneration, OneFormDrawnTwiceWithAnEditInTheFirstDrawingOnly) {
  EditedEntries edits;
  edits.entries = {12};
  edits.form_ranges = {{1, {10, 20}}, {2, {25, 35}}};
  const FormDrawing first = LookUpFormDrawing(edits, 1);
  const FormDrawing second = LookUpFormDrawing(edits, 2);
  EXPECT_TRUE(first.edited);
  EXPECT_FALSE(second.edited);
  EXPECT_EQ(second.first, 25);
  EXPECT_EQ(second.last, 35);
  const FormDrawing unknown = LookUpFormDrawing(edits, 3);
  EXPECT_EQ(unknown.first, 0);
  EXPECT_EQ(unknown.last, 0);
  EXPECT_FALSE(unknown.edited);
  EXPECT_FALSE(LookUpFormDrawing({}, 1).edited);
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

// A page drawing form 5 twice, and a hidden form 6 under optional content
// that is off; the first drawing has an edited entry.
std::unique_ptr<store::Store> TwiceDrawnForm() {
  return store::testing::OpenStore(
      {{1,
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [7 0 R] /D << /OFF [7 0 R] >> "
        ">> >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /XObject << /F5 5 0 R /F6 6 0 R >> >> >>"},
       {4, store::testing::StreamObject("", "/F5 Do /F5 Do /F6 Do")},
       {5, store::testing::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                                        "0 0 m 10 10 l S")},
       {6, store::testing::StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 7 0 R",
                                        "0 0 m 5 5 l S")},
       {7, "<< /Type /OCG /Name (hidden) >>"}});
}

TEST(FormRegeneration, AFormDrawnTwiceIsWrittenAgainOnlyWhereEdited) {
  auto store = TwiceDrawnForm();
  const store::Dictionary page = store->GetPageDictionary(0);
  EditedEntries edits;
  edits.entries = {2, 12};
  edits.form_ranges = {{1, {1, 5}}, {2, {6, 10}}, {3, {11, 15}}};
  const std::string written = WritePageContents(*store, page, &edits);
  const store::Dictionary xobjects = page.GetDictionary("Resources").GetDictionary("XObject");
  ASSERT_EQ(xobjects.size(), 3u) << written;
  std::string fresh;
  for (auto it = xobjects.begin(); it != xobjects.end(); ++it)
    if ((*it).first.substr(0, 2) == "Fm") fresh = std::string((*it).first);
  ASSERT_FALSE(fresh.empty());
  // The first Do names the new form; the second and the hidden form's keep
  // their old names.
  EXPECT_EQ(written, "/" + fresh + " Do\n/F5 Do\n/F6 Do\n");
  const store::Dictionary form = xobjects.GetDictionary(fresh);
  EXPECT_EQ(store::testing::Describe(form.GetUnresolved("BBox")), "[0 0 10 10]");
  EXPECT_EQ(store::testing::Describe(form.GetUnresolved("Filter")), "/FlateDecode");
  std::string data;
  const mvk::owned_data_block_stream stream = form.OpenReplacedStream();
  for (mvk::data_block b = stream->next_block(); !b.empty(); b = stream->next_block())
    data.append(reinterpret_cast<const char*>(b.data), b.length);
  EXPECT_EQ(data, "0 0 m\n10 10 l\nS\n");
  // Without edits the page is written as it was.
  auto plain = TwiceDrawnForm();
  EXPECT_EQ(WritePageContents(*plain, plain->GetPageDictionary(0)), "/F5 Do\n/F5 Do\n/F6 Do\n");
}

}  // namespace
}  // namespace morvane::pdf::writer
