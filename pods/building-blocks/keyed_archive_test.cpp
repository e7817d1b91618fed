/*
 * Checks archives by round trip and by handwritten JSON, and the file functions against a
 * temporary folder. Note stands in for an archivable class: its encodeWithCoder and Decode mirror
 * each other key by key, and its inner pointer exercises nesting. The kind registry is shared by
 * the whole process, so each test that needs Note to be read registers it first.
 */
#include "pods/building-blocks/keyed_archive.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

class Note : public BBCoding {
 public:
  std::string text;
  std::int64_t count = 0;
  platform::settings::Date when;
  std::shared_ptr<Note> inner;
  std::string archiveKind() const override { return "KeyedArchiveTestNote"; }
  void encodeWithCoder(BBKeyedArchiver& coder) const override {
    coder.encodeString("text", text);
    coder.encodeInt64("count", count);
    coder.encodeDate("when", when);
    // A null inner leaves the key out, which ends the recursion.
    coder.encodeObject("inner", inner.get());
  }
  // Only text is required: without a string there the whole note is refused, while the other
  // fields fall back to zero, an empty date or null.
  static BBCodingPtr Decode(BBKeyedUnarchiver& coder) {
    auto note = std::make_shared<Note>();
    const std::optional<std::string> text = coder.decodeString("text");
    if (!text) return nullptr;
    note->text = *text;
    note->count = coder.decodeInt64("count");
    note->when = coder.decodeDate("when").value_or(platform::settings::Date{});
    // Null both when the key is missing and when the nested object does not read, so a bad inner
    // does not cost the outer note.
    note->inner = coder.decodeObjectOfKind<Note>("inner");
    return note;
  }
};

// Calling it again just replaces the decoder with the same one, so tests can run alone or in any
// order.
void RegisterNote() { BBArchiveKinds::shared().registerKind("KeyedArchiveTestNote", &Note::Decode); }

TEST(BBKeyedArchive, ObjectsComeBackWithTheirFieldsAndNestedObjects) {
  RegisterNote();
  auto first = std::make_shared<Note>();
  // Covers UTF-8 beyond ASCII and quotes that JSON must escape.
  first->text = "caf\xc3\xa9 \"quoted\"";
  first->count = -3;
  first->when = {1.5e9};
  first->inner = std::make_shared<Note>();
  first->inner->text = "inner";
  auto second = std::make_shared<Note>();
  second->text = "";
  const std::string data = BBKeyedArchiver::archivedDataWithRootObjects({first, second});
  // Starts at a value other than 0 to show that the call resets it.
  std::size_t dropped = 7;
  const auto objects = BBKeyedUnarchiver::unarchiveRootObjects(data, &dropped);
  ASSERT_TRUE(objects);
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ(dropped, 0u);
  auto a = std::dynamic_pointer_cast<Note>((*objects)[0]);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text, first->text);
  EXPECT_EQ(a->count, -3);
  EXPECT_EQ(a->when.seconds, 1.5e9);
  ASSERT_TRUE(a->inner);
  EXPECT_EQ(a->inner->text, "inner");
  EXPECT_FALSE(a->inner->inner);
  // An empty string is a present field, so Decode accepts it, unlike a missing text.
  EXPECT_EQ(std::dynamic_pointer_cast<Note>((*objects)[1])->text, "");
  // One object as the root.
  auto single = std::dynamic_pointer_cast<Note>(BBKeyedUnarchiver::unarchiveRootObject(
      BBKeyedArchiver::archivedDataWithRootObject(*first)));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->inner->text, "inner");
}

TEST(BBKeyedArchive, OnlyRegisteredKindsAreRead) {
  RegisterNote();
  const std::string foreign =
      R"({"archive":"keyed","version":1,"root":[{"$kind":"KeyedArchiveTestNote","text":"kept",)"
      R"("inner":{"$kind":"SomethingElse","text":"x"}},{"$kind":"Shell","cmd":"rm"},)"
      R"({"text":"no kind"},{"$kind":"KeyedArchiveTestNote","text":5},7]})";
  std::size_t dropped = 0;
  const auto objects = BBKeyedUnarchiver::unarchiveRootObjects(foreign, &dropped);
  ASSERT_TRUE(objects);
  ASSERT_EQ(objects->size(), 1u);
  // The four are the unregistered Shell, the object without a kind, the note whose text is a
  // number, and the bare 7. The unknown inner of the kept note is not counted, as only elements of
  // the root list are.
  EXPECT_EQ(dropped, 4u);
  auto note = std::dynamic_pointer_cast<Note>((*objects)[0]);
  EXPECT_EQ(note->text, "kept");
  EXPECT_FALSE(note->inner);  // of an unknown kind: nothing
}

TEST(BBKeyedArchive, TextThatIsNoArchiveReadsAsNothing) {
  // Cases include a wrong version, a wrong archive name, a root that is an object rather than a
  // list, and no root at all.
  for (const std::string& text : {std::string(""), std::string("{"), std::string("[]"),
                                 std::string(R"({"archive":"keyed","version":2,"root":[]})"),
                                 std::string(R"({"archive":"other","version":1,"root":[]})"),
                                 std::string(R"({"archive":"keyed","version":1,"root":{}})"),
                                 std::string(R"({"archive":"keyed","version":1})"), std::string("\xff\xfe")})
    EXPECT_FALSE(BBKeyedUnarchiver::unarchiveRootObjects(text)) << text;
  // An empty list is a valid archive: the optional holds an empty vector, which differs from
  // nothing.
  EXPECT_TRUE(BBKeyedUnarchiver::unarchiveRootObjects(R"({"archive":"keyed","version":1,"root":[]})"));
  // Deep nesting is refused, not recursed into.
  std::string deep = R"({"archive":"keyed","version":1,"root":[)";
  for (int i = 0; i < 5000; ++i) deep += R"({"$kind":"KeyedArchiveTestNote","text":"x","inner":)";
  EXPECT_FALSE(BBKeyedUnarchiver::unarchiveRootObjects(deep + "null"));
}

TEST(BBKeyedArchive, FilesAreReplacedWholeOrNotAtAll) {
  testing::TestFolders folders;
  const std::string path = folders.root() + "/archive";
  EXPECT_EQ(BBWriteFileAtomically(path, "first"), 0);
  EXPECT_EQ(BBReadFileLimited(path, 100), "first");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type bits; 0600 is the default mode argument.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(BBWriteFileAtomically(path, "second"), 0);
  EXPECT_EQ(BBReadFileLimited(path, 100), "second");
  // No folder to write into: the old file stays, no stray file is left.
  EXPECT_NE(BBWriteFileAtomically(folders.root() + "/none/archive", "x"), 0);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folders.root()))
    entries += entry.path().filename().string().starts_with("archive");
  // A temporary left by the writes to path would be named "archive." plus six characters, match
  // the prefix and raise the count to 2.
  EXPECT_EQ(entries, 1);
  int error = 0;
  // "second" is 6 bytes, over the limit of 3.
  EXPECT_FALSE(BBReadFileLimited(path, 3, &error));
  EXPECT_EQ(error, EFBIG);
  // A folder can be opened for reading, so it is the regular file check that refuses it.
  EXPECT_FALSE(BBReadFileLimited(folders.root(), 100, &error));
  EXPECT_EQ(error, EINVAL);
  EXPECT_FALSE(BBReadFileLimited(folders.root() + "/missing", 100, &error));
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace pods
