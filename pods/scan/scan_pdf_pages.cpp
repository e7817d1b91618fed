/*
 * Fetches the finalized print images one at a time and hands each to the PDF generator on the same
 * paper. The first failure of a fetch or of the generator is returned at once, so finalizeDocument
 * is reached only after a full pass.
 */
#include "pods/scan/scan_pdf_pages.h"

#include "pods/scan/scan_pdf_generator.h"

namespace pods {

ScanError WriteScanDocumentPDF(ZFKScanDocument& document, const std::string& pdf_file, std::int32_t page_spec,
                               double jpeg_quality, const std::function<void(std::size_t, std::size_t)>& progress) {
  const std::vector<ScanPagePtr> pages = document.pages();
  ZFKScanPDFGenerator generator(pdf_file, jpeg_quality);
  if (generator.error()) return generator.error();
  const ScanRect paper = ZFKScanPDFGenerator::sizeForPageSizeSpec(page_spec);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (progress) progress(i + 1, pages.size());
    ScanError error;
    // The image can be null or empty with error unset; the fallback below then names the page,
    // counted from 1.
    const ScanImage image = document.fetchFinalizedImageWithResolution(kZFKScanResolutionPrint, pages[i], &error);
    if (!image || image->empty())
      return error ? error
                   : ScanFileError(kScanFileReadUnknownError,
                                   pdf_file + ": page " + std::to_string(i + 1) + " has no image");
    if (ScanError failed = generator.addImagePage(*image, paper)) return failed;
  }
  return generator.finalizeDocument();
}

}  // namespace pods
