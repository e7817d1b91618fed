// Encrypted files on the command line: `--password PW` on the commands that
// open a file, exit code 3 and one line when the password is missing or
// wrong, and how `folivo info` reports the encryption, on files qpdf
// encrypts at test time in every revision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/security/standard_security_handler.h"
#include "engine/store/security/test_encrypted_files.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using morvane::pdf::security::kAllPermissions;
using morvane::pdf::security::UserPermissions;
using morvane::pdf::security::testing::EncryptedFile;
using morvane::pdf::security::testing::Encryption;
using morvane::pdf::security::testing::EveryRevision;

using cli_testing::Outcome;
using cli_testing::RunCli;

nlohmann::json InfoJson(const std::string& file, const std::string& password) {
  const Outcome r = RunCli({"info", file, "--json", "--password", password});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  return nlohmann::json::parse(r.out, nullptr, false);
}

// The V entry of the Encrypt dictionary qpdf wrote.
int EncryptVersion(const EncryptedFile& file) {
  const std::string dictionary =
      morvane::pdf::security::testing::EncryptDictionaryText(file.bytes());
  const std::size_t v = dictionary.find("/V ");
  return v == std::string::npos ? -1 : std::stoi(dictionary.substr(v + 3));
}

// qpdf's name of a crypt method, as the Encrypt dictionary names it.
std::string MethodName(const std::string& qpdf) {
  if (qpdf == "RC4") return "V2";
  if (qpdf == "AESv2") return "AESV2";
  if (qpdf == "AESv3") return "AESV3";
  if (qpdf == "none") return "Identity";
  return "qpdf says " + qpdf;
}

TEST(CliPassword, InfoReportsTheEncryptionOfEveryRevision) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Encryption& e : EveryRevision()) {
    SCOPED_TRACE(e.name);
    EncryptedFile file(e);
    const auto report = file.QpdfReport(e.user);
    const nlohmann::json user = InfoJson(file.path().string(), e.user);
    ASSERT_TRUE(user.is_object());
    const nlohmann::json& encryption = user["encryption"];
    ASSERT_TRUE(encryption.is_object()) << user.dump();
    EXPECT_EQ(encryption["filter"], "Standard");
    EXPECT_EQ(encryption["v"], EncryptVersion(file));
    EXPECT_EQ(encryption["r"], e.revision);
    EXPECT_EQ(encryption["length"], e.bits);
    // qpdf names the methods from V 4 on; before, both are RC4.
    EXPECT_EQ(encryption["stream_method"],
              report.count("stream") ? MethodName(report.at("stream")) : "V2");
    EXPECT_EQ(encryption["string_method"],
              report.count("string") ? MethodName(report.at("string")) : "V2");
    EXPECT_EQ(encryption["permissions"], UserPermissions(std::stoi(report.at("P")), e.revision));
    EXPECT_EQ(user["pages"], 1);
    // The owner may do everything.
    EXPECT_EQ(InfoJson(file.path().string(), e.owner)["encryption"]["permissions"],
              kAllPermissions);
  }
}

TEST(CliPassword, InfoReportsTheEncryptionAsText) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  EncryptedFile file(EveryRevision()[3]);  // R4 AESV2
  const Outcome r = RunCli({"info", "--password", "user-pw", file.path().string()});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  const int p = UserPermissions(std::stoi(file.QpdfReport("user-pw").at("P")), 4);
  EXPECT_NE(r.out.find("\nencryption: Standard V 4 R 4, 128-bit key, streams AESV2, strings "
                       "AESV2\npermissions: print:yes modify:yes copy:yes annotate:yes "
                       "fill-forms:yes accessibility:yes assemble:no print-high-quality:yes (" +
                       std::to_string(p) + ")\n"),
            std::string::npos)
      << r.out;
}

// Without the password, or with a wrong one, every command ends with exit
// code 3 and one line on stderr, before it prints anything.
TEST(CliPassword, MissingOrWrongPasswordsExitWith3) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Encryption& e : {EveryRevision()[0], EveryRevision()[6]}) {
    SCOPED_TRACE(e.name);
    EncryptedFile file(e);
    const std::string path = file.path().string();
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"info", path},
                                               {"info", path, "--json"},
                                               {"show", path, "1"},
                                               {"show", path, "trailer"},
                                               {"pages", path},
                                               {"content", path, "--page", "1"}}) {
      SCOPED_TRACE(command[0] + " " + command.back());
      Outcome none = RunCli(command);
      EXPECT_EQ(none.code, kExitPassword);
      EXPECT_EQ(none.err, "folivo: " + path + ": a password is required\n");
      EXPECT_TRUE(none.out.empty());
      std::vector<std::string> wrong = command;
      wrong.insert(wrong.end(), {"--password", "not it"});
      Outcome bad = RunCli(wrong);
      EXPECT_EQ(bad.code, kExitPassword);
      EXPECT_EQ(bad.err, "folivo: " + path + ": the password is wrong\n");
      EXPECT_TRUE(bad.out.empty());
    }
  }
}

// With the user's or the owner's password, objects and pages read in the
// clear.
TEST(CliPassword, ShowAndPagesReadEncryptedFiles) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Encryption& e : {EveryRevision()[1], EveryRevision()[7]}) {
    SCOPED_TRACE(e.name);
    EncryptedFile file(e);
    const std::string path = file.path().string();
    for (const std::string& password : {e.user, e.owner}) {
      const Outcome trailer = RunCli({"show", path, "--password", password, "trailer"});
      const std::size_t at = trailer.out.find("/Info ");
      ASSERT_NE(at, std::string::npos) << trailer.out;
      const std::string number = trailer.out.substr(at + 6, trailer.out.find(' ', at + 6) - at - 6);
      Outcome info = RunCli({"show", path, "--password", password, number});
      EXPECT_EQ(info.code, kExitOk) << info.err;
      // Strings stored in hexadecimal print so.
      std::string title;
      for (unsigned char c : std::string(morvane::pdf::security::testing::kSampleTitle)) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", c);
        title += digits;
      }
      EXPECT_NE(info.out.find("/Title <" + title + ">"), std::string::npos) << info.out;
      Outcome pages = RunCli({"pages", path, "--password", password});
      EXPECT_EQ(pages.code, kExitOk) << pages.err;
      // qpdf numbers the objects its own way.
      EXPECT_TRUE(pages.out.starts_with("page 1: object ")) << pages.out;
      EXPECT_TRUE(
          pages.out.ends_with(" 0, MediaBox [0 0 200 100], CropBox [0 0 200 100], rotate 0\n"))
          << pages.out;
    }
  }
}

// A file whose user password is empty opens without one, with the user's
// permissions; its owner password gives every permission.
TEST(CliPassword, AnEmptyUserPasswordNeedsNone) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const Encryption e{"R6 no user password", "", "owner", "--print=none", 256, 6};
  EncryptedFile file(e);
  const std::string path = file.path().string();
  const Outcome r = RunCli({"info", path, "--json"});
  EXPECT_EQ(r.code, kExitOk) << r.err;
  const nlohmann::json info = nlohmann::json::parse(r.out, nullptr, false);
  EXPECT_EQ(info["encryption"]["permissions"],
            UserPermissions(std::stoi(file.QpdfReport("").at("P")), 6));
  EXPECT_EQ(InfoJson(path, "owner")["encryption"]["permissions"], kAllPermissions);
  EXPECT_EQ(RunCli({"info", path, "--password", "nope"}).code, kExitPassword);
}

TEST(CliPassword, InfoDecodesThePermissionsAsQpdfDoes) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  // Our words, and qpdf's for the same permission.
  const std::pair<const char*, const char*> words[] = {
      {"print", "print low resolution"},
      {"modify", "modify other"},
      {"copy", "extract for any purpose"},
      {"annotate", "modify annotations"},
      {"fill_forms", "modify forms"},
      {"accessibility", "extract for accessibility"},
      {"assemble", "modify document assembly"},
      {"print_high_quality", "print high resolution"},
  };
  for (const Encryption& e : EveryRevision()) {
    SCOPED_TRACE(e.name);
    EncryptedFile file(e);
    const auto report = file.QpdfReport(e.user);
    const nlohmann::json allowed = InfoJson(file.path().string(), e.user)["encryption"]["allowed"];
    const Outcome text = RunCli({"info", file.path().string(), "--password", e.user});
    for (const auto& [ours, theirs] : words) {
      ASSERT_TRUE(report.count(theirs)) << theirs;
      const bool yes = report.at(theirs) == "allowed";
      EXPECT_EQ(allowed[ours], yes) << ours;
      std::string word = ours;
      std::replace(word.begin(), word.end(), '_', '-');
      EXPECT_NE(text.out.find(" " + word + (yes ? ":yes" : ":no")), std::string::npos)
          << word << "\n" << text.out;
    }
  }
}

TEST(CliPassword, UnencryptedFilesReportNoEncryption) {
  const std::string path = folivo::testing::FixturePath("xref/object-stream.pdf").string();
  const Outcome r = RunCli({"info", path, "--json"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.Json()["encryption"], nullptr) << r.out;
  // A password given to a file that needs none changes nothing.
  const Outcome with = RunCli({"info", path, "--json", "--password", "x"});
  EXPECT_EQ(with.code, kExitOk);
  EXPECT_EQ(with.out, r.out);
}

// Encryption of another family than passwords cannot be opened, whatever
// the password; a damaged Encrypt dictionary is a damaged file.
TEST(CliPassword, UnsupportedAndDamagedEncryption) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  EncryptedFile file(EveryRevision()[6]);
  std::string bytes = file.bytes();
  bytes.replace(bytes.find("/Filter /Standard"), 17, "/Filter /Foreign_");
  folivo::testing::TemporaryFile foreign(".pdf", bytes);
  const Outcome r = RunCli({"info", foreign.path().string(), "--password", "user-pw"});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.err, "folivo: " + foreign.path().string() +
                       ": the file is encrypted in a way folivo does not support\n");

  std::string table =
      folivo::testing::ReadFile(folivo::testing::FixturePath("xref/table-20-crlf.pdf"));
  table.replace(table.find("/Size 6 "), 8, "/Encrypt << /Filter /Standard /V 4 /R 4 >> /Size 6 ");
  folivo::testing::TemporaryFile damaged(".pdf", table);
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"info", damaged.path().string()}, {"show", damaged.path().string(), "trailer"}}) {
    const Outcome d = RunCli(command);
    EXPECT_EQ(d.code, kExitFailure) << command[0];
    EXPECT_EQ(d.err, "folivo: " + damaged.path().string() + ": the file is damaged\n");
  }
}

// Every command gives the security handler a password as the document API
// does: in PDFDocEncoding for RC4 and AES-128 files (qpdf converts é to
// 0xE9 too), as UTF-8 after SASLprep for AES-256 (so a decomposed é
// opens it as well); a character PDFDocEncoding lacks is refused with its
// own line.
TEST(CliPassword, PasswordsBeyondAsciiOpenInEveryCommand) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::string e_acute = "\xC3\xA9";
  folivo::testing::TemporaryDirectory folder;
  const std::string png = (folder.path() / "page.png").string();
  for (const Encryption& e :
       {Encryption{"R3 RC4", "caf" + e_acute, "owner", "--use-aes=n", 128, 3, true},
        Encryption{"R4 AESV2", "caf" + e_acute, "owner", "--use-aes=y", 128, 4},
        Encryption{"R6", "caf" + e_acute, "owner", "", 256, 6}}) {
    SCOPED_TRACE(e.name);
    const EncryptedFile file(e);
    const std::string path = file.path().string();
    const std::vector<std::vector<std::string>> commands = {
        {"info", path},
        {"text", path},
        {"pages", path},
        {"check", path},
        {"show", path, "trailer"},
        {"fonts", path},
        {"content", path, "--page", "1"},
        {"render", path, "-o", png},
        {"permissions", path},
    };
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(args[0]);
      args.insert(args.end(), {"--password", e.user});
      const Outcome r = RunCli(args);
      EXPECT_EQ(r.code, kExitOk) << r.err;
      if (e.revision >= 5) {
        args.back() = "cafe\u0301";
        EXPECT_EQ(RunCli(args).code, kExitOk);
      }
      args.back() = "caf\xE2\x82\xAC";  // a euro sign
      const Outcome euro = RunCli(args);
      EXPECT_EQ(euro.code, kExitPassword);
      EXPECT_EQ(
          euro.err.substr(0, euro.err.find('\n')),
          "folivo: " + path +
              (e.revision < 5 ? ": illegal character in password" : ": the password is wrong"));
    }
  }
}

TEST(CliPassword, UsageErrors) {
  const std::string file = folivo::testing::FixturePath("xref/hybrid.pdf").string();
  EXPECT_EQ(RunCli({"info", file, "--password"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"info", file, "--password", "a", "--password", "b"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"show", file, "--password"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"pages", "--password", "pw"}).code, kExitUsage);
  // A password may start with dashes; "--password=" is the empty one.
  EXPECT_EQ(RunCli({"info", file, "--password", "--json"}).code, kExitOk);
  EXPECT_EQ(RunCli({"info", file, "--password="}).code, kExitOk);
}

}  // namespace
}  // namespace folivo::cli
