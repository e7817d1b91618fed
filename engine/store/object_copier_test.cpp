// Deep copies: free-standing copies within a store, and copies of objects
// with everything they refer to from one store into another.
#include "engine/store/object_copier.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/security/decrypter.h"
#include "engine/store/security/test_encrypted_files.h"
#include "engine/store/store.h"
#include "engine/store/test_values.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/chunked_data.h"

namespace morvane::pdf::store {
namespace {

using folivo::testing::DrainStream;
using testing::Describe;
using testing::UseSyntaxObjects;

struct FakeDecrypter : security::Decrypter {
  mvk::owned_data_block_stream DecryptStream(mvk::owned_data_block_stream s) override { return s; }
  mvk::owned_data_block_stream DecryptWithCryptFilter(mvk::owned_data_block_stream s,
                                                      const Object&) override {
    return s;
  }
  security::StringDecrypter* MakeStringDecrypter(mvk::transient_heap&) override { return nullptr; }
  std::uint64_t MemorySize() const override { return 0; }
  std::optional<security::KeyBytes> StreamKey() const override { return std::nullopt; }
  std::optional<security::KeyBytes> StringKey() const override { return std::nullopt; }
};

TEST(FreeStandingCopy, CopiesTheValueWithEverythingInIt) {
  Store store;
  UseSyntaxObjects(store, {{1, "<< /A [1 (x) /N 2 0 R] /R 0.5 /I 7 /L 4294967296 /T true >>"}});
  Object source = store.GetObject({1, 0});
  Object copy = store.NewIndirectObject(source);
  EXPECT_EQ(Describe(copy), "<</A [1 (x) /N 2 0 R] /R r:0.5 /I 7 /L i64:4294967296 /T true>>");
  EXPECT_NE(copy.indirect_object(), source.indirect_object());
  EXPECT_EQ(copy.indirect_object()->reference(), (ObjectReference{1, 0}));
  EXPECT_TRUE(copy.indirect_object()->outside_cache());
  // Nothing shared: the copy and the source change apart, and the copy is
  // neither versioned nor marked.
  store.SetCurrentVersion(1);
  copy.AsDictionary().GetArray("A").SetInteger(0, 9, false);
  source.AsDictionary().SetInteger("I", 8);
  EXPECT_EQ(Describe(source.AsDictionary().GetArray("A")), "[1 (x) /N 2 0 R]");
  EXPECT_EQ(copy.AsDictionary().GetRequiredInteger("I"), 7);
  store.SetCurrentVersion(0);
  EXPECT_EQ(Describe(copy.AsDictionary().GetArray("A")), "[9 (x) /N 2 0 R]");
  EXPECT_EQ(copy.indirect_object()->state(), IndirectObject::kAsRead);
}

TEST(FreeStandingCopy, TopLevelValues) {
  Store store;
  UseSyntaxObjects(store, {{1, "<41>"}, {2, "[<41> 3 0 R]"}, {3, "0.5"}, {4, "7"}});
  EXPECT_EQ(Describe(store.NewIndirectObject(store.GetObject({1, 0}))), "(A)");
  EXPECT_EQ(Describe(store.NewIndirectObject(store.GetObject({2, 0}))), "[<A> 3 0 R]");
  EXPECT_EQ(Describe(store.NewIndirectObject(store.GetObject({3, 0}))), "r:0.5");
  EXPECT_EQ(Describe(store.NewIndirectObject(store.GetObject({4, 0}))), "7");
  // A reference on its own copies as null.
  EXPECT_EQ(Describe(store.NewIndirectObject(store.GetObject({2, 0}).AsArray().GetUnresolved(1))),
            "null");
  // An element is not an indirect object's value: the copy has no number.
  Object element = store.NewIndirectObject(store.GetObject({2, 0}).AsArray().Get(0));
  EXPECT_EQ(element.indirect_object()->reference(), (ObjectReference{0, 0}));
}

TEST(FreeStandingCopy, EveryCopiedContainerHasAnIdentityOfItsOwn) {
  Store store;
  UseSyntaxObjects(store, {{1, "<< /F1 << /Type /Font >> /F2 << /Type /Font >> >>"}});
  Dictionary copy = store.NewIndirectObject(store.GetObject({1, 0})).AsDictionary();
  const IdentityRecord top = ObjectImpl::CurrentVersionSlot(copy.payload());
  const IdentityRecord f1 = ObjectImpl::CurrentVersionSlot(copy.GetDictionary("F1").payload());
  const IdentityRecord f2 = ObjectImpl::CurrentVersionSlot(copy.GetDictionary("F2").payload());
  EXPECT_NE(f1, f2);
  EXPECT_NE(top, f1);
  EXPECT_EQ(f1.tag, -1);
}

TEST(FreeStandingCopy, StreamsKeepTheirFileDataAndTheirCurrentReplacement) {
  Store store;
  UseSyntaxObjects(store, {{1, "<< /Length 3 >>\nstream\nabc\nendstream"}});
  Dictionary stream = store.GetObject({1, 0}).AsDictionary();
  Dictionary copy = store.NewIndirectObject(stream).AsDictionary();
  EXPECT_EQ(copy.payload().stream_position(), stream.payload().stream_position());
  EXPECT_FALSE(copy.payload().HasReplacedData());
  store.SetCurrentVersion(2);
  stream.SetStreamData("new", 3);
  Dictionary replaced = store.NewIndirectObject(stream).AsDictionary();
  store.SetCurrentVersion(0);  // the copy is not versioned
  ASSERT_TRUE(replaced.payload().HasReplacedData());
  const std::shared_ptr<mvk::data_store> data = replaced.GetReplacedData();
  const mvk::data_block block = data->get_block(0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), block.length), "new");
}

TEST(FreeStandingCopy, ObjectsOfEncryptedFilesAreNotCopied) {
  Store store;
  UseSyntaxObjects(store, {{1, "<< /A (secret) >>"}});
  Object source = store.GetObject({1, 0});
  FakeDecrypter decrypter;
  source.indirect_object()->set_decrypter(&decrypter);
  EXPECT_THROW(store.NewIndirectObject(source), mvk::unimplemented);
  EXPECT_THROW(store.NewIndirectObject(source.AsDictionary().Get("A")), mvk::unimplemented);
  source.indirect_object()->set_decrypter(nullptr);
}

// A page of one document copied into another: the objects it refers to
// come along once each, references follow them, cycles close on the
// copies, and the page's Parent is the target's own tree.
TEST(CopyBetweenStores, CopiesWhatIsReferredToAndRemapsTheReferences) {
  Store source;
  UseSyntaxObjects(source,
                   {
                       {1,
                        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> "
                        "/Contents 4 0 R /Annots [5 0 R 5 0 R] /Missing 9 0 R >>"},
                       {2, "<< /Type /Pages /Kids [1 0 R] /Count 1 >>"},
                       {3, "<< /Type /Font /Self 3 0 R /Name <46> >>"},
                       {4, "<< /Length 3 >>\nstream\nold\nendstream"},
                       {5, "<< /Subtype /Link /P 1 0 R >>"},
                   });
  source.GetObject({4, 0}).AsDictionary().SetStreamData("BT ET", 5);
  source.SetModified(false);

  Store target;
  UseSyntaxObjects(target, {{1, "<< /Type /Catalog /Pages 7 0 R >>"},
                            {7, "<< /Type /Pages /Kids [] /Count 0 >>"}});
  target.SetCurrentVersion(1);
  ObjectCopier copier(source, target);
  copier.MapReference({2, 0}, {7, 0});
  const std::optional<ObjectReference> page = copier.CopyObject({1, 0});
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, (ObjectReference{8, 0}));
  EXPECT_EQ(copier.CopyObject({1, 0}), page);  // copied once

  Dictionary copy = target.GetObject(*page).AsDictionary();
  EXPECT_EQ(Describe(copy),
            "<</Type /Page /Parent 7 0 R /Resources <</Font <</F1 9 0 R>>>> /Contents 10 0 R "
            "/Annots [11 0 R 11 0 R] /Missing null>>");
  EXPECT_EQ(Describe(target.GetObject({9, 0})), "<</Type /Font /Self 9 0 R /Name <F>>>");
  EXPECT_EQ(Describe(target.GetObject({11, 0})), "<</Subtype /Link /P 8 0 R>>");
  Dictionary contents = target.GetObject({10, 0}).AsDictionary();
  EXPECT_EQ(Describe(contents), "<</Length 5>>");
  mvk::owned_data_block_stream data = contents.OpenReplacedStream();
  const mvk::data_block block = data->next_block();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), block.length), "BT ET");

  // The copies are new objects of the target's current version; the
  // source is read, never changed.
  for (int number : {8, 9, 10, 11})
    EXPECT_EQ(target.GetObject({number, 0}).indirect_object()->state(), IndirectObject::kCreated);
  EXPECT_TRUE(target.IsModified());
  EXPECT_FALSE(source.IsModified());
  EXPECT_EQ(target.GetHighestObjectNumber(), 11);
  target.SetCurrentVersion(0);
  EXPECT_TRUE(target.GetObject(*page).IsNull());
  EXPECT_EQ(target.NewObjectNumber(), 12);
}

TEST(CopyBetweenStores, ValuesAndInMemoryObjects) {
  Store source;
  UseSyntaxObjects(source, {{1, "[1 0 R 2 0 R]"}, {2, "(two)"}});
  Array list = source.GetObject({1, 0}).AsArray();
  Object scratch = source.NewIndirectObject(source.GetObject({2, 0}));
  list.GetValue().container->elements().AppendInMemoryObject(scratch.owner());

  Store target;
  ObjectCopier copier(source, target);
  const ObjectReference copy = copier.CopyValue(list);
  EXPECT_EQ(copy, (ObjectReference{1, 0}));
  Array copied = target.GetObject(copy).AsArray();
  // Object 1 of the source is the array itself, copied once more under
  // the number its reference first met.
  EXPECT_EQ(Describe(copied.GetUnresolved(0)), "2 0 R");
  EXPECT_EQ(Describe(copied.GetUnresolved(1)), "3 0 R");
  EXPECT_EQ(Describe(target.GetObject({3, 0})), "(two)");
  // The in-memory object is the target's own copy, not the source's.
  Object in_memory = copied.Get(2);
  EXPECT_EQ(Describe(in_memory), "(two)");
  EXPECT_NE(in_memory.indirect_object(), scratch.indirect_object());
  EXPECT_EQ(in_memory.indirect_object()->store(), &target);
}

// Data still in the source's file go along as the file stores them, with a
// Length of their count (the source's may be wrong, absent or a reference
// to an object of its own); copies of the copy, in the target or into a
// third store, keep them.
TEST(CopyBetweenStores, StreamDataInTheSourceFileGoAlongAsStored) {
  const std::unique_ptr<Store> file =
      testing::OpenStore({{1, "<< /Length 3 /A 2 0 R >>\nstream\nabc\nendstream"},
                          {2, "<< >>\nstream\nxyz\nendstream"},
                          {3, "<< /Length 4 0 R >>\nstream\nlonger data\nendstream"},
                          {4, "11"}});
  Store& source = *file;
  Store target;
  ObjectCopier copier(source, target);
  const std::optional<ObjectReference> first = copier.CopyObject({1, 0});
  const std::optional<ObjectReference> third = copier.CopyObject({3, 0});
  ASSERT_TRUE(first && third);
  const Dictionary copy = target.GetObject(*first).AsDictionary();
  EXPECT_EQ(Describe(copy), "<</Length 3 /A 2 0 R>>stream@0");
  EXPECT_TRUE(copy.payload().HasStream());
  EXPECT_FALSE(copy.payload().HasReplacedData());
  EXPECT_EQ(DrainStream(copy.OpenRawStream()), "abc");
  EXPECT_EQ(DrainStream(copy.OpenStream(true, nullptr)), "abc");
  // Without Length the data run up to "endstream", end of line included.
  const Dictionary referred = copy.GetDictionary("A");
  EXPECT_EQ(Describe(referred), "<</Length 4>>stream@0");
  EXPECT_EQ(DrainStream(referred.OpenStream(true, nullptr)), "xyz\n");
  const Dictionary indirect_length = target.GetObject(*third).AsDictionary();
  EXPECT_EQ(Describe(indirect_length), "<</Length 11>>stream@0");
  EXPECT_EQ(DrainStream(indirect_length.OpenStream(true, nullptr)), "longer data");

  // A free-standing copy in the target, and a copy into a third store.
  const Dictionary again = target.NewIndirectObject(copy).AsDictionary();
  EXPECT_EQ(DrainStream(again.OpenStream(true, nullptr)), "abc");
  Store third_store;
  ObjectCopier onward(target, third_store);
  const std::optional<ObjectReference> last = onward.CopyObject(*first);
  ASSERT_TRUE(last);
  EXPECT_EQ(DrainStream(third_store.GetObject(*last).AsDictionary().OpenStream(true, nullptr)),
            "abc");
}

// A page of a real file, its content stream compressed by qpdf, copied into
// a new store: its contents decode as the source's do. Pages of an encrypted
// file are not copied.
TEST(CopyBetweenStores, FlateStreamsOfARealFileDecodeAsInTheSource) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  folivo::testing::TemporaryFile plain(".pdf", security::testing::SamplePdf());
  folivo::testing::TemporaryFile compressed(".pdf", "");
  ASSERT_EQ(folivo::testing::RunCommand("qpdf --object-streams=generate --compress-streams=y " +
                                        folivo::testing::ShellQuote(plain.path().string()) + " " +
                                        folivo::testing::ShellQuote(compressed.path().string()))
                .exit_code,
            0);
  Store source(mvk::make_shared_file_data_store(compressed.path().c_str()));
  const Dictionary page = source.GetRoot().GetDictionary("Pages").GetArray("Kids").GetDictionary(0);
  const Dictionary contents = page.GetDictionary("Contents");
  ASSERT_EQ(contents.GetFilterNames(), std::vector<std::string>{"FlateDecode"});
  const std::string decoded = DrainStream(contents.OpenStream(true, nullptr));
  ASSERT_EQ(decoded, security::testing::kSampleContent);

  Store target;
  ObjectCopier copier(source, target);
  copier.MapReference(page.GetUnresolved("Parent").GetReference(), {1, 0});
  const std::optional<ObjectReference> copy =
      copier.CopyObject(page.indirect_object()->reference());
  ASSERT_TRUE(copy);
  const Dictionary copied = target.GetObject(*copy).AsDictionary().GetDictionary("Contents");
  EXPECT_EQ(copied.GetFilterNames(), std::vector<std::string>{"FlateDecode"});
  EXPECT_EQ(DrainStream(copied.OpenRawStream()), DrainStream(contents.OpenRawStream()));
  EXPECT_EQ(DrainStream(copied.OpenStream(true, nullptr)), decoded);
  EXPECT_EQ(copied.Get("Length").GetInteger64(), contents.Get("Length").GetInteger64());

  security::testing::EncryptedFile encrypted(security::testing::EveryRevision()[3]);
  Store locked(mvk::make_shared_file_data_store(encrypted.path().c_str()));
  ASSERT_TRUE(locked.AuthenticateSecurityHandler("Standard", "user-pw"));
  const Dictionary secret =
      locked.GetRoot().GetDictionary("Pages").GetArray("Kids").GetDictionary(0);
  Store other;
  ObjectCopier refused(locked, other);
  EXPECT_THROW(refused.CopyObject(secret.GetUnresolved("Contents").GetReference()),
               mvk::unimplemented);
}

TEST(CopyBetweenStores, ReferencesToNothingCopyAsNull) {
  Store source;
  UseSyntaxObjects(source, {{1, "<< /A 2 0 R /B 1 5 R >>"}});
  Store target;
  ObjectCopier copier(source, target);
  EXPECT_FALSE(copier.CopyObject({2, 0}));
  EXPECT_FALSE(copier.CopyObject({1, 5}));  // wrong generation
  const std::optional<ObjectReference> copy = copier.CopyObject({1, 0});
  ASSERT_TRUE(copy);
  EXPECT_EQ(Describe(target.GetObject(*copy)), "<</A null /B null>>");
}

// A chain of references as long as a file's outline is copied by a queue,
// not by recursion.
TEST(CopyBetweenStores, LongChainsOfReferences) {
  constexpr int kLength = 1000;  // far deeper than the stack guard lets recursion go
  std::map<std::int32_t, std::string> chain;
  for (int i = 1; i <= kLength; ++i)
    chain[i] =
        "<< /Next " + std::to_string(i % kLength + 1) + " 0 R /I " + std::to_string(i) + " >>";
  Store source;
  UseSyntaxObjects(source, chain);
  Store target;
  ObjectCopier copier(source, target);
  const std::optional<ObjectReference> first = copier.CopyObject({1, 0});
  ASSERT_TRUE(first);
  Dictionary item = target.GetObject(*first).AsDictionary();
  for (int i = 1; i <= kLength; ++i) {
    ASSERT_EQ(item.GetRequiredInteger("I"), i);
    item = item.GetDictionary("Next");
  }
  EXPECT_EQ(item.indirect_object(), target.GetObject(*first).indirect_object());
}

}  // namespace
}  // namespace morvane::pdf::store
