/*
 * Compares a form written by MultipartFormBody with the same form sent by curl -F, then looks at
 * the raw bytes written for names that hold quotes and line breaks. Output runs shell commands,
 * and Parts has a Python script list a body's parts. The listings are compared rather than the
 * bodies, because each body is read with the boundary of its own content type.
 */
#include "platform/net/multipart_form_body.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/test_server.h"
#include "tests/support/testing.h"

namespace platform::net {
namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& command) {
  // A command that cannot be started gives the same empty string as one that prints nothing.
  // pclose waits for the command to end, so curl's request is over before the server is asked for
  // it.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

std::string Parts(const std::string& content_type, const fs::path& body) {
  // The script's path is relative to the working directory. The quotes keep the semicolon before
  // boundary= from ending the shell command.
  return Output("python3 tests/support/multipart_parts.py '" + content_type + "' '" + body.string() + "'");
}

TEST(MultipartFormBody, ReadsAsCurlsFormDoes) {
  folivo::testing::TestServer server({"", true, 5, 60, "tests/support/test_server.py"});
  if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
  if (Output("command -v curl").empty()) GTEST_SKIP() << "curl is not installed";
  const fs::path folder = fs::temp_directory_path() / ("folivo-multipart-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // A CR LF and a line starting with two dashes, as a delimiter does, must survive the copy. The
  // temporary stream closes at the semicolon, before AppendFile reads the file.
  std::ofstream(folder / "notes.txt") << "line one\r\nline two\n--not a boundary\n";

  MultipartFormBody body((folder / "ours").string());
  ASSERT_TRUE(body.AppendField("title", "Quarterly report"));
  ASSERT_TRUE(body.AppendFile("file", "notes.txt", "text/plain", (folder / "notes.txt").string()));
  ASSERT_TRUE(body.AppendData("json", "meta.json", "application/json", "{\"a\":1}"));
  const std::optional<std::string> type = body.Finish();
  ASSERT_TRUE(type.has_value());
  EXPECT_EQ(*type, "multipart/form-data; boundary=" + body.boundary());

  // The same form made by curl -F, as the test server received it.
  std::ofstream(folder / "meta.json") << "{\"a\":1}";
  Output("cd '" + folder.string() + "' && curl -s --cacert '" + server.ca_file() +
      "' -F 'title=Quarterly report' -F 'file=@notes.txt;type=text/plain' "
      "-F 'json=@meta.json;type=application/json' " + server.origin() + "/form >/dev/null");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  std::ofstream(folder / "curls", std::ios::binary) << requests[0].body;

  const std::string ours = Parts(*type, folder / "ours");
  // Two failed listings would both be empty and compare equal; finding a known value first rules
  // that out.
  EXPECT_NE(ours.find("Quarterly report"), std::string::npos) << ours;
  EXPECT_EQ(ours, Parts(requests[0].headers.at("content-type"), folder / "curls"));
  fs::remove_all(folder);
}

TEST(MultipartFormBody, QuotesCannotBeBrokenOutOf) {
  const fs::path path = fs::temp_directory_path() / ("folivo-multipart-q-" + std::to_string(getpid()));
  MultipartFormBody body(path.string());
  ASSERT_TRUE(body.AppendData("a\"b", "x\r\nContent-Type: text/html", "text/plain\r\nX: y", "data"));
  ASSERT_TRUE(body.Finish().has_value());
  const std::string text = folivo::testing::ReadFile(path);
  // The quote becomes %22 and CR LF becomes %0D%0A, so the file name stays within one header line.
  EXPECT_NE(text.find("name=\"a%22b\"; filename=\"x%0D%0AContent-Type: text/html\"\r\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("X: y"), std::string::npos);
  EXPECT_EQ(text.find("\r\nContent-Type: text/html"), std::string::npos);
  fs::remove(path);

  MultipartFormBody missing(path.string());
  // The failure sticks: Finish gives no content type afterwards.
  EXPECT_FALSE(missing.AppendFile("f", "f", "", "/nonexistent/file"));
  EXPECT_FALSE(missing.Finish().has_value());
  fs::remove(path);
}

}  // namespace
}  // namespace platform::net
