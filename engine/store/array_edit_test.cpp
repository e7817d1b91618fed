// The array setters over objects parsed from PDF syntax: appending,
// inserting, editing and removing, what each version reads afterwards and
// what is marked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/testing/pdf_syntax.h"
#include "engine/store/test_values.h"

namespace morvane::pdf::store {
namespace {

using testing::Describe;
using testing::UseSyntaxObjects;

// One row of the setter table. The expected text is in the notation Describe writes, where a real
// shows as r:0.5 and a reference as 5 0 R.
struct Case {
  std::string name;
  std::string array;  // object 1, in PDF syntax
  std::function<void(const Array&)> edit;
  std::string expected;  // object 1 afterwards, or "corrupt_data"
};

// The rows sit on the edges of the index rule (at 0, in the middle, at n, past n) and on the kind
// rule, with edits that a setter accepts and edits that it refuses.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"append at n", "[1 2 3]", [](auto& a) { a.SetInteger(3, 9, false); }, "[1 2 3 9]"},
      {"index past n", "[1 2 3]", [](auto& a) { a.SetInteger(4, 9, true); }, "corrupt_data"},
      {"insert at 0", "[1 2]", [](auto& a) { a.SetInteger(0, 9, true); }, "[9 1 2]"},
      {"insert at n", "[1 2]", [](auto& a) { a.SetInteger(2, 9, true); }, "[1 2 9]"},
      {"insert in the middle", "[1 2]", [](auto& a) { a.SetInteger(1, 9, true); }, "[1 9 2]"},
      {"replace", "[1 2 3]", [](auto& a) { a.SetInteger(1, 9, false); }, "[1 9 3]"},
      {"replace a name with an integer", "[/A]", [](auto& a) { a.SetInteger(0, 9, false); },
       "corrupt_data"},
      {"real always replaces", "[1 2]", [](auto& a) { a.SetReal(0, 0.5); }, "[r:0.5 2]"},
      {"real appended", "[1 2]", [](auto& a) { a.SetReal(2, 0.5); }, "[1 2 r:0.5]"},
      {"real over a name", "[/A]", [](auto& a) { a.SetReal(0, 0.5); }, "corrupt_data"},
      {"name inserted", "[1]", [](auto& a) { a.SetName(0, "N", true); }, "[/N 1]"},
      {"name replaced", "[/A /B]", [](auto& a) { a.SetName(1, "C", false); }, "[/A /C]"},
      {"null name", "[/A]", [](auto& a) { a.SetName(0, nullptr, false); }, "corrupt_data"},
      {"string keeps hexadecimal form", "[<41>]", [](auto& a) { a.SetString(0, "z", 1, false); },
       "[<z>]"},
      {"string inserted", "[1]", [](auto& a) { a.SetString(1, "s", 1, true); }, "[1 (s)]"},
      {"null bytes with a length", "[1]", [](auto& a) { a.SetString(0, nullptr, 1, true); },
       "corrupt_data"},
      {"reference over a dictionary", "[<< >> 1]",
       [](auto& a) {
         // A reference may replace an element of another kind, here a direct dictionary, where
         // SetInteger over a name is refused.
         a.SetReference(0, {5, 0}, false);
       },
       "[5 0 R 1]"},
      {"reference inserted", "[1]",
       [](auto& a) {
         // The same call with insert set: the old element moves to index 1 instead of being
         // replaced.
         a.SetReference(0, {5, 0}, true);
       },
       "[5 0 R 1]"},
      {"new array inserted", "[1 2]", [](auto& a) { a.InsertNewArray(1).SetInteger(0, 7, false); },
       "[1 [7] 2]"},
      {"new dictionary appended", "[1]",
       [](auto& a) { a.InsertNewDictionary(1).SetName("T", "X"); }, "[1 <</T /X>>]"},
      {"new array past n", "[1]", [](auto& a) { a.InsertNewArray(2); }, "corrupt_data"},
      {"remove", "[1 2 3]", [](auto& a) { a.Remove(1); }, "[1 3]"},
      {"remove the last", "[1 2 3]", [](auto& a) { a.Remove(2); }, "[1 2]"},
      {"remove at n", "[1 2 3]", [](auto& a) { a.Remove(3); }, "corrupt_data"},
  };
  return cases;
}

// Each row gets a fresh store and makes its edit in version 1. A refused edit must leave the store
// unmarked and the array's text as it was; an accepted one must mark the store and stay invisible
// in version 0.
TEST(ArrayEdit, Setters) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Store store;
    UseSyntaxObjects(store, {{1, c.array}});
    Array array = store.GetObject({1, 0}).AsArray();
    const std::string before = Describe(array);
    // The handle was made in version 0 and is used on after the switch, so the rows also show that
    // a handle follows the current version.
    store.SetCurrentVersion(1);
    std::string outcome;
    try {
      c.edit(array);
      // Skipped when the edit throws; the handler then supplies the word that refused rows expect.
      outcome = Describe(array);
    } catch (const mvk::corrupt_data&) {
      outcome = "corrupt_data";
    }
    EXPECT_EQ(outcome, c.expected);
    const bool refused = c.expected == "corrupt_data";
    EXPECT_EQ(store.IsModified(), !refused);
    if (refused) { EXPECT_EQ(Describe(array), before); }
    store.SetCurrentVersion(0);
    EXPECT_EQ(Describe(array), before);
  }
}

// Insertions and removals in successive versions: every version reads its
// own sequence, whichever order they are visited in.
TEST(ArrayEdit, EveryVersionKeepsItsSequence) {
  Store store;
  UseSyntaxObjects(store, {{1, "[1 2]"}});
  Array array = store.GetObject({1, 0}).AsArray();
  store.SetCurrentVersion(1);
  array.SetInteger(0, 10, true);  // [10 1 2]
  store.SetCurrentVersion(2);
  array.SetInteger(2, 20, true);  // [10 1 20 2]
  array.Remove(1);                // [10 20 2]
  store.SetCurrentVersion(3);
  // The array has three elements here, so index 3 appends although insert is false.
  array.SetInteger(3, 30, false);  // [10 20 2 30]
  array.SetInteger(0, 31, true);   // [31 10 20 2 30]
  // Indexed by version number; entry 0 is the array as parsed.
  const std::vector<std::string> expected = {"[1 2]", "[10 1 2]", "[10 20 2]", "[31 10 20 2 30]"};
  // The order jumps both ways and visits each version twice, so a read that depended on the
  // version visited before would show up.
  for (std::uint64_t version : {3, 0, 2, 1, 3, 1, 0, 2}) {
    store.SetCurrentVersion(version);
    EXPECT_EQ(Describe(array), expected[version]) << "version " << version;
  }
}

// An insertion places a new node: handles to the other elements keep
// reading their own values, and each element edits the value it showed.
TEST(ArrayEdit, HandlesToElementsSurviveAnInsertion) {
  Store store;
  UseSyntaxObjects(store, {{1, "[<< /K 1 >> (s)]"}});
  Array array = store.GetObject({1, 0}).AsArray();
  // Both handles are taken before the insertions, while their elements are at index 0 and 1.
  Dictionary first = array.GetDictionary(0);
  Object second = array.Get(1);
  store.SetCurrentVersion(1);
  array.InsertNewDictionary(0);
  // Index 1 is now the old first element, so the name goes between the new dictionary and that
  // one.
  array.SetName(1, "N", true);
  EXPECT_EQ(Describe(array), "[<<>> /N <</K 1>> (s)]");
  EXPECT_EQ(Describe(first), "<</K 1>>");
  EXPECT_EQ(Describe(second), "(s)");
  // The dictionary has moved from index 0 to index 2. A handle that remembered its position would
  // change the new, empty dictionary instead.
  first.SetInteger("K", 2);
  second.ReplaceString("t", 1);
  EXPECT_EQ(Describe(array), "[<<>> /N <</K 2>> (t)]");
  // The edits made through the old handles belong to version 1 as well, so version 0 still shows K
  // as 1 and the string as s.
  store.SetCurrentVersion(0);
  EXPECT_EQ(Describe(array), "[<</K 1>> (s)]");
}

// The list-level insertions the higher layers use, and the element nodes
// the writer reads.
TEST(ArrayEdit, ListInsertionsAndElementNodes) {
  Store store;
  UseSyntaxObjects(store, {{1, "[1 2]"}});
  Array array = store.GetObject({1, 0}).AsArray();
  // Works on the container beneath the handle, so the index check tested below is the list's own
  // and not that of the Array setters.
  ContainerImpl& payload = *array.GetValue().container;
  store.SetCurrentVersion(1);
  // Step by step: [1 2] becomes [1 5 2], then [4 0 R 1 5 2], and the container then goes in at
  // index 4, the end.
  payload.elements().InsertIntegerBefore(1, 5);
  payload.elements().InsertReferenceBefore(0, {4, 0});
  // The last argument, true, makes the new element a dictionary, shown as <<>> below.
  payload.elements().InsertContainerBefore(
      4, ContainerImpl::NewInMemory(array.Arena(), array.indirect_object()), true);
  EXPECT_EQ(Describe(array), "[4 0 R 1 5 2 <<>>]");
  // With five elements, inserting at 5 would still append, so 6 is the first index refused.
  // Reading a node needs an existing element, so there 5 already fails.
  EXPECT_THROW(payload.elements().InsertIntegerBefore(6, 0), mvk::corrupt_data);
  EXPECT_EQ(payload.GetElementNode(2)->GetCurrentValue()->integer, 5);
  EXPECT_THROW(payload.GetElementNode(5), mvk::corrupt_data);
  // Compares node identity, not values: iterating and indexing must reach the same stored node.
  EXPECT_EQ((*(array.cbegin() + 2)).node(), array.Get(2).node());
  store.SetCurrentVersion(0);
  EXPECT_EQ(Describe(array), "[1 2]");
  // In version 0 node 1 is the 2 again, while in version 1 that index holds the 1.
  EXPECT_EQ(payload.GetElementNode(1)->GetCurrentValue()->integer, 2);
}

// An element that is a reference is edited in the object it names.
TEST(ArrayEdit, ReferencedElementIsEditedInItsOwnObject) {
  Store store;
  UseSyntaxObjects(store, {{1, "[2 0 R]"}, {2, "5"}});
  Array array = store.GetObject({1, 0}).AsArray();
  store.SetCurrentVersion(1);
  // The setter resolves the element first, so object 2 becomes 6 and is marked, while the array
  // keeps its reference and its as-read state.
  array.SetInteger(0, 6, false);
  EXPECT_EQ(Describe(array), "[2 0 R]");
  EXPECT_EQ(store.GetObject({2, 0}).GetInteger(), 6);
  EXPECT_EQ(store.GetObject({2, 0}).indirect_object()->state(), IndirectObject::kModified);
  EXPECT_EQ(array.indirect_object()->state(), IndirectObject::kAsRead);
  array.SetReference(0, {3, 0}, false);  // the element itself, unresolved
  EXPECT_EQ(Describe(array), "[3 0 R]");
  EXPECT_EQ(array.indirect_object()->state(), IndirectObject::kModified);
}

// Removing an in-memory object gives up one pin of the array's object; the
// last one lets the object go.
TEST(ArrayEdit, RemovingAnInMemoryObjectReleasesAPin) {
  Store store;
  UseSyntaxObjects(store, {{1, "[1]"}});
  Array array = store.GetObject({1, 0}).AsArray();
  std::shared_ptr<IndirectObject> owner = store.GetIndirectObject({1, 0}, false);
  Object scratch = store.NewIndirectObject(store.GetObject({1, 0}));
  ObjectList& elements = array.GetValue().container->elements();
  // Counted once the handles above exist, so that a later difference comes from the pins alone.
  const long holders = owner.use_count();
  // Appending at list level takes no pin, so the loop adds one by hand for each element. The array
  // then has three elements and its object two pins.
  for (int i = 0; i < 2; ++i) {
    elements.AppendInMemoryObject(scratch.owner());
    store.Pin(owner);
  }
  EXPECT_EQ(store.PinCount(1), 2u);
  // Two pins add a single holder: the table counts the pins but holds the object once.
  EXPECT_EQ(owner.use_count(), holders + 1);  // the pin table's
  // The second in-memory element moves down to index 1 after this, which is why the next removal
  // uses the same index.
  array.Remove(1);
  EXPECT_EQ(store.PinCount(1), 1u);
  array.Remove(1);
  EXPECT_EQ(store.PinCount(1), 0u);
  // With the last pin gone the table drops its hold, and the count is back where it was before the
  // loop.
  EXPECT_EQ(owner.use_count(), holders);
  EXPECT_EQ(Describe(array), "[1]");
  EXPECT_TRUE(store.IsModified());  // the writer must write the shorter array
  array.Remove(0);                  // not an in-memory object: no pin to give up
  EXPECT_EQ(store.PinCount(1), 0u);
}

}  // namespace
}  // namespace morvane::pdf::store
