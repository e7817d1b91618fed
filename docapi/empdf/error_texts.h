// The coded error texts of the PDF document and the one reporter that
// turns every exception an operation of the document, its renderer or its
// comments catches into such a text.
//
// A text is one line: a code whose first letter is the severity (F fatal,
// E error, W warning, M message, from the severity numbers 0 to 3), a
// blank, the document's URL, a blank and a detail. Engine exceptions
// become "_PDF_MK_DOC_EXCEPTION " texts in the document's error list
// (damaged or unsupported data the viewer lists); library failures become
// "_PDF_MK_INTERNAL_EXCEPTION " texts for the document client.
//
// The URL in a text is the document's URL without user information or
// query (passwords and tokens travel there); file URLs are given whole.
#pragma once

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/foundation/base/exceptions.h"

namespace empdf {

class PDFDocument;
class PDFRenderer;

// The document API's control exception: a paint stopped by the client
// (code 2), a cancelled search (3). Reported as nothing.
class EmbedPDFException : public std::exception {
 public:
  explicit EmbedPDFException(int code) : code_(code) {}
  int code() const { return code_; }
  const char* what() const noexcept override { return "empdf::EmbedPDFException"; }

 private:
  int code_;
};

// Severity numbers of the reporters.
inline constexpr int kSeverityFatal = 0;
inline constexpr int kSeverityError = 1;
inline constexpr int kSeverityWarning = 2;
inline constexpr int kSeverityMessage = 3;

// "FEWM"[severity]; severities past 3 count as messages.
char severityLetter(unsigned severity);

inline constexpr char kOutOfMemoryText[] = "E_PDF_MK_INTERNAL_EXCEPTION Out of Memory";
inline constexpr char kUnknownErrorText[] = "E_PDF_MK_INTERNAL_EXCEPTION Unknown Error";

// Builds a text into out with build and answers it; when building fails,
// answers the fixed out-of-memory text (std::bad_alloc) or the fixed
// unknown-error text (anything else) instead.
const char* buildTextGuarded(std::string& out, const std::function<void(std::string&)>& build);

// code, a blank, url, a blank and detail (null texts count as empty), with
// the fixed texts when building fails.
const char* buildErrorText(std::string& out, const char* url, const char* code, const char* detail);

// The translators, one per exception class the reporter tells apart: each
// builds its text and delivers it (DOC texts to the document's error list,
// INTERNAL texts to its client). The renderer is carried, not used.
void translateException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                        const mvk::corrupt_data& e, unsigned severity);
void translateException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                        const mvk::unimplemented& e, unsigned severity);
void translateException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                        const mvk::unknown& e, unsigned severity);
void translateException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                        const std::bad_alloc& e, unsigned severity);
void translateException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                        const std::out_of_range& e, unsigned severity);
void translateException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                        const std::invalid_argument& e, unsigned severity);
void translateException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                        const std::runtime_error& e, unsigned severity);
// Anything else: reported as an mvk::unknown without a message.
void translateUnknownException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                               unsigned severity);

// Rethrows the captured exception and hands it to the first translator
// whose class matches, in the order above (an EmbedPDFException is
// dropped; an mvk::stack_too_deep_exception, and content nested past the
// plays open, as "mvk::stack_too_deep_exception" in the error list, and an
// mvk::content_too_complex as corrupt data of that name). A null
// exception is reported as anything else.
void reportException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                     std::exception_ptr exception, int severity);
// The same for the exception being handled: every catch-all of the
// document layer calls it.
void reportCurrentException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                            int severity);

// A failed internal invariant, without an exception: "E_PDF_INTERNAL_ERROR "
// with the severity letter, then the URL and the context, to the client.
void reportInternalError(PDFDocument* document, const char* context, int severity);
// code, URL and detail to the client.
void reportEmbedError(PDFDocument* document, const char* code, const char* detail);

// The URL as error texts show it: for any URL but a file URL, without the
// user information of its authority and without its query (and what
// follows it).
std::string urlForErrorText(const std::string& url);

}  // namespace empdf
