// Test support only (used by the *_test.cpp files of the store): a small
// PDF file with strings, a content stream and a metadata stream, encrypted
// by qpdf at test time in every revision, and the Encrypt dictionary and ID
// read back from the encrypted file's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace morvane::pdf::security::testing {

// Text of the sample's strings and streams, to find them again decrypted.
inline constexpr char kSampleTitle[] = "A title that is kept secret";
inline constexpr char kSampleContent[] = "BT /F1 12 Tf 10 10 Td (Hello, encrypted world) Tj ET";
inline constexpr char kSampleMetadata[] =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/></x:xmpmeta>"
    "<?xpacket end='w'?>";

using folivo::testing::WritePdf;

// The unencrypted sample: a page with a content stream, Info with a title,
// XMP metadata.
inline std::string SamplePdf() {
  const std::string content = kSampleContent;
  const std::string metadata = kSampleMetadata;
  return WritePdf(
      {
          "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
              "\nendstream",
          std::string("<< /Title (") + kSampleTitle + ") /Subject <FEFF00C400E4> >>",
          "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(metadata.size()) +
              " >>\nstream\n" + metadata + "\nendstream",
      },
      "/Info 5 0 R");
}

// How qpdf encrypts one fixture.
struct Encryption {
  const char* name;
  std::string user;
  std::string owner;
  std::string options;  // between the key length and "--"
  int bits;
  int revision;
  bool weak = false;  // RC4 and 40-bit keys need --allow-weak-crypto
};

// Every revision and method qpdf writes, with user and owner passwords.
inline const std::vector<Encryption>& EveryRevision() {
  static const std::vector<Encryption> encryptions = {
      {"R2", "user-pw", "owner secret", "--print=n --annotate=n", 40, 2, true},
      {"R3", "user-pw", "owner secret", "--use-aes=n --print=low --extract=n", 128, 3, true},
      {"R4 RC4", "user-pw", "owner secret", "--use-aes=n --force-V4 --modify=form", 128, 4, true},
      {"R4 AESV2", "user-pw", "owner secret", "--use-aes=y --assemble=n", 128, 4},
      {"R4 AESV2 clear metadata", "user-pw", "owner secret", "--use-aes=y --cleartext-metadata",
       128, 4},
      {"R5", "user-pw", "owner secret", "--force-R5 --print=none", 256, 5},
      {"R6", "user-pw", "owner secret", "--modify=none --accessibility=n", 256, 6},
      {"R6 clear metadata", "user-pw", "owner secret", "--cleartext-metadata", 256, 6},
      {"R6 non-ASCII", "\xC3\xA6\xC3\xB8\xC3\xA5", "\xC3\xB6wner", "", 256, 6},
  };
  return encryptions;
}

// The sample encrypted by qpdf; removed with the object. qpdf_options go
// before the encryption: without object streams by default, so that the
// Encrypt dictionary and the trailer are plain text.
class EncryptedFile {
 public:
  explicit EncryptedFile(const Encryption& e,
                         const std::string& qpdf_options = "--object-streams=disable",
                         const std::string& plain = SamplePdf())
      : plain_(".pdf", plain), out_(".pdf", "") {
    const std::string command =
        "qpdf " + qpdf_options + std::string(e.weak ? " --allow-weak-crypto" : "") + " --encrypt " +
        folivo::testing::ShellQuote(e.user) + " " + folivo::testing::ShellQuote(e.owner) + " " +
        std::to_string(e.bits) + " " + e.options + " -- " +
        folivo::testing::ShellQuote(plain_.path().string()) + " " +
        folivo::testing::ShellQuote(out_.path().string()) + " 2>&1";
    const auto result = folivo::testing::RunCommand(command);
    EXPECT_EQ(result.exit_code, 0) << command << "\n" << result.out;
    bytes_ = folivo::testing::ReadFile(out_.path());
  }

  const std::filesystem::path& path() const { return out_.path(); }
  const std::string& bytes() const { return bytes_; }

  // What qpdf says about the file with a password: "key" is the file key
  // in hexadecimal, "P" the permission word, "user"/"owner" whether the
  // password matched as such, "stream"/"string" the methods qpdf names
  // from V 4 on ("RC4", "AESv2", "AESv3", "none").
  std::map<std::string, std::string> QpdfReport(const std::string& password) const {
    const auto result =
        folivo::testing::RunCommand("qpdf --show-encryption --show-encryption-key --password=" +
                                    folivo::testing::ShellQuote(password) + " " +
                                    folivo::testing::ShellQuote(out_.path().string()) + " 2>&1");
    std::map<std::string, std::string> report;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Encryption key = ", 0) == 0) report["key"] = line.substr(17);
      if (line.rfind("P = ", 0) == 0) report["P"] = line.substr(4);
      if (line == "Supplied password is user password") report["user"] = "yes";
      if (line == "Supplied password is owner password") report["owner"] = "yes";
      if (line.rfind("stream encryption method: ", 0) == 0) report["stream"] = line.substr(26);
      if (line.rfind("string encryption method: ", 0) == 0) report["string"] = line.substr(26);
      // "print low resolution: allowed" and the other permissions.
      for (const char* suffix : {": allowed", ": not allowed"}) {
        const std::size_t at = line.rfind(suffix);
        if (at != std::string::npos && at + std::strlen(suffix) == line.size())
          report[line.substr(0, at)] = suffix + 2;
      }
    }
    return report;
  }

 private:
  folivo::testing::TemporaryFile plain_;
  folivo::testing::TemporaryFile out_;
  std::string bytes_;
};

// The text of the Encrypt dictionary ("<< ... >>" after "obj") and of the
// trailer's ID array in a file qpdf wrote without object streams.
inline std::string EncryptDictionaryText(const std::string& pdf) {
  const std::size_t filter = pdf.find("/Filter /Standard");
  const std::size_t start = pdf.rfind(" obj", filter);
  const std::size_t end = pdf.find("endobj", filter);
  if (filter == std::string::npos || start == std::string::npos || end == std::string::npos)
    return {};
  return pdf.substr(start + 4, end - start - 4);
}

inline std::string IdText(const std::string& pdf) {
  const std::size_t id = pdf.rfind("/ID [");
  if (id == std::string::npos) return "null";
  return pdf.substr(id + 4, pdf.find(']', id) - id - 3);
}

}  // namespace morvane::pdf::security::testing
