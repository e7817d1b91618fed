// Loading objects: at their offset in the file, or out of an object stream,
// with the faults of object streams that must be refused, never read past
// or looped over.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::store {
namespace {

using testing::OpenBytes;
using testing::TestPdf;
using testing::WriteDocument;

std::string EntryFields(std::vector<std::uint64_t> values) {
  return TestPdf::Fields(values, {1, 2, 1});
}

// The document, object 5 (an object stream, as the caller writes it), and a
// cross-reference stream listing them, with the rows of 6, 7 and 8.
std::string WithObjectStream(const std::string& body,
                             const std::vector<std::string>& rows = {EntryFields({2, 5, 0}),
                                                                     EntryFields({2, 5, 1}),
                                                                     EntryFields({0, 0, 0})}) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Object(5, body);
  std::string data = EntryFields({0, 0, 255});
  for (int n = 1; n <= 5; ++n) data += EntryFields({1, pdf.Offset(n), 0});
  for (const std::string& row : rows) data += row;
  pdf.XRefStream(9, data, "/Size 9 /W [1 2 1] /Root 1 0 R /Info 4 0 R");
  return pdf.bytes();
}

std::string ObjectStreamBody(const std::string& pairs, const std::string& objects,
                             const std::string& extra = "") {
  const std::string data = pairs + objects;
  return "<< /Type /ObjStm " + extra + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream";
}

TEST(ObjectLoading, CompressedObjectsLoadFromTheirStream) {
  auto store =
      OpenBytes(WithObjectStream(ObjectStreamBody("6 0 7 6 ", "(six) [7 7]", "/N 2 /First 8")));
  EXPECT_FALSE(store->repaired());
  EXPECT_EQ(store->GetObject({6, 0}).GetBytes(), "six");
  EXPECT_EQ(store->GetObject({7, 0}).GetKind(), ObjectKind::kArray);
  // The object stream itself is parsed for each load, never cached.
  EXPECT_EQ(store->GetObjectCache().Find(5, false), nullptr);
  // A compressed object's generation is the reference's.
  EXPECT_EQ(store->LoadIndirectObject({6, 3})->generation(), 3);
}

TEST(ObjectLoading, ObjectsReadStayWhenNoEncryptionIsFound) {
  // Opening a file installs its security handler: when the file is not
  // encrypted, what was read before (the catalog, the object stream that
  // holds it, decoded) stays as it is instead of being read again.
  auto store =
      OpenBytes(WithObjectStream(ObjectStreamBody("6 0 7 6 ", "(six) [7 7]", "/N 2 /First 8")));
  store->GetObject({6, 0});
  ASSERT_TRUE(store->AuthenticateSecurityHandler("Standard", ""));
  EXPECT_NE(store->GetObjectCache().Find(6, false), nullptr);
  EXPECT_EQ(store->GetObject({7, 0}).GetKind(), ObjectKind::kArray);
}

TEST(ObjectLoading, NumbersNoSectionKnowsAreNull) {
  auto store = OpenBytes(WithObjectStream(ObjectStreamBody("6 0 ", "1", "/N 1 /First 4")));
  EXPECT_TRUE(store->GetObject({500, 0}).IsNull());
  EXPECT_TRUE(store->GetObject({8, 0}).IsNull());  // free
  EXPECT_TRUE(store->GetObject({7, 0}).IsNull());  // not listed by its stream
  EXPECT_THROW(store->GetObject({-1, 0}), std::overflow_error);
}

TEST(ObjectLoading, FirstPairNamingTheObjectWins) {
  auto store =
      OpenBytes(WithObjectStream(ObjectStreamBody("6 0 6 4 ", "111 222", "/N 2 /First 8")));
  EXPECT_EQ(store->GetObject({6, 0}).GetInteger(), 111);
}

TEST(ObjectLoading, StreamWithNoObjectsGivesNull) {
  auto store = OpenBytes(WithObjectStream(ObjectStreamBody("6 0 ", "1", "/N 0 /First 4")));
  EXPECT_TRUE(store->GetObject({6, 0}).IsNull());
}

TEST(ObjectLoading, FaultsOfObjectStreamsAreCorrupt) {
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"First inside the pairs", ObjectStreamBody("6 0 7 3 ", "(six) (seven)", "/N 2 /First 2")},
      {"no N", ObjectStreamBody("6 0 ", "1", "/First 4")},
      {"no First", ObjectStreamBody("6 0 ", "1", "/N 1")},
      {"a real in the pairs", ObjectStreamBody("6 0.5 ", "1", "/N 1 /First 6")},
      {"pairs end early", ObjectStreamBody("7 0 ", "1", "/N 3 /First 4")},
      {"First and offset overflow",
       ObjectStreamBody("6 2147483000 ", "1", "/N 1 /First 2147483000")},
      // Tokens without digits read as 0 without moving: with a huge N this
      // would spin.
      {"pairs that do not move", ObjectStreamBody("/x ", "1", "/N 2000000000 /First 3")},
      {"not a dictionary", "[1 2 3]"},
      {"no data", "<< /Type /ObjStm /N 1 /First 4 >>"},
  };
  for (const Case& c : cases) {
    auto store = OpenBytes(WithObjectStream(c.body));
    EXPECT_THROW(store->GetObject({6, 0}), mvk::corrupt_data) << c.what;
  }
}

TEST(ObjectLoading, AnObjectStreamMustBeInUse) {
  // 6 names stream 8, which is free; 7 names stream 4, which is no stream.
  auto store = OpenBytes(
      WithObjectStream(ObjectStreamBody("6 0 ", "1", "/N 1 /First 4"),
                       {EntryFields({2, 8, 0}), EntryFields({2, 4, 0}), EntryFields({0, 0, 0})}));
  EXPECT_THROW(store->GetObject({6, 0}), mvk::corrupt_data);
  EXPECT_THROW(store->GetObject({7, 0}), mvk::corrupt_data);
}

TEST(ObjectLoading, ObjectHeaderMustNameTheObject) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Table({{0, {TestPdf::Free(), pdf.InUse(1), pdf.InUse(2), pdf.InUse(3), pdf.InUse(4)}},
             {5, {TestPdf::Entry(pdf.Offset(3), 0, 'n')}}},
            "<< /Size 6 /Root 1 0 R >>");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_THROW(store->GetObject({5, 0}), mvk::corrupt_data);  // the header says 3
}

TEST(ObjectLoading, StreamDataLengthsResolveThroughTheStore) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Object(5, "<< /Length 6 0 R >>\nstream\nhello\nendstream");
  pdf.Object(6, "5");
  pdf.Object(7, "<< >>\nstream\nno length\nendstream");
  pdf.FullTable(8, "/Root 1 0 R");
  auto store = OpenBytes(pdf.bytes());
  auto read = [](const Dictionary& stream) {
    std::string bytes;
    mvk::owned_data_block_stream data = stream.OpenStream(true, nullptr);
    for (mvk::data_block b = data->next_block(); !b.empty(); b = data->next_block())
      bytes.append(reinterpret_cast<const char*>(b.data), b.length);
    return bytes;
  };
  EXPECT_EQ(read(store->GetObject({5, 0}).AsDictionary()), "hello");
  // Without a Length the data end before "endstream", with their line end.
  EXPECT_EQ(read(store->GetObject({7, 0}).AsDictionary()), "no length\n");
}

TEST(ObjectLoading, ContainersOfObjectStreamsHaveIdentitiesApart) {
  auto store = OpenBytes(WithObjectStream(ObjectStreamBody("6 0 ", "<< /A 1 >>", "/N 1 /First 4")));
  const IdentityRecord compressed =
      ObjectImpl::CurrentVersionSlot(*store->GetObject({6, 0}).GetValue().container);
  const IdentityRecord direct =
      ObjectImpl::CurrentVersionSlot(*store->GetObject({1, 0}).GetValue().container);
  EXPECT_GE(compressed.position, std::uint64_t{6} << 32);  // stream 5's range
  EXPECT_LT(direct.position, std::uint64_t{1} << 32);
}

}  // namespace
// Containers read from the file list their elements only once complete, in
// an arena whose blocks grow: a dictionary of many keys, an odd-length one,
// a long array of references and numbers, and edits made after the load.
TEST(ObjectLoading, LargeContainersReadWholeAndTakeEdits) {
  std::string keys, items;
  for (int k = 0; k < 40; ++k) keys += "/K" + std::to_string(k) + " " + std::to_string(k) + " ";
  for (int k = 0; k < 300; ++k) items += k % 3 == 0 ? "4 0 R " : std::to_string(k) + ".5 ";
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Object(5, "<< " + keys + "/Odd << /A 1 /B >> /Items [" + items + "] /Last (end) >>");
  pdf.FullTable(6, "/Root 1 0 R");
  auto store = OpenBytes(pdf.bytes());
  const Dictionary dictionary = store->GetObject({5, 0}).AsDictionary();
  ASSERT_EQ(dictionary.size(), 43u);
  for (int k = 0; k < 40; ++k) EXPECT_EQ(dictionary.GetInteger("K" + std::to_string(k), -1), k);
  const Dictionary odd = dictionary.GetDictionary("Odd");
  EXPECT_EQ(odd.size(), 2u);
  EXPECT_TRUE(odd.Get("B").IsNull());
  const Array array = dictionary.GetArray("Items");
  ASSERT_EQ(array.size(), 300u);
  for (std::size_t k = 0; k < array.size(); ++k) {
    const Object item = array.GetUnresolved(k);
    if (k % 3 == 0) {
      ASSERT_EQ(item.GetKind(), ObjectKind::kReference) << k;
      EXPECT_EQ(item.GetReference(), (ObjectReference{4, 0}));
    } else {
      ASSERT_EQ(item.GetKind(), ObjectKind::kReal) << k;
      EXPECT_EQ(item.GetNumber(), static_cast<double>(k) + 0.5);
    }
  }
  EXPECT_EQ(dictionary.Get("Last").GetBytes(), "end");

  dictionary.SetInteger("K3", 33);
  dictionary.Remove("K0");
  array.SetInteger(0, 7, true);
  odd.SetInteger("C", 3);
  EXPECT_EQ(dictionary.size(), 42u);
  EXPECT_EQ(dictionary.GetInteger("K3", -1), 33);
  EXPECT_TRUE(dictionary.Get("K0").IsNull());
  EXPECT_EQ(array.size(), 301u);
  EXPECT_EQ(array.GetInteger(0), 7);
  EXPECT_EQ(array.GetUnresolved(1).GetReference(), (ObjectReference{4, 0}));
  EXPECT_EQ(odd.size(), 3u);
}

}  // namespace morvane::pdf::store
