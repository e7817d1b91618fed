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
#include "engine/store/security/test_crypto.h"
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

// RC4 of V 2 with no usable Length: the 40-bit default when it
// authenticates, else 128 bits, as qpdf opens such files. (Revision 2 has
// 40 bits whatever Length says.)
TEST(EncryptedDocument, RC4WithoutAUsableLengthTriesFortyThen128Bits) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Encryption& e : {testing::EveryRevision()[0], testing::EveryRevision()[1]}) {
    EncryptedFile file(e);
    const std::string stated = "/Length " + std::to_string(e.bits);
    const std::size_t at = file.bytes().find(stated, file.bytes().find("/Filter /Standard") - 200);
    ASSERT_NE(at, std::string::npos) << e.name;
    for (std::string length : {"", "/Length()", "/Length 7", "/Length -8", "/Length 1."}) {
      SCOPED_TRACE(std::string(e.name) + " with '" + length + "'");
      // Padded to the same size, so that the table's offsets hold.
      length.resize(stated.size(), ' ');
      std::string bytes = file.bytes();
      bytes.replace(at, stated.size(), length);
      folivo::testing::TemporaryFile changed(".pdf", bytes);
      for (const std::string& password : {e.user, e.owner}) {
        Store store(mvk::make_shared_file_data_store(changed.path().c_str()));
        ASSERT_TRUE(store.AuthenticateSecurityHandler("Standard", password));
        EXPECT_EQ(Key(store), file.QpdfReport(e.user).at("key"));
        ExpectSampleContent(store);
      }
    }
  }
}

// The key of one object for RC4, or salted for AESV2, computed here.
std::vector<std::uint8_t> ObjectKeyOf(const std::vector<std::uint8_t>& file_key, int number,
                                      bool aes) {
  std::string input(file_key.begin(), file_key.end());
  input += {static_cast<char>(number), static_cast<char>(number >> 8),
            static_cast<char>(number >> 16), '\0', '\0'};
  if (aes) input += "sAlT";
  std::vector<std::uint8_t> key = testing::Md5(input);
  key.resize(std::min<std::size_t>(file_key.size() + 5, 16));
  return key;
}

void Replace(std::string& text, const std::string& old, const std::string& now) {
  const std::size_t at = text.find(old);
  ASSERT_NE(at, std::string::npos) << old << " in " << text;
  text.replace(at, old.size(), now);
}

// Strings and streams each read with the method and key of their own crypt
// filter: files written here under an Encrypt dictionary qpdf made (so that
// its password checks hold), with strings under AESV2 and streams under RC4
// or not encrypted, and the reverse. qpdf reads them as we do.
TEST(EncryptedDocument, StringsAndStreamsEachUseTheirOwnCryptFilter) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const Encryption& e = testing::EveryRevision()[3];  // R4 AESV2
  EncryptedFile source(e);
  const std::vector<std::uint8_t> file_key = testing::Hex(source.QpdfReport(e.user).at("key"));
  ASSERT_EQ(file_key.size(), 16u);
  struct Filters {
    std::string streams, strings;
  };
  store::testing::Comparison comparison;
  for (const Filters& f : {Filters{"RC", "StdCF"}, Filters{"Identity", "StdCF"},
                           Filters{"StdCF", "RC"}, Filters{"StdCF", "Identity"}}) {
    SCOPED_TRACE("StmF " + f.streams + " StrF " + f.strings);
    std::string encrypt = testing::EncryptDictionaryText(source.bytes());
    Replace(encrypt, "/StmF /StdCF", "/StmF /" + f.streams);
    Replace(encrypt, "/StrF /StdCF", "/StrF /" + f.strings);
    Replace(encrypt, "/CF << ", "/CF << /RC << /CFM /V2 /Length 16 >> ");
    auto encrypted = [&](const std::string& filter, int number, const std::string& plain) {
      if (filter == "Identity") return plain;
      if (filter == "RC") return testing::Rc4(ObjectKeyOf(file_key, number, false), plain);
      return testing::AesEncrypt(ObjectKeyOf(file_key, number, true), "0123456789abcdef", plain);
    };
    const std::string content = encrypted(f.streams, 4, testing::kSampleContent);
    const std::string title = encrypted(f.strings, 5, testing::kSampleTitle);
    folivo::testing::TemporaryFile file(
        ".pdf",
        testing::WritePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                 "\nendstream",
             "<< /Title <" +
                 testing::ToHex(reinterpret_cast<const std::uint8_t*>(title.data()), title.size()) +
                 "> >>",
             encrypt},
            "/Info 5 0 R /Encrypt 6 0 R /ID " + testing::IdText(source.bytes())));
    Store store(mvk::make_shared_file_data_store(file.path().c_str()));
    ASSERT_TRUE(store.AuthenticateSecurityHandler("Standard", e.user));
    EXPECT_EQ(store.GetTrailer().AsDictionary().GetDictionary("Info").GetString("Title").GetBytes(),
              testing::kSampleTitle);
    const Dictionary page =
        store.GetRoot().GetDictionary("Pages").GetArray("Kids").GetDictionary(0);
    EXPECT_EQ(store::testing::ReadAll(*page.GetDictionary("Contents").OpenStream(true, nullptr)),
              testing::kSampleContent);
    EXPECT_GT(store::testing::CompareObjectsWithQpdf(store, file.path(), e.user, comparison), 4);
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
    // A static IV: with a random one, an encrypted Contents now and then
    // begins like a DER value that fills its room, and is read as stored
    // plain (the rule below cannot tell them apart).
    EncryptedFile file(e, "--object-streams=disable --static-aes-iv", plain);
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
