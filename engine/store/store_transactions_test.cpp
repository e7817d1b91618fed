// Edits of a store recorded by a transaction manager: what every version
// reads through edit, undo, redo and edit-after-undo sequences, the saved
// state, and documents edited at once on engine threads.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/page_tree_edit.h"
#include "engine/store/store.h"
#include "engine/store/testing/pdf_syntax.h"
#include "engine/store/test_values.h"
#include "tests/support/guarded_thread.h"

namespace morvane::pdf::store {
namespace {

using testing::Describe;
using testing::StreamData;
using testing::UseSyntaxObjects;
using transactions::NullFunctor;
using transactions::TransactionLock;
using transactions::TransactionManager;

// A document: a store over objects in PDF syntax, with its manager.
struct ManagedDocument {
  explicit ManagedDocument(std::map<std::int32_t, std::string> objects) {
    UseSyntaxObjects(store, std::move(objects));
  }

  // Records an edit and makes its changes under the new version.
  template <class Changes>
  std::uint64_t Edit(const std::string& label, Changes edit) {
    TransactionLock lock(manager, TransactionLock::kRecord);
    const std::uint64_t version =
        manager.Record(lock, NullFunctor(), NullFunctor(), {"Undo " + label, "Redo " + label});
    edit();
    return version;
  }
  // Records an edit that may be refused: one that throws is given up.
  template <class Changes>
  bool TryEdit(const std::string& label, Changes edit) {
    {
      TransactionLock lock(manager, TransactionLock::kRecord);
      manager.RecordPending(lock, {NullFunctor(), NullFunctor()}, {"Undo " + label, "Redo " + label});
    }
    try {
      edit();
    } catch (const std::runtime_error&) {
      manager.AbandonPending();
      return false;
    }
    manager.CommitPending();
    return true;
  }

  Store store;
  TransactionManager manager{store};
};

constexpr const char* kPage = "<< /Type /Page /Rotate 0 /Annots [10 0 R 11 0 R] /Contents 3 0 R >>";
constexpr const char* kContents = "<< /Length 2 >>\nstream\nq Q\nendstream";

struct Snapshot {
  std::string page;
  std::string contents;
  std::string data;
  bool operator==(const Snapshot&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
  return out << s.page << " | " << s.contents << " | " << s.data;
}

Snapshot Read(ManagedDocument& document) {
  Dictionary contents = document.store.GetObject({3, 0}).AsDictionary();
  return {Describe(document.store.GetObject({1, 0})), Describe(contents.GetUnresolved("Length")),
          StreamData(contents)};
}

TEST(StoreTransactions, EditUndoRedoAndEditAfterUndo) {
  ManagedDocument document({{1, kPage}, {3, kContents}});
  Dictionary page = document.store.GetObject({1, 0}).AsDictionary();
  Dictionary contents = document.store.GetObject({3, 0}).AsDictionary();
  const IdentityRecord parsed = ObjectImpl::CurrentVersionSlot(contents.payload());
  std::vector<Snapshot> versions = {Read(document)};

  document.Edit("rotate", [&] {
    page.SetInteger("Rotate", 90);
    page.GetArray("Annots").SetReference(0, {12, 0}, true);
  });
  versions.push_back(Read(document));
  document.Edit("annotate", [&] {
    page.GetArray("Annots").Remove(1);
    page.SetName("Tabs", "S");
    contents.SetStreamData("q 1 0 0 1 0 0 cm Q", 18);
  });
  versions.push_back(Read(document));
  document.Edit("draw", [&] {
    contents.SetStreamData("0 g", 3);
    page.Remove("Tabs");
  });
  versions.push_back(Read(document));

  const std::vector<Snapshot> expected = {
      {"<</Type /Page /Rotate 0 /Annots [10 0 R 11 0 R] /Contents 3 0 R>>", "2", "file"},
      {"<</Type /Page /Rotate 90 /Annots [12 0 R 10 0 R 11 0 R] /Contents 3 0 R>>", "2", "file"},
      {"<</Type /Page /Rotate 90 /Annots [12 0 R 11 0 R] /Contents 3 0 R /Tabs /S>>", "18",
       "q 1 0 0 1 0 0 cm Q"},
      {"<</Type /Page /Rotate 90 /Annots [12 0 R 11 0 R] /Contents 3 0 R>>", "3", "0 g"},
  };
  EXPECT_EQ(versions, expected);

  // Back and forth: every step reads its version exactly.
  for (int step : {3, 2, 1, 0}) {
    EXPECT_EQ(Read(document), expected[step]) << "undo to " << step;
    document.manager.Undo(1);
  }
  for (int step : {1, 2, 3}) {
    document.manager.Redo(1);
    EXPECT_EQ(Read(document), expected[step]) << "redo to " << step;
  }

  // Two steps back, then a new edit at version 2: nothing of the undone
  // edits shows there, and they cannot be redone.
  document.manager.Undo(2);
  const std::uint64_t version = document.Edit("rename", [&] {
    page.SetName("Type", "Template");
    page.GetArray("Annots").SetReference(3, {13, 0}, false);
  });
  EXPECT_EQ(version, 2u);
  const Snapshot renamed = {
      "<</Type /Template /Rotate 90 /Annots [12 0 R 10 0 R 11 0 R 13 0 R] /Contents 3 0 R>>", "2",
      "file"};
  EXPECT_EQ(Read(document), renamed);
  // Nor does the identity the undone data had: caches keyed by it would
  // answer with what they built from those data.
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(contents.payload()), parsed);
  document.manager.Redo(5);
  EXPECT_EQ(Read(document), renamed);
  EXPECT_EQ(document.manager.GetRedoCount(), 0u);
  document.manager.Undo(1);
  EXPECT_EQ(Read(document), expected[1]);
  document.manager.Redo(1);
  EXPECT_EQ(Read(document), renamed);
  // Only the kept versions are left in the change log.
  for (const ChangeLog::Change& change : document.store.GetChangeLog().Changes())
    EXPECT_LE(change.version, 2u);
}

TEST(StoreTransactions, LabelsAndTheSavedState) {
  ManagedDocument document({{1, kPage}, {3, kContents}});
  Dictionary page = document.store.GetObject({1, 0}).AsDictionary();
  document.Edit("rotate", [&] { page.SetInteger("Rotate", 90); });
  EXPECT_TRUE(document.store.IsModified());
  document.manager.MarkSaved();
  document.store.SetModified(false);  // what the document layer does after saving
  document.Edit("tabs", [&] { page.SetName("Tabs", "R"); });
  EXPECT_TRUE(document.store.IsModified());
  EXPECT_EQ(document.manager.GetLabels(), transactions::TransactionLabels("Undo tabs", ""));
  document.manager.Undo(1);
  EXPECT_FALSE(document.store.IsModified());  // back at what was saved
  EXPECT_EQ(document.manager.GetLabels(),
            transactions::TransactionLabels("Undo rotate", "Redo tabs"));
  document.manager.Undo(1);
  EXPECT_TRUE(document.store.IsModified());
  EXPECT_EQ(document.manager.GetLabels(), transactions::TransactionLabels("", "Redo rotate"));
  document.manager.Redo(1);
  EXPECT_FALSE(document.store.IsModified());
}

// An edit refused half-way after an undo (it throws once it has changed
// values, element lists, stream data and made an object) leaves the store
// as before it and the undone edits redoable; one that stands replaces
// them. Neither leaves a record of a version past the current one.
TEST(StoreTransactions, ARefusedEditAfterAnUndoKeepsTheRedoSteps) {
  ManagedDocument document({{1, kPage}, {3, kContents}});
  Dictionary page = document.store.GetObject({1, 0}).AsDictionary();
  Dictionary contents = document.store.GetObject({3, 0}).AsDictionary();
  const IdentityRecord parsed = ObjectImpl::CurrentVersionSlot(contents.payload());
  ObjectReference annotation;
  std::vector<Snapshot> versions = {Read(document)};
  document.Edit("rotate", [&] {
    page.SetInteger("Rotate", 90);
    contents.SetStreamData("0 g", 3);
  });
  versions.push_back(Read(document));
  const IdentityRecord rotated = ObjectImpl::CurrentVersionSlot(contents.payload());
  document.Edit("annotate", [&] {
    annotation = document.store.AddNewDictionaryObject();
    document.store.GetObject(annotation).AsDictionary().SetName("Subtype", "Text");
    page.GetArray("Annots").SetReference(2, annotation, false);
    page.Remove("Contents");
  });
  versions.push_back(Read(document));
  const auto refused = [&] {
    page.SetInteger("Rotate", 270);
    page.SetName("Tabs", "S");
    page.GetArray("Annots").Remove(0);
    contents.SetStreamData("1 g", 3);
    document.store.GetObject(document.store.AddNewDictionaryObject()).AsDictionary().SetName("Type", "X");
    throw std::runtime_error("refused");
  };
  const auto check_versions = [&](const char* when) {
    for (const ChangeLog::Change& change : document.store.GetChangeLog().Changes())
      EXPECT_LE(change.version, 2u) << when;
  };

  for (int undone : {2, 1}) {
    document.manager.Undo(undone);
    const std::size_t at = static_cast<std::size_t>(2 - undone);
    EXPECT_FALSE(document.TryEdit("refused", refused));
    EXPECT_EQ(Read(document), versions[at]) << undone;
    EXPECT_EQ(ObjectImpl::CurrentVersionSlot(contents.payload()), at == 0 ? parsed : rotated);
    EXPECT_EQ(document.manager.GetRedoCount(), static_cast<std::uint64_t>(undone));
    EXPECT_EQ(document.manager.GetLabels().second, at == 0 ? "Redo rotate" : "Redo annotate");
    EXPECT_TRUE(document.store.GetObject(annotation).IsNull());
    document.manager.Redo(undone);
    EXPECT_EQ(Read(document), versions[2]) << undone;
    EXPECT_EQ(ObjectImpl::CurrentVersionSlot(contents.payload()), rotated);
    EXPECT_EQ(Describe(document.store.GetObject(annotation)), "<</Subtype /Text>>");
    check_versions("refused");
  }
  // With no redo step to keep, a refused edit leaves nothing either.
  EXPECT_FALSE(document.TryEdit("refused", refused));
  EXPECT_EQ(Read(document), versions[2]);
  EXPECT_EQ(document.manager.GetCurrentIndex(), 2u);
  check_versions("refused at the end");

  // A renewed identity (what a rotation does) goes with its version, set
  // aside and back, or given up.
  document.manager.Undo(1);
  document.Edit("renew", [&] { RenewIdentity(page); });
  const IdentityRecord renewed = ObjectImpl::CurrentVersionSlot(page.payload());
  document.manager.Undo(1);
  const IdentityRecord before = ObjectImpl::CurrentVersionSlot(page.payload());
  EXPECT_NE(before, renewed);
  EXPECT_FALSE(document.TryEdit("refused", [&] {
    RenewIdentity(page);
    throw std::runtime_error("refused");
  }));
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(page.payload()), before);
  document.manager.Redo(1);
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(page.payload()), renewed);
  document.manager.Undo(1);
  document.Edit("tabs", [&] { page.SetName("Tabs", "C"); });
  EXPECT_EQ(ObjectImpl::CurrentVersionSlot(page.payload()), before);
  document.manager.Undo(1);
  document.manager.Redo(1);

  // An edit that stands takes the undone ones' place.
  document.manager.Undo(2);
  EXPECT_TRUE(document.TryEdit("tabs", [&] { page.SetName("Tabs", "R"); }));
  EXPECT_EQ(document.manager.GetRedoCount(), 0u);
  EXPECT_EQ(Describe(page.Get("Tabs")), "/R");
  EXPECT_EQ(Read(document).contents, "2");
  EXPECT_TRUE(document.store.GetObject(annotation).IsNull());
  check_versions("kept");
  document.manager.Undo(1);
  EXPECT_EQ(Read(document), versions[0]);
}

// New objects belong to their edit: undone, they read as null and nothing
// refers to them; a new edit takes the next number.
TEST(StoreTransactions, CreatedObjectsComeAndGoWithTheirEdit) {
  ManagedDocument document({{1, kPage}, {3, kContents}});
  Dictionary page = document.store.GetObject({1, 0}).AsDictionary();
  ObjectReference annotation;
  std::int32_t stream = 0;
  document.Edit("annotate", [&] {
    annotation = document.store.AddNewDictionaryObject();
    document.store.GetObject(annotation).AsDictionary().SetName("Subtype", "Text");
    page.GetArray("Annots").SetReference(2, annotation, false);
    stream = document.store.NewStreamObject();
  });
  EXPECT_EQ(annotation, (ObjectReference{4, 0}));
  EXPECT_EQ(stream, 5);
  EXPECT_EQ(Describe(document.store.GetObject(annotation)), "<</Subtype /Text>>");
  document.manager.Undo(1);
  EXPECT_TRUE(document.store.GetObject(annotation).IsNull());
  EXPECT_TRUE(document.store.GetObject({stream, 0}).IsNull());
  EXPECT_EQ(Describe(page.GetArray("Annots")), "[10 0 R 11 0 R]");
  document.manager.Redo(1);
  EXPECT_EQ(Describe(document.store.GetObject(annotation)), "<</Subtype /Text>>");
  EXPECT_EQ(StreamData(document.store.GetObject({stream, 0}).AsDictionary()), "");
  document.manager.Undo(1);
  ObjectReference other;
  document.Edit("other", [&] { other = document.store.AddNewDictionaryObject(); });
  EXPECT_EQ(other, (ObjectReference{6, 0}));
  EXPECT_TRUE(document.store.GetObject(annotation).IsNull());
}

// Two documents edited at once by two engine threads that hand the engine
// to each other in the middle of their work: each reads its own versions.
TEST(StoreTransactions, TwoDocumentsOnTwoEngineThreads) {
  ManagedDocument first({{1, "<< /N 0 >>"}});
  ManagedDocument second({{1, "<< /N 0 >>"}});
  int turn = 0;  // whose step it is; read and changed under the engine
  std::vector<std::string> failures;
  auto work = [&](int me, ManagedDocument& document) {
    ContextLock lock;
    Dictionary d = document.store.GetObject({1, 0}).AsDictionary();
    auto wait_turn = [&] {
      while (turn % 2 != me) HandOver();
    };
    auto expect = [&](int value, const char* when) {
      const int read = d.GetRequiredInteger("N");
      if (read != value)
        failures.push_back("document " + std::to_string(me) + " " + when + ": read " +
                           std::to_string(read) + ", expected " + std::to_string(value));
    };
    for (int round = 1; round <= 20; ++round) {
      wait_turn();
      // The documents go at different paces: the first records one edit a
      // round, the second two and undoes one.
      document.Edit("n", [&] { d.SetInteger("N", round * (me + 1)); });
      if (me == 1) {
        document.Edit("n", [&] { d.SetInteger("N", -round); });
        document.manager.Undo(1);
      }
      ++turn;
      wait_turn();  // the other document has been edited meanwhile
      expect(round * (me + 1), "after the hand-over");
      document.manager.Undo(1);
      expect((round - 1) * (me + 1), "after an undo");
      ++turn;
      wait_turn();
      expect((round - 1) * (me + 1), "after a second hand-over");
      document.manager.Redo(1);
      expect(round * (me + 1), "after a redo");
      ++turn;
    }
  };
  {
    folivo::testing::GuardedThread a([&] { work(0, first); });
    folivo::testing::GuardedThread b([&] { work(1, second); });
    a.JoinOrAbort();
    b.JoinOrAbort();
  }
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(first.store.GetCurrentVersion(), 20u);
  EXPECT_EQ(second.store.GetCurrentVersion(), 20u);
}

}  // namespace
}  // namespace morvane::pdf::store
