/*
 * Checks how typed properties read and write the settings dictionary behind a model. A test parses
 * JSON into a dictionary, makes a model over it, reads or sets properties, and compares ToJson
 * with the text expected from the storage. Nested models and array proxies are checked for
 * identity as well as content, since an edit made through them must show up in the parent. The
 * last two tests send a model through its archive form and through Python's json module.
 */
#include "pods/building-blocks/dictionary_backed_properties.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

class ModelPage : public BBDictionaryBackedProperties {
 public:
  BBProperty<int> width{this, "width"};
  BBProperty<BBObject> name{this, "name"};
};

// The properties from c to object all read the one key "n", so a single stored value can be looked
// at through each type side by side.
class ModelScan : public BBDictionaryBackedProperties {
 public:
  BBProperty<char> c{this, "n"};
  BBProperty<int> i{this, "n"};
  BBProperty<short> s{this, "n"};
  BBProperty<long> l{this, "n"};
  BBProperty<long long> q{this, "n"};
  BBProperty<unsigned char> uc{this, "n"};
  BBProperty<unsigned int> ui{this, "n"};
  BBProperty<unsigned short> us{this, "n"};
  BBProperty<unsigned long> ul{this, "n"};
  BBProperty<unsigned long long> uq{this, "n"};
  BBProperty<float> f{this, "n"};
  BBProperty<double> d{this, "n"};
  BBProperty<bool> b{this, "n"};
  BBProperty<BBObject> object{this, "n"};
  BBProperty<bool> flag{this, "flag"};
  BBProperty<BBObject> pages{this, "pages"};
  BBProperty<BBObject> cover{this, "cover"};
  BBProperty<BBObject> title{this, "title"};
  // Elements of the array under "pages" are presented as ModelPage, and so is the single
  // dictionary under "cover". The casts to ModelPage in the tests rely on these two entries.
  WrapperTable registerArrayWrappers() const override { return {{"pages", Wrapper<ModelPage>()}}; }
  WrapperTable registerDictWrappers() const override { return {{"cover", Wrapper<ModelPage>()}}; }
};

// The text must parse and have a dictionary at its top level; both are taken for granted here, so
// pass only literals that meet this.
std::shared_ptr<ModelScan> FromJson(const std::string& json) {
  const std::optional<Value> v = platform::settings::ParseJson(json);
  return BBDictionaryBackedProperties::Make<ModelScan>(**v->dictionary());
}

TEST(DictionaryBackedModels, ScalarConversionsOfEachStoredKind) {
  // The integer columns are long long so that one type can hold both -1 and 4294967295. They
  // follow the order of ModelScan's properties.
  struct Row {
    const char* json;
    long long c, i, s, l, q, uc, ui, us, ul, uq;
    double f, d;
    bool b;
  };
  // Stored numbers wrap to the width of the type: 300 as a char is 300 - 256 = 44, and -1 as an
  // unsigned short is 65535. Stored text is parsed instead: in " -7.5e1x" the int stops at the
  // point and gives -7, while the double reads on to the x and gives -75. Text too large for an
  // int stops at 2147483647.
  const Row rows[] = {
      // The text 42 reads through int and long long, not through short or unsigned.
      {R"("42")", 0, 42, 0, 0, 42, 0, 0, 0, 0, 0, 42, 42, true},
      {R"(" -7.5e1x")", 0, -7, 0, 0, -7, 0, 0, 0, 0, 0, -75, -75, false},
      {R"("yes")", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true},
      {R"("0")", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
      {R"("99999999999")", 0, 2147483647, 0, 0, 99999999999, 0, 0, 0, 0, 0, 99999999999, 99999999999, true},
      {"42", 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, true},
      {"300", 44, 300, 300, 300, 300, 44, 300, 300, 300, 300, 300, 300, true},
      {"-1", -1, -1, -1, -1, -1, 255, 4294967295, 65535, -1, -1, -1, -1, true},
      {"2.9", 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2.9f, 2.9, true},
      {"true", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, true},
      {"null", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
      {"[1]", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
  };
  for (const Row& r : rows) {
    auto m = FromJson(std::string(R"({"n": )") + r.json + "}");
    // The expected value is cast like the stored one, so the -1 row holds whether the platform's
    // char is signed or not.
    EXPECT_EQ(m->c.get(), static_cast<char>(r.c)) << r.json;
    EXPECT_EQ(m->i.get(), r.i) << r.json;
    EXPECT_EQ(m->s.get(), r.s) << r.json;
    EXPECT_EQ(m->l.get(), r.l) << r.json;
    EXPECT_EQ(m->q.get(), r.q) << r.json;
    EXPECT_EQ(m->uc.get(), r.uc) << r.json;
    EXPECT_EQ(m->ui.get(), r.ui) << r.json;
    EXPECT_EQ(m->us.get(), r.us) << r.json;
    // The table writes the largest unsigned value as -1; the cast turns it back before comparing.
    EXPECT_EQ(m->ul.get(), static_cast<unsigned long>(r.ul)) << r.json;
    EXPECT_EQ(m->uq.get(), static_cast<unsigned long long>(r.uq)) << r.json;
    EXPECT_FLOAT_EQ(m->f.get(), static_cast<float>(r.f)) << r.json;
    EXPECT_DOUBLE_EQ(m->d.get(), r.d) << r.json;
    EXPECT_EQ(m->b.get(), r.b) << r.json;
  }
  // A missing key reads as zero, and as nil through an object property, unlike a stored null.
  auto empty = BBDictionaryBackedProperties::Make<ModelScan>();
  EXPECT_EQ(empty->i.get(), 0);
  EXPECT_TRUE(empty->object.get().is_nil());
}

TEST(DictionaryBackedModels, ObjectsNullAndStrings) {
  auto m = FromJson(R"({"n": null, "title": 5})");
  // A stored null reads as the null object, not as nil; a number under a
  // string-like property is the number.
  EXPECT_TRUE(m->object.get().is_null());
  EXPECT_FALSE(m->object.get().is_nil());
  EXPECT_EQ(*m->title.get().value(), Value(5));
  // Setting nil takes the key out of the dictionary, while setting Null keeps the key with a null
  // value.
  m->title.set(BBObject());
  EXPECT_EQ(m->dict()->count("title"), 0u);
  m->title.set(BBObject::Null());
  EXPECT_TRUE(m->dict()->at("title").is_null());
  m->flag.set(true);
  // Keys come out sorted, not in the order they were set, and the bool is written as true, not 1.
  EXPECT_EQ(m->ToJson(), R"({"flag":true,"n":null,"title":null})");
}

TEST(DictionaryBackedModels, NestedAndArrayWrappersShareTheParentsDictionary) {
  auto scan = FromJson(R"({"pages": [{"width": 1}, {"width": 2}], "cover": {"width": 9}})");
  auto pages = scan->pages.get().proxy();
  ASSERT_TRUE(pages);
  EXPECT_EQ(scan->pages.get().proxy(), pages);  // the same proxy again
  ASSERT_EQ(pages->count(), 2u);
  auto first = std::static_pointer_cast<ModelPage>(pages->objectAtIndex(0));
  EXPECT_EQ(first->width.get(), 1);
  first->width.set(10);
  auto added = BBDictionaryBackedProperties::Make<ModelPage>();
  added->width.set(3);
  EXPECT_TRUE(pages->addObject(added));
  EXPECT_FALSE(pages->addObject(nullptr));  // refused: neither array changes
  // The array holds three elements by now, so index 9 lies past its end and the insertion is
  // refused.
  EXPECT_FALSE(pages->insertObject(added, 9));
  auto cover = std::static_pointer_cast<ModelPage>(scan->cover.get().model());
  ASSERT_TRUE(cover);
  EXPECT_EQ(scan->cover.get().model(), cover);
  cover->name.set(BBObject(Value("front")));
  EXPECT_EQ(scan->ToJson(),
            R"({"cover":{"name":"front","width":9},"pages":[{"width":10},{"width":2},{"width":3}]})");
  // The widths go from 10, 2, 3 to 10, 3, then to 10, and the replacement leaves 3.
  pages->removeObjectAtIndex(1);
  pages->removeLastObject();
  pages->replaceObjectAtIndex(0, added);
  EXPECT_EQ(scan->ToJson(), R"({"cover":{"name":"front","width":9},"pages":[{"width":3}]})");

  // Setting an array of models and a model.
  auto other = BBDictionaryBackedProperties::Make<ModelPage>();
  other->width.set(4);
  // The null pointer in the list ends up as an empty dictionary, so the elements after it would
  // keep their index.
  scan->pages.set(BBObject(std::vector<BBModelPtr>{other, nullptr}));
  scan->cover.set(BBObject(BBModelPtr(other)));
  // One model now stands in "pages" and in "cover". Changing it after both were set shows that
  // they share its dictionary and hold no copy.
  other->width.set(5);
  EXPECT_EQ(scan->ToJson(), R"({"cover":{"width":5},"pages":[{"width":5},{}]})");
  EXPECT_EQ(scan->cover.get().model(), other);
  // A plain value replaces the presentation.
  scan->cover.set(BBObject(Value(Dictionary{{"width", 6}})));
  EXPECT_EQ(std::static_pointer_cast<ModelPage>(scan->cover.get().model())->width.get(), 6);
}

TEST(DictionaryBackedModels, ElementsThatAreNoDictionariesAreKept) {
  auto scan = FromJson(R"({"pages": [{"width": 1}, 7, null]})");
  auto pages = scan->pages.get().proxy();
  ASSERT_EQ(pages->count(), 3u);
  // An element that cannot be wrapped gives a null model but still counts, so a null result is
  // distinct from an index past the end, which throws.
  EXPECT_FALSE(pages->objectAtIndex(1));
  EXPECT_THROW(pages->objectAtIndex(3), std::out_of_range);
  EXPECT_EQ(scan->ToJson(), R"({"pages":[{"width":1},7,null]})");
}

TEST(DictionaryBackedModels, ArchivesRoundTrip) {
  auto scan = FromJson(R"({"pages": [{"width": 1}], "cover": {"width": 2}, "n": "text"})");
  // This read makes the array proxy first, so the archive is taken from a model whose nested part
  // is already in use.
  scan->pages.get();
  const std::string archive = scan->encodeWithCoder();
  auto back = BBDictionaryBackedProperties::initWithCoder<ModelScan>(archive);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToJson(), scan->ToJson());
  // A decoded model makes its nested models again on first read.
  EXPECT_EQ(std::static_pointer_cast<ModelPage>(back->pages.get().proxy()->objectAtIndex(0))->width.get(), 1);
  EXPECT_FALSE(BBDictionaryBackedProperties::initWithCoder<ModelScan>("not an archive"));
  // This archive decodes well, but its top value is an array, and a model needs a dictionary.
  EXPECT_FALSE(BBDictionaryBackedProperties::initWithCoder<ModelScan>(platform::settings::Encode(Value(Array{}))));
}

TEST(DictionaryBackedModels, PythonReadsTheJsonBackEqual) {
  testing::TestFolders folders;
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the comparison fails if the
  // number passes through one on its way.
  auto scan = FromJson(R"({"pages": [{"width": 1, "name": "é \"quoted\""}], "ratio": 0.1, "big": 9007199254740993})");
  std::static_pointer_cast<ModelPage>(scan->pages.get().proxy()->objectAtIndex(0))->width.set(-2);
  scan->flag.set(false);
  const std::string path = folders.root() + "/model.json";
  // The temporary stream closes at the end of the statement, so the file is complete before Python
  // opens it.
  std::ofstream(path) << scan->ToJson();
  const std::string expected =
      R"({"pages": [{"width": -2, "name": "\u00e9 \"quoted\""}], "ratio": 0.1, "big": 9007199254740993, "flag": false})";
  // The expected text goes to the shell in single quotes and so must contain none. The type of
  // "flag" is tested apart because Python counts False and 0 as equal.
  const std::string command = "python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); b=json.loads(sys.argv[2]); "
                              "sys.exit(0 if a==b and type(a[\"flag\"]) is bool else 1)' " +
                              path + " '" + expected + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << scan->ToJson();
}

}  // namespace
}  // namespace pods
