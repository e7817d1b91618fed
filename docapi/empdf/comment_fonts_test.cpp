// Comment text runs, the font tables, the font check, and the font
// dictionaries written into a document.
#include "docapi/empdf/comment_fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docapi/empdf/ap_content_stream_writer.h"
#include "docapi/empdf/pdf_document.h"
#include "engine/foundation/base/exceptions.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;

// The runs and lengths vectors are parallel: entry i of each describes run i, so a new case must
// fill both to the same size. Lengths count code points, not bytes: the two Han characters of the
// first case take six bytes and count as 2.
struct FontRunCase {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, std::string>> runs;  // encoding, font
  std::vector<std::size_t> lengths;                        // code points a run
};

// Expected for Han text as well as kana, because the Japanese collection is the first one probed
// and wins whenever it covers the whole run.
const std::string kJIS = "UniJIS-UTF16-H";

TEST(CommentTextRuns, SplitsTextIntoRunsOfOneEncoding) {
  const std::string jp(kJapaneseFallbackFont), kr(kKoreanFallbackFont);
  // Some literals are split, as in "\x80" "B", because a hex escape takes in every hex digit that
  // follows it. Unsplit, the B would become part of the escape and the case would test other
  // bytes.
  const std::vector<FontRunCase> cases = {
      {"latin and han", "Hello \xE4\xB8\x96\xE7\x95\x8C",
       {{"PDFDocEncoding", "Helvetica"}, {kJIS, jp}}, {6, 2}},
      {"ascii punctuation", "a1, b2; (c)!", {{"PDFDocEncoding", "Helvetica"}}, {12}},
      {"hangul", "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94",
       {{"UniKS-UTF16-H", kr}}, {5}},
      {"A ga B", "A\xEA\xB0\x80" "B",
       {{"PDFDocEncoding", "Helvetica"}, {"UniKS-UTF16-H", kr}, {"PDFDocEncoding", "Helvetica"}},
       {1, 1, 1}},
      {"katakana hiragana",
       "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81"
       "\xAA",
       {{kJIS, jp}}, {8}},
      {"greek", "\xCE\xB1\xCE\xB2\xCE\xB3", {{"UnknownEncoding", "Unknown"}}, {3}},
      {"greek then cyrillic", "\xCE\xB1\xD0\x96", {{"UnknownEncoding", "Unknown"}}, {2}},
      // U+2A6D6, a Han character none of the four collections holds.
      {"unmapped han", "\xF0\xAA\x9B\x96", {{"UnknownEncoding", "Unknown"}}, {1}},
      // 日本語、テスト。ーー: the marks of no script stay in the Japanese run.
      {"japanese marks",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x80\x81\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3\x80"
       "\x82\xE3\x83\xBC",
       {{kJIS, jp}}, {9}},
      // At the start the mark joins the run after it.
      {"leading mark", "\xE3\x80\x8C\xE3\x81\x82\xE3\x80\x8D", {{kJIS, jp}}, {3}},
      {"empty", "", {}, {}},
      {"ill-formed byte", "a\xFF" "b",
       {{"PDFDocEncoding", "Helvetica"}, {"UnknownEncoding", "Unknown"}, {"PDFDocEncoding", "Helvetica"}},
       {1, 1, 1}},
  };
  for (const FontRunCase& c : cases) {
    // getFontRuns appends to its output, so each case needs a fresh vector; a reused one would
    // carry the runs of the case before.
    std::vector<FontRun> runs;
    getFontRuns(uft::String(c.text), runs);
    // This has to be an ASSERT: the loop below is bounded by the actual run count but indexes the
    // expected vectors, and would read past their end if the counts differed.
    ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].encoding, c.runs[i].first) << c.name << " " << i;
      EXPECT_EQ(runs[i].fontName, c.runs[i].second) << c.name << " " << i;
      EXPECT_EQ(runs[i].codePoints.size(), c.lengths[i]) << c.name << " " << i;
    }
  }
  // The table checks only how many code points a run has. This checks the value a bad byte leaves
  // behind: the run exists and holds the marker, so the byte is neither dropped nor merged into
  // the Latin run before it.
  std::vector<FontRun> bad;
  getFontRuns(uft::String("a\xFF"), bad);
  ASSERT_EQ(bad.size(), 2u);
  EXPECT_EQ(bad[1].codePoints[0], 0xFFFFFFFFu);
}

TEST(CommentTextRuns, ProbesTheCollectionsInOrder) {
  // 中文 is in the Japanese collection; 们 (U+4EEC) only in the Chinese ones.
  EXPECT_EQ(findCMapForText(uft::String("\xE4\xB8\xAD\xE6\x96\x87")), kJIS);
  // The Japanese probe fails on this character, so the search moves on, which shows that one
  // unmapped character is enough to reject a collection.
  EXPECT_EQ(findCMapForText(uft::String("\xE4\xBB\xAC")), "UniGB-UTF16-H");
  EXPECT_EQ(findCMapForText(uft::String("\xF0\xAA\x9B\x96")), "UnknownEncoding");
  // Code 17 sends the text through the CMap probe. The next four calls pass the same "a" and
  // differ only in the code, so the script decides there and not the text; a negative code must
  // yield UnknownEncoding too.
  EXPECT_EQ(getEncodingForScript(17, uft::String("\xE4\xB8\xAD")), kJIS);
  EXPECT_EQ(getEncodingForScript(25, uft::String("a")), "PDFDocEncoding");
  EXPECT_EQ(getEncodingForScript(14, uft::String("a")), "UnknownEncoding");
  EXPECT_EQ(getEncodingForScript(-1, uft::String("a")), "UnknownEncoding");
  EXPECT_EQ(getEncodingForScript(26, uft::String("a")), "UnknownEncoding");
}

TEST(CommentTextRuns, FontTables) {
  EXPECT_EQ(getFontResourceName("Arial,Bold"), "HeBl");
  EXPECT_EQ(getFontResourceName("Unknown"), "Unic");
  EXPECT_EQ(getFontResourceName("Helvetica"), "Helv");
  EXPECT_EQ(getFontResourceName("Times New Roman,BoldItalic"), "TiBI");
  // A name without a short key comes back unchanged, so it can still serve as a resource key.
  EXPECT_EQ(getFontResourceName("Verdana"), "Verdana");
  // The lookup is case-sensitive: "helvetica" misses the entry that "Helvetica" hits and is
  // returned as it stands.
  EXPECT_EQ(getFontResourceName("helvetica"), "helvetica");
  // A name that is neither Helvetica nor a CJK fallback gets Identity-H, which is also the answer
  // for "Unknown". The encoding alone therefore can't tell whether a font name is supported.
  EXPECT_EQ(getEncodingForFontName("Times-Roman"), "Identity-H");
  EXPECT_EQ(getEncodingForFontName("Unknown"), "Identity-H");
  EXPECT_EQ(getEncodingForFontName("Helvetica"), "PDFDocEncoding");
  EXPECT_EQ(getEncodingForFontName(kTraditionalChineseFallbackFont), "UniCNS-UTF16-H");
  EXPECT_EQ(getFontNameForEncoding("UniGB-UTF16-H"), kSimplifiedChineseFallbackFont);
  // Encodings outside the known set fall back to the "Unknown" font instead of failing, even a
  // standard one such as WinAnsiEncoding.
  EXPECT_EQ(getFontNameForEncoding("WinAnsiEncoding"), "Unknown");
  // "Unknown" counts as a fallback name although it is not one of the four CJK faces; Helvetica,
  // the normal Latin font, does not.
  EXPECT_TRUE(isFallbackFontName("Unknown"));
  EXPECT_TRUE(isFallbackFontName(kKoreanFallbackFont));
  EXPECT_FALSE(isFallbackFontName("Helvetica"));
}

TEST(CommentTextRuns, CheckFontEncodings) {
  EXPECT_EQ(checkFontEncodings(uft::String("Plain Latin"), false), 1);
  EXPECT_EQ(checkFontEncodings(uft::String("Hello \xE4\xB8\x96\xE7\x95\x8C"), false), 1);
  // Greek falls in an UnknownEncoding run, and without the Helvetica trial that counts as not
  // drawable.
  EXPECT_EQ(checkFontEncodings(uft::String("\xCE\xB1\xCE\xB2"), false), 0);
  EXPECT_EQ(checkFontEncodings(uft::String("a \xCE\xB1"), false), 2);
  // Empty text has no character that can't be drawn, so the answer is 1 and not 0.
  EXPECT_EQ(checkFontEncodings(uft::String(""), false), 1);
  // Helvetica (its metric-compatible face) has Greek letters, not Han
  // characters beyond the collections.
  EXPECT_TRUE(systemFontHasGlyph("Helvetica", 0x3B1));
  EXPECT_FALSE(systemFontHasGlyph("Helvetica", 0x2A6D6));
  EXPECT_EQ(checkFontEncodings(uft::String("\xCE\xB1\xCE\xB2"), true), 1);
  EXPECT_EQ(checkFontEncodings(uft::String("\xCE\xB1\xF0\xAA\x9B\x96"), true), 2);
}

// ---- Font dictionaries

struct CommentFontDoc {
  // Declared before the document so that it is destroyed after it; the document is opened on this
  // client and must not outlive it.
  testing::RecordingClient client;
  testing::DocumentPointer document;
  // Objects are numbered from 1 in list order: catalog 1, page tree 2, page 3. The first entry of
  // more is therefore object 4, which is how catalogExtra can refer to it as "4 0 R".
  explicit CommentFontDoc(const std::string& catalogExtra = "", const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
    objects.insert(objects.end(), more.begin(), more.end());
    client.bytes = folivo::testing::WritePdf(objects);
    document = testing::OpenDocument(client, "file:///fonts.pdf");
  }
  // The cast is unchecked. It holds because the constructor opens bytes it has just written as a
  // PDF.
  morvane::pdf::store::Store& store() { return *static_cast<PDFDocument&>(*document).store(); }
  Dictionary catalog() { return store().GetTrailer().AsDictionary().GetDictionary("Root"); }
  // Meant for use once the form resources exist, either put there through catalogExtra or made by
  // a call to getOrCreateDocumentFont.
  Dictionary drFonts() {
    return catalog().GetDictionary("AcroForm").GetDictionary("DR").GetDictionary("Font");
  }
};

// Flattens a W array into comparable texts, so that a nested array stays distinct from a plain
// number: 32 [278] becomes "32", "[278]". Inner numbers are joined without a separator, which is
// unambiguous only while each inner array holds one width.
std::vector<std::string> FontArrayTexts(const Array& array) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < array.size(); ++i) {
    const auto e = array.Get(i);
    if (e.GetKind() == morvane::pdf::store::ObjectKind::kArray) {
      std::string inner = "[";
      for (std::size_t j = 0; j < e.AsArray().size(); ++j)
        inner += std::to_string(e.AsArray().GetInteger(j));
      out.push_back(inner + "]");
    } else {
      out.push_back(std::to_string(e.GetInteger()));
    }
  }
  return out;
}

TEST(CommentFonts, HelveticaIsSharedThroughTheFormResources) {
  CommentFontDoc doc;
  // The document starts without an AcroForm, so this first call has to build the whole chain down
  // to DR and Font; the second must find what the first left.
  const auto first = getOrCreateDocumentFont(doc.store(), "Helvetica", "PDFDocEncoding");
  const auto second = getOrCreateDocumentFont(doc.store(), "Helvetica", "PDFDocEncoding");
  ASSERT_TRUE(first && second);
  // Object references are compared, since equal contents would not show that both calls gave the
  // same object.
  EXPECT_EQ(*morvane::pdf::store::GetObjectReference(*first),
            *morvane::pdf::store::GetObjectReference(*second));
  // GetUnresolved yields the reference stored in the entry, where a resolving getter would yield
  // the dictionary behind it. The entry must be a reference for the font to be shared.
  EXPECT_EQ(doc.drFonts().GetUnresolved("Helv").GetReference(),
            *morvane::pdf::store::GetObjectReference(*first));
  EXPECT_EQ(first->GetName("BaseFont").GetBytes(), "Helvetica");
  EXPECT_EQ(first->GetName("Subtype").GetBytes(), "Type1");
  EXPECT_EQ(first->GetName("Name").GetBytes(), "Helv");
  EXPECT_TRUE(hasDocEncodingDifferences(*first));
  const Dictionary encodings = doc.catalog().GetDictionary("AcroForm").GetDictionary("DR").GetDictionary("Encoding");
  // The encoding is shared in the same way: the font points at the entry under DR /Encoding and
  // holds no copy of its own.
  EXPECT_EQ(first->GetUnresolved("Encoding").GetReference(),
            encodings.GetUnresolved("PDFDocEncoding").GetReference());
  const Array differences = first->GetDictionary("Encoding").GetArray("Differences");
  // The count covers start codes as well as glyph names. Element 0 is the code 24, and the names
  // after it take successive codes until the next number, so "breve" is the glyph of code 24.
  EXPECT_EQ(differences.size(), 140u);
  EXPECT_EQ(differences.GetInteger(0), 24);
  EXPECT_EQ(differences.GetName(1).GetBytes(), "breve");
  EXPECT_EQ(differences.GetName(139).GetBytes(), "ydieresis");
}

TEST(CommentFonts, AWinAnsiHelvIsLeftAlone) {
  // Here Helv is already taken by a font with another encoding. Reusing it would draw comment text
  // with the wrong codes, and replacing it would change existing fields that use it.
  CommentFontDoc doc("/AcroForm << /DR << /Font << /Helv 4 0 R >> >> >>",
              {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
  const auto a = getOrCreateDocumentFont(doc.store(), "Helvetica", "PDFDocEncoding");
  const auto b = getOrCreateDocumentFont(doc.store(), "Helvetica", "PDFDocEncoding");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(doc.drFonts().GetUnresolved("Helv").GetReference(), (morvane::pdf::store::ObjectReference{4, 0}));
  // The returned font is a new object, and since it is not entered under Helv, the next call can't
  // find it and makes another.
  EXPECT_NE(morvane::pdf::store::GetObjectReference(*a)->number, 4);
  EXPECT_NE(morvane::pdf::store::GetObjectReference(*a)->number,
            morvane::pdf::store::GetObjectReference(*b)->number);
  // Object 4 has a name as its Encoding, not a dictionary with Differences, so it does not count
  // as a font with the shared encoding.
  EXPECT_FALSE(hasDocEncodingDifferences(doc.store().GetObject({4, 0}).AsDictionary()));
}

TEST(CommentFonts, OtherFontsAndCJKFonts) {
  CommentFontDoc doc;
  // An unsupported font name gives an empty optional and no exception, so callers must test the
  // result before using it.
  EXPECT_FALSE(getOrCreateDocumentFont(doc.store(), "Times-Roman", "Identity-H"));
  // The resource dictionaries exist even so.
  EXPECT_EQ(doc.drFonts().size(), 0u);

  const auto jp = getOrCreateDocumentFont(doc.store(), kJapaneseFallbackFont, kJIS);
  ASSERT_TRUE(jp);
  EXPECT_EQ(jp->GetName("Subtype").GetBytes(), "Type0");
  EXPECT_EQ(jp->GetName("Encoding").GetBytes(), kJIS);
  const Array descendants = jp->GetArray("DescendantFonts");
  ASSERT_EQ(descendants.size(), 1u);
  const Dictionary cid = descendants.GetDictionary(0);
  EXPECT_EQ(cid.GetName("Subtype").GetBytes(), "CIDFontType0");
  EXPECT_EQ(cid.GetDictionary("CIDSystemInfo").GetString("Ordering").GetBytes(), "Japan1");
  EXPECT_EQ(cid.GetDictionary("CIDSystemInfo").GetString("Registry").GetBytes(), "Adobe");
  EXPECT_EQ(cid.GetInteger("DW", 0), 1000);
  EXPECT_EQ(cid.GetDictionary("FontDescriptor").GetName("FontName").GetBytes(), kJapaneseFallbackFont);
  // Proportional Latin: space and a are not full width.
  const CIDFontInfo* info = cjkFontInfo(kJapaneseFallbackFont);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->widths, nullptr);
  // The widths are triples of first CID, last CID and width: element 0 is where the first range
  // starts and element 2 is its width.
  EXPECT_EQ(info->widths[0], 1);
  EXPECT_LT(info->widths[2], 500);
  // Nothing goes into DR for a CJK font; each call makes a new one.
  EXPECT_TRUE(doc.drFonts().Get(kJapaneseFallbackFont).IsNull());
  const auto again = getOrCreateDocumentFont(doc.store(), kJapaneseFallbackFont, kJIS);
  EXPECT_NE(morvane::pdf::store::GetObjectReference(*again)->number,
            morvane::pdf::store::GetObjectReference(*jp)->number);

  const auto unknown = getOrCreateDocumentFont(doc.store(), "Unknown", "Identity-H");
  ASSERT_TRUE(unknown);
  // The font asked for as "Unknown" is written with Helvetica as BaseFont; the internal name does
  // not reach the dictionary.
  EXPECT_EQ(unknown->GetName("BaseFont").GetBytes(), "Helvetica");
  EXPECT_EQ(unknown->GetName("Encoding").GetBytes(), "Identity-H");
  const Dictionary helvetica = unknown->GetArray("DescendantFonts").GetDictionary(0);
  EXPECT_EQ(helvetica.GetDictionary("CIDSystemInfo").GetString("Ordering").GetBytes(), "Identity");
  // Without W, a reader uses the default width for every CID of this font.
  EXPECT_TRUE(helvetica.Get("W").IsNull());
  const Array box = helvetica.GetDictionary("FontDescriptor").GetArray("FontBBox");
  // Thousandths, like the ascent.
  EXPECT_GT(box.GetInteger(3), 500);
  EXPECT_GT(helvetica.GetDictionary("FontDescriptor").GetInteger("Ascent", 0), 500);
  // Reads the stream back through the document, so this covers how the text is stored as well as
  // the text itself.
  const std::string cmap = readStreamAsString(unknown->GetDictionary("ToUnicode"));
  EXPECT_EQ(cmap, identityToUnicodeCMap());
}

TEST(CommentFonts, IdentityToUnicodeIsWellFormed) {
  const std::string cmap = identityToUnicodeCMap();
  EXPECT_NE(cmap.find("/CIDInit /ProcSet findresource begin \n"), std::string::npos);
  EXPECT_NE(cmap.find("\t/Registry (Adobe) \n"), std::string::npos);
  EXPECT_NE(cmap.find("/CMapName /Adobe-Identity-UCS def \n"), std::string::npos);
  // One range maps each two-byte code to the same UTF-16 value, so text written as UTF-16 code
  // units under Identity-H can be extracted unchanged.
  EXPECT_NE(cmap.find("1 beginbfrange \n<0000> <FFFF> <0000> \nendbfrange"), std::string::npos);
  // The cast matters where char is signed: a byte of 0x80 or above would be negative there and
  // pass the comparison.
  for (const char c : cmap) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  // Eight characters cover "end", a space, a newline and "end", so this also proves that no
  // newline follows the last word.
  EXPECT_EQ(cmap.substr(cmap.size() - 8), "end \nend");
}

TEST(CommentFonts, WidthRangesAreWrittenInBothForms) {
  CommentFontDoc doc;
  // A range of one CID is written as the CID and a bracketed width, a longer one as first, last,
  // width. So 32, 32, 278 becomes 32 [278], and 65, 66, 667 stays three numbers. The closing -1 is
  // required, as the array carries no length.
  const std::int32_t widths[] = {32, 32, 278, 65, 66, 667, 67, 67, 722, -1};
  CIDFontInfo info;
  info.fontName = info.descriptorFontName = "Test";
  info.registry = "Adobe";
  info.ordering = "Identity";
  info.widths = widths;
  // The dictionary is first added to the store and then fetched, so that the array made in it
  // belongs to a document object the writer can extend.
  const Dictionary font = doc.store().GetObject(doc.store().AddNewDictionaryObject()).AsDictionary();
  const Array descendants = font.GetOrCreateArray("DescendantFonts");
  writeCIDFontDictionary(descendants, info);
  EXPECT_EQ(FontArrayTexts(descendants.GetDictionary(0).GetArray("W")),
            (std::vector<std::string>{"32", "[278]", "65", "66", "667", "67", "[722]"}));
}

TEST(CommentFonts, AddFontResourceNeedsResources) {
  CommentFontDoc doc;
  const auto ref = doc.store().AddNewDictionaryObject();
  const Dictionary form = doc.store().GetObject(ref).AsDictionary();
  // Resources is a precondition of addFontResource: it creates the Font dictionary below it but
  // not Resources itself.
  EXPECT_THROW(addFontResource(form, doc.store(), "Helvetica"), mvk::corrupt_data);
  form.GetOrCreateDictionary("Resources");
  // Three names go in and two entries come out: Times-Roman has no document font and is skipped
  // without an error. Helvetica is entered under its short key, the Korean font under its full
  // name.
  addFontResources(form, doc.store(), {"Helvetica", "Times-Roman", std::string(kKoreanFallbackFont)});
  const Dictionary fonts = form.GetDictionary("Resources").GetDictionary("Font");
  EXPECT_EQ(fonts.size(), 2u);
  EXPECT_FALSE(fonts.Get("Helv").IsNull());
  EXPECT_FALSE(fonts.Get(kKoreanFallbackFont).IsNull());
}

// Walks the triples with both range ends included. A null table ends the loop at once, and a CID
// in no range gets the default width, as a PDF reader would treat it.
std::int32_t WidthOfCID(const CIDFontInfo& info, std::int32_t cid) {
  for (const std::int32_t* r = info.widths; r && r[0] != -1; r += 3)
    if (cid >= r[0] && cid <= r[1]) return r[2];
  return info.defaultWidth;
}

// The generated records against the faces themselves, read by fontTools:
// the advance of a CID's Unicode value (poppler-data's UCS-2 CMap) and the
// face's box.
TEST(CommentFonts, GeneratedRecordsMatchTheFaces) {
  if (folivo::testing::RunCommand("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").exit_code != 0)
    GTEST_SKIP() << "python3-fonttools missing";
  // Three of the faces share one collection file, so the script picks the face by its PostScript
  // name and not by its place in the file.
  const struct {
    std::string_view font;
    const char* file;
    const char* ordering;
  } faces[] = {{kJapaneseFallbackFont, "NotoSerifCJK-Regular.ttc", "Japan1"},
               {kKoreanFallbackFont, "NotoSerifCJK-Regular.ttc", "Korea1"},
               {kSimplifiedChineseFallbackFont, "NotoSerifCJK-Regular.ttc", "GB1"},
               {kTraditionalChineseFallbackFont, "NotoSansCJK-Bold.ttc", "CNS1"}};
  for (const auto& f : faces) {
    const CIDFontInfo* info = cjkFontInfo(f.font);
    ASSERT_NE(info, nullptr);
    // The script maps CIDs to Unicode from the CMap's lines: two hex values are a single mapping,
    // three a range whose target grows with the CID. The first mapping of a CID wins. It then
    // prints the advances of three CIDs and the face metrics without scaling, so the face's design
    // units must equal the record's units.
    const std::string script =
        "import re,sys\n"
        "from fontTools.ttLib import TTCollection\n"
        "name,path,cmap=sys.argv[1:4]\n"
        "face=[x for x in TTCollection(path,lazy=True).fonts if x['name'].getDebugName(6)==name][0]\n"
        "uni={}\n"
        "for line in open(cmap,encoding='latin-1'):\n"
        "  h=re.findall(r'<([0-9a-fA-F]+)>',line)\n"
        "  if len(h)==2: uni.setdefault(int(h[0],16),int(h[1][:4],16))\n"
        "  if len(h)==3:\n"
        "    for c in range(int(h[0],16),int(h[1],16)+1): uni.setdefault(c,int(h[2][:4],16)+c-int(h[0],16))\n"
        "best=face.getBestCmap()\n"
        "print(*[face['hmtx'][best[uni[c]]][0] for c in (1,34,66)], face['head'].xMin, face['head'].yMax,\n"
        "      face['hhea'].ascent, face['hhea'].descent, face['OS/2'].sCapHeight)\n";
    const folivo::testing::TemporaryFile py(".py", script);
    // Standard error is merged into the output so that a failed run shows its traceback in the
    // assertion below. A warning printed by a successful run would also end up in the compared
    // text.
    const std::string command =
        "/usr/bin/python3 " + py.path().string() + " " + std::string(f.font) +
        " /usr/share/fonts/opentype/noto/" + f.file + " /usr/share/poppler/cMap/Adobe-" + f.ordering +
        "/Adobe-" + f.ordering + "-UCS2 2>&1";
    const auto r = folivo::testing::RunCommand(command);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The order, the single spaces and the final newline must match the script's print call,
    // because the two sides are compared as whole strings.
    const std::string ours = std::to_string(WidthOfCID(*info, 1)) + " " +
                             std::to_string(WidthOfCID(*info, 34)) + " " +
                             std::to_string(WidthOfCID(*info, 66)) + " " +
                             std::to_string(info->fontBBox[0]) + " " + std::to_string(info->fontBBox[3]) + " " +
                             std::to_string(info->ascent) + " " + std::to_string(info->descent) + " " +
                             std::to_string(info->capHeight) + "\n";
    EXPECT_EQ(ours, r.out) << f.font;
    EXPECT_EQ(info->ordering, f.ordering);
  }
}

}  // namespace
}  // namespace empdf
