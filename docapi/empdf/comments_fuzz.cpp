// libFuzzer harness of a page's comments: the input, cut at NUL bytes into
// up to 24 pieces, gives the bodies of objects 4, 5, ... (annotation
// dictionaries with Subtype, Rect, QuadPoints, InkList, C, BS, IRT, Popup,
// 3DD, AP and whatever else, or streams), all of them in the page's
// /Annots. The page's comments are loaded and listed with their replies,
// hit-tested, their properties read, their appearances made again and
// read back, and 3D data exported; nothing may crash, hang or grow without
// bound, and every failure is caught inside the comment code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "docapi/empdf/ap_content_stream_writer.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "tests/support/pdf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifndef FOLIVO_COMMENTS_FUZZ_SEEDS
  // (The seeds' test runs inside a test program that has set these up.)
  static mvk::library_scope library;
  static const bool limited = mvk::set_memory_limits(64ull << 20, 16ull << 20, 1ull << 30, ~0ull);
  (void)limited;
#endif
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
  std::string annots;
  for (std::size_t at = 0; objects.size() < 27;) {
    const std::size_t end = std::min(input.find('\0', at), input.size());
    objects.push_back(input.substr(at, end - at));
    annots += std::to_string(objects.size()) + " 0 R ";
    if (end >= input.size()) break;
    at = end + 1;
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Annots [" +
               annots + "] >>";
  empdf::testing::RecordingClient client;
  client.bytes = folivo::testing::WritePdf(objects);
  empdf::testing::DocumentPointer document = empdf::testing::OpenDocument(client, "file:///c.pdf");
  auto& pdf = static_cast<empdf::PDFDocument&>(*document);
  if (!pdf.loaded() || pdf.getIntPageCount() < 1) return 0;
  empdf::PDFCommentManager& manager = *pdf.commentManager();
  const nqdoc::PageID page = pdf.getPageIDForIndex(0);
  (void)manager.pageSummaries(page);
  empdf::CommentList* list = manager.getPDFCommentListForPage(page);
  if (!list) return 0;
  const empdf::CommentList comments = *list;
  for (const auto& shared : comments) {
    auto& comment = static_cast<empdf::PDFComment&>(*shared);
    for (const double zoom : {0.5, 1.0, 2.0}) (void)comment.hitTest(50, 50, zoom);
    uft::Dict properties = uft::Dict::create(16);
    manager.getCommentProperties(comment, properties, 2);
    uft::Dict none = uft::Dict::create(1);
    comment.generateAppearance(none);
    uft::Dict colour = uft::Dict::create(4);
    colour.set(uft::Value::fromInt(nqdoc::prop::kRed), uft::Value::fromFloat(0.5f));
    colour.set(uft::Value::fromInt(nqdoc::prop::kGreen), uft::Value::fromFloat(0.5f));
    colour.set(uft::Value::fromInt(nqdoc::prop::kBlue), uft::Value::fromFloat(0.5f));
    comment.setProperty(colour, nqdoc::prop::kColor, true);
    uft::Dict moved = uft::Dict::create(2);
    empdf::putRectIntoDict(moved, nqdoc::prop::kRect, 10, 10, 30, 20);
    comment.setRect(moved, true);
    (void)comment.exportDataToTempFile(nq::String("3DD"), nq::String("p"), 1);
    try {
      (void)empdf::readStreamAsString(
          comment.annotation().GetDictionary("AP").GetDictionary("N"));
    } catch (...) {
    }
  }
  return 0;
}
