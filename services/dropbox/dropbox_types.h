// What the Dropbox client hands back: the records of files, folders and
// accounts as the server describes them, and a failure worded for people
// that keeps what the server said (HTTP status, error summary) for callers
// that must tell a missing path from everything else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace folivo {

struct DropboxMetadata {
  enum class Kind { kFile, kFolder, kDeleted };
  Kind kind = Kind::kFile;
  std::string name;
  std::string path_lower;
  std::string path_display;
  std::string id;
  // Files only: revision, client-modified time (RFC 3339, UTC) and size.
  std::string rev;
  std::string client_modified;
  std::uint64_t size = 0;
  bool has_sharing_info = false;
  bool read_only = false;
  bool isFile() const { return kind == Kind::kFile; }
  bool isFolder() const { return kind == Kind::kFolder; }
};

struct DropboxAccount {
  std::string account_id;
  std::string display_name;
  std::string email;
  std::optional<std::string> team_name;  // business accounts only
};

struct DropboxError {
  enum class Kind {
    kNotSetUp,      // no app key: nothing was sent
    kNotLinked,     // no credentials for the account
    kNetwork,       // no answer (see net_error)
    kCancelled,     // the caller cancelled
    kUnauthorized,  // the server no longer accepts the account's tokens
    kApi,           // the server refused the call (status, summary)
    kBadAnswer,     // an answer this client cannot read
    kRefused,       // an upload the server turned down without a call error
  };
  Kind kind = Kind::kApi;
  long status = 0;
  int net_error = 0;
  std::string summary;      // the server's "error_summary", when it gave one
  std::string description;  // for people; never a token

  // The path (or what the call looked up) does not exist on the server: the
  // only answer after which a file may be treated as gone.
  bool isNotFound() const;
  bool isCancelled() const { return kind == Kind::kCancelled; }
};

template <class T>
class DropboxResult {
 public:
  DropboxResult(T value) : data_(std::move(value)) {}             // NOLINT: results read as values
  DropboxResult(DropboxError error) : data_(std::move(error)) {}  // NOLINT
  bool ok() const { return data_.index() == 0; }
  const T& value() const { return std::get<0>(data_); }
  T& value() { return std::get<0>(data_); }
  const DropboxError& error() const { return std::get<1>(data_); }

 private:
  std::variant<T, DropboxError> data_;
};

struct DropboxNothing {};

}  // namespace folivo
