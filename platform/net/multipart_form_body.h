// A multipart/form-data body (RFC 7578) written into a file, to be sent as
// an upload (HttpRequest::body_file) however large its files are.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

class MultipartFormBody {
 public:
  // Starts the body at path (replaced).
  explicit MultipartFormBody(std::string path);
  ~MultipartFormBody();
  MultipartFormBody(const MultipartFormBody&) = delete;
  MultipartFormBody& operator=(const MultipartFormBody&) = delete;

  // A field of text.
  bool AppendField(std::string_view name, std::string_view value);
  // A field of text with its own media type and length (a JSON document
  // beside a file).
  bool AppendTypedField(std::string_view name, std::string_view media_type, std::string_view value);
  // A file's part: its bytes given, or copied from source_path.
  bool AppendData(std::string_view name, std::string_view filename, std::string_view media_type,
                  std::string_view data);
  bool AppendFile(std::string_view name, std::string_view filename, std::string_view media_type,
                  const std::string& source_path);
  // Ends the body; the Content-Type to send it with, none when a write failed.
  std::optional<std::string> Finish();

  const std::string& path() const { return path_; }
  const std::string& boundary() const { return boundary_; }

 private:
  bool Head(std::string_view name, std::string_view filename, std::string_view media_type, bool is_file);
  bool Write(std::string_view bytes);

  std::string path_;
  std::string boundary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace platform::net
