// The PDF of a finished scan: one page per page image, each page exactly as
// large as the image fitted into the paper (never enlarged, no margins),
// the image a DCTDecode image XObject covering the whole page, the creator
// the only document information. Written with the engine's PDF syntax and
// byte sinks into a temporary file beside the result, every write and the
// close checked; finalizeDocument renames it into place, so a failed or
// abandoned scan leaves nothing at the result's path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "pods/scan/scan_errors.h"

namespace morvane::data_io {
class FileOutputStream;
}

namespace pods {

struct ScanRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScanRect&) const = default;
};

class ZFKScanDocumentUtil {
 public:
  // rect kept at its size and centred when strictly smaller than bounds
  // both ways, else the largest rectangle of its aspect inside bounds,
  // centred; then left and top rounded down, right and bottom up.
  static ScanRect aspectFittedRect(ScanRect rect, ScanRect bounds);
};

class ZFKScanPDFGenerator {
 public:
  static constexpr const char* PROVIDER_NAME = "Quendal Trevix Reader for iOS Version";
  // 0 A3 (842 × 1190), 1 A4 (595 × 842), 2 US Letter (612 × 792), 3 US
  // Legal (612 × 1008); any other, zero.
  static ScanRect sizeForPageSizeSpec(std::int32_t spec);
  // PROVIDER_NAME, a space and the application's short version.
  static std::string CreatorText();

  // Opens the temporary file; error() says why it could not be.
  ZFKScanPDFGenerator(std::string pdf_file, double jpeg_quality);
  // An unfinished file is removed.
  ~ZFKScanPDFGenerator();
  ZFKScanPDFGenerator(const ZFKScanPDFGenerator&) = delete;
  ZFKScanPDFGenerator& operator=(const ZFKScanPDFGenerator&) = delete;

  // One page of paper_size (width, height in points; turned to the image's
  // orientation). After a failure every later call reports it again.
  ScanError addImagePage(const platform::Image& image, ScanRect paper_size);
  // Writes the page tree, catalog, information and cross-reference table,
  // closes the file and renames it to pdf_file.
  ScanError finalizeDocument();

  const std::string& pdfFile() const { return pdf_file_; }
  double jpegQuality() const { return jpeg_quality_; }
  const ScanError& error() const { return error_; }
  std::size_t pageCount() const { return page_objects_.size(); }

 private:
  // Starts object number n at the current offset.
  void BeginObject(std::int32_t number);
  std::int32_t NewObjectNumber() { return next_number_++; }
  void Fail(const std::string& what);
  void Abandon();

  std::string pdf_file_;
  std::string temporary_file_;
  double jpeg_quality_;
  std::string creator_;
  std::unique_ptr<morvane::data_io::FileOutputStream> out_;
  ScanError error_;
  bool finished_ = false;
  std::vector<std::pair<std::int32_t, std::int64_t>> offsets_;
  std::vector<std::int32_t> page_objects_;
  std::int32_t next_number_ = 4;  // 1 catalog, 2 page tree, 3 information
};

}  // namespace pods
