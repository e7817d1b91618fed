#include "docapi/uft/url.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "docapi/uft/atoms.h"
#include "tests/support/testing.h"

namespace uft {
namespace {

using folivo::testing::FixturePath;
using folivo::testing::Hex;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using folivo::testing::TemporaryFile;

std::string UrlText(const String& s) { return std::string(s.view()); }

TEST(URL, ParsesEveryPart) {
  const URL url = URL::parse(String("http://u:p@h:8080/a/b;x?q=1#f"));
  EXPECT_EQ(UrlText(url.scheme()), "http");
  EXPECT_EQ(UrlText(url.user()), "u");
  EXPECT_EQ(UrlText(url.password()), "p");
  EXPECT_EQ(UrlText(url.host()), "h");
  EXPECT_EQ(url.port(), 8080);
  EXPECT_EQ(UrlText(url.path()), "/a/b");
  EXPECT_EQ(UrlText(url.params()), "x");
  EXPECT_EQ(UrlText(url.query()), "q=1");
  EXPECT_EQ(UrlText(url.fragment()), "f");
  EXPECT_EQ(UrlText(url.text()), "http://u:p@h:8080/a/b;x?q=1");
  EXPECT_EQ(UrlText(url.textWithFragment()), "http://u:p@h:8080/a/b;x?q=1#f");
  // Every part is an atom.
  EXPECT_TRUE(url.path().isAtom());
  EXPECT_TRUE(url.text().isAtom());
  EXPECT_EQ(url.scheme().word(), URL::parse(String("http://other/")).scheme().word());
}

TEST(URL, ParseTable) {
  const struct {
    const char* input;
    const char* scheme;  // null: none
    const char* host;
    const char* path;
    const char* query;
    const char* fragment;
    const char* text;
  } cases[] = {
      {"C:/dir/x.pdf", nullptr, "", "/C:/dir/x.pdf", "", "", "/C:/dir/x.pdf"},
      {"file:///tmp/a%20b.pdf#p2", "file", "", "/tmp/a b.pdf", "", "p2", "file:///tmp/a%20b.pdf"},
      // "+" is a plus: file:///docs/a+b.pdf names /docs/a+b.pdf.
      {"file:///docs/a+b.pdf", "file", "", "/docs/a+b.pdf", "", "", "file:///docs/a%2Bb.pdf"},
      {"file:relative", "file", "", "relative", "", "", "file://relative"},
      {"mailto:someone@example.org#x", "mailto", "", "someone@example.org", "", "x",
       "mailto:someone@example.org"},
      {"data:,A%20B", "data", "", ",A%20B", "", "", "data:,A%20B"},
      {"a/b?c=d#e", nullptr, "", "a/b", "c=d", "e", "a/b?c=d"},
      {"x:y", nullptr, "", "x:y", "", "", "x:y"},  // a one-byte scheme is a drive letter
      {"/abs/a b", nullptr, "", "/abs/a b", "", "", "/abs/a%20b"},
      {"http://h", "http", "h", "", "", "", "http://h"},
      {"http://h/%zz%4", "http", "h", "/??", "", "", "http://h/%3F%3F"},
      {"", nullptr, "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const URL url = URL::parse(String(c.input));
    if (c.scheme) {
      EXPECT_EQ(UrlText(url.scheme()), c.scheme);
    } else {
      EXPECT_TRUE(url.scheme().isNull());
    }
    EXPECT_EQ(UrlText(url.host()), c.host);
    EXPECT_EQ(UrlText(url.path()), c.path);
    EXPECT_EQ(UrlText(url.query()), c.query);
    EXPECT_EQ(UrlText(url.fragment()), c.fragment);
    EXPECT_EQ(UrlText(url.text()), c.text);
  }
}

TEST(URL, EncodeAndDecode) {
  EXPECT_EQ(UrlText(URL::encode(String("/a b"))), "/a%20b");
  EXPECT_EQ(UrlText(URL::encode(String("user:name"), true)), "user%3Aname");
  EXPECT_EQ(UrlText(URL::encode(String("a/b:c"))), "a/b:c");
  EXPECT_EQ(UrlText(URL::encode(String("#%&+;?@^\x7F\x01"))), "%23%25%26%2B%3B%3F%40%5E%7F%01");
  const String plain("nothing-to-do");
  EXPECT_EQ(URL::encode(plain).word(), plain.word());
  EXPECT_EQ(URL::decode(plain).word(), plain.word());
  // "+" is kept as "+" (RFC 3986): 100%25+done is not "100% done".
  EXPECT_EQ(UrlText(URL::decode(String("100%25+done"))), "100%+done");
  const String plus("a+b");
  EXPECT_EQ(URL::decode(plus).word(), plus.word());
  EXPECT_EQ(UrlText(URL::decode(String("ab%"))), "ab?");
  EXPECT_EQ(UrlText(URL::decode(String("ab%4"))), "ab?");
  EXPECT_EQ(UrlText(URL::decode(String("%4z!"))), "\x04!");
  EXPECT_EQ(UrlText(URL::decode(String("%zz!"))), "?!");
  EXPECT_EQ(UrlText(URL::decode(String("%C3%A9"))), "\xC3\xA9");
}

TEST(URL, ResolveTable) {
  const URL base = URL::parse(String("http://u@h:81/x/a/b/?q#f"));
  const struct {
    const char* reference;
    const char* result;
  } cases[] = {
      {"../c", "http://u@h:81/x/a/c"},
      {"../../c", "http://u@h:81/x/c"},
      // The first segment stays.
      {"../../../c", "http://u@h:81/x/../c"},
      {"./c", "http://u@h:81/x/a/b/./c"},
      {"/root?r#g", "http://u@h:81/root?r#g"},
      {"c;p?s#t", "http://u@h:81/x/a/b/c;p?s#t"},
      {"", "http://u@h:81/x/a/b/?q"},
      {"#only", "http://u@h:81/x/a/b/#only"},
      {"https://other/", "https://other/"},
      {"a%20b", "http://u@h:81/x/a/b/a%20b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(UrlText(URL::resolve(base, String(c.reference)).textWithFragment()), c.result);
  }
  // A merged path with nothing after its leading slashes is parsed on its
  // own.
  const URL root = URL::parse(String("http://h"));
  EXPECT_EQ(UrlText(URL::resolve(root, String("/")).path()), "/");
  // After a drive letter, the first segment is the one after the colon.
  const URL drive = URL::parse(String("file:///C:/dir/sub/a.pdf"));
  EXPECT_EQ(UrlText(URL::resolve(drive, String("../b.pdf")).path()), "/C:/dir/b.pdf");
  EXPECT_EQ(UrlText(URL::resolve(drive, String("../../b.pdf")).path()), "/C:/dir/../b.pdf");
}

// A request line for the oracle, and what the runtime answers for it in
// the oracle's format.
std::string hexOrDot(const String& s) { return s.isEmpty() ? "." : Hex(s.view()); }

std::string ourParse(const std::string& text) {
  const URL url = URL::parse(String(text));
  std::ostringstream out;
  out << (url.scheme().isNull() ? "-" : Hex(url.scheme().view())) << '\t' << hexOrDot(url.user())
      << '\t' << hexOrDot(url.password()) << '\t' << hexOrDot(url.host()) << '\t' << url.port()
      << '\t' << hexOrDot(url.path()) << '\t' << hexOrDot(url.params()) << '\t'
      << hexOrDot(url.query()) << '\t' << hexOrDot(url.fragment());
  return out.str();
}

// URLs the runtime and urllib.parse read alike. Left out on purpose, where
// the document API's rules differ: a one-byte scheme (a drive letter), "//"
// hosts of file URLs and ";" or "?" in file URLs (both are path there), a
// query, params or fragment after a host without a path (the authority
// runs to the first "/"), and malformed escapes.
std::vector<std::string> generatedURLs() {
  const char* schemes[] = {"http", "https", "ftp"};
  const char* users[] = {"", "u@", "u:p@", "us%40er:p%3Ass@"};
  const char* hosts[] = {"h", "example.com", "a-b.c.org", "10.0.0.1"};
  const char* ports[] = {"", ":8080", ":1"};
  const char* paths[] = {"/",      "/a",           "/a/b/",           "/a%20b/c.pdf",
                         "/docs/a+b.pdf", "/%C3%A9t%C3%A9/x", "/a/./b/../c", "/x:y/z"};
  const char* params[] = {"", ";p=1"};
  const char* queries[] = {"", "?q=1", "?a=b&c=d", "?x=%20y"};
  const char* fragments[] = {"", "#f", "#frag%20ment", "#a/b"};
  std::vector<std::string> urls;
  std::mt19937 random(3434);
  auto pick = [&](auto& array) {
    return array[std::uniform_int_distribution<std::size_t>(0, std::size(array) - 1)(random)];
  };
  for (int i = 0; i < 1500; ++i)
    urls.push_back(std::string(pick(schemes)) + "://" + pick(users) + pick(hosts) + pick(ports) +
                   pick(paths) + pick(params) + pick(queries) + pick(fragments));
  for (const char* scheme : schemes)
    for (const char* host : hosts) urls.push_back(std::string(scheme) + "://" + host);
  for (const char* path : paths)
    for (const char* fragment : fragments) {
      urls.push_back(std::string("file://") + path + fragment);
      for (const char* query : queries) urls.push_back(std::string(path) + query + fragment);
    }
  for (const char* relative : {"a/b", "../x.pdf", "x.pdf;p?q#f", "sub/dir/", "./here"})
    urls.push_back(relative);
  for (const char* opaque :
       {"mailto:someone@example.org", "javascript:void(0)", "urn:isbn:0451450523",
        "data:,A%20B", "news:comp.text.pdf", "tel:+1-201-555-0123"})
    urls.push_back(opaque);
  return urls;
}

TEST(URLOracle, ParsingAgreesWithPython) {
  FOLIVO_PROGRAM_OR_SKIP("python3");
  const std::vector<std::string> urls = generatedURLs();
  std::string requests;
  for (const std::string& url : urls) requests += "P\t" + url + "\n";
  const TemporaryFile input(".txt", requests);
  const auto result = RunCommand("python3 " + ShellQuote(FixturePath("uft/url_oracle.py")) + " " +
                                 ShellQuote(input.path()));
  ASSERT_EQ(result.exit_code, 0);
  std::istringstream expected(result.out);
  for (const std::string& url : urls) {
    std::string want;
    ASSERT_TRUE(std::getline(expected, want));
    EXPECT_EQ(ourParse(url), want) << url;
    // The text form reads back as the same URL.
    const URL parsed = URL::parse(String(url));
    const URL again = URL::parse(parsed.textWithFragment());
    EXPECT_EQ(again.text().word(), parsed.text().word()) << url;
    EXPECT_EQ(again.path().word(), parsed.path().word()) << url;
  }
}

TEST(URLOracle, ResolutionAgreesWithPython) {
  FOLIVO_PROGRAM_OR_SKIP("python3");
  const char* bases[] = {"http://h/x/a/b/", "http://h/x/a/b/doc.pdf",
                         "http://u@h:8080/dir/sub/file.html?q=1", "file:///docs/sub/a.pdf",
                         "https://example.com/one/two/three", "http://h/x/a/b/?q"};
  // References resolved alike. Left out on purpose, where the document
  // API's rules differ: "." segments stay ("./c"); ".." never climbs above
  // the first segment ("../../../../c", "/a/../b"); a lone ".." drops the
  // slash after it; a reference of only a query or fragment keeps the
  // base's directory, not its file ("?q", "#f"); "//host" references are
  // paths; an empty reference drops the base's fragment.
  const char* references[] = {"c", "c/d.pdf", "../c", "/abs/path",
                              "c?q=2", "c#frag",  "c;p",       "http://other.org/x",
                              "sub/../c", "a%20b", "deep/er/", "../x/../y", ""};
  std::string requests;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* base : bases)
    for (const char* reference : references) {
      requests += std::string("R\t") + base + "\t" + reference + "\n";
      pairs.emplace_back(base, reference);
    }
  const TemporaryFile input(".txt", requests);
  const auto result = RunCommand("python3 " + ShellQuote(FixturePath("uft/url_oracle.py")) + " " +
                                 ShellQuote(input.path()));
  ASSERT_EQ(result.exit_code, 0);
  std::istringstream expected(result.out);
  for (const auto& [base, reference] : pairs) {
    std::string want;
    ASSERT_TRUE(std::getline(expected, want));
    const URL resolved = URL::resolve(URL::parse(String(base)), String(reference));
    EXPECT_EQ(UrlText(resolved.textWithFragment()), want) << base << " + " << reference;
  }
}

}  // namespace
}  // namespace uft
