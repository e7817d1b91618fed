#include "engine/store/dictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/byte_string_data.h"
#include "engine/store/container_impl.h"
#include "engine/store/test_values.h"

namespace morvane::pdf::store {
namespace {

using testing::Arr;
using testing::Dict;
using testing::FixedObjects;
using testing::Int64;
using testing::MakeValue;
using testing::Name;
using testing::Null;
using testing::Ref;
using testing::Str;
using testing::V;

Dictionary MakeDict(Store& store, std::vector<V> elements) {
  return MakeValue(store, Dict{std::move(elements)}).AsDictionary();
}

TEST(DictionaryLookup, FirstOfDuplicateKeysWins) {
  Store store;
  Dictionary d = MakeDict(store, {"A", 1, "A", 2});
  EXPECT_EQ(d.Get("A").GetInteger(), 1);
}

TEST(DictionaryLookup, DanglingKeyAndOddCount) {
  Store store;
  Dictionary d = MakeDict(store, {"A", 1, "B"});
  EXPECT_EQ(d.Get("A").GetInteger(), 1);
  EXPECT_THROW(d.Get("B"), mvk::corrupt_data);  // a key without a value
  EXPECT_THROW(d.Get("Z"), mvk::corrupt_data);  // the walk ends at a value position
}

TEST(DictionaryLookup, KeyThatIsNotANameFailsEveryLookup) {
  Store store;
  Dictionary d = MakeDict(store, {1, 2});
  EXPECT_THROW(d.Get("A"), mvk::corrupt_data);
  EXPECT_THROW(d.GetUnresolved("A"), mvk::corrupt_data);
}

TEST(DictionaryLookup, ArrayValueIsNotADictionary) {
  Store store;
  Object array = MakeValue(store, Arr{{"A", 1}});
  EXPECT_THROW(ContainerImpl::FindValueNode(array.GetValue(), "A"), mvk::corrupt_data);
  EXPECT_THROW(array.AsDictionary(), mvk::corrupt_data);
}

TEST(DictionaryLookup, KeysAreCaseSensitiveAndExact) {
  Store store;
  Dictionary d = MakeDict(store, {"Type", "Page", Name{std::string("A\0B", 3)}, 7, "", 9});
  EXPECT_EQ(d.Get("Type").GetBytes(), "Page");
  EXPECT_TRUE(d.Get("type").IsNull());
  EXPECT_TRUE(d.Get("Typ").IsNull());
  EXPECT_EQ(d.Get(std::string_view("A\0B", 3)).GetInteger(), 7);
  EXPECT_TRUE(d.Get("A").IsNull());
  EXPECT_EQ(d.Get("").GetInteger(), 9);  // the empty name is a key like any other
}

TEST(DictionaryLookup, AbsentKeyIsTheSharedNullNodeWithTheStore) {
  Store store;
  Dictionary d = MakeDict(store, {"A", 1});
  Object absent = d.Get("B");
  EXPECT_TRUE(absent.IsValid());
  EXPECT_TRUE(absent.IsNull());
  EXPECT_EQ(absent.store(), &store);
  EXPECT_EQ(absent.indirect_object(), nullptr);
  EXPECT_FALSE(GetObjectReference(absent).has_value());
}

TEST(DictionaryLookup, SideObjectsAnswerForAbsentAndNullKeys) {
  Store store;
  Dictionary d = MakeDict(store, {"N", Null{}, "A", 1});
  auto attached = testing::MakeLoadedObject(&store, {0, 0}, 42);
  d.payload().AttachSideObject("Z", attached);
  d.payload().AttachSideObject("N", attached);
  d.payload().AttachSideObject("A", attached);
  EXPECT_EQ(d.Get("Z").GetInteger(), 42);
  EXPECT_EQ(d.Get("N").GetInteger(), 42);
  EXPECT_EQ(d.Get("A").GetInteger(), 1);  // a present value wins
  EXPECT_TRUE(d.GetUnresolved("Z").IsNull());
}

TEST(DictionaryLookup, HexadecimalFormIsKeptApart) {
  Store store;
  Dictionary d = MakeDict(store, {"H", Str{"AB", true}, "L", Str{"AB"}});
  const ObjectValue& h = d.Get("H").GetValue();
  const ObjectValue& l = d.Get("L").GetValue();
  EXPECT_EQ(h.bytes->view(), l.bytes->view());
  EXPECT_TRUE(h.bytes->IsHexadecimal());
  EXPECT_FALSE(l.bytes->IsHexadecimal());
}

// Every getter against every kind of stored value: the value it answers,
// or that it throws mvk::corrupt_data.
TEST(DictionaryGetters, TableOfKindsAndGetters) {
  Store store;
  FixedObjects file{{{{10, 0}, 5}, {{11, 0}, Dict{{"K", 1}}}}};
  store.SetObjectLoader(file.Loader());
  Dictionary d = MakeDict(store, {"null",        Null{},
                                  "bool",        true,
                                  "int",         3,
                                  "int64",       Int64{2147483648LL},
                                  "real",        1.0,
                                  "name",        "N",
                                  "string",      Str{"s"},
                                  "array",       Arr{{1, 2}},
                                  "dict",        Dict{{"K", 1}},
                                  "ref_int",     Ref{10},
                                  "ref_dict",    Ref{11},
                                  "ref_missing", Ref{99},
                                  "ref_bad_gen", Ref{10, 1}});
  const std::string kThrows = "throws";
  using Getter = std::function<std::string(const std::string&)>;
  struct Row {
    const char* getter;
    Getter get;
    // Expected for: absent null bool int int64 real name string array dict
    //               ref_int ref_dict ref_missing ref_bad_gen
    std::vector<std::string> expected;
  };
  auto kind = [](const Object& o) { return std::to_string(static_cast<int>(o.GetKind())); };
  const std::vector<std::string> keys = {
      "absent", "null",  "bool", "int",     "int64",    "real",        "name",
      "string", "array", "dict", "ref_int", "ref_dict", "ref_missing", "ref_bad_gen"};
  const std::string T = kThrows;
  const Row rows[] = {
      {"Get",
       [&](auto& k) { return kind(d.Get(k)); },
       {"0", "0", "1", "2", "9", "3", "4", "5", "6", "7", "2", "7", "0", "0"}},
      {"GetUnresolved",
       [&](auto& k) { return kind(d.GetUnresolved(k)); },
       {"0", "0", "1", "2", "9", "3", "4", "5", "6", "7", "8", "8", "8", "8"}},
      {"GetRequired",
       [&](auto& k) { return kind(d.GetRequired(k)); },
       {T, T, "1", "2", "9", "3", "4", "5", "6", "7", "2", "7", T, T}},
      {"GetDictionary",
       [&](auto& k) { return kind(d.GetDictionary(k)); },
       {T, T, T, T, T, T, T, T, T, "7", T, "7", T, T}},
      {"GetArray",
       [&](auto& k) { return kind(d.GetArray(k)); },
       {T, T, T, T, T, T, T, T, "6", T, T, T, T, T}},
      {"GetName",
       [&](auto& k) { return std::string(d.GetName(k).GetBytes()); },
       {T, T, T, T, T, T, "N", T, T, T, T, T, T, T}},
      {"GetString",
       [&](auto& k) { return std::string(d.GetString(k).GetBytes()); },
       {T, T, T, T, T, T, T, "s", T, T, T, T, T, T}},
      {"GetRequiredInteger",
       [&](auto& k) { return std::to_string(d.GetRequiredInteger(k)); },
       {T, T, T, "3", T, T, T, T, T, T, "5", T, T, T}},
      {"GetRequiredInteger64",
       [&](auto& k) { return std::to_string(d.GetRequiredInteger64(k)); },
       {T, T, T, "3", "2147483648", T, T, T, T, T, "5", T, T, T}},
      {"GetOptionalDictionary",
       [&](auto& k) {
         auto o = d.GetOptionalDictionary(k);
         return o ? kind(*o) : "-";
       },
       {"-", "-", T, T, T, T, T, T, T, "7", T, "7", "-", "-"}},
      {"GetOptionalArray",
       [&](auto& k) {
         auto o = d.GetOptionalArray(k);
         return o ? kind(*o) : "-";
       },
       {"-", "-", T, T, T, T, T, T, "6", T, T, T, "-", "-"}},
      {"GetOptionalName",
       [&](auto& k) {
         auto o = d.GetOptionalName(k);
         return o ? std::string(o->GetBytes()) : "-";
       },
       {"-", "-", T, T, T, T, "N", T, T, T, T, T, "-", "-"}},
      {"GetOptionalString",
       [&](auto& k) {
         auto o = d.GetOptionalString(k);
         return o ? std::string(o->GetBytes()) : "-";
       },
       {"-", "-", T, T, T, T, T, "s", T, T, T, T, "-", "-"}},
      {"GetOptionalReference",
       [&](auto& k) {
         auto o = d.GetOptionalReference(k);
         return o ? std::to_string(o->number) + " " + std::to_string(o->generation) : "-";
       },
       {"-", "-", T, T, T, T, T, T, T, T, "10 0", "11 0", "99 0", "10 1"}},
      {"GetInteger",
       [&](auto& k) { return std::to_string(d.GetInteger(k, -1)); },
       {"-1", "-1", T, "3", T, T, T, T, T, T, "5", T, "-1", "-1"}},
      {"GetNumber",
       [&](auto& k) { return std::to_string(d.GetNumber(k, -1)); },
       {"-1.000000", "-1.000000", T, "3.000000", T, "1.000000", T, T, T, T, "5.000000", T,
        "-1.000000", "-1.000000"}},
      {"GetBool",
       [&](auto& k) { return std::to_string(d.GetBool(k, false)); },
       {"0", "0", "1", T, T, T, T, T, T, T, T, T, "0", "0"}},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(row.expected.size(), keys.size()) << row.getter;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::string got;
      try {
        got = row.get(keys[i]);
      } catch (const mvk::corrupt_data&) {
        got = kThrows;
      }
      EXPECT_EQ(got, row.expected[i]) << row.getter << "(" << keys[i] << ")";
    }
  }
}

TEST(DictionaryGetters, ResultsKeepTheContextWord) {
  Store store;
  Dictionary d = MakeDict(store, {"A", Dict{{"B", 1}}});
  MorvaneContext other;
  Object with_other(d, &other);
  Dictionary inner = with_other.AsDictionary().GetDictionary("A");
  EXPECT_EQ(inner.context(), &other);
  EXPECT_EQ(inner.Get("B").context(), &other);
}

TEST(DictionaryImageEntries, TableRowsAndAbbreviations) {
  EXPECT_EQ(GetInlineImageAbbreviation(ImageEntry::kBitsPerComponent).abbreviation, "BPC");
  EXPECT_EQ(GetInlineImageAbbreviation(ImageEntry::kInterpolate).abbreviation, "I");
  EXPECT_EQ(GetInlineImageAbbreviation(ImageEntry::kIndexed).abbreviation, "I");
  EXPECT_EQ(GetInlineImageAbbreviation(ImageEntry::kDeviceRGB).name, "DeviceRGB");
  EXPECT_EQ(GetInlineImageAbbreviation(ImageEntry::kDCTDecode).abbreviation, "DCT");
  EXPECT_EQ(kInlineImageAbbreviations.size(), 20u);

  Store store;
  Dictionary d = MakeDict(store, {"BPC", 8, "BitsPerComponent", 4, "IM", true});
  EXPECT_EQ(d.GetImageEntry(ImageEntry::kBitsPerComponent, true).GetInteger(), 8);
  EXPECT_EQ(d.GetImageEntry(ImageEntry::kBitsPerComponent, false).GetInteger(), 4);
  EXPECT_TRUE(d.GetImageEntry(ImageEntry::kWidth, true).IsNull());
  EXPECT_TRUE(d.GetBooleanOr(ImageEntry::kImageMask, true, false));
  EXPECT_FALSE(d.GetBooleanOr(ImageEntry::kImageMask, false, false));
  EXPECT_THROW(d.GetBooleanOr(ImageEntry::kBitsPerComponent, true, false), mvk::corrupt_data);
}

TEST(DictionarySetInteger, ReplacesAppendsAndRefusesOtherKinds) {
  Store store;
  FixedObjects file{{{{10, 0}, 5}}};
  store.SetObjectLoader(file.Loader());
  auto object = testing::MakeLoadedObject(&store, {1, 0}, Dict{{"A", 1, "R", Ref{10}, "N", "x"}});
  store.GetObjectCache().Insert(1, object);
  Dictionary d =
      Object::FromIndirectObject(&store, store.GetIndirectObject({1, 0}, true)).AsDictionary();

  d.SetInteger("A", 2);
  EXPECT_EQ(d.Get("A").GetInteger(), 2);
  EXPECT_EQ(object->state(), IndirectObject::kModified);
  EXPECT_TRUE(store.IsModified());

  d.SetInteger("R", 6);  // the referenced object changes, not the dictionary
  EXPECT_EQ(d.Get("R").GetInteger(), 6);
  EXPECT_EQ(d.GetUnresolved("R").GetKind(), ObjectKind::kReference);
  EXPECT_EQ(store.GetIndirectObject({10, 0}, false)->state(), IndirectObject::kModified);

  d.SetInteger("New", 9);
  EXPECT_EQ(d.Get("New").GetInteger(), 9);
  EXPECT_EQ(d.size(), 4u);

  EXPECT_THROW(d.SetInteger("N", 1), mvk::corrupt_data);
  EXPECT_EQ(d.Get("N").GetBytes(), "x");
}

TEST(DictionaryIteration, EntriesInStoredOrderUnresolved) {
  Store store;
  Dictionary d = MakeDict(store, {"A", 1, "B", Ref{4}, "C", "n"});
  std::vector<std::string> keys;
  std::vector<ObjectKind> kinds;
  for (auto [key, value] : d) {
    keys.emplace_back(key);
    kinds.push_back(value.GetKind());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(kinds, (std::vector<ObjectKind>{ObjectKind::kInteger, ObjectKind::kReference,
                                            ObjectKind::kName}));
  EXPECT_EQ(d.size(), 3u);

  Dictionary odd = MakeDict(store, {"A", 1, "B"});
  auto it = odd.begin();
  ++it;
  EXPECT_NE(it, odd.end());
  EXPECT_THROW(*it, mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::store
