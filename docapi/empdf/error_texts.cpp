#include "docapi/empdf/error_texts.h"

#include <algorithm>
#include <string_view>

#include "docapi/empdf/pdf_document.h"

namespace empdf {
namespace {

constexpr char kDocFamily[] = "_PDF_MK_DOC_EXCEPTION ";
constexpr char kInternalFamily[] = "_PDF_MK_INTERNAL_EXCEPTION ";
// The class named for content nested too deeply, however it was stopped.
constexpr char kStackTooDeepClass[] = "mvk::stack_too_deep_exception";

// Where a family's texts go.
enum class Destination { kErrorList, kClient };

void deliverErrorText(PDFDocument* document, Destination destination, const char* text) {
  if (!document) return;
  if (destination == Destination::kErrorList)
    document->addError(text);
  else
    document->reportError(text);
}

// One exception text: severity letter, family, URL, context, class name
// and the message when there is one.
void translateInto(PDFDocument* document, const char* context, const char* className,
                   const char* message, Destination destination, unsigned severity) {
  const bool doc = destination == Destination::kErrorList;
  std::string text;
  const char* built = buildTextGuarded(text, [&](std::string& out) {
    out += severityLetter(severity);
    out += doc ? kDocFamily : kInternalFamily;
    out += document ? document->errorURL() : "";
    out += ' ';
    out += context ? context : "";
    out += ' ';
    out += className;
    if (message && *message) {
      out += ' ';
      out += message;
    }
  });
  deliverErrorText(document, destination, built);
}

}  // namespace

char severityLetter(unsigned severity) { return "FEWM"[std::min(severity, 3u)]; }

const char* buildTextGuarded(std::string& out, const std::function<void(std::string&)>& build) {
  try {
    out.clear();
    build(out);
    return out.c_str();
  } catch (const std::bad_alloc&) {
    return kOutOfMemoryText;
  } catch (...) {
    return kUnknownErrorText;
  }
}

const char* buildErrorText(std::string& out, const char* url, const char* code,
                           const char* detail) {
  return buildTextGuarded(out, [&](std::string& text) {
    text += code ? code : "";
    text += ' ';
    text += url ? url : "";
    text += ' ';
    text += detail ? detail : "";
  });
}

void translateException(PDFDocument* document, PDFRenderer*, const char* context,
                        const mvk::corrupt_data& e, unsigned severity) {
  // Content past the work budget is named apart: the reader says the page
  // may be too complex rather than only damaged; nesting past the plays
  // open is named as the stack guard's refusal, which the same content
  // meets first in a build of larger frames.
  const char* name = dynamic_cast<const mvk::content_too_complex*>(&e) ? "mvk::content_too_complex"
                     : dynamic_cast<const mvk::content_nested_too_deeply*>(&e)
                         ? kStackTooDeepClass
                         : "mvk::corrupt_data";
  translateInto(document, context, name, e.what(), Destination::kErrorList, severity);
}
void translateException(PDFDocument* document, PDFRenderer*, const char* context,
                        const mvk::unimplemented& e, unsigned severity) {
  translateInto(document, context, "mvk::unimplemented", e.what(), Destination::kErrorList,
                severity);
}
void translateException(PDFDocument* document, PDFRenderer*, const char* context,
                        const mvk::unknown& e, unsigned severity) {
  translateInto(document, context, "mvk::unknown", e.what(), Destination::kErrorList, severity);
}
void translateException(PDFDocument* document, PDFRenderer*, const char* context,
                        const std::bad_alloc& e, unsigned severity) {
  translateInto(document, context, "std::bad_alloc", e.what(), Destination::kClient, severity);
}
void translateException(PDFDocument* document, PDFRenderer*, const char* context,
                        const std::out_of_range& e, unsigned severity) {
  translateInto(document, context, "std::out_of_range", e.what(), Destination::kErrorList,
                severity);
}
void translateException(PDFDocument* document, PDFRenderer*, const char* context,
                        const std::invalid_argument& e, unsigned severity) {
  translateInto(document, context, "std::invalid_argument", e.what(), Destination::kClient,
                severity);
}
void translateException(PDFDocument* document, PDFRenderer*, const char* context,
                        const std::runtime_error& e, unsigned severity) {
  translateInto(document, context, "std::runtime_error", e.what(), Destination::kClient, severity);
}
void translateUnknownException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                               unsigned severity) {
  translateException(document, renderer, context, mvk::unknown(), severity);
}

void reportException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                     std::exception_ptr exception, int severity) {
  const auto level = static_cast<unsigned>(severity);
  if (!exception) {
    translateUnknownException(document, renderer, context, level);
    return;
  }
  try {
    std::rethrow_exception(exception);
  } catch (const EmbedPDFException&) {
  } catch (const mvk::corrupt_data& e) {
    translateException(document, renderer, context, e, level);
  } catch (const mvk::stack_too_deep_exception&) {
    // Content nested past the stack's room is the file's damage, as content
    // nested past the count of nested plays is (which of the two stops it
    // first depends on the build's frame sizes): both named so.
    translateInto(document, context, kStackTooDeepClass, "", Destination::kErrorList, level);
  } catch (const mvk::unimplemented& e) {
    translateException(document, renderer, context, e, level);
  } catch (const mvk::unknown& e) {
    translateException(document, renderer, context, e, level);
  } catch (const std::bad_alloc& e) {
    translateException(document, renderer, context, e, level);
  } catch (const std::out_of_range& e) {
    translateException(document, renderer, context, e, level);
  } catch (const std::invalid_argument& e) {
    translateException(document, renderer, context, e, level);
  } catch (const std::runtime_error& e) {
    translateException(document, renderer, context, e, level);
  } catch (...) {
    translateUnknownException(document, renderer, context, level);
  }
}

void reportCurrentException(PDFDocument* document, PDFRenderer* renderer, const char* context,
                            int severity) {
  reportException(document, renderer, context, std::current_exception(), severity);
}

void reportInternalError(PDFDocument* document, const char* context, int severity) {
  if (!document) return;
  std::string code = "E_PDF_INTERNAL_ERROR ";
  code[0] = severityLetter(static_cast<unsigned>(severity));
  std::string text;
  document->reportError(buildErrorText(text, document->errorURL(), code.c_str(), context));
}

void reportEmbedError(PDFDocument* document, const char* code, const char* detail) {
  if (!document) return;
  std::string text;
  document->reportError(buildErrorText(text, document->errorURL(), code, detail));
}

std::string urlForErrorText(const std::string& url) {
  const std::string_view text(url);
  const std::size_t colon = text.find(':');
  // No scheme, or a file URL: nothing secret to take out.
  if (colon == std::string_view::npos || text.substr(0, colon) == "file") return url;
  std::string shown(text.substr(0, text.find('?')));
  if (shown.compare(colon, 3, "://") == 0) {
    const std::size_t authority = colon + 3;
    const std::size_t end = std::min(shown.find_first_of("/#", authority), shown.size());
    const std::size_t at = shown.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= authority && at < end)
      shown.erase(authority, at + 1 - authority);
  }
  return shown;
}

}  // namespace empdf
