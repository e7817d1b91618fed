// The dictionary setters over objects parsed from PDF syntax: what each
// version reads afterwards, what is marked, and which edits are refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/testing/pdf_syntax.h"
#include "engine/store/test_values.h"

namespace morvane::pdf::store {
namespace {

using testing::Describe;
using testing::UseSyntaxObjects;

// One row of the setter table: an edit and the text object 1 must read as afterwards. The text
// "corrupt_data" is both what Outcome returns for the exception and the flag that makes the test
// expect no change and no mark.
struct DictionaryCase {
  std::string name;
  std::string dictionary;  // object 1, in PDF syntax
  std::function<void(const Dictionary&)> edit;
  std::string expected;  // object 1 afterwards, or "corrupt_data"
};

// Expected texts carry the kind as well as the value: "i64:" stands before a 64-bit integer and
// "r:" before a real. So 1LL << 40 written over the integer 1 must read i64:1099511627776, which
// shows that the entry changed width and not just its number.
const std::vector<DictionaryCase>& DictionaryCases() {
  static const std::vector<DictionaryCase> cases = {
      {"integer replaced", "<< /A 1 /B 2 >>", [](auto& d) { d.SetInteger("A", 5); },
       "<</A 5 /B 2>>"},
      {"integer appended", "<< /A 1 >>", [](auto& d) { d.SetInteger("B", 5); }, "<</A 1 /B 5>>"},
      {"explicit null replaced", "<< /A null /B 2 >>", [](auto& d) { d.SetInteger("A", 5); },
       "<</A 5 /B 2>>"},
      {"reference to nothing replaced", "<< /A 9 0 R >>", [](auto& d) { d.SetInteger("A", 5); },
       "<</A 5>>"},
      {"integer over a name", "<< /A /N >>", [](auto& d) { d.SetInteger("A", 5); }, "corrupt_data"},
      {"integer over a 64-bit integer", "<< /A 4294967296 >>",
       [](auto& d) { d.SetInteger("A", 5); }, "corrupt_data"},
      {"64-bit over an integer", "<< /A 1 >>", [](auto& d) { d.SetInteger64("A", 1LL << 40); },
       "<</A i64:1099511627776>>"},
      {"64-bit over a 64-bit integer", "<< /A 4294967296 >>",
       [](auto& d) { d.SetInteger64("A", 7); }, "<</A i64:7>>"},
      {"real over an integer", "<< /A 3 >>", [](auto& d) { d.SetReal("A", 2.5); }, "<</A r:2.5>>"},
      {"real over a real", "<< /A 3.5 >>", [](auto& d) { d.SetReal("A", -1); }, "<</A r:-1>>"},
      {"real over a string", "<< /A (x) >>", [](auto& d) { d.SetReal("A", 1); }, "corrupt_data"},
      {"real into a null", "<< /A null >>", [](auto& d) { d.SetReal("A", 0.5); }, "<</A r:0.5>>"},
      {"boolean replaced", "<< /A true >>", [](auto& d) { d.SetBoolean("A", false); },
       "<</A false>>"},
      {"boolean over an integer", "<< /A 0 >>", [](auto& d) { d.SetBoolean("A", true); },
       "corrupt_data"},
      {"name replaced", "<< /Type /Old >>", [](auto& d) { d.SetName("Type", "New"); },
       "<</Type /New>>"},
      {"name over an integer", "<< /Type 1 >>", [](auto& d) { d.SetName("Type", "New"); },
       "corrupt_data"},
      {"null name", "<< >>", [](auto& d) { d.SetName("Type", nullptr); }, "corrupt_data"},
      {"literal string replaced", "<< /S (old) >>", [](auto& d) { d.SetString("S", "ab", 2); },
       "<</S (ab)>>"},
      {"hexadecimal string stays hexadecimal", "<< /S <4142> >>",
       [](auto& d) { d.SetString("S", "xyz", 3); }, "<</S <xyz>>>"},
      {"string appended as literal", "<< >>", [](auto& d) { d.SetString("S", "a\0b", 3); },
       "<</S (a\\x00b)>>"},
      {"null bytes with a length", "<< /S (x) >>", [](auto& d) { d.SetString("S", nullptr, 2); },
       "corrupt_data"},
      {"empty string from null bytes", "<< /S (x) >>",
       [](auto& d) { d.SetString("S", nullptr, 0); }, "<</S ()>>"},
      {"reference over a dictionary", "<< /D << /X 1 >> >>",
       [](auto& d) {
         // Object 4 is not set up in the store, and the edit must still succeed: a reference can
         // be stored before its target exists. The old value's kind does not matter either, unlike
         // with the value setters.
         d.SetReference("D", {4, 0});
       },
       "<</D 4 0 R>>"},
      {"reference over a reference", "<< /D 3 0 R >>",
       [](auto& d) {
         // SetReference looks the key up unresolved, so the entry itself changes and object 3 is
         // left alone. The generation must be carried over too, hence 4 1 and not 4 0.
         d.SetReference("D", {4, 1});
       },
       "<</D 4 1 R>>"},
      {"reference appended", "<< /A 1 >>",
       [](auto& d) {
         // An absent key takes the other path, through PlaceValue, which appends the key and its
         // value after the existing entries.
         d.SetReference("P", {2, 0});
       },
       "<</A 1 /P 2 0 R>>"},
      {"remove", "<< /A 1 /B 2 /C 3 >>", [](auto& d) { d.Remove("B"); }, "<</A 1 /C 3>>"},
      {"remove the first of two", "<< /A 1 /A 2 >>", [](auto& d) { d.Remove("A"); }, "<</A 2>>"},
      {"remove absent", "<< /A 1 >>", [](auto& d) { d.Remove("Z"); }, "<</A 1>>"},
      // A last key without a value is read with null for value.
      {"remove past a key without a value", "<< /A 1 /B >>", [](auto& d) { d.Remove("Z"); },
       "<</A 1 /B null>>"},
      {"new dictionary", "<< /A 1 >>",
       [](auto& d) { d.GetOrCreateDictionary("D").SetInteger("X", 1); }, "<</A 1 /D <</X 1>>>>"},
      {"existing dictionary", "<< /D << /Y 2 >> >>",
       [](auto& d) { d.GetOrCreateDictionary("D").SetInteger("X", 1); }, "<</D <</Y 2 /X 1>>>>"},
      {"dictionary over an array", "<< /D [ ] >>", [](auto& d) { d.GetOrCreateDictionary("D"); },
       "corrupt_data"},
      {"new array over a null", "<< /K null >>",
       [](auto& d) { d.GetOrCreateArray("K").SetInteger(0, 4, false); }, "<</K [4]>>"},
      {"array over an integer", "<< /K 1 >>", [](auto& d) { d.GetOrCreateArray("K"); },
       "corrupt_data"},
  };
  return cases;
}

// Runs the edit and turns its result into text. Object 1 is fetched from the store again, so the
// text is what a new reader sees and not just what the edited handle shows. An exception of
// another type is not caught and fails the test.
std::string Outcome(const DictionaryCase& c, Store& store, Dictionary& dictionary) {
  try {
    c.edit(dictionary);
  } catch (const mvk::corrupt_data&) {
    return "corrupt_data";
  }
  return Describe(store.GetObject({1, 0}));
}

TEST(DictionaryEdit, Setters) {
  for (const DictionaryCase& c : DictionaryCases()) {
    SCOPED_TRACE(c.name);
    Store store;
    // Each row gets its own store, so marks and versions from one edit cannot leak into the next.
    // Object 3 is there as the target of the row that starts with 3 0 R.
    UseSyntaxObjects(store, {{1, c.dictionary}, {3, "<< >>"}});
    Dictionary dictionary = store.GetObject({1, 0}).AsDictionary();
    const std::string before = Describe(dictionary);
    // The baseline text must be taken before this switch: the edit then lands in version 1, and
    // version 0 can be compared with the baseline at the end.
    store.SetCurrentVersion(1);
    EXPECT_EQ(Outcome(c, store, dictionary), c.expected);
    const bool refused = c.expected == "corrupt_data";
    // Refused edits change nothing, in any version, and mark nothing.
    EXPECT_EQ(store.IsModified(), !refused);
    // An accepted edit need not change the text: removing the absent key Z leaves <</A 1>> as it
    // was, yet the object must be marked.
    EXPECT_EQ(dictionary.indirect_object()->state(),
              refused ? IndirectObject::kAsRead : IndirectObject::kModified);
    // Version 1 is still current here, so this looks at the version the edit was aimed at.
    if (refused) EXPECT_EQ(Describe(dictionary), before);
    store.SetCurrentVersion(0);
    // Accepted edits are held to this as well: "integer replaced" reads /A 5 in version 1 and must
    // read /A 1 again in version 0.
    EXPECT_EQ(Describe(dictionary), before);
  }
}

// An edit behind a reference changes the referenced object and marks it,
// not the dictionary that refers to it.
TEST(DictionaryEdit, ReferencedValueIsEditedInItsOwnObject) {
  Store store;
  UseSyntaxObjects(store, {{1, "<< /N 2 0 R /L 3 0 R >>"}, {2, "/Old"}, {3, "[ 1 ]"}});
  Dictionary dictionary = store.GetObject({1, 0}).AsDictionary();
  store.SetCurrentVersion(1);
  dictionary.SetName("N", "New");
  // References are described as stored, so this text shows that N still points to object 2. The
  // new name has to be looked for in that object.
  EXPECT_EQ(Describe(dictionary), "<</N 2 0 R /L 3 0 R>>");
  EXPECT_EQ(Describe(store.GetObject({2, 0})), "/New");
  EXPECT_EQ(store.GetObject({2, 0}).indirect_object()->state(), IndirectObject::kModified);
  EXPECT_EQ(dictionary.indirect_object()->state(), IndirectObject::kAsRead);
  // Get resolves L, so the array returned belongs to object 3 and no new one is made. This call
  // also marks the dictionary, so the check for kAsRead has to come before it.
  EXPECT_EQ(dictionary.GetOrCreateArray("L").indirect_object()->number(), 3);
  store.SetCurrentVersion(0);
  EXPECT_EQ(Describe(store.GetObject({2, 0})), "/Old");
}

// The value written over an explicit null is the one every later read
// returns, and it keeps the key's place.
TEST(DictionaryEdit, WrittenValueIsReadBackWhereANullWas) {
  Store store;
  // Count is there twice on purpose. Look-up stops at the first entry, so a value appended at the
  // end would stay hidden behind the null.
  UseSyntaxObjects(store, {{1, "<< /Count null /Kids [] /Count 3 >>"}});
  Dictionary dictionary = store.GetObject({1, 0}).AsDictionary();
  store.SetCurrentVersion(1);
  dictionary.SetInteger("Count", 2);
  EXPECT_EQ(dictionary.GetRequiredInteger("Count"), 2);
  dictionary.SetInteger("Count", 4);  // now a replacement
  EXPECT_EQ(dictionary.GetRequiredInteger("Count"), 4);
  // The second Count keeps its 3: both edits went to the first entry.
  EXPECT_EQ(Describe(dictionary), "<</Count 4 /Kids [] /Count 3>>");
}

// Every version keeps its own value, 64-bit cells included.
TEST(DictionaryEdit, EachVersionReadsItsOwnValue) {
  Store store;
  UseSyntaxObjects(store, {{1, "<< /N 1 >>"}});
  Dictionary dictionary = store.GetObject({1, 0}).AsDictionary();
  store.SetCurrentVersion(1);
  // 5000000000 is above 2147483647, the largest 32-bit integer, so the entry has to change width
  // in this version.
  dictionary.SetInteger64("N", 5000000000);
  store.SetCurrentVersion(2);
  dictionary.SetInteger64("N", 6000000000);
  dictionary.SetInteger64("N", 7000000000);  // the same version again: replaced
  store.SetCurrentVersion(1);
  // The reads come after all the writes and go through the versions out of order, so a value
  // overwritten by a later version would show up here.
  EXPECT_EQ(dictionary.GetRequiredInteger64("N"), 5000000000);
  store.SetCurrentVersion(0);
  // Version 0 still holds the plain integer as parsed, which the 64-bit getter accepts as well.
  EXPECT_EQ(dictionary.GetRequiredInteger64("N"), 1);
  store.SetCurrentVersion(2);
  EXPECT_EQ(dictionary.GetRequiredInteger64("N"), 7000000000);
  int records = 0;
  for (const ChangeLog::Change& change : store.GetChangeLog().Changes())
    records += change.version == 2;
  // Two writes in version 2 leave a single record: the log notes that the object changed in a
  // version, not how often.
  EXPECT_EQ(records, 1);
}

// Free-standing objects are not versioned and never marked.
TEST(DictionaryEdit, FreeStandingDictionaryIsNotVersioned) {
  Store store;
  // The writes happen under version 4 and are read back under version 0. A versioned object would
  // not show them there.
  store.SetCurrentVersion(4);
  Dictionary scratch = store.NewUncachedDictionary();
  scratch.SetInteger("A", 1);
  // The new array is created with the dictionary's own indirect object as its owner, so a write
  // inside it must stay unversioned and unmarked too.
  scratch.GetOrCreateArray("B").SetName(0, "X", false);
  store.SetCurrentVersion(0);
  EXPECT_EQ(Describe(scratch), "<</A 1 /B [/X]>>");
  EXPECT_FALSE(store.IsModified());
  EXPECT_TRUE(store.GetChangeLog().Changes().empty());
  EXPECT_EQ(scratch.indirect_object()->state(), IndirectObject::kAsRead);
}

// Look-ups that find nothing end at one shared null node, so a write to it would appear wherever a
// value is missing. Both ways to such a handle are tried: an object number the store lacks, and a
// default-made Object.
TEST(DictionaryEdit, TheSharedNullIsNeverWritten) {
  Store store;
  EXPECT_THROW(store.GetObject({7, 0}).ReplaceWithReference({1, 0}), mvk::corrupt_data);
  EXPECT_THROW(Object().ReplaceWithReference({1, 0}), mvk::corrupt_data);
  // Looked up afresh after the refused writes, the missing object must still read as null.
  EXPECT_TRUE(store.GetObject({7, 0}).IsNull());
}

}  // namespace
}  // namespace morvane::pdf::store
