// New objects, stream data set in memory, identity order and the numbers
// new objects take.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/test_values.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/chunked_data.h"

namespace morvane::pdf::store {
namespace {

using folivo::testing::DrainStream;
using testing::Describe;
using testing::StreamData;
using testing::UseSyntaxObjects;

// Length names object 5 rather than giving a number, so the tests can tell a Length that
// SetStreamData wrote from the one that was parsed. The tests define object 5 as 8, the count of x
// bytes here.
constexpr const char* kStream =
    "<< /Length 5 0 R /Filter /FlateDecode >>\nstream\nxxxxxxxx\nendstream";

// Data set in versions 3 and 5 are read back from versions 5, 4 and 2 in turn, so each look-up
// must choose by the store's current version and not by the latest write.
TEST(StreamData, ReplacedDataAreReadInTheirVersions) {
  Store store;
  UseSyntaxObjects(store, {{1, kStream}, {5, "8"}});
  Dictionary stream = store.GetObject({1, 0}).AsDictionary();
  ASSERT_TRUE(stream.payload().HasStream());
  // Taken before any replacement, so that stepping back to version 2 can be checked to bring back
  // this very record and not merely an equal stream.
  const IdentityRecord parsed = ObjectImpl::CurrentVersionSlot(stream.payload());
  store.SetCurrentVersion(3);
  stream.SetStreamData("abc", 3);
  const IdentityRecord third = ObjectImpl::CurrentVersionSlot(stream.payload());
  store.SetCurrentVersion(5);
  stream.SetStreamData("defgh", 5);
  // Length became direct; the object it named is left alone; Filter stays.
  EXPECT_EQ(Describe(stream), "<</Filter /FlateDecode /Length 5>>stream@" +
                                  std::to_string(stream.payload().stream_position()));
  EXPECT_EQ(store.GetObject({5, 0}).GetInteger(), 8);
  EXPECT_EQ(StreamData(stream), "defgh");
  // Nothing was written in version 4, so it sees the newest change at or before it, that of
  // version 3: data, Length and identity record alike.
  store.SetCurrentVersion(4);
  EXPECT_EQ(StreamData(stream), "abc");
  EXPECT_EQ(stream.GetRequiredInteger("Length"), 3);
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(stream.payload()), third);
  store.SetCurrentVersion(2);
  EXPECT_EQ(StreamData(stream), "file");
  EXPECT_EQ(Describe(stream.GetUnresolved("Length")), "5 0 R");
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(stream.payload()), parsed);
  // Version 2 comes before the first replacement, so there are no in-memory data to open, even
  // though later versions have some.
  EXPECT_THROW(stream.OpenReplacedStream(), mvk::corrupt_data);
  EXPECT_THROW(stream.GetReplacedData(), mvk::corrupt_data);
  // Each replacement is a new identity for the caches.
  EXPECT_NE(third, parsed);
  EXPECT_EQ(third.tag, -1);
}

TEST(StreamData, AnOpenedStreamKeepsItsBytes) {
  Store store;
  UseSyntaxObjects(store, {{1, kStream}, {5, "8"}});
  Dictionary stream = store.GetObject({1, 0}).AsDictionary();
  store.SetCurrentVersion(1);
  stream.SetStreamData("first", 5);
  // Opened before the second SetStreamData, which takes the place of the first within version 1.
  // The open stream must go on reading the old five bytes.
  mvk::owned_data_block_stream opened = stream.OpenReplacedStream();
  stream.SetStreamData("second", 6);  // the same version: replaced
  EXPECT_EQ(DrainStream(*opened), "first");
  EXPECT_EQ(StreamData(stream), "second");
}

// The three bytes set stay as they are while only Length changes: first a wrong number, then a
// real of the right value, then no entry. Anything but an integer equal to the data's size is
// refused.
TEST(StreamData, LengthDisagreeingWithTheDataIsRefused) {
  Store store;
  UseSyntaxObjects(store, {{1, kStream}, {5, "8"}});
  Dictionary stream = store.GetObject({1, 0}).AsDictionary();
  store.SetCurrentVersion(1);
  stream.SetStreamData("abc", 3);
  stream.SetInteger("Length", 2);
  EXPECT_THROW(stream.OpenReplacedStream(), mvk::corrupt_data);
  stream.SetReal("Length", 3);
  EXPECT_THROW(stream.OpenReplacedStream(), mvk::corrupt_data);
  stream.Remove("Length");
  EXPECT_THROW(stream.OpenReplacedStream(), mvk::corrupt_data);
}

TEST(StreamData, RefusedBeforeAnythingChanges) {
  Store store;
  UseSyntaxObjects(store, {{1, kStream}, {5, "8"}});
  Dictionary stream = store.GetObject({1, 0}).AsDictionary();
  store.SetCurrentVersion(1);
  EXPECT_THROW(stream.SetStreamData(nullptr, 4), mvk::corrupt_data);
  // Too long for Length: refused before the bytes are read.
  static const char byte = 0;
  // The size is 2147483648, one past the largest 32-bit signed integer. Only one byte stands
  // behind the pointer, so copying before checking would run past it.
  EXPECT_THROW(stream.SetStreamData(&byte, std::size_t{1} << 31), std::overflow_error);
  EXPECT_EQ(StreamData(stream), "file");
  EXPECT_FALSE(store.IsModified());
  EXPECT_THROW(store.GetObject({5, 0}).AsDictionary(), mvk::corrupt_data);
}

TEST(StreamData, TheChangeIsLoggedForItsVersion) {
  Store store;
  UseSyntaxObjects(store, {{1, kStream}, {5, "8"}});
  Dictionary stream = store.GetObject({1, 0}).AsDictionary();
  store.SetCurrentVersion(2);
  stream.SetStreamData("a", 1);
  stream.SetStreamData("b", 1);
  int records = 0;
  // Both calls write in version 2 and must share one record for this node. Store::DiscardVersions
  // finds the nodes to prune through these records.
  for (const ChangeLog::Change& change : store.GetChangeLog().Changes())
    records += change.version == 2 && change.node == stream.node();
  EXPECT_EQ(records, 1);
}

TEST(NewObjects, NumbersStartAtTheTrailersSize) {
  Store store;
  UseSyntaxObjects(store, {{1, "<< >>"}});
  store.SetHighestObjectNumber(19);  // a trailer Size of 20
  EXPECT_EQ(store.NewStreamObject(), 20);
  const ObjectReference next = store.AddNewDictionaryObject();
  EXPECT_EQ(next, (ObjectReference{21, 0}));
  Dictionary stream = store.GetObject({20, 0}).AsDictionary();
  // NewStreamObject passes a null pointer with length 0, which is accepted, unlike null with
  // length 4. That call is what writes the Length entry.
  EXPECT_EQ(Describe(stream), "<</Length 0>>");
  EXPECT_EQ(StreamData(stream), "");
  EXPECT_EQ(stream.indirect_object()->state(), IndirectObject::kCreated);
  EXPECT_EQ(Describe(store.GetObject(next)), "<<>>");
  EXPECT_TRUE(store.IsModified());
}

// A file whose Size understates its objects: new numbers go past every
// object the file or the cache holds.
TEST(NewObjects, NumbersNeverMeetALiveObject) {
  Store store;
  UseSyntaxObjects(store, {{1, "<< >>"}, {2, "(two)"}, {3, "(three)"}, {5, "(five)"}});
  store.SetHighestObjectNumber(1);  // Size 2, though objects 2, 3 and 5 exist
  // Creating object 4 lifts the highest number from 1 to 4, so the next search tries 5, finds it
  // in use and settles on 6.
  store.CreateIndirectObject({4, 0}, ObjectKind::kArray);
  EXPECT_EQ(store.GetHighestObjectNumber(), 4);
  const ObjectReference created = store.AddNewDictionaryObject();
  EXPECT_EQ(created.number, 6);
  EXPECT_EQ(Describe(store.GetObject({2, 0})), "(two)");
  EXPECT_EQ(Describe(store.GetObject({5, 0})), "(five)");
  // Lowering the mark makes the search start again at 1. It passes 4 and 6, which were made in
  // memory, as well as the objects given as syntax.
  store.SetHighestObjectNumber(0);
  EXPECT_EQ(store.NewObjectNumber(), 7);  // 1 to 6 are all taken
  // A damaged object does not hold its number.
  Store damaged;
  // The dictionary is never closed, so reading it throws mvk::corrupt_data, which IsNumberInUse
  // takes to mean that the number is free.
  UseSyntaxObjects(damaged, {{1, "<< /A"}});
  damaged.SetHighestObjectNumber(0);
  EXPECT_EQ(damaged.NewObjectNumber(), 1);
  // The limit is tested before the increment, so the number never wraps to a negative one.
  store.SetHighestObjectNumber(std::numeric_limits<std::int32_t>::max());
  EXPECT_THROW(store.NewObjectNumber(), std::overflow_error);
}

TEST(NewObjects, CreatingAnExistingNumberReturnsTheObjectUnchanged) {
  Store store;
  UseSyntaxObjects(store, {{1, "(one)"}});
  Object one = store.GetObject({1, 0});
  // The kind asked for counts only when the object is new: object 1 stays a string, and nothing is
  // logged as a change.
  EXPECT_EQ(store.CreateIndirectObject({1, 0}, ObjectKind::kDictionary).get(),
            one.indirect_object());
  EXPECT_EQ(Describe(one), "(one)");
  EXPECT_FALSE(store.IsModified());
}

TEST(NewObjects, IndirectAndIdentityOrder) {
  Store store;
  UseSyntaxObjects(store, {{1, "[<< /A 1 >> << /B 2 >>]"}});
  Array array = store.GetObject({1, 0}).AsArray();
  EXPECT_TRUE(array.IsIndirect());
  EXPECT_EQ(array.AsIndirect().node(), array.node());
  EXPECT_FALSE(array.Get(0).IsIndirect());
  EXPECT_THROW(array.Get(0).AsIndirect(), mvk::corrupt_data);
  // Parsed dictionaries order as they stand in the file.
  EXPECT_TRUE(IdentityLess(array.Get(0), array.Get(1)));
  EXPECT_FALSE(IdentityLess(array.Get(1), array.Get(0)));
  EXPECT_FALSE(IdentityLess(array.Get(0), array.Get(0)));
  // Containers made in memory order as they were made; a new stream's
  // data make a newer identity still.
  Dictionary later = array.InsertNewDictionary(2);
  // Inserted at the same index, this one pushes the first to index 3. The order expected next
  // therefore follows creation, not position in the array.
  Dictionary earlier = array.InsertNewDictionary(2);
  EXPECT_TRUE(IdentityLess(later, earlier));
  later.SetStreamData("x", 1);
  EXPECT_TRUE(IdentityLess(earlier, later));
  // The value of A is an integer, which has no identity to order by.
  EXPECT_THROW(IdentityLess(array, array.Get(0).AsDictionary().Get("A")), mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::store
