#include "docapi/empdf/error_texts.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "docapi/empdf/testing/recording_client.h"

namespace empdf {
namespace {

using testing::RecordingClient;

// A document whose URL is u (its stream cannot be opened) with the
// client's records cleared.
struct DocumentAtURL {
  explicit DocumentAtURL(const std::string& url = "file:///u.pdf") {
    client.noStream = true;
    document = testing::OpenDocument(client, url);
    client.documentErrors.clear();
    client.loadingStates.clear();
  }
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  std::vector<std::string> list() { return RecordingClient::errorTexts(*document); }

  RecordingClient client;
  testing::DocumentPointer document;
};

template <class E>
void throwAndReport(PDFDocument& document, E exception, int severity) {
  try {
    throw exception;
  } catch (...) {
    reportCurrentException(&document, nullptr, "Ctx::op", severity);
  }
}

TEST(ErrorTexts, EachClassHasItsTextAndDestination) {
  const std::string bad_alloc_message = std::bad_alloc().what();
  struct Case {
    std::function<void(PDFDocument&, int)> report;
    int severity;
    std::string text;
    bool toList;
  };
  const auto report = [](auto exception) {
    return [exception](PDFDocument& d, int severity) { throwAndReport(d, exception, severity); };
  };
  const std::vector<Case> cases = {
      {report(mvk::corrupt_data()), 2,
       "W_PDF_MK_DOC_EXCEPTION file:///u.pdf Ctx::op mvk::corrupt_data", true},
      // Content past its budget is corrupt data of its own name; content
      // nested past the stack's room, or past the plays open, is named as
      // the stack guard's refusal.
      {report(mvk::content_too_complex()), 1,
       "E_PDF_MK_DOC_EXCEPTION file:///u.pdf Ctx::op mvk::content_too_complex", true},
      {report(mvk::stack_too_deep_exception()), 1,
       "E_PDF_MK_DOC_EXCEPTION file:///u.pdf Ctx::op mvk::stack_too_deep_exception", true},
      {report(mvk::content_nested_too_deeply()), 1,
       "E_PDF_MK_DOC_EXCEPTION file:///u.pdf Ctx::op mvk::stack_too_deep_exception", true},
      {report(mvk::unimplemented()), 0,
       "F_PDF_MK_DOC_EXCEPTION file:///u.pdf Ctx::op mvk::unimplemented", true},
      {report(mvk::unknown()), 1, "E_PDF_MK_DOC_EXCEPTION file:///u.pdf Ctx::op mvk::unknown",
       true},
      {report(std::bad_alloc()), 2,
       "W_PDF_MK_INTERNAL_EXCEPTION file:///u.pdf Ctx::op std::bad_alloc " + bad_alloc_message,
       false},
      {report(std::out_of_range("r")), 3,
       "M_PDF_MK_DOC_EXCEPTION file:///u.pdf Ctx::op std::out_of_range r", true},
      {report(std::invalid_argument("")), 1,
       "E_PDF_MK_INTERNAL_EXCEPTION file:///u.pdf Ctx::op std::invalid_argument", false},
      // Empty and one-letter messages.
      {report(std::runtime_error("")), 0,
       "F_PDF_MK_INTERNAL_EXCEPTION file:///u.pdf Ctx::op std::runtime_error", false},
      {report(std::runtime_error("x")), 0,
       "F_PDF_MK_INTERNAL_EXCEPTION file:///u.pdf Ctx::op std::runtime_error x", false},
      // A logic error of no listed class, and anything else, are unknown
      // data errors without a message.
      {report(std::length_error("long")), 2,
       "W_PDF_MK_DOC_EXCEPTION file:///u.pdf Ctx::op mvk::unknown", true},
      {report(42), 1, "E_PDF_MK_DOC_EXCEPTION file:///u.pdf Ctx::op mvk::unknown", true},
      // No exception at all.
      {[](PDFDocument& d, int s) { reportCurrentException(&d, nullptr, "Ctx::op", s); }, 0,
       "F_PDF_MK_DOC_EXCEPTION file:///u.pdf Ctx::op mvk::unknown", true},
  };
  for (const Case& c : cases) {
    DocumentAtURL at;
    c.report(at.pdf(), c.severity);
    if (c.toList) {
      EXPECT_EQ(at.list(), std::vector<std::string>{c.text});
      EXPECT_EQ(at.client.errorListChanges, 1) << c.text;
      EXPECT_TRUE(at.client.documentErrors.empty()) << c.text;
    } else {
      EXPECT_EQ(at.client.documentErrors, std::vector<std::string>{c.text});
      EXPECT_TRUE(at.list().empty()) << c.text;
    }
  }
}

TEST(ErrorTexts, ControlExceptionsAreDropped) {
  DocumentAtURL at;
  throwAndReport(at.pdf(), EmbedPDFException(2), kSeverityFatal);
  EXPECT_TRUE(at.list().empty());
  EXPECT_TRUE(at.client.documentErrors.empty());
}

TEST(ErrorTexts, FailedBuildsGiveTheFixedTexts) {
  std::string out;
  EXPECT_STREQ(buildTextGuarded(out, [](std::string&) { throw std::bad_alloc(); }),
               "E_PDF_MK_INTERNAL_EXCEPTION Out of Memory");
  EXPECT_STREQ(buildTextGuarded(out, [](std::string&) { throw std::runtime_error("x"); }),
               "E_PDF_MK_INTERNAL_EXCEPTION Unknown Error");
  EXPECT_STREQ(buildErrorText(out, "u", "E_EMBED_CANNOT_OPEN", "d"), "E_EMBED_CANNOT_OPEN u d");
}

TEST(ErrorTexts, SeverityLetters) {
  EXPECT_EQ(std::string({severityLetter(0), severityLetter(1), severityLetter(2), severityLetter(3),
                         severityLetter(9)}),
            "FEWMM");
}

TEST(ErrorTexts, InternalErrorsHaveTwoBlanksBeforeTheURL) {
  DocumentAtURL at;
  reportInternalError(&at.pdf(), "PDFDocument::setURL", kSeverityError);
  reportInternalError(&at.pdf(), "PDFDocument::swapURL", kSeverityFatal);
  EXPECT_EQ(at.client.documentErrors,
            (std::vector<std::string>{"E_PDF_INTERNAL_ERROR  file:///u.pdf PDFDocument::setURL",
                                      "F_PDF_INTERNAL_ERROR  file:///u.pdf PDFDocument::swapURL"}));
}

TEST(ErrorTexts, SecretsOfTheURLStayOutOfTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://user:secret@host.example/a.pdf?token=abc", "https://host.example/a.pdf"},
      {"https://host/a.pdf?sig=1#page=2", "https://host/a.pdf"},
      {"http://host/a.pdf#page=2", "http://host/a.pdf#page=2"},
      {"ftp://a@b@host/x.pdf", "ftp://host/x.pdf"},
      {"http://host/path@x/a.pdf", "http://host/path@x/a.pdf"},
      {"file:///tmp/a%40b.pdf?x=1", "file:///tmp/a%40b.pdf?x=1"},
      {"file://user@host/a.pdf", "file://user@host/a.pdf"},
      {"relative.pdf", "relative.pdf"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(urlForErrorText(url), shown) << url;

  DocumentAtURL at("https://user:secret@host/a.pdf?token=abc");
  throwAndReport(at.pdf(), mvk::corrupt_data(), kSeverityWarning);
  EXPECT_EQ(at.list(), std::vector<std::string>{
                           "W_PDF_MK_DOC_EXCEPTION https://host/a.pdf Ctx::op mvk::corrupt_data"});
  // The document itself keeps the URL it was given.
  EXPECT_STREQ(at.pdf().url(), "https://user:secret@host/a.pdf?token=abc");
}

}  // namespace
}  // namespace empdf
