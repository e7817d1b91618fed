// The bytes a password typed by the user gives the standard security
// handler: for AES-256 (Encrypt V 5) its UTF-8 bytes after SASLprep, at
// most 127; for the older revisions its characters in PDFDocEncoding, at
// most 32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::pdf::store {
class Store;
}

namespace empdf {

inline constexpr std::size_t kMaxPasswordCharacters = 32;
inline constexpr std::size_t kMaxAes256PasswordBytes = 127;

// Up to 32 characters of the UTF-8 text (a NUL ends it) in PDFDocEncoding;
// empty when a character has no byte there (or is no one- to three-byte
// UTF-8 sequence).
std::optional<std::string> passwordToPDFDocEncoding(std::string_view utf8);

// The UTF-8 bytes up to a NUL, at most 127.
std::string aes256PasswordBytes(std::string_view utf8);

// The byte strings to try, best first, for a password typed as UTF-8 and a
// file whose Encrypt dictionary has the version encryptVersion (its V).
// V 5: the SASLprep'd text, then the typed bytes when they differ (writers
// that hash the password unprepared, and text SASLprep refuses, which
// another reader would still open), each cut to 127 bytes. Older versions:
// the PDFDocEncoding bytes, or nothing when a character has no byte.
std::vector<std::string> passwordCandidates(std::int64_t encryptVersion, std::string_view utf8);

enum class PasswordCheck { kAccepted, kRefused, kIllegalCharacter };

// Authenticates the store's standard security handler with a password
// typed as UTF-8, trying each of its candidates. Every opener of a file
// (the document, the command line) goes through it.
PasswordCheck authenticatePassword(morvane::pdf::store::Store& store, std::string_view utf8);

}  // namespace empdf
