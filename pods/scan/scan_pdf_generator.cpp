/*
 * Writes a PDF object by object into a temporary file and moves it to its final name once
 * complete. The constructor opens the file, each added page appends an image, a content stream and
 * a page object, and finalizing appends the shared objects and the cross-reference table. The byte
 * offset of every object is noted as it starts, since the table is built from those offsets. The
 * first error is kept, removes the temporary file and is returned by later calls.
 */
#include "pods/scan/scan_pdf_generator.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/foundation/data_io/output_stream.h"
#include "engine/store/object_writer.h"
#include "engine/store/xref_writer.h"
#include "platform/files/files.h"
#include "platform/image/image_transforms.h"

namespace pods {

namespace store = morvane::pdf::store;
using morvane::data_io::FileOutputStream;
using morvane::data_io::OutputStream;

namespace {

// These numbers are fixed so that a page can name its parent before the page tree is written;
// numbers for page objects start at 4.
constexpr std::int32_t kCatalogNumber = 1;
constexpr std::int32_t kPagesNumber = 2;
constexpr std::int32_t kInfoNumber = 3;

void WriteRef(OutputStream& out, std::int32_t number) { store::WriteReference(out, {number, 0}); }

// The space ends the name written before the number: "/Width" and 620 would otherwise run together
// as the name "/Width620".
void WriteSpacedInteger(OutputStream& out, std::int64_t value) {
  out.Write(" ");
  store::WriteInteger64(out, value);
}

void WriteSpacedReal(OutputStream& out, double value) {
  out.Write(" ");
  store::WriteReal(out, value);
}

}  // namespace

ScanRect ZFKScanDocumentUtil::aspectFittedRect(ScanRect rect, ScanRect bounds) {
  ScanRect result;
  // Only a rectangle smaller both ways keeps its size; one that reaches a bound in either
  // direction is scaled by the tighter ratio.
  if (rect.width < bounds.width && rect.height < bounds.height) {
    result = {bounds.x + (bounds.width - rect.width) / 2, bounds.y + (bounds.height - rect.height) / 2,
              rect.width, rect.height};
  } else {
    const double scale = std::min(bounds.width / rect.width, bounds.height / rect.height);
    const double w = rect.width * scale, h = rect.height * scale;
    result = {bounds.x + (bounds.width - w) / 2, bounds.y + (bounds.height - h) / 2, w, h};
  }
  // Rounding outwards can add a point. A 500 × 700 image on 595 × 842 spans 47.5 to 547.5 across,
  // which becomes 47 to 548, a width of 501.
  const double left = std::floor(result.x), top = std::floor(result.y);
  const double right = std::ceil(result.x + result.width), bottom = std::ceil(result.y + result.height);
  return {left, top, right - left, bottom - top};
}

ScanRect ZFKScanPDFGenerator::sizeForPageSizeSpec(std::int32_t spec) {
  switch (spec) {
    case 0: return {0, 0, 842, 1190};
    case 1: return {0, 0, 595, 842};
    case 2: return {0, 0, 612, 792};
    case 3: return {0, 0, 612, 1008};
    default: return {};
  }
}

std::string ZFKScanPDFGenerator::CreatorText() {
  return std::string(PROVIDER_NAME) + " " + platform::files::ShortVersion();
}

ZFKScanPDFGenerator::ZFKScanPDFGenerator(std::string pdf_file, double jpeg_quality)
    : pdf_file_(std::move(pdf_file)), jpeg_quality_(jpeg_quality), creator_(CreatorText()) {
  const std::filesystem::path target(pdf_file_);
  // The temporary file is in the result's own folder, so the final rename stays within one folder.
  // mkstemp replaces the X's in the string itself, which is why pattern holds the real name
  // afterwards.
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error_ = ScanFileError(kScanFileWriteUnknownError, pdf_file_ + ": the PDF cannot be created");
    return;
  }
  // mkstemp creates the file readable by its owner alone, and the rename keeps the mode, so it is
  // widened here. The descriptor is then closed because the stream opens the file by name.
  fchmod(fd, 0644);
  ::close(fd);
  temporary_file_ = pattern;
  try {
    out_ = std::make_unique<FileOutputStream>(temporary_file_, FileOutputStream::Mode::kCreate);
    // The second line is a PDF comment of bytes above 127, the usual sign to other programs that
    // the file is binary.
    out_->Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

ZFKScanPDFGenerator::~ZFKScanPDFGenerator() {
  // After a failure this finds the stream and the name already cleared and does nothing more.
  if (!finished_) Abandon();
}

void ZFKScanPDFGenerator::Fail(const std::string& what) {
  // Keeps the first error, so a later one cannot hide the cause.
  if (!error_) error_ = ScanFileError(kScanFileWriteUnknownError, pdf_file_ + ": " + what);
  Abandon();
}

void ZFKScanPDFGenerator::Abandon() {
  out_.reset();  // closing errors do not matter: the file goes
  if (!temporary_file_.empty()) {
    std::remove(temporary_file_.c_str());
    temporary_file_.clear();
  }
}

void ZFKScanPDFGenerator::BeginObject(std::int32_t number) {
  // The offset is taken before the number is written, because a cross-reference entry has to point
  // at the first digit of the object's number.
  offsets_.emplace_back(number, out_->Tell());
  store::WriteInteger(*out_, number);
  out_->Write(" 0 obj\n");
}

ScanError ZFKScanPDFGenerator::addImagePage(const platform::Image& photo, ScanRect paper) {
  if (error_) return error_;
  // A call after a successful finish sets the error but leaves the finished PDF in place.
  if (finished_ || !out_) {
    error_ = ScanFileError(kScanFileWriteUnknownError, pdf_file_ + ": the PDF is already finished");
    return error_;
  }
  if (photo.empty()) {
    // One empty image ends the whole PDF, pages already written included.
    Fail("a page has no image");
    return error_;
  }
  // A PDF knows nothing of EXIF: the pixels are drawn as the photo is seen.
  const platform::Image image = platform::OrientationUpImage(photo);
  const double w = image.width(), h = image.height();
  // Expects upright paper: a wide image turns A4 into 842 × 595, while a square one leaves it as
  // it is.
  if (w > h) std::swap(paper.width, paper.height);
  const ScanRect page = ZFKScanDocumentUtil::aspectFittedRect({0, 0, w, h}, {0, 0, paper.width, paper.height});
  try {
    std::vector<std::uint8_t> jpeg = platform::EncodeImageJpeg(image, jpeg_quality_);
    // The numbers are taken together so that the page object can refer to the other two: the first
    // page uses 4, 5 and 6, the second 7, 8 and 9.
    const std::int32_t image_number = NewObjectNumber();
    const std::int32_t content_number = NewObjectNumber();
    const std::int32_t page_number = NewObjectNumber();

    BeginObject(image_number);
    out_->Write("<</Type/XObject/Subtype/Image/Width");
    WriteSpacedInteger(*out_, image.width());
    out_->Write("/Height");
    WriteSpacedInteger(*out_, image.height());
    // The colour space has to agree with the number of components in the JPEG, which is stored as
    // encoded.
    out_->Write(image.is_gray() ? "/ColorSpace/DeviceGray" : "/ColorSpace/DeviceRGB");
    out_->Write("/BitsPerComponent 8/Filter/DCTDecode/Length");
    WriteSpacedInteger(*out_, static_cast<std::int64_t>(jpeg.size()));
    out_->Write(">>\nstream\n");
    out_->Write(jpeg.data(), jpeg.size());
    out_->Write("\nendstream\nendobj\n");
    // The JPEG is already written, so its memory is given up before the rest of the page; clear
    // alone would keep the capacity.
    jpeg.clear();
    jpeg.shrink_to_fit();

    // Built in memory first, because the length comes before the stream in the file. An image is
    // drawn into the unit square, so the matrix 595 0 0 842 0 0 stretches it over a whole 595 ×
    // 842 page.
    morvane::data_io::BufferedOutputStream content;
    content.Write("q\n");
    store::WriteReal(content, page.width);
    content.Write(" 0 0");
    WriteSpacedReal(content, page.height);
    content.Write(" 0 0 cm\n/Im0 Do\nQ\n");
    BeginObject(content_number);
    out_->Write("<</Length");
    WriteSpacedInteger(*out_, content.Tell());
    out_->Write(">>\nstream\n");
    out_->Write(content.view());
    out_->Write("\nendstream\nendobj\n");

    BeginObject(page_number);
    out_->Write("<</Type/Page/Parent");
    WriteRef(*out_, kPagesNumber);
    out_->Write("/MediaBox[0 0");
    WriteSpacedReal(*out_, page.width);
    WriteSpacedReal(*out_, page.height);
    out_->Write("]/Resources<</XObject<</Im0");
    WriteRef(*out_, image_number);
    out_->Write(">>>>/Contents");
    WriteRef(*out_, content_number);
    out_->Write(">>\nendobj\n");
    // Noted only when all three objects are written, so the page tree and pageCount leave out a
    // page that failed midway.
    page_objects_.push_back(page_number);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return error_;
}

ScanError ZFKScanPDFGenerator::finalizeDocument() {
  if (error_) return error_;
  if (finished_ || !out_) {
    error_ = ScanFileError(kScanFileWriteUnknownError, pdf_file_ + ": the PDF is already finished");
    return error_;
  }
  try {
    // The page tree has to wait until now, since its Kids and Count depend on the pages added.
    // With no pages, Kids is empty and Count is 0.
    BeginObject(kPagesNumber);
    out_->Write("<</Type/Pages/Kids[");
    for (std::size_t i = 0; i < page_objects_.size(); ++i) WriteRef(*out_, page_objects_[i]);
    out_->Write("]/Count");
    WriteSpacedInteger(*out_, static_cast<std::int64_t>(page_objects_.size()));
    out_->Write(">>\nendobj\n");

    BeginObject(kCatalogNumber);
    out_->Write("<</Type/Catalog/Pages");
    WriteRef(*out_, kPagesNumber);
    out_->Write(">>\nendobj\n");

    BeginObject(kInfoNumber);
    out_->Write("<</Creator");
    store::WriteLiteralString(*out_, creator_);
    out_->Write(">>\nendobj\n");

    store::XRefEntries entries;
    // Object 0 is the head of the free list, with generation 65535, as the PDF format requires.
    entries.Insert({0, store::XRefInfoTuple::kFree, 65535, 0});
    for (const auto& [number, offset] : offsets_) entries.Insert({number, store::XRefInfoTuple::kInUse, 0, offset});
    // Taken before the table is written, because startxref has to give the offset where the table
    // begins.
    const std::int64_t xref_offset = out_->Tell();
    store::WriteXRefSection(entries, *out_);
    out_->Write("trailer\n<</Size");
    // Size is one more than the highest object number: a single page uses numbers up to 6, so it
    // is 7.
    WriteSpacedInteger(*out_, entries.HighestNumber() + 1);
    out_->Write("/Root");
    WriteRef(*out_, kCatalogNumber);
    out_->Write("/Info");
    WriteRef(*out_, kInfoNumber);
    out_->Write(">>\nstartxref\n");
    store::WriteInteger64(*out_, xref_offset);
    out_->Write("\n%%EOF\n");
    // Both calls are inside the try, so an error that shows up only on syncing or closing still
    // fails the PDF before the rename.
    out_->Sync();
    out_->Close();
    out_.reset();
  } catch (const std::exception& e) {
    Fail(e.what());
    return error_;
  }
  std::error_code failed;
  // Replaces an earlier file of that name; the error_code form reports a failure without throwing.
  std::filesystem::rename(temporary_file_, pdf_file_, failed);
  if (failed) {
    Fail("the PDF cannot be put in place: " + failed.message());
    return error_;
  }
  // The temporary name no longer exists, and finished_ keeps the destructor from abandoning the
  // result.
  temporary_file_.clear();
  finished_ = true;
  return std::nullopt;
}

}  // namespace pods
