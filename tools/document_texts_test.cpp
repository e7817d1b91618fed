/*
 * Checks the wording of coded document texts and the recognition of a failed paint by calling the
 * two free functions on literal strings, with no document opened. The first test runs a table of
 * coded texts through WordDocumentText and compares whole sentences; the second asks PaintFailed
 * for a plain yes or no. Neither function keeps state, so rows and checks can be added or
 * reordered freely.
 */
#include "tools/document_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace folivo::cli {
namespace {

// Some rows depend on the order of the checks in WordDocumentText. "E_PDF_MK_INTERNAL_EXCEPTION
// Out of Memory" has no URL, so it splits into url "Out" and detail "of Memory"; unless the ending
// is tested before the family, it would come out as "page 1: an unexpected failure".
TEST(DocumentTexts, CodedTextsBecomeWords) {
  // The blank must stay escaped: the parts are cut at the first two blanks, so a raw one would end
  // the URL at "a" and make "b.pdf" the operation.
  const std::string url = "file:///tmp/a%20b.pdf";
  const struct {
    std::string coded;
    // 0 means no page and drops the "page N: " prefix; it can change the sentence too:
    // mvk::corrupt_data gives "page 4: damaged" on page 4 but "the file is damaged" on 0.
    int page;
    // Empty where the user is to be told nothing: Say then writes no worded line.
    std::string words;
  } cases[] = {
      {"E_PDF_MK_DOC_EXCEPTION " + url + " PDFPaintClient::DrawingFinished mvk::corrupt_data", 1,
       "page 1: content damaged; drawn what could be read"},
      {"E_PDF_MK_DOC_EXCEPTION " + url + " PDFPaintClient::DrawingFinished mvk::content_too_complex", 1,
       "page 1: content damaged or too complex; drawn what could be read"},
      {"E_PDF_MK_DOC_EXCEPTION " + url + " PDFPaintClient::DrawingFinished mvk::stack_too_deep_exception", 2,
       "page 2: content nested too deeply; drawn what could be read"},
      {"E_PDF_MK_DOC_EXCEPTION " + url + " PDFPaintClient::DrawingFinished mvk::unimplemented", 3,
       "page 3: uses a feature folivo does not support; drawn what could be read"},
      {"E_PDF_MK_INTERNAL_EXCEPTION " + url + " PDFRenderer::paint std::bad_alloc std::bad_alloc",
       2, "page 2 cannot be drawn (out of memory)"},
      {"W_PDF_INTERNAL_ERROR " + url + " PDFRenderer::paint", 1,
       "page 1 cannot be drawn (an internal error)"},
      {"F_PDF_MK_DOC_EXCEPTION " + url + " PDFStreamReceiver::totalLengthReady mvk::corrupt_data",
       0, "not a PDF file, or damaged beyond repair"},
      {"E_EMBED_EMPTY_STREAM " + url + " empdf::PDFStreamReceiver::totalLengthReady", 0,
       "the file is empty"},
      {"F_PDF_MK_DOC_EXCEPTION " + url + " PDFDocument::setURL mvk::unimplemented", 0,
       "the file uses a feature folivo does not support"},
      {"W_PDF_MK_DOC_EXCEPTION " + url + " PDFRenderer::getAllPagesData mvk::corrupt_data", 4,
       "page 4: damaged"},
      // Read once open: no "not a PDF file".
      {"W_PDF_MK_DOC_EXCEPTION " + url + " PDFDocument::getTextInternal mvk::corrupt_data", 0,
       "the file is damaged"},
      {"W_PDF_MK_DOC_EXCEPTION " + url + " PDFDocument::getTOCRoot mvk::unknown", 0,
       "an unexpected failure (--verbose shows it)"},
      // A failed save or edit: the command's own line says it.
      {"E_PDF_MK_DOC_EXCEPTION " + url + " PDFDocument::saveAsPDF mvk::unknown", 0, ""},
      {"E_PDF_MK_DOC_EXCEPTION " + url + " PDFRenderer::notifyParagraphEditEnd mvk::corrupt_data",
       0, ""},
      {"E_PDF_MK_RENDERING_EVENT " + url + " 0, 2, 1", 1,
       "page 1: text in a font that cannot be used was left out"},
      {"E_PDF_MK_RENDERING_EVENT " + url + " 0, 3, 3", 1, "page 1: a shading could not be drawn"},
      {"E_PDF_MK_RENDERING_EVENT " + url + " 0, 1, 2", 1,
       "page 1: an image of a kind folivo does not support was left out"},
      {"E_PDF_MK_RENDERING_EVENT " + url + " 0, 3, 4", 1,
       "page 1: an image names a colour space folivo does not support"},
      {"E_PDF_MK_RENDERING_EVENT " + url + " 2, 7, 1", 1,
       "page 1: drawn with a problem (event 2, 7, 1)"},
      // A message, and a wrong password (the command says that itself).
      {"M_PDF_MK_RENDERING_EVENT " + url + " 0, 3, 0", 1, ""},
      {"W_PDF_STD_SECURITY_PASSWORD " + url + " incorrect password", 0, ""},
      {"W_PDF_STD_SECURITY_PASSWORD " + url + " illegal character in password", 0,
       "illegal character in password"},
      {"E_PDF_UNKNOWN_SECURITY_HANDLER " + url + " ", 0,
       "the file is encrypted in a way folivo does not support"},
      {"E_IO_READ " + url + " read", 0, "cannot read the file"},
      {"E_PDF_MK_INTERNAL_EXCEPTION Out of Memory", 1, "page 1: out of memory"},
      {"E_SOMETHING_NEW " + url + " detail", 1,
       "page 1: an unexpected failure (--verbose shows it)"},
      {"W_SOMETHING_NEW " + url + " detail", 1, ""},
      {"", 1, "page 1: an unexpected failure (--verbose shows it)"},
  };
  for (const auto& c : cases) {
    // All rows share one expectation, so the trace is what names the failing one.
    SCOPED_TRACE(c.coded);
    EXPECT_EQ(WordDocumentText(c.coded, c.page), c.words);
  }
}

TEST(DocumentTexts, OnlyAFailedPaintMeansNothingWasDrawn) {
  const std::string url = "file:///a.pdf";
  // The exception's class plays no part: the operation followed by a blank is enough.
  EXPECT_TRUE(PaintFailed("E_PDF_MK_DOC_EXCEPTION " + url + " PDFRenderer::paint mvk::unknown"));
  // This family's detail is the operation alone, compared whole; severity W counts as much as E.
  EXPECT_TRUE(PaintFailed("W_PDF_INTERNAL_ERROR " + url + " PDFRenderer::paint"));
  EXPECT_FALSE(PaintFailed("E_PDF_MK_DOC_EXCEPTION " + url +
                           " PDFPaintClient::DrawingFinished mvk::corrupt_data"));
  // Guards the blank that ends the compared prefix: without it, longer operation names would match
  // too.
  EXPECT_FALSE(
      PaintFailed("E_PDF_MK_DOC_EXCEPTION " + url + " PDFRenderer::paintless mvk::unknown"));
  EXPECT_FALSE(PaintFailed("E_PDF_MK_RENDERING_EVENT " + url + " 0, 2, 1"));
}

}  // namespace
}  // namespace folivo::cli
