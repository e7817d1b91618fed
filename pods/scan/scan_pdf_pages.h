// The end of a scan: every page's print image, in page order, into one PDF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pods/scan/scan_document.h"

namespace pods {

// Writes the document's pages to pdf_file on the paper of page_spec (see
// ZFKScanPDFGenerator::sizeForPageSizeSpec). A page whose image cannot be
// had (its file unreadable, say) ends the whole PDF with that error: no
// page goes missing silently, and nothing is left at pdf_file. progress, if
// given, hears (index from 1, total) before each page. Not on the
// document's queues.
ScanError WriteScanDocumentPDF(ZFKScanDocument& document, const std::string& pdf_file, std::int32_t page_spec,
                               double jpeg_quality,
                               const std::function<void(std::size_t, std::size_t)>& progress = nullptr);

}  // namespace pods
