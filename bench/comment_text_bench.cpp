// Comment text: splitting mixed Latin and CJK text into font runs with the
// CMap probe (MB/s, with the parsed CMaps cached and with the cache
// emptied before each pass), and the vector appearance of a free text of
// 50 lines laid out by the host's stand-in layout.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/comment_fonts.h"
#include "docapi/empdf/document_services.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/host/free_text_layout.h"
#include "docapi/host/host.h"
#include "tests/support/pdf_writer.h"

namespace {

// Latin words, Japanese with its marks, Han text, Hangul.
std::string MixedText(std::size_t bytes) {
  const std::string piece =
      "Comments in Latin and \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82"
      "\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x80\x82 \xE4\xB8\xAD\xE6\x96\x87\xE4\xBB\xAC "
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 and more words. ";
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

void BM_FontRuns(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  const uft::String text(MixedText(64 << 10));
  std::vector<empdf::FontRun> runs;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      empdf::purgeEngineMemory(0);
      state.ResumeTiming();
    }
    runs.clear();
    empdf::getFontRuns(text, runs);
    benchmark::DoNotOptimize(runs.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.length()));
  state.counters["runs"] = static_cast<double>(runs.size());
}
BENCHMARK(BM_FontRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FreeTextVectorAppearance(benchmark::State& state) {
  const std::string bytes = folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
  });
  nqhost::HostClient client;
  client.setBytes(bytes);
  nqhost::DocumentPointer document = nqhost::openDocument(client, "/free-text.pdf");
  auto* pdf = dynamic_cast<empdf::PDFDocument*>(document.get());
  if (!pdf || !pdf->loaded()) {
    state.SkipWithError("the file does not open");
    return;
  }
  // About 50 lines of 8-point text in a 300-point box.
  const std::string text = MixedText(4300);
  uft::Dict params = uft::Dict::create(16);
  params.set(uft::Value::fromInt(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentFreeText));
  params.set(uft::Value::fromInt(nqdoc::prop::kPage), uft::Value::fromInt(pdf->getPageIDForIndex(0).m_id));
  empdf::putRectIntoDict(params, nqdoc::prop::kRect, 50, 50, 300, 700);
  params.set(uft::Value::fromInt(nqdoc::prop::kContents), uft::String(text));
  params.set(uft::Value::fromInt(nqdoc::prop::kFontName), uft::String("Helvetica"));
  params.set(uft::Value::fromInt(nqdoc::prop::kFontSize), uft::Value::fromFloat(8));
  nqhost::FreeTextLayout layout;
  nqhost::putFreeTextLayout(params, layout, text, "Helvetica", 8, 300);
  auto comment = std::static_pointer_cast<empdf::PDFFreeTextComment>(
      empdf::PDFCommentFactory::newComment(pdf, params));
  if (!comment) {
    state.SkipWithError("no comment");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(comment->generateVectorAppearance(0, params));
  state.counters["lines"] = static_cast<double>(layout.splitLines(text, "Helvetica", 8, 300).size());
}
BENCHMARK(BM_FreeTextVectorAppearance)->Unit(benchmark::kMicrosecond);

}  // namespace
