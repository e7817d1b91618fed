// Encrypted documents end to end: files qpdf encrypts at test time in every
// revision open through the store's security handler, and every object,
// string and stream reads as qpdf reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/dictionary.h"
#include "engine/store/security/security_handler.h"
#include "engine/store/security/standard_security_handler.h"
#include "engine/store/security/test_bytes.h"
#include "engine/store/security/test_encrypted_files.h"
#include "engine/store/store.h"
#include "engine/store/testing/qpdf_comparison.h"

namespace morvane::pdf::security {
namespace {

using store::Dictionary;
using store::Store;
using testing::EncryptedFile;
using testing::Encryption;

std::string Key(Store& store) {
  auto* handler = dynamic_cast<StandardSecurityHandler*>(store.security_handler());
  if (!handler) return "no standard handler";
  return testing::ToHex(handler->file_key().data(), handler->file_key().size());
}

// What a reader finds: the Info title, the page's content and the
// metadata, through the catalog.
void ExpectSampleContent(Store& store) {
  const Dictionary trailer = store.GetTrailer().AsDictionary();
  EXPECT_EQ(trailer.GetDictionary("Info").GetString("Title").GetBytes(), testing::kSampleTitle);
  const Dictionary catalog = store.GetRoot();
  const Dictionary page = catalog.GetDictionary("Pages").GetArray("Kids").GetDictionary(0);
  EXPECT_EQ(store::testing::ReadAll(*page.GetDictionary("Contents").OpenStream(true, nullptr)),
            testing::kSampleContent);
  EXPECT_EQ(store::testing::ReadAll(*catalog.GetDictionary("Metadata").OpenStream(true, nullptr)),
            testing::kSampleMetadata);
}

TEST(EncryptedDocument, EveryRevisionReadsAsQpdfReadsIt) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  store::testing::Comparison comparison;
  for (const Encryption& e : testing::EveryRevision()) {
    for (const char* layout : {"--object-streams=disable", "--object-streams=generate"}) {
      SCOPED_TRACE(std::string(e.name) + " " + layout);
      EncryptedFile file(e, layout);
      Store store(mvk::make_shared_file_data_store(file.path().c_str()));
      EXPECT_FALSE(store.AuthenticateSecurityHandler("Standard", ""));
      EXPECT_FALSE(store.AuthenticateSecurityHandler("Standard", "wrong"));
      ASSERT_TRUE(store.AuthenticateSecurityHandler("Standard", e.user));
      EXPECT_TRUE(store.security_handler_chosen());
      EXPECT_EQ(store.security_filter_name(), "Standard");
      const auto report = file.QpdfReport(e.user);
      EXPECT_EQ(Key(store), report.at("key"));
      EXPECT_EQ(store.security_handler()->GetPermissions(),
                UserPermissions(std::stoi(report.at("P")), e.revision));
      ExpectSampleContent(store);
      EXPECT_GT(store::testing::CompareObjectsWithQpdf(store, file.path(), e.user, comparison), 5);
      // An authorised handler stays, whatever password comes next.
      EXPECT_TRUE(store.AuthenticateSecurityHandler("Standard", "wrong"));
      ExpectSampleContent(store);
    }
  }
}

// Metadata a document keeps in the clear are stored in the clear.
TEST(EncryptedDocument, ClearMetadataIsStoredInTheClear) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Encryption& e : testing::EveryRevision()) {
    EncryptedFile file(e);
    const bool clear = std::string(e.name).find("clear metadata") != std::string::npos;
    EXPECT_EQ(file.bytes().find(testing::kSampleMetadata) != std::string::npos, clear) << e.name;
  }
}

// Objects read before the handler is installed are read again with it.
TEST(EncryptedDocument, ObjectsReadBeforeAuthenticationAreReadAgain) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  EncryptedFile file(testing::EveryRevision()[3]);
  Store store(mvk::make_shared_file_data_store(file.path().c_str()));
  const std::string before(
      store.GetTrailer().AsDictionary().GetDictionary("Info").GetString("Title").GetBytes());
  EXPECT_NE(before, testing::kSampleTitle);
  ASSERT_TRUE(store.AuthenticateSecurityHandler("Standard", "owner secret"));
  EXPECT_EQ(store.security_handler()->GetPermissions(), kAllPermissions);
  ExpectSampleContent(store);
}

// Documents without encryption get the handler that lets everything
// through; an Encrypt dictionary of another filter, or a handler name the
// caller does not accept, one that opens nothing.
TEST(EncryptedDocument, HandlerFollowsTheEncryptDictionary) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  folivo::testing::TemporaryFile plain(".pdf", testing::SamplePdf());
  Store open(mvk::make_shared_file_data_store(plain.path().c_str()));
  EXPECT_TRUE(open.AuthenticateSecurityHandler("Standard", ""));
  EXPECT_EQ(open.security_handler()->GetPermissions(), kAllPermissions);
  EXPECT_FALSE(open.security_filter_name());
  ExpectSampleContent(open);

  EncryptedFile file(testing::EveryRevision()[6]);
  Store other(mvk::make_shared_file_data_store(file.path().c_str()));
  EXPECT_FALSE(other.AuthenticateSecurityHandler("Adobe.PubSec", "user-pw"));
  EXPECT_FALSE(other.security_handler_chosen());
  EXPECT_EQ(other.security_handler()->GetPermissions(), 0);
  EXPECT_THROW(other.GetRoot(), mvk::unknown);
  // A second try with the right family replaces the unauthorised handler.
  EXPECT_TRUE(other.AuthenticateSecurityHandler("Standard", "user-pw"));
  ExpectSampleContent(other);

  std::string bytes = file.bytes();
  bytes.replace(bytes.find("/Filter /Standard"), 17, "/Filter /Foreign_");
  folivo::testing::TemporaryFile foreign(".pdf", bytes);
  Store unknown(mvk::make_shared_file_data_store(foreign.path().c_str()));
  EXPECT_FALSE(unknown.AuthenticateSecurityHandler("Standard", "user-pw"));
  EXPECT_EQ(unknown.security_filter_name(), "Foreign_");
}

// A signature's Contents are never encrypted: those of a dictionary typed
// Sig stay as stored. An untyped signature dictionary's Contents are
// decrypted unless they are stored plain (a DER value and its padding).
TEST(EncryptedDocument, SignatureContentsAreNotDecrypted) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string der = "\x30\x05\x01\x02\x03\x04\x05";
  const std::string plain =
      testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R /Signatures [3 0 R 4 0 R] >>",
                         "<< /Type /Pages /Kids [] /Count 0 >>",
                         "<< /Type /Sig /ByteRange [0 1 2 3] /Contents <30050102030405> >>",
                         "<< /FT /Sig /ByteRange [0 1 2 3] /Contents <30050102030405> >>",
                         "<< /Title (Info) /Contents <30050102030405> >>"},
                        "/Info 5 0 R");
  for (const Encryption& e : {testing::EveryRevision()[1], testing::EveryRevision()[6]}) {
    SCOPED_TRACE(e.name);
    EncryptedFile file(e, "--object-streams=disable", plain);
    // The Contents of signature 0 or 1, or of Info (2).
    auto contents = [&](const std::string& bytes, int which) {
      folivo::testing::TemporaryFile copy(".pdf", bytes);
      Store store(mvk::make_shared_file_data_store(copy.path().c_str()));
      EXPECT_TRUE(store.AuthenticateSecurityHandler("Standard", e.user));
      const Dictionary holder = which == 2
                                    ? store.GetTrailer().AsDictionary().GetDictionary("Info")
                                    : store.GetRoot().GetArray("Signatures").GetDictionary(which);
      return std::string(holder.GetString("Contents").GetBytes());
    };
    // qpdf encrypts all but the typed signature's.
    EXPECT_EQ(contents(file.bytes(), 0), der);
    EXPECT_EQ(contents(file.bytes(), 1), der);
    EXPECT_EQ(contents(file.bytes(), 2), der);
    // The untyped signature's Contents written plain, with padding, in the
    // room of the encrypted ones.
    std::string bytes = file.bytes();
    // qpdf writes the keys in order: Contents comes before FT.
    const std::size_t object = bytes.find("/FT /Sig");
    ASSERT_NE(object, std::string::npos);
    const std::size_t start = bytes.rfind("/Contents <", object) + 11;
    const std::size_t end = bytes.find('>', start);
    const std::string hex = "30050102030405" + std::string(end - start - 14, '0');
    bytes.replace(start, end - start, hex);
    EXPECT_EQ(contents(bytes, 1), der + std::string((end - start - 14) / 2, '\0'));
  }
}

}  // namespace
}  // namespace morvane::pdf::security
