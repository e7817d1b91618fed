// libFuzzer harness of a scan's document.json: the bytes are opened as a
// scan document; what opens has every page's file name checked, every page
// turned, its crop detected (by a scripted library) and tested, its cache
// key made, and the document saved and opened again to the same data.
// Hostile JSON must end in a refusal, never in a crash, a file outside the
// scan or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pods/scan/scan_document.h"
#include "pods/scan/scan_files.h"
#include "pods/scan/scan_test_support.h"

namespace {

const std::string& FuzzFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-scan-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::filesystem::create_directories(pattern + "/assets");
    pods::InstallScanImageBridge(std::make_shared<pods::scantest::ScriptedBridge>());
    return pattern;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = FuzzFolder();
  if (pods::WriteFileAtomically(folder + "/document.json", data, size)) return 0;
  auto document = pods::ZFKScanDocument::initWithURL(folder, 0.6, 1);
  if (document->openDocument()) return 0;
  const platform::Image image = pods::scantest::PatternImage(2, 2);
  for (const auto& page : document->pages()) {
    const std::string name = page->asset();
    // Opening refuses any page whose file lies outside assets/.
    if (page->dict()->count("assetName") && !pods::ZFKScanDocument::IsValidAssetName(name)) std::abort();
    if (const auto path = document->AssetPath(name))
      if (std::filesystem::path(*path).parent_path() != std::filesystem::path(document->assetsUrl())) std::abort();
    page->rotateCWQuarterTurns(static_cast<long long>(size % 7) - 3);
    if (page->operations()) {
      if (const auto crop = page->operations()->crop())
        if (const auto points = crop->points()) points->isCropped();
      page->autoCalculateCropPoints(image);
    }
    pods::ZFKScanImageMemoryCache::memoryKeyForResolution(static_cast<std::int32_t>(size % 4), *page);
  }
  if (document->saveDocument()) return 0;
  auto again = pods::ZFKScanDocument::initWithURL(folder, 0.6, 1);
  if (again->openDocument()) std::abort();
  if (!(*again->dict() == *document->dict())) std::abort();
  return 0;
}
