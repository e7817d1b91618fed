// The bytes a password typed by the user gives the standard security
// handler: for AES-256 (Encrypt V 5) its UTF-8 bytes, at most 127; for the
// older revisions its characters in PDFDocEncoding, at most 32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace empdf {

inline constexpr std::size_t kMaxPasswordCharacters = 32;
inline constexpr std::size_t kMaxAes256PasswordBytes = 127;

// Up to 32 characters of the UTF-8 text (a NUL ends it) in PDFDocEncoding;
// empty when a character has no byte there (or is no one- to three-byte
// UTF-8 sequence).
std::optional<std::string> passwordToPDFDocEncoding(std::string_view utf8);

// The UTF-8 bytes up to a NUL, at most 127.
std::string aes256PasswordBytes(std::string_view utf8);

// The bytes of a password typed as UTF-8 for a file whose Encrypt
// dictionary has the version encryptVersion (its V): the AES-256 bytes for
// V 5, PDFDocEncoding for the rest; empty when a character has no byte.
// Every opener of a file (the document, the command line) goes through it.
std::optional<std::string> passwordBytes(std::int64_t encryptVersion, std::string_view utf8);

}  // namespace empdf
