/*
 * Writes a multipart/form-data body to a file part by part, so that large files need not be held
 * in memory. Each append writes a boundary line, the part's fields, a blank line, the content and
 * a line end. The first failure stays in failed_, so a caller may ignore the single results and
 * look only at Finish. Finish comes last: it closes the file and returns the Content-Type value
 * that names the boundary.
 */
#include "platform/net/multipart_form_body.h"

#include <array>
#include <random>

namespace platform::net {
namespace {

// Names and file names in quotes, as browsers write them: a quote or a line
// end inside would end the field early.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out + "\"";
}

// Contents are not searched for the boundary; 24 random hex digits, 96 bits, make a match
// practically impossible.
std::string NewBoundary() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::string boundary = "------------------------folivo";
  for (int i = 0; i < 24; ++i) boundary += kDigits[random() % 16];
  return boundary;
}

}  // namespace

MultipartFormBody::MultipartFormBody(std::string path)
    : path_(std::move(path)), boundary_(NewBoundary()), file_(std::fopen(path_.c_str(), "wb")) {
  // With failed_ set, Write never touches the null file.
  failed_ = file_ == nullptr;
}

MultipartFormBody::~MultipartFormBody() {
  if (file_) std::fclose(file_);
}

bool MultipartFormBody::Write(std::string_view bytes) {
  if (!failed_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  return !failed_;
}

// is_file decides whether a file name is written, not the name's length, so a file with an empty
// name still goes out as a file.
bool MultipartFormBody::Head(std::string_view name, std::string_view filename, std::string_view media_type,
                             bool is_file) {
  std::string head = "--" + boundary_ + "\r\nContent-Disposition: form-data; name=" + Quoted(name);
  if (is_file) head += "; filename=" + Quoted(filename);
  head += "\r\n";
  // The media type is one field's value: a line end would start another.
  if (!media_type.empty() && media_type.find_first_of("\r\n") == std::string_view::npos)
    head += "Content-Type: " + std::string(media_type) + "\r\n";
  head += "\r\n";
  return Write(head);
}

bool MultipartFormBody::AppendField(std::string_view name, std::string_view value) {
  return Head(name, {}, {}, false) && Write(value) && Write("\r\n");
}

bool MultipartFormBody::AppendTypedField(std::string_view name, std::string_view media_type, std::string_view value) {
  // The type is dropped, but the part is still written.
  if (media_type.find_first_of("\r\n") != std::string_view::npos) media_type = {};
  std::string head = "--" + boundary_ + "\r\nContent-Disposition: form-data; name=" + Quoted(name) + "\r\n";
  if (!media_type.empty()) head += "Content-Type: " + std::string(media_type) + "\r\n";
  // Counts the value's bytes alone: "hello" gives 5, without the line end that follows it.
  head += "Content-Length: " + std::to_string(value.size()) + "\r\n\r\n";
  return Write(head) && Write(value) && Write("\r\n");
}

bool MultipartFormBody::AppendData(std::string_view name, std::string_view filename,
                                   std::string_view media_type, std::string_view data) {
  return Head(name, filename, media_type.empty() ? "application/octet-stream" : media_type, true) &&
         Write(data) && Write("\r\n");
}

bool MultipartFormBody::AppendFile(std::string_view name, std::string_view filename,
                                   std::string_view media_type, const std::string& source_path) {
  // Opened before the head is written, so a missing source leaves no half part, though the body as
  // a whole has failed.
  std::FILE* source = std::fopen(source_path.c_str(), "rb");
  if (!source) {
    failed_ = true;
    return false;
  }
  bool ok = Head(name, filename, media_type.empty() ? "application/octet-stream" : media_type, true);
  std::array<char, 65536> buffer{};
  // A source of 150000 bytes goes in pieces of 65536, 65536 and 18928.
  for (std::size_t n; ok && (n = std::fread(buffer.data(), 1, buffer.size(), source)) > 0;)
    ok = Write({buffer.data(), n});
  // fread returns 0 at the end and on an error alike; only ferror tells them apart.
  if (std::ferror(source)) failed_ = true;
  std::fclose(source);
  return ok && !failed_ && Write("\r\n");
}

std::optional<std::string> MultipartFormBody::Finish() {
  Write("--" + boundary_ + "--\r\n");
  // Closing writes out what is still buffered, so a full disk may show only here.
  if (file_ && std::fclose(file_) != 0) failed_ = true;
  // Keeps the destructor from closing it a second time.
  file_ = nullptr;
  if (failed_) return std::nullopt;
  return "multipart/form-data; boundary=" + boundary_;
}

}  // namespace platform::net
