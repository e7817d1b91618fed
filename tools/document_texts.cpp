#include "tools/document_texts.h"

#include <string_view>

namespace folivo::cli {
namespace {

// A coded text cut into its parts: "CODE URL DETAIL" (the URL has no
// blanks: a file URL escapes them).
struct CodedText {
  std::string_view code, url, detail;

  explicit CodedText(std::string_view text) {
    const std::size_t first = text.find(' ');
    code = text.substr(0, first);
    if (first == std::string_view::npos) return;
    text.remove_prefix(first + 1);
    const std::size_t second = text.find(' ');
    url = text.substr(0, second);
    if (second != std::string_view::npos) detail = text.substr(second + 1);
  }

  char severity() const { return code.empty() ? 'E' : code[0]; }
  // The code without its severity letter: "_PDF_MK_DOC_EXCEPTION".
  std::string_view family() const { return code.empty() ? code : code.substr(1); }
};

// The word of the operation and class of an exception's detail
// ("PDFRenderer::paint mvk::corrupt_data"): what went wrong.
std::string_view Cause(std::string_view exception_class) {
  if (exception_class == "mvk::corrupt_data" || exception_class == "std::out_of_range")
    return "damaged";
  if (exception_class == "mvk::content_too_complex") return "damaged or too complex";
  if (exception_class == "mvk::stack_too_deep_exception") return "nested too deeply";
  if (exception_class == "mvk::unimplemented") return "uses a feature folivo does not support";
  if (exception_class == "std::bad_alloc") return "out of memory";
  return "an unexpected failure";
}

std::string OnPage(std::int32_t page, std::string_view words) {
  if (page <= 0) return std::string(words);
  return "page " + std::to_string(page) + ": " + std::string(words);
}

// An exception caught by an operation of the document API.
std::string WordException(std::string_view detail, std::int32_t page) {
  const std::size_t blank = detail.find(' ');
  const std::string_view context = detail.substr(0, blank);
  std::string_view exception_class =
      blank == std::string_view::npos ? std::string_view() : detail.substr(blank + 1);
  exception_class = exception_class.substr(0, exception_class.find(' '));
  const std::string_view cause = Cause(exception_class);
  // A save or an edit that failed: the command says so, with the reason
  // it has.
  for (const std::string_view own : {"::save", "::fullSave", "ParagraphEdit"})
    if (context.find(own) != std::string_view::npos) return "";
  // The page's drawing stopped; what it drew before stays.
  if (context == "PDFPaintClient::DrawingFinished")
    return OnPage(page, (cause.starts_with("damaged") || cause.starts_with("nested") ? "content " : "") +
                            std::string(cause) + "; drawn what could be read");
  if (context == "PDFRenderer::paint")
    return "page " + std::to_string(page) + " cannot be drawn (" + std::string(cause) + ")";
  if (page > 0) return OnPage(page, cause);
  if (exception_class == "std::bad_alloc") return "out of memory";
  if (exception_class == "mvk::unimplemented")
    return "the file uses a feature folivo does not support";
  // Opening the file.
  if (context.starts_with("PDFStreamReceiver::") || context == "PDFDocument::setURL")
    return "not a PDF file, or damaged beyond repair";
  // Reading it once open.
  if (cause == "damaged") return "the file is damaged";
  return std::string(cause) + " (--verbose shows it)";
}

// A rendering event: "kind, code, value".
std::string WordRenderingEvent(const CodedText& text, std::int32_t page) {
  // A message: colours converted through a stand-in for an ICC profile.
  if (text.severity() == 'M') return "";
  if (text.detail == "0, 3, 3") return OnPage(page, "a shading could not be drawn");
  if (text.detail == "0, 1, 2")
    return OnPage(page, "an image of a kind folivo does not support was left out");
  if (text.detail == "0, 2, 1")
    return OnPage(page, "text in a font that cannot be used was left out");
  if (text.detail == "0, 3, 4")
    return OnPage(page, "an image names a colour space folivo does not support");
  return OnPage(page, "drawn with a problem (event " + std::string(text.detail) + ")");
}

}  // namespace

std::string WordDocumentText(const std::string& coded, std::int32_t page) {
  const CodedText text(coded);
  const std::string_view family = text.family();
  // Texts that could not be built whole.
  if (coded.ends_with(" Out of Memory")) return OnPage(page, "out of memory");
  if (coded.ends_with(" Unknown Error")) return OnPage(page, "an unexpected failure");
  if (family == "_PDF_MK_DOC_EXCEPTION" || family == "_PDF_MK_INTERNAL_EXCEPTION")
    return WordException(text.detail, page);
  if (family == "_PDF_MK_RENDERING_EVENT") return WordRenderingEvent(text, page);
  if (family == "_PDF_STD_SECURITY_PASSWORD")
    // A wrong password is the command's own last line.
    return text.detail == "illegal character in password" ? std::string(text.detail) : "";
  if (family == "_EMBED_EMPTY_STREAM") return "the file is empty";
  if (family == "_PDF_UNKNOWN_SECURITY_HANDLER")
    return "the file is encrypted in a way folivo does not support";
  if (family == "_PDF_INTERNAL_ERROR")
    return page > 0 ? "page " + std::to_string(page) + " cannot be drawn (an internal error)"
                    : "an unexpected failure";
  if (family.starts_with("_IO_")) return "cannot read the file";
  if (text.severity() == 'W' || text.severity() == 'M') return "";
  return OnPage(page, "an unexpected failure (--verbose shows it)");
}

bool PaintFailed(const std::string& coded) {
  const CodedText text(coded);
  return (text.family() == "_PDF_INTERNAL_ERROR" && text.detail == "PDFRenderer::paint") ||
         ((text.family() == "_PDF_MK_DOC_EXCEPTION" ||
           text.family() == "_PDF_MK_INTERNAL_EXCEPTION") &&
          text.detail.starts_with("PDFRenderer::paint "));
}

void DocumentTexts::Say(const std::vector<std::string>& texts, std::int32_t page, bool words) {
  for (const std::string& text : texts) {
    if (cli::PaintFailed(text)) paint_failed_ = true;
    const std::string worded = words ? WordDocumentText(text, page) : "";
    if (!worded.empty() && said_.insert(worded).second) Line(worded);
    if (verbose_) Line(text);
  }
}

void DocumentTexts::SayFailure(const std::vector<std::string>& texts,
                               const std::string& fallback) {
  std::string worded;
  for (const std::string& text : texts) {
    if (worded.empty()) worded = WordDocumentText(text, 0);
    if (verbose_) Line(text);
  }
  Line(worded.empty() ? fallback : worded);
  said_.insert(worded.empty() ? fallback : worded);
}

}  // namespace folivo::cli
