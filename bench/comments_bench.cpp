// Comments: listing a page's 10,000 (and 100,000) comments with their
// replies, as `folivo annots` and the viewer's comment list do (every
// other one a reply), from a freshly opened file each time, with the
// process's peak resident memory; and the generated appearances of a
// highlight of 1,000 quadrilaterals and of an ink path of 500 points.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/host/host.h"
#include "docapi/uft/vector.h"
#include "tests/support/pdf_writer.h"

namespace {

// Objects are numbered from 1 in vector order: catalogue 1, page tree 2, page 3, so comment i is
// object 4 + i. Each odd i replies to the highlight just before it through /IRT 3 + i: i = 1 is
// object 5 and answers object 4.
std::string PageOfComments(int count) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
  std::string annots;
  for (int i = 0; i < count; ++i) {
    objects.push_back(i % 2 ? "<< /Subtype /Text /Rect [0 0 1 1] /T (a) /Contents (reply) /IRT " +
                                  std::to_string(3 + i) + " 0 R /M (D:20200101000000Z) >>"
                            : "<< /Subtype /Highlight /Rect [0 0 1 1] /C [1 1 0] /QuadPoints [0 1 1 1 0 0 1 0] >>");
    annots += std::to_string(4 + i) + " 0 R ";
  }
  // The page's slot was held by an empty string so that the comments could take the numbers after
  // it; it is filled last because /Annots needs the whole list of references.
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
  return folivo::testing::WritePdf(objects);
}

// On Linux ru_maxrss is in KiB, hence the division by 1024. It is a high-water mark for the whole
// process and never falls, so a run's figure also covers whatever ran before it in the same
// process.
double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_ListPageComments(benchmark::State& state) {
  // Built outside the loop, so generating the PDF is not timed.
  const std::string bytes = PageOfComments(static_cast<int>(state.range(0)));
  std::size_t listed = 0;
  for (auto _ : state) {
    // Declared before the document, so the document is destroyed first. Both are torn down inside
    // the iteration, and that time counts.
    nqhost::HostClient client;
    client.setBytes(bytes);
    nqhost::DocumentPointer document = nqhost::openDocument(client, "/comments.pdf");
    // The cast gives null for a null document as well as for one of another type, so the test
    // below covers both.
    auto* pdf = dynamic_cast<empdf::PDFDocument*>(document.get());
    if (!pdf || !pdf->loaded()) {
      state.SkipWithError("the file does not open");
      return;
    }
    listed = pdf->commentManager()->pageSummaries(pdf->getPageIDForIndex(0)).size();
    benchmark::DoNotOptimize(listed);
  }
  state.counters["comments"] = static_cast<double>(listed);
  state.counters["peak_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_ListPageComments)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One comment of the type on page 1 of a blank page, made again and
// again through its appearance generation.
void BM_GenerateAppearance(benchmark::State& state) {
  const bool ink = state.range(0) != 0;
  nqhost::HostClient client;
  client.setBytes(folivo::testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}));
  nqhost::DocumentPointer document = nqhost::openDocument(client, "/blank.pdf");
  auto* pdf = dynamic_cast<empdf::PDFDocument*>(document.get());
  if (!pdf || !pdf->loaded()) {
    state.SkipWithError("the file does not open");
    return;
  }
  uft::Dict params = uft::Dict::create(16);
  params.set(uft::Value::fromInt(nqdoc::prop::kType),
             uft::Value::fromInt(ink ? nqdoc::kCommentInk : nqdoc::kCommentHighlight));
  params.set(uft::Value::fromInt(nqdoc::prop::kPage), uft::Value::fromInt(pdf->getPageIDForIndex(0).m_id));
  for (const int key : {nqdoc::prop::kRed, nqdoc::prop::kGreen})
    params.set(uft::Value::fromInt(key), uft::Value::fromFloat(1));
  params.set(uft::Value::fromInt(nqdoc::prop::kBlue), uft::Value::fromFloat(0));
  if (ink) {
    // A flat run of x, y pairs: x goes from 100 to 499.2, and i % 3 adds a small jitter to the
    // sine so that neighbouring points do not lie on a smooth curve.
    uft::Vector path = uft::Vector::create();
    for (int i = 0; i < 500; ++i) {
      path.append(uft::Value::fromDouble(100 + i * 0.8));
      path.append(uft::Value::fromDouble(400 + 60 * std::sin(i * 0.05) + (i % 3)));
    }
    // The ink list is a list of paths, here holding just one.
    uft::Vector paths = uft::Vector::create();
    paths.append(path);
    params.set(uft::Value::fromInt(nqdoc::prop::kInkList), paths);
  } else {
    uft::Vector quads = uft::Vector::create();
    // Eight numbers a quadrilateral, the upper two corners and then the lower two. Each is 10 high
    // and 0.7 below the last, so neighbours overlap; the last spans 20.7 down to 10.7, still on
    // the page.
    for (int i = 0; i < 1000; ++i)
      for (const double v : {72.0, 720.0 - i * 0.7, 540.0, 720.0 - i * 0.7, 72.0, 710.0 - i * 0.7, 540.0, 710.0 - i * 0.7})
        quads.append(uft::Value::fromFloat(static_cast<float>(v)));
    params.set(uft::Value::fromInt(nqdoc::prop::kQuadPoints), quads);
  }
  auto comment = std::static_pointer_cast<empdf::PDFComment>(
      empdf::PDFCommentFactory::newComment(pdf, params));
  if (!comment) {
    state.SkipWithError("no comment");
    return;
  }
  uft::Dict none = uft::Dict::create(1);
  // The comment is made once above, so only the appearance generation is timed.
  for (auto _ : state) comment->generateAppearance(none);
}
BENCHMARK(BM_GenerateAppearance)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
