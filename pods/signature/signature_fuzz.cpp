// libFuzzer harness of the signature records and their uses: the input's
// first byte picks the route. Vector JSON goes through the records, the
// checked drawing, trimming with every policy, the content stream and the
// archive; a profile body goes through the download's reading; anything
// else is a photo (PNG or JPEG bytes, or raw pixels of a small plane)
// through the extraction, the box search and the panel's image helpers. Hostile input must end in a
// refusal, never in a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/settings/value.h"
#include "pods/signature/fix_signature.h"
#include "pods/signature/scribble_utils.h"
#include "pods/signature/signature_drawing.h"
#include "pods/signature/signature_helpers.h"

namespace {

using namespace pods;

void Drawing(std::string_view text) {
  auto data = RecordFromJson<ZFSignatureVectorData>(text);
  if (!data) return;
  for (const char* policy : {"TRIM_POLICY_ALL", "TRIM_POLICY_NONE", "TRIM_POLICY_WIDTH", "TRIM_POLICY_HEIGHT", "x"})
    ZFScribbleUtils::trimVectorData(data, policy, data->renderData() && data->renderData()->vectorData()
                                                      ? data->renderData()->vectorData()->penWidthRatio.get()
                                                      : 0.02,
                                    [](auto, auto trimmed, auto pdf) {
                                      if (trimmed) (void)trimmed->ToJson();
                                      if (pdf) (void)pdf->dataText();
                                    });
  if (auto render = data->renderData()) {
    if (auto drawing = ReadSignatureDrawing(*render)) {
      (void)SignatureContentStream(*drawing, 0, 0, 0.75);
      (void)WriteSignatureRender(*drawing)->encodeWithCoder();
    }
    auto decoded = BBDictionaryBackedProperties::initWithCoder<ZFSignatureVectorRenderData>(render->encodeWithCoder());
    if (decoded) (void)ReadSignatureDrawing(*decoded);
  }
}

void Profile(std::string_view text) {
  std::optional<platform::settings::Value> body = platform::settings::ParseJson(text);
  if (!body || !body->dictionary()) return;
  auto render = (*body->dictionary())->find("render");
  if (render == (*body->dictionary())->end() || !render->second.dictionary()) return;
  auto record = BBDictionaryBackedProperties::Make<ZFSignatureVectorRenderData>(**render->second.dictionary());
  if (auto drawing = ReadSignatureDrawing(*record)) (void)WriteSignaturePDFStream(*drawing, 0, 0, 0);
}

void Photo(const std::uint8_t* data, std::size_t size) {
  std::optional<platform::Image> image = DecodeSignatureImage(data, size, 1u << 20);
  if (!image && size >= 3) {
    // Raw pixels: a plane of the given width.
    const int width = 1 + data[0] % 64, format = data[1] % 10;
    const std::size_t row = std::size_t(width) * (format == 7 ? 1 : format == 8 ? 3 : 4);
    const std::int64_t height = static_cast<std::int64_t>((size - 2) / row);
    FixSignature fix(format, width, height, 8, static_cast<std::int64_t>(row), data + 2);
    fix.process(data[0] & 0x80);
    std::int64_t t, b, l, r;
    fix.findSignatureBox(t, b, l, r);
    return;
  }
  if (!image) return;
  FixSignatureBridge::Box box;
  (void)FixSignatureBridge::detectSignatureOnImage(*image, &box);
  // The panel's image helpers on the same photo, at a size and angle the
  // bytes choose.
  const double amount = data[size / 2];
  (void)SSPHelpers::imageRotatedByDegrees(*image, amount * 1.41);
  (void)SSPHelpers::scaleAndRotateImage(*image, 1 + amount);
  (void)SSPHelpers::scaleImageToMaxWidth(*image, amount);
  (void)SSPHelpers::resizeImage(*image, amount / 3, 1 + amount / 7);
  (void)SSPHelpers::prepareImageForRecognition(*image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: Drawing(rest); break;
    case 1: Profile(rest); break;
    default: Photo(data + 1, size - 1); break;
  }
  return 0;
}
