// Editing a real file's store: objects read through object streams and a
// cross-reference stream (a pdflatex document with an outline), edited under
// a transaction manager, copied within the store and into another one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/foundation/base/transaction_manager.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_copier.h"
#include "engine/store/store.h"
#include "engine/store/test_values.h"
#include "tests/support/chunked_data.h"
#include "tests/support/testing.h"

namespace morvane::pdf::store {
namespace {

using folivo::testing::DrainStream;
using testing::Describe;

constexpr const char* kOutlineFile = "pypdf/006-pdflatex-outline/pdflatex-outline.pdf";

// Whether the copy has the source's structure: the same values, with
// references of the source matched one to one by references of the copy.
class GraphMatcher {
 public:
  GraphMatcher(Store& source, Store& copy) : source_(source), copy_(copy) {}

  bool SameObject(ObjectReference a, ObjectReference b) {
    auto [it, fresh] = forward_.emplace(a.number, b.number);
    if (!fresh) return it->second == b.number;
    if (!backward_.emplace(b.number, a.number).second) return false;
    return SameValue(source_.GetObject(a), copy_.GetObject(b));
  }

  bool SameValue(const Object& a, const Object& b) {
    if (a.GetKind() != b.GetKind()) return false;
    switch (a.GetKind()) {
      case ObjectKind::kReference:
        return SameObject(a.GetReference(), b.GetReference());
      case ObjectKind::kArray: {
        Array x = a.AsArray();
        Array y = b.AsArray();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
          if (!SameValue(x.GetUnresolved(i), y.GetUnresolved(i))) return false;
        return true;
      }
      case ObjectKind::kDictionary: {
        Dictionary x = a.AsDictionary();
        Dictionary y = b.AsDictionary();
        if (x.size() != y.size()) return false;
        for (auto [key, value] : x)
          if (!SameValue(value, y.GetUnresolved(key))) return false;
        return true;
      }
      default:
        return Describe(a) == Describe(b);
    }
  }

  std::size_t objects() const { return forward_.size(); }

 private:
  Store& source_;
  Store& copy_;
  std::map<std::int32_t, std::int32_t> forward_;
  std::map<std::int32_t, std::int32_t> backward_;
};

class StoreEditFile : public ::testing::Test {
 protected:
  void SetUp() override {
    FOLIVO_CORPUS_OR_SKIP(corpus);
    path_ = corpus / kOutlineFile;
    if (!std::filesystem::exists(path_)) GTEST_SKIP() << path_ << " not in the corpus";
  }
  std::unique_ptr<Store> OpenFile() {
    return std::make_unique<Store>(mvk::make_shared_file_data_store(path_.c_str()));
  }

  std::filesystem::path path_;
};

// The outline tree (items linked by Parent, First, Last, Prev and Next, with
// their titles and actions, some in object streams) copied into a store of
// its own: every object once, every link onto the copies.
TEST_F(StoreEditFile, OutlineTreeCopiedIntoAnotherStore) {
  std::unique_ptr<Store> source = OpenFile();
  const ObjectReference outlines =
      *source->GetObject({88, 0}).AsDictionary().GetOptionalReference("Outlines");
  Store target;
  target.SetHighestObjectNumber(4);
  ObjectCopier copier(*source, target);
  const std::optional<ObjectReference> copy = copier.CopyObject(outlines);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->number, 5);
  GraphMatcher matcher(*source, target);
  EXPECT_TRUE(matcher.SameObject(outlines, *copy));
  // The outlines dictionary, nine items, their titles and their actions.
  EXPECT_EQ(matcher.objects(), 28u);
  EXPECT_EQ(target.GetHighestObjectNumber(), 4 + 28);
  Dictionary first = target.GetObject(*copy).AsDictionary().GetDictionary("First");
  EXPECT_EQ(GetObjectReference(first.GetDictionary("Parent")), copy);
  EXPECT_EQ(GetObjectReference(first.GetDictionary("Next").GetDictionary("Prev")),
            GetObjectReference(first));
  EXPECT_FALSE(source->IsModified());
}

// Edits of objects read from object streams, recorded, undone and redone;
// new objects numbered from the trailer's Size.
TEST_F(StoreEditFile, EditsUnderTransactions) {
  std::unique_ptr<Store> store = OpenFile();
  transactions::TransactionManager manager(*store);
  Dictionary catalog = store->GetObject({88, 0}).AsDictionary();
  Dictionary outlines = catalog.GetDictionary("Outlines");
  const std::string before = Describe(outlines);
  ObjectReference created;
  {
    transactions::TransactionLock lock(manager, transactions::TransactionLock::kRecord);
    manager.Record(lock, transactions::NullFunctor(), transactions::NullFunctor(), {"", ""});
    outlines.SetInteger("Count", -9);
    catalog.SetName("PageMode", "UseNone");
    created = store->AddNewDictionaryObject();
    catalog.SetReference("Extra", created);
  }
  EXPECT_EQ(created, (ObjectReference{91, 0}));  // the trailer's Size
  EXPECT_EQ(outlines.GetRequiredInteger("Count"), -9);
  EXPECT_TRUE(store->IsModified());
  manager.Undo(1);
  EXPECT_EQ(Describe(outlines), before);
  EXPECT_EQ(Describe(catalog.GetRequired("PageMode")), "/UseOutlines");
  EXPECT_TRUE(catalog.Get("Extra").IsNull());
  EXPECT_FALSE(store->IsModified());
  manager.Redo(1);
  EXPECT_EQ(outlines.GetRequiredInteger("Count"), -9);
  EXPECT_EQ(Describe(catalog.Get("Extra")), "<<>>");
}

// A page's content stream copied free-standing within the store reads the
// same bytes of the file; given new data, the copy alone changes.
TEST_F(StoreEditFile, ContentStreamCopiedWithinTheStore) {
  std::unique_ptr<Store> store = OpenFile();
  Dictionary pages = store->GetObject({88, 0}).AsDictionary().GetDictionary("Pages");
  Dictionary page = pages.GetArray("Kids").GetDictionary(0);
  while (page.GetOptionalArray("Kids")) page = page.GetArray("Kids").GetDictionary(0);
  Dictionary contents = page.GetDictionary("Contents");
  const std::string data = DrainStream(contents.OpenStream(true, nullptr));
  ASSERT_FALSE(data.empty());
  Dictionary copy = store->NewIndirectObject(contents).AsDictionary();
  EXPECT_EQ(DrainStream(copy.OpenStream(true, nullptr)), data);
  copy.SetStreamData("q Q", 3);
  EXPECT_EQ(DrainStream(copy.OpenReplacedStream()), "q Q");
  EXPECT_FALSE(contents.payload().HasReplacedData());
  EXPECT_EQ(DrainStream(contents.OpenStream(true, nullptr)), data);
  // Another store cannot read this file: its copy takes the data along.
  Store target;
  ObjectCopier copier(*store, target);
  const Dictionary elsewhere = target.GetObject(copier.CopyValue(contents)).AsDictionary();
  EXPECT_EQ(DrainStream(elsewhere.OpenStream(true, nullptr)), data);
}

}  // namespace
}  // namespace morvane::pdf::store
