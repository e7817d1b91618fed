// libFuzzer harness over sampled functions: the input's first bytes choose
// the dictionary's values (inputs, outputs, sizes, bits per sample, Domain,
// Range, Encode, Decode), the rest is the sample data; the function is
// built from a small document and evaluated in both signals at a few
// points. Any input must be refused with the engine's exceptions or
// evaluate within its tables: never a read beyond them, an allocation the
// dictionary claims without the data, or a hang.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/colour/function.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/test_pdf.h"

namespace {

using namespace morvane;

std::string Numbers(const std::uint8_t*& p, const std::uint8_t* end, std::size_t count,
                    int scale) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const int v = p < end ? *p++ : 0;
    out += std::to_string((v - 64) * scale / 64.0) + " ";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t* p = data;
  const std::uint8_t* end = data + size;
  // Now and then many inputs, to reach the limits on the tables.
  const std::size_t m = p[0] % 5 + (p[1] % 64 == 63 ? 30 : 0);
  const std::size_t n = p[1] % 5;
  p += 2;
  static const int kBits[] = {1, 2, 4, 8, 12, 16, 24, 32, 3, 0};
  const int bits = kBits[*p++ % 10];
  std::string sizes;
  for (std::size_t i = 0; i < m; ++i) sizes += std::to_string(p < end ? *p++ % 40 : 1) + " ";
  const std::uint8_t flags = p < end ? *p++ : 0;
  std::string entries = "/FunctionType 0 /Size [" + sizes + "] /BitsPerSample " +
                        std::to_string(bits) + " /Domain [" + Numbers(p, end, 2 * m, 2) +
                        "] /Range [" + Numbers(p, end, 2 * n, 2) + "]";
  if (flags & 1) entries += " /Encode [" + Numbers(p, end, 2 * m, 64) + "]";
  if (flags & 2) entries += " /Decode [" + Numbers(p, end, 2 * n, 2) + "]";
  const std::string samples(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));

  pdf::store::testing::TestPdf pdf;
  pdf::store::testing::WriteDocument(pdf);
  pdf.Stream(5, entries, samples);
  pdf.FullTable(6, "/Root 1 0 R");
  mvk::transient_heap_scope scope;
  try {
    auto store = pdf::store::testing::OpenBytes(pdf.bytes());
    if (!store->Open()) return 0;
    auto function = pdf::content::MakeFunction(&GetMorvaneContext(), store->GetObject({5, 0}));
    pdf::content::FunctionEvaluator<imaging_model::DoubleSignal> doubles(&GetMorvaneContext(),
                                                                         function);
    pdf::content::FunctionEvaluator<imaging_model::ByteSignal> bytes(&GetMorvaneContext(),
                                                                     function);
    std::vector<double> in(function->InputCount()), out(function->OutputCount());
    std::vector<std::uint8_t> bin(function->InputCount()), bout(function->OutputCount());
    for (double x : {-1.0, 0.0, 0.3, 0.5, 1.0, 7.0}) {
      for (double& v : in) v = x;
      for (std::uint8_t& v : bin) v = static_cast<std::uint8_t>(x * 100);
      doubles.evaluate(out.data(), 8, in.data(), 8);
      bytes.evaluate(bout.data(), 1, bin.data(), 1);
    }
  } catch (const mvk::corrupt_data&) {
  } catch (const mvk::unimplemented&) {
  } catch (const std::overflow_error&) {
  } catch (const std::out_of_range&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
