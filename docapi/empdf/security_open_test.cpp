// Opening encrypted files through the document: qpdf encrypts the fixtures
// at test time (the tests skip without it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docapi/empdf/password_bytes.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/pdf_files.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/security/test_encrypted_files.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using morvane::pdf::security::testing::EncryptedFile;
using morvane::pdf::security::testing::Encryption;
using testing::DocumentPointer;
using testing::RecordingClient;

struct Opened {
  RecordingClient client;
  DocumentPointer document;
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
};

// Opens the file answering the password requests in order.
std::unique_ptr<Opened> OpenWith(const EncryptedFile& file,
                                 std::deque<std::optional<std::string>> passwords) {
  auto opened = std::make_unique<Opened>();
  opened->client.passwords = std::move(passwords);
  opened->document = testing::OpenDocument(opened->client, testing::FileURL(file.path().string()));
  return opened;
}

std::string PasswordError(const EncryptedFile& file, const char* detail) {
  return "W_PDF_STD_SECURITY_PASSWORD " + testing::FileURL(file.path().string()) + " " + detail;
}

const std::vector<Encryption>& Revisions() {
  static const std::vector<Encryption> revisions = {
      {"R2", "user-pw", "owner secret", "", 40, 2, true},
      {"R3", "user-pw", "owner secret", "--use-aes=n", 128, 3, true},
      {"R4", "user-pw", "owner secret", "--use-aes=y", 128, 4},
      {"R5", "user-pw", "owner secret", "--force-R5", 256, 5},
      {"R6", "user-pw", "owner secret", "", 256, 6},
  };
  return revisions;
}

TEST(SecurityOnOpen, AnEmptyUserPasswordOpensWithoutAPrompt) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (Encryption e : Revisions()) {
    e.user = "";
    const EncryptedFile file(e);
    const auto opened = OpenWith(file, {});
    EXPECT_EQ(opened->client.passwordRequests, 0) << e.name;
    EXPECT_EQ(opened->client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateLoaded})
        << e.name;
    EXPECT_EQ(opened->document->getSecurityHandlerType(), 1) << e.name;
  }
}

TEST(SecurityOnOpen, AWrongPasswordIsReportedAndAskedAgain) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Encryption& e : Revisions()) {
    const EncryptedFile file(e);
    const auto opened = OpenWith(file, {"wrong", "owner secret"});
    EXPECT_EQ(opened->client.passwordRequests, 2) << e.name;
    EXPECT_EQ(opened->client.documentErrors,
              std::vector<std::string>{PasswordError(file, "incorrect password")})
        << e.name;
    EXPECT_EQ(opened->client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateLoaded})
        << e.name;
    EXPECT_TRUE(opened->pdf().loaded()) << e.name;
    EXPECT_EQ(opened->pdf().getIntPageCount(), 1) << e.name;
  }
}

TEST(SecurityOnOpen, CharactersOutsidePDFDocEncodingAreRefused) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const EncryptedFile file(Revisions()[1]);
  const auto opened = OpenWith(file, {"pw\xE2\x82\xAC", "\xE2\x80\xA2", "user-pw"});
  EXPECT_EQ(opened->client.passwordRequests, 3);
  EXPECT_EQ(opened->client.documentErrors,
            std::vector<std::string>(2, PasswordError(file, "illegal character in password")));
  EXPECT_TRUE(opened->pdf().loaded());
}

TEST(SecurityOnOpen, LatinCharactersBecomeTheirPDFDocEncodingBytes) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  // The user password is the single byte 0xE9; the user types é.
  const Encryption e{"R3 latin", "\xE9", "owner", "--use-aes=n", 128, 3, true};
  const EncryptedFile file(e, "--object-streams=disable --password-mode=bytes");
  const auto opened = OpenWith(file, {"\xC3\xA9"});
  EXPECT_TRUE(opened->pdf().loaded());
  EXPECT_TRUE(opened->client.documentErrors.empty());
}

TEST(SecurityOnOpen, LongPasswordsAreCutAsTheirRevisionSays) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string forty = "0123456789abcdefghijABCDEFGHIJ0123456789";
  // RC4 and AES-128 use 32 characters: the first 32 of the 40 authenticate.
  const EncryptedFile rc4({"R3 long", forty, "owner", "--use-aes=n", 128, 3, true});
  EXPECT_TRUE(OpenWith(rc4, {forty.substr(0, 32)})->pdf().loaded());
  EXPECT_TRUE(OpenWith(rc4, {forty + "ignored"})->pdf().loaded());
  // AES-256 uses UTF-8 bytes up to 127.
  const std::string long_password = std::string(60, 'k') + "\xC3\xA6" + std::string(65, 'm');
  ASSERT_EQ(long_password.size(), 127u);
  const EncryptedFile aes({"R6 long", long_password, "owner", "", 256, 6});
  EXPECT_TRUE(OpenWith(aes, {long_password + "beyond"})->pdf().loaded());
  const auto shorter = OpenWith(aes, {long_password.substr(0, 126)});
  EXPECT_FALSE(shorter->pdf().loaded());
}

// AES-256 passwords go through SASLprep, as a writer that prepares them
// stored them; qpdf hashes the typed UTF-8 unprepared, so the typed bytes
// are tried too, as they are when SASLprep refuses the text.
TEST(SecurityOnOpen, Aes256PasswordsOpenPreparedOrAsTyped) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  struct Case {
    const char* why;
    std::string stored;  // the password qpdf hashes, byte for byte
    std::string typed;
    bool opens;
  };
  const std::string composed = "caf\u00E9", decomposed = "cafe\u0301";
  const std::vector<Case> cases = {
      {"decomposed typed, composed stored", composed, decomposed, true},
      {"composed typed, decomposed stored unprepared", decomposed, composed, false},
      {"decomposed typed, decomposed stored unprepared", decomposed, decomposed, true},
      {"roman numeral typed, its letters stored", "IX", "\u2168", true},
      {"soft hyphen typed", "IX", "I\u00ADX", true},
      {"no-break space typed, space stored", "a b", "a\u00A0b", true},
      {"ligature stored unprepared", "\uFB01", "\uFB01", true},
      {"ligature stored, letters typed", "\uFB01", "fi", false},
      {"refused by the bidirectional rule", "\u06271", "\u06271", true},
      {"refused for its tab", "a\tb", "a\tb", true},
  };
  for (const Case& c : cases) {
    for (const auto& [revision, option] : {std::pair{5, "--force-R5"}, std::pair{6, ""}}) {
      const EncryptedFile file({c.why, c.stored, "owner secret", option, 256, revision});
      const auto opened = OpenWith(file, {c.typed, std::nullopt});
      EXPECT_EQ(opened->pdf().loaded(), c.opens) << c.why << " R" << revision;
    }
  }
}

TEST(SecurityOnOpen, CancellingTheOpenReportsNothing) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const EncryptedFile file(Revisions()[4]);
  const auto opened = OpenWith(file, {std::nullopt});
  EXPECT_TRUE(opened->pdf().openFailed());
  EXPECT_FALSE(opened->pdf().loaded());
  EXPECT_TRUE(opened->client.documentErrors.empty());
  EXPECT_TRUE(opened->client.loadingStates.empty());
  EXPECT_TRUE(RecordingClient::errorTexts(*opened->document).empty());
  EXPECT_EQ(opened->document->createRenderer(nullptr), nullptr);
}

TEST(SecurityOnOpen, AnotherSecurityHandlerFailsWithOneEntry) {
  morvane::pdf::store::testing::TestPdf pdf;
  morvane::pdf::store::testing::WriteDocument(pdf);
  pdf.Object(5, "<< /Filter /Foo /V 2 /Length 128 >>");
  pdf.FullTable(6, "/Root 1 0 R /Encrypt 5 0 R /ID [<00> <00>]");
  RecordingClient client;
  client.bytes = pdf.bytes();
  DocumentPointer document = testing::OpenDocument(client, "file:///x.pdf");
  EXPECT_EQ(RecordingClient::errorTexts(*document),
            std::vector<std::string>{"E_PDF_UNKNOWN_SECURITY_HANDLER file:///x.pdf Foo"});
  EXPECT_EQ(client.errorListChanges, 1);
  EXPECT_EQ(client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateFailed});
  EXPECT_EQ(client.passwordRequests, 0);
  EXPECT_EQ(document->getSecurityHandlerType(), 4);
}

TEST(SecurityOnOpen, SecurityHandlerTypes) {
  RecordingClient client;
  client.bytes = testing::SmallPdf();
  EXPECT_EQ(testing::OpenDocument(client, "file:///plain.pdf")->getSecurityHandlerType(), 0);
  // Before any file there is nothing to read: reported, and 4.
  RecordingClient early;
  PDFProvider provider;
  DocumentPointer document(provider.createDocument(&early, nq::String("application/pdf")));
  EXPECT_EQ(document->getSecurityHandlerType(), 4);
  EXPECT_EQ(RecordingClient::errorTexts(*document),
            std::vector<std::string>{
                "E_PDF_MK_DOC_EXCEPTION  PDFDocument::getSecurityHandlerType mvk::unknown"});
}

TEST(SecurityOnOpen, APasswordBeforeAnyFileCannotOpen) {
  RecordingClient client;
  client.noStream = true;
  DocumentPointer document = testing::OpenDocument(client, "file:///y.pdf");
  client.documentErrors.clear();
  document->setDocumentPassword(nq::String("pw"));
  EXPECT_EQ(client.documentErrors,
            std::vector<std::string>{
                "E_EMBED_CANNOT_OPEN file:///y.pdf empdf::PDFDocument::setDocumentPassword"});
}

TEST(PasswordBytes, Conversions) {
  struct Case {
    std::string typed;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"abc", "abc"},
      {"\xC3\xA9", "\xE9"},                          // é
      {"\xC5\x81\xC5\x93\xC6\x92", "\x95\x9C\x86"},  // Ł œ ƒ
      {"a\x01"
       "b",
       "a\x01"
       "b"},
      {"\x18", std::nullopt},  // 24-31 have no byte
      {"\x7F", std::nullopt},
      {"\xC2\xA0", std::nullopt},          // 127-160
      {"\xC2\xAD", std::nullopt},          // soft hyphen
      {"\xE2\x82\xAC", std::nullopt},      // €
      {"\xF0\x9F\x98\x80", std::nullopt},  // four bytes
      {"\xC3", std::nullopt},              // cut
      {"\x80", std::nullopt},              // stray continuation
      {std::string("ab\0cd", 5), "ab"},
      {std::string(40, 'x'), std::string(32, 'x')},
      {std::string(32, 'x') + "\xE2\x82\xAC", std::string(32, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(passwordToPDFDocEncoding(c.typed), c.bytes) << c.typed;
  EXPECT_EQ(aes256PasswordBytes(std::string(200, 'a')), std::string(127, 'a'));
  EXPECT_EQ(aes256PasswordBytes(std::string("\xC3\xA6\0x", 4)), "\xC3\xA6");
}

TEST(PasswordBytes, CandidatesOfEachVersion) {
  using List = std::vector<std::string>;
  // RC4 and AES-128: the PDFDocEncoding bytes alone, or none.
  EXPECT_EQ(passwordCandidates(2, "caf\u00E9"), List{"caf\xE9"});
  EXPECT_EQ(passwordCandidates(4, "\u20AC"), List{});
  // AES-256: prepared first, typed second when different, each cut to 127
  // bytes after preparation (ligatures of three bytes become two letters).
  EXPECT_EQ(passwordCandidates(5, "abc"), List{"abc"});
  EXPECT_EQ(passwordCandidates(5, "cafe\u0301"), (List{"caf\u00E9", "cafe\u0301"}));
  EXPECT_EQ(passwordCandidates(5, "a\tb"), List{"a\tb"});
  EXPECT_EQ(passwordCandidates(5, std::string("I\u00ADX\0tail", 9)), (List{"IX", "I\u00ADX"}));
  std::string ligatures = std::string(120, 'x');
  for (int i = 0; i < 9; ++i) ligatures += "\uFB01";
  const List cut = passwordCandidates(5, ligatures);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0], std::string(120, 'x') + "fififif");
  EXPECT_EQ(cut[1], ligatures.substr(0, 127));
}

}  // namespace
}  // namespace empdf
