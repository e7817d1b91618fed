// The light scan of page-tree kids must never disagree with loading the kid
// and classifying its dictionary: on a table of odd dictionaries, on every
// truncation of them, on seeded random damage, and through the whole walk
// over files with a classic table and with object streams.
#include "engine/store/page_tree_kid_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_cache.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/chunked_data.h"

namespace morvane::pdf::store {
namespace {

constexpr ObjectReference kKid{7, 0};

std::string KindName(PageTreeKid kind) {
  switch (kind) {
    case PageTreeKid::kNode:
      return "node";
    case PageTreeKid::kLeaf:
      return "leaf";
    case PageTreeKid::kOther:
      return "other";
  }
  return "?";
}

// What the scan says of the bytes, read from a buffer of exactly their
// length (so that a read past them is a sanitizer's report): the kind,
// "unsure" or "more".
std::string Scan(const std::string& text, bool header, bool data_ends = true) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const PageTreeKidScan scan = ScanPageTreeKidBytes({bytes.data(), bytes.size()}, data_ends,
                                                    header ? std::optional(kKid) : std::nullopt);
  if (scan.kind) return KindName(*scan.kind);
  return scan.wants_more ? "more" : "unsure";
}

// What the walk makes of the kid when it loads it: its kind, or why it is
// no kid it can classify.
std::string Load(const std::string& text, bool header) {
  Store store;
  try {
    const auto data = std::make_shared<mvk::owned_memory_data_store>(text.data(), text.size());
    data_io::BufferedDataStore stream(data, 0);
    ObjectParseOptions options;
    options.expected = kKid;
    options.parse_header = header;
    const std::shared_ptr<IndirectObject> object =
        MakeSharedIndirectObject(GetMorvaneContext(), stream, &store, options);
    if (object->generation() != kKid.generation) return "null";
    const Object value = Object::FromIndirectObject(&store, object);
    if (value.GetKind() != ObjectKind::kDictionary) return "no dictionary";
    return KindName(ClassifyPageTreeKid(value.AsDictionary()));
  } catch (const mvk::corrupt_data&) {
    return "corrupt";
  }
}

std::string InFile(const std::string& body) { return "7 0 obj\n" + body + "\nendobj\n"; }

// Whenever the scan answers, loading agrees.
void ExpectAgreement(const std::string& text, bool header) {
  const std::string scanned = Scan(text, header);
  if (scanned != "unsure" && scanned != "more") {
    EXPECT_EQ(scanned, Load(text, header)) << (header ? "file: " : "object stream: ") << text;
  }
}

struct KidCase {
  const char* what;
  std::string body;
  // What the scan answers in the file and in an object stream.
  const char* scanned;
};

std::vector<KidCase> OddKids() {
  return {
      {"a page", "<< /Type /Page /Parent 1 0 R >>", "leaf"},
      {"a node", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "node"},
      {"another type", "<< /Type /Template >>", "other"},
      {"no Type, no Count", "<< /Parent 1 0 R >>", "leaf"},
      {"no Type, a Count", "<< /Count 3 /Kids [] >>", "node"},
      {"a Count that is a real", "<< /Count 2.5 >>", "node"},
      {"a null Count", "<< /Count null >>", "leaf"},
      {"a null Type", "<< /Type null /Count 4 >>", "node"},
      {"the first of two Types", "<< /Type /Page /Type /Pages >>", "leaf"},
      {"a last key without value", "<< /Parent 1 0 R /Type >>", "leaf"},
      {"no space at all", "<</Type/Page/MediaBox[0 0 612 792]>>", "leaf"},
      {"NUL and form feed as space", std::string("<<\0/Type\f/Page\0>>", 18), "leaf"},
      {"nested dictionaries and arrays",
       "<< /Resources << /Font << /F1 << /Type /Pages >> >> /ProcSet [/PDF [/Text [[]]]] >> "
       "/Annots [<< /Type /Annot /Rect [1 2 3 4] >> 9 0 R] /Type /Page >>",
       "leaf"},
      {"strings with parentheses and escapes",
       "<< /T (a (nested) \\) \\\\ paren) /U (\\(/Type /Pages) /V () /Type /Page >>", "leaf"},
      {"a string that looks like the end", "<< /T (>> /Type /Pages) /Type /Page >>", "leaf"},
      {"comments", "<< % /Type /Pages >>\n/Type /Page % >>\r>> % after", "leaf"},
      {"hexadecimal strings", "<< /ID <0A1b 2C\nff> /E <> /Type /Page >>", "leaf"},
      {"numbers of every form",
       "<< /A +1 /B -.5 /C 1.2.3 /D 12abc /E 00000000000000012 /F - /G 2147483647 0 R "
       "/Type /Page >>",
       "leaf"},
      {"names with bytes above 127", "<< /N\xE9 1 /\xFF 2 /Type /Page >>", "leaf"},
      {"booleans and null", "<< /A true /B false /C null /D [true false null] /Type /Page >>",
       "leaf"},
      {"ten levels of nesting", "<< /A [[[[[<< /B [[[[1]]]] >>]]]]] /Type /Page >>", "leaf"},
      {"a trailer after it", "<< /Type /Page >> trailer", "leaf"},
      // Left to the parser.
      {"a key written with #", "<< /T#79pe /Pages /Type /Page >>", "unsure"},
      {"a Type written with #", "<< /Type /Pag#65 >>", "unsure"},
      {"a Type that is no name", "<< /Type (Page) >>", "unsure"},
      {"a Type by reference", "<< /Type 5 0 R >>", "unsure"},
      {"a Count by reference", "<< /Count 5 0 R >>", "unsure"},
      {"a key that is no name", "<< 1 /Type /Page >>", "unsure"},
      {"a stream", "<< /Length 0 >>\nstream\n\nendstream", "unsure"},
      {"a nested dictionary before stream", "<< /A << >> stream\n >>", "unsure"},
      {"endobj inside", "<< /Type /Page endobj >>", "unsure"},
      {"inline image data", "<< /Type /Page ID >>", "unsure"},
      {"a keyword not ended", "<< /A truex /Type /Page >>", "unsure"},
      {"an unknown keyword", "<< /A yes /Type /Page >>", "unsure"},
      {"a lone >", "<< /A > /Type /Page >>", "unsure"},
      {">> inside an array", "<< /A [ >> ] /Type /Page >>", "unsure"},
      {"] inside a dictionary", "<< /A ] /Type /Page >>", "unsure"},
      {"a stray )", "<< /A ) /Type /Page >>", "unsure"},
      {"braces", "<< /A { } /Type /Page >>", "unsure"},
      {"R without integers", "<< /A [/x 0 R] /Type /Page >>", "unsure"},
      {"R after a key", "<< /A 0 R /Type /Page >>", "unsure"},
      {"R after a 64-bit integer", "<< /A 99999999999 0 R /Type /Page >>", "unsure"},
      {"R after digits and junk", "<< /A 12abc 0 R /Type /Page >>", "unsure"},
      {"R after a signed integer", "<< /A [+1 0 R] /Type /Page >>", "unsure"},
      {"a hexadecimal string ended by another byte", "<< /ID <0A1g> /Type /Page >>", "unsure"},
      {"< before a delimiter", "<< /ID </Type /Page >>", "unsure"},
      {"an unclosed dictionary", "<< /Type /Page", "unsure"},
      {"an unclosed string", "<< /Type /Page /T (abc >>", "unsure"},
      {"an array", "[ /Type /Page ]", "unsure"},
      {"a string", "(<< /Type /Page >>)", "unsure"},
      {"forty levels of nesting",
       "<< /A " + std::string(40, '[') + std::string(40, ']') + " /Type /Page >>", "unsure"},
  };
}

TEST(PageTreeKidScan, AgreesWithLoadingOnOddDictionaries) {
  for (const KidCase& c : OddKids()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Scan(InFile(c.body), true), c.scanned);
    EXPECT_EQ(Scan(c.body, false), c.scanned);
    ExpectAgreement(InFile(c.body), true);
    ExpectAgreement(c.body, false);
  }
}

TEST(PageTreeKidScan, ReadsTheHeaderAsTheLoaderDoes) {
  const struct {
    std::string text;
    const char* scanned;
  } cases[] = {
      {"7 0 obj << /Type /Page >>", "leaf"},  // no endobj, the data end
      {"7 0 obj << /Type /Page >> 8 0 obj << >>", "leaf"},
      {"\r\n% a comment\n7 0 obj%c\n<< /Type /Page >>\nendobj", "leaf"},
      {"007 00 obj<</Type/Page>>", "leaf"},
      {"8 0 obj << /Type /Page >> endobj", "unsure"},   // another number
      {"7 1 obj << /Type /Page >> endobj", "unsure"},   // another generation
      {"7 0 objx << /Type /Page >> endobj", "unsure"},  // the loader refuses it
      {"7 0 endobj << /Type /Page >>", "unsure"},
      {"7 0 obj endobj << /Type /Page >>", "unsure"},  // the loader skips endobj
      {"7.0 0 obj << /Type /Page >>", "unsure"},
      {"+7 0 obj << /Type /Page >>", "unsure"},
      {"7 0 obj << /Type /Page >>stream\n\nendstream", "unsure"},
      {"7 0 obj << /Type /Page >> sxyz", "unsure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Scan(c.text, true), c.scanned);
    ExpectAgreement(c.text, true);
  }
}

// Bytes that end too soon ask for more when the data go on, and leave the
// scan unsure at the end of the data; neither reads past them.
TEST(PageTreeKidScan, BytesThatEndTooSoonAskForMore) {
  for (const KidCase& c : OddKids()) {
    const std::string text = InFile(c.body);
    const std::size_t end = text.find(">>\nendobj");
    if (std::string(c.scanned) == "unsure" || end == std::string::npos) continue;
    SCOPED_TRACE(c.what);
    for (std::size_t length = 0; length <= end + 2; ++length) {
      const std::string cut = text.substr(0, length);
      EXPECT_EQ(Scan(cut, true, false), "more") << length;
      const std::string at_end = Scan(cut, true, true);
      if (at_end != "unsure") {
        EXPECT_EQ(at_end, Load(cut, true)) << length;
      }
    }
    // The first byte after ">>" and white space tells whether a stream
    // follows.
    EXPECT_EQ(Scan(text.substr(0, end + 3), true, false), "more");
    EXPECT_EQ(Scan(text.substr(0, end + 4), true, false), c.scanned);
  }
}

// Seeded random damage to real page dictionaries: the scan answers often and
// never otherwise than loading.
TEST(PageTreeKidScan, RandomDamageNeverMakesItDisagree) {
  const std::vector<std::string> bases = {
      "<< /Annots [ 1007 0 R ] /Contents 1008 0 R /CropBox [ 0 0 595.276 841.89 ] /Parent 2 0 R "
      "/Resources << /Font << /F15 1009 0 R /F16 1004 0 R >> /XObject << /X0 1006 0 R >> >> "
      "/Rotate 0 /Type /Page >>",
      "<</Type/Pages/Kids[4 0 R 5 0 R]/Count 2/MediaBox[0 0 612 792]>>",
      "<< /T (a \\) (b) c) /ID <ab12> /N#20x 1 % comment\n/Type /Template /Count 3 >>",
  };
  const std::string alphabet = "<>[]()/\\%# \n\r0123456789.+-RTypeCountPagesnulltruefalsobjeds";
  std::mt19937 random(20261220);
  int answered = 0;
  constexpr int kRounds = 20000;
  for (int round = 0; round < kRounds; ++round) {
    std::string body = bases[static_cast<std::size_t>(round) % bases.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % (body.size() + 1);
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          body.insert(at, 1, c);
          break;
        case 1:
          if (at < body.size()) body.erase(at, 1);
          break;
        default:
          if (at < body.size()) body[at] = c;
          break;
      }
    }
    for (const bool header : {true, false}) {
      const std::string text = header ? InFile(body) : body;
      const std::string scanned = Scan(text, header);
      if (scanned == "unsure") continue;
      ++answered;
      ASSERT_EQ(scanned, Load(text, header)) << text;
    }
  }
  EXPECT_GT(answered, kRounds / 2);
}

// The walk over a file gives what it gives over the same objects loaded one
// by one: the same pages, faults and verdict on the Counts.
std::string Walk(Store& store, const Dictionary& root) {
  const PageTreeLeaves leaves = CollectPageTreeLeaves(store, root);
  std::string out = leaves.counts_agree ? "agree" : "differ";
  for (const PageTreeLeaf& leaf : leaves.pages)
    out += " " + std::to_string(leaf.reference.number) + (leaf.readable ? "" : "!");
  for (const PageTreeFault& fault : leaves.faults)
    out += "; " + std::to_string(fault.object.number) + " " + fault.what;
  return out;
}

// Catalog 1, root 2 naming objects 10 on, which are in a classic table or
// in object stream 3 (with a cross-reference stream, object 4).
std::string KidsFile(const std::vector<std::string>& kids, bool object_stream) {
  testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string refs;
  for (std::size_t k = 0; k < kids.size(); ++k) refs += std::to_string(10 + k) + " 0 R ";
  pdf.Object(2, "<< /Type /Pages /Kids [" + refs + "] /Count 1 >>");
  const int size = 10 + static_cast<int>(kids.size());
  if (!object_stream) {
    for (std::size_t k = 0; k < kids.size(); ++k) pdf.Object(10 + static_cast<int>(k), kids[k]);
    pdf.FullTable(size, "/Root 1 0 R");
    return pdf.bytes();
  }
  std::vector<std::pair<int, std::string>> objects;
  for (std::size_t k = 0; k < kids.size(); ++k)
    objects.emplace_back(10 + static_cast<int>(k), kids[k]);
  pdf.ObjectStream(3, objects);
  const std::vector<int> widths = {1, 4, 2};
  std::string rows = testing::TestPdf::Fields({0, 0, 0}, widths);
  for (int n = 1; n < 10; ++n)
    rows += n <= 3 ? testing::TestPdf::Fields({1, pdf.Offset(n), 0}, widths)
                   : testing::TestPdf::Fields({0, 0, 0}, widths);
  for (std::size_t k = 0; k < kids.size(); ++k) rows += testing::TestPdf::Fields({2, 3, k}, widths);
  pdf.XRefStream(size, rows, "/Size " + std::to_string(size + 1) + " /W [1 4 2] /Root 1 0 R");
  return pdf.bytes();
}

// What loading the kid from a fresh store and classifying it gives.
std::string LoadFrom(const std::string& file, ObjectReference kid) {
  const std::unique_ptr<Store> store = testing::OpenBytes(file);
  try {
    if (!store->Open()) return "not opened";
    const Object value = store->GetObject(kid);
    if (value.GetKind() != ObjectKind::kDictionary) return "no dictionary";
    return KindName(ClassifyPageTreeKid(value.AsDictionary()));
  } catch (const mvk::corrupt_data&) {
    return "corrupt";
  }
}

TEST(PageTreeKidScan, TheStoreScansKidsInTheFileAndInObjectStreams) {
  const std::vector<KidCase> cases = OddKids();
  std::vector<std::string> kids;
  for (const KidCase& c : cases) kids.push_back(c.body);
  for (const bool object_stream : {false, true}) {
    SCOPED_TRACE(object_stream ? "object stream" : "classic table");
    const std::string file = KidsFile(kids, object_stream);
    const std::unique_ptr<Store> store = testing::OpenBytes(file);
    ASSERT_TRUE(store->Open());
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(cases[k].what);
      const ObjectReference kid{10 + static_cast<std::int32_t>(k), 0};
      const std::optional<PageTreeKid> scanned = store->ClassifyUnloadedPageTreeKid(kid);
      if (std::string(cases[k].scanned) != "unsure") {
        ASSERT_TRUE(scanned);
        EXPECT_EQ(KindName(*scanned), cases[k].scanned);
      }
      if (scanned) {
        EXPECT_EQ(KindName(*scanned), LoadFrom(file, kid));
      }
      // Nothing was loaded.
      EXPECT_FALSE(store->GetObjectCache().Find(kid.number, false));
    }
    // In the file, a reference of another generation is left to loading
    // (which finds null); in an object stream the object takes the
    // reference's generation. A number the table lacks is left to loading.
    const std::optional<PageTreeKid> other = store->ClassifyUnloadedPageTreeKid({10, 1});
    if (object_stream) {
      ASSERT_TRUE(other);
      EXPECT_EQ(KindName(*other), LoadFrom(file, {10, 1}));
    } else {
      EXPECT_FALSE(other);
      EXPECT_EQ(LoadFrom(file, {10, 1}), "no dictionary");
    }
    EXPECT_FALSE(store->ClassifyUnloadedPageTreeKid({5000, 0}));
  }
}

TEST(PageTreeKidScan, TheWalkOverAFileCountsAsLoadingEachKid) {
  std::vector<std::string> kids;
  std::map<std::int32_t, std::string> objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  std::string refs;
  for (const KidCase& c : OddKids()) {
    const int number = 10 + static_cast<int>(kids.size());
    kids.push_back(c.body);
    objects[number] = c.body;
    refs += std::to_string(number) + " 0 R ";
  }
  objects[2] = "<< /Type /Pages /Kids [" + refs + "] /Count 1 >>";
  testing::SyntaxStore loaded(objects);
  const std::string expected = Walk(loaded.store(), loaded.Dict(2));
  // The file whole in one block, and cut into blocks that kids straddle.
  for (const std::size_t block : {std::size_t{0}, std::size_t{5}, std::size_t{61}}) {
    SCOPED_TRACE(block);
    const std::string file = KidsFile(kids, false);
    const auto store =
        block ? std::make_unique<Store>(std::make_shared<folivo::testing::ChunkedStore>(
                    file, std::vector<std::size_t>{block}))
              : testing::OpenBytes(file);
    ASSERT_TRUE(store->Open());
    const std::string walked = Walk(*store, store->GetRoot().GetDictionary("Pages"));
    EXPECT_EQ(walked, expected);
    // A page the scan classified was never loaded.
    EXPECT_FALSE(store->GetObjectCache().Find(10, false));
    EXPECT_NE(walked.find(" 10 "), std::string::npos);
  }
}

// In an object stream the walk's scans share the stream they found the
// last kid in: it still counts as loading every kid does. Loading them all
// first makes the walk classify the loaded dictionaries instead; a kid that
// cannot be loaded is one the scan leaves to loading too.
TEST(PageTreeKidScan, TheWalkOverObjectStreamsCountsAsLoadingEachKid) {
  std::vector<std::string> kids;
  for (const KidCase& c : OddKids()) kids.push_back(c.body);
  const std::string file = KidsFile(kids, true);
  const std::unique_ptr<Store> scanned = testing::OpenBytes(file);
  const std::unique_ptr<Store> loaded = testing::OpenBytes(file);
  ASSERT_TRUE(scanned->Open());
  ASSERT_TRUE(loaded->Open());
  std::vector<Object> held;
  for (std::size_t k = 0; k < kids.size(); ++k) {
    const ObjectReference kid{10 + static_cast<std::int32_t>(k), 0};
    try {
      held.push_back(loaded->GetObject(kid));
    } catch (const mvk::corrupt_data&) {
      const std::unique_ptr<Store> fresh = testing::OpenBytes(file);
      ASSERT_TRUE(fresh->Open());
      EXPECT_FALSE(fresh->ClassifyUnloadedPageTreeKid(kid)) << kid.number;
    }
  }
  const std::string walked = Walk(*scanned, scanned->GetRoot().GetDictionary("Pages"));
  EXPECT_EQ(walked, Walk(*loaded, loaded->GetRoot().GetDictionary("Pages")));
  EXPECT_FALSE(scanned->GetObjectCache().Find(10, false));
  EXPECT_NE(walked.find(" 10 "), std::string::npos);
}

}  // namespace
}  // namespace morvane::pdf::store
