#include "engine/store/union_data_block_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/array.h"
#include "engine/store/security/test_encrypted_files.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/chunked_data.h"

namespace morvane::pdf::store {
namespace {

using folivo::testing::DrainStream;
using testing::OpenStore;
using testing::StreamObject;

// A deflated "BT ET" (zlib header, stored block).
const std::string kDeflated(
    "\x78\x01\x01\x05\x00\xfa\xff"
    "BT ET"
    "\x03\xdd\x01\x50",
    16);

struct Members {
  std::unique_ptr<Store> store = OpenStore({
      {1, "<< /Type /Catalog >>"},
      {2, StreamObject("", "q")},
      {3, StreamObject("", "Q")},
      {4, StreamObject("", "")},
      {5, StreamObject("/Filter /FlateDecode", kDeflated)},
      {6, StreamObject("/Filter /FlateDecode", "not deflate data at all")},
      {7, "<< /Length 3 >>"},  // a dictionary without data
      {8, StreamObject("/Filter /NoSuchDecode", "xyz")},
      {9, StreamObject("/Filter /ASCIIHexDecode", "41 42 4G")},  // bad digit mid-way
  });
  Dictionary Get(int number) { return store->GetObject({number, 0}).AsDictionary(); }
  std::unique_ptr<UnionDataBlockStream> Union(const std::vector<int>& numbers, bool separators) {
    auto stream = std::make_unique<UnionDataBlockStream>(separators);
    for (int n : numbers) stream->AddMember(Get(n));
    return stream;
  }
};

TEST(UnionDataBlockStream, JoinsMembersWithASpaceAfterEach) {
  Members m;
  auto with = m.Union({2, 3}, true);
  const std::string joined = DrainStream(*with);
  // The last member's space comes when its stream tells its end late.
  EXPECT_TRUE(joined == "q Q " || joined == "q Q") << joined;
  EXPECT_TRUE(with->at_end());
  auto without = m.Union({2, 3, 5}, false);
  EXPECT_EQ(DrainStream(*without), "qQBT ET");
}

TEST(UnionDataBlockStream, AnEmptyMemberStillSeparates) {
  Members m;
  auto stream = m.Union({2, 4, 3}, true);
  EXPECT_EQ(DrainStream(*stream).substr(0, 4), "q  Q");
}

TEST(UnionDataBlockStream, WithoutMembersItIsAtItsEnd) {
  UnionDataBlockStream stream(true);
  EXPECT_TRUE(stream.at_end());
  EXPECT_TRUE(stream.next_block().empty());
}

TEST(UnionDataBlockStream, RewindStartsAgainAtTheFirstMember) {
  Members m;
  auto stream = m.Union({2, 5}, false);
  EXPECT_FALSE(stream->at_end());
  DrainStream(*stream);
  stream->rewind();
  EXPECT_EQ(DrainStream(*stream), "qBT ET");
}

// One damaged part of a page's contents loses that part only: members whose
// data cannot be opened or decoded are passed over, the rest still read.
TEST(UnionDataBlockStream, ABadMemberIsSkipped) {
  Members m;
  auto stream = m.Union({2, 6, 7, 8, 3}, false);
  EXPECT_EQ(DrainStream(*stream), "qQ");
  auto partial = m.Union({9, 3}, false);
  const std::string bytes = DrainStream(*partial);
  EXPECT_EQ(bytes.substr(bytes.size() - 1), "Q");
  auto last_bad = m.Union({2, 6}, true);
  EXPECT_EQ(DrainStream(*last_bad).substr(0, 2), "q ");
  EXPECT_TRUE(last_bad->at_end());
}

TEST(UnionDataBlockStream, AnEditedMemberReadsItsNewData) {
  Members m;
  m.store->SetCurrentVersion(1);
  m.Get(5).SetStreamData("ET", 2);
  auto edited = m.Union({2, 5}, false);
  EXPECT_EQ(DrainStream(*edited), "qET");
  m.store->SetCurrentVersion(0);
  auto before = m.Union({2, 5}, false);
  EXPECT_EQ(DrainStream(*before), "qBT ET");
}

// A page of an encrypted file whose Contents is an array of streams, one of
// them compressed: the union reads each member decrypted and decoded, in
// every revision qpdf writes.
TEST(UnionDataBlockStream, MembersOfEncryptedFilesAreDecrypted) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string first = "q 1 0 0 1 10 10 cm";
  const std::string second = "BT /F1 12 Tf (in a second stream) Tj ET Q";
  const std::string plain = security::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents [4 0 R 5 0 R] >>",
       StreamObject("", first), StreamObject("", second)},
      "");
  for (const security::testing::Encryption& e : security::testing::EveryRevision()) {
    SCOPED_TRACE(e.name);
    // Members compressed, and kept in object streams.
    security::testing::EncryptedFile file(e, "--object-streams=generate --compress-streams=y",
                                          plain);
    Store store(mvk::make_shared_file_data_store(file.path().c_str()));
    ASSERT_TRUE(store.AuthenticateSecurityHandler("Standard", e.user));
    const Array contents =
        store.GetRoot().GetDictionary("Pages").GetArray("Kids").GetDictionary(0).GetArray(
            "Contents");
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents.GetDictionary(0).GetFilterNames(), std::vector<std::string>{"FlateDecode"});
    UnionDataBlockStream joined(true);
    for (std::size_t i = 0; i < contents.size(); ++i) joined.AddMember(contents.GetDictionary(i));
    const std::string bytes = DrainStream(joined);
    EXPECT_TRUE(bytes == first + " " + second + " " || bytes == first + " " + second) << bytes;
  }
}

}  // namespace
}  // namespace morvane::pdf::store
