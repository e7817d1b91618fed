#include "docapi/empdf/pdf_document.h"
namespace empdf {
bool PDFDocument::flattenPDFInPlace(std::int32_t) { return false; }
bool PDFDocument::createFlattenedCopy(const char*, std::int32_t) { return false; }
}  // namespace empdf
