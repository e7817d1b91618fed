// libFuzzer harness of the scan's screens over a hostile document.json: the
// bytes up to the first line end are a file name for the finish screen's
// rule, the rest the scan's document.json. What opens is shown in the
// review screen and the first page in the crop screen, on the recording
// back end; the crop's top-left corner is dragged to a point the bytes
// choose and Done tapped. A name the rule accepts must be one plain
// component of at most 255 bytes; stored corners must lie on the page.
// Anything else ends in a refusal, never a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/image/image_encoders.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/scan/scan_files.h"
#include "pods/scan/scan_test_support.h"
#include "pods/scan/ui/scan_finish_screen_view_controller.h"
#include "pods/scan/ui/scan_image_crop_view_controller.h"
#include "pods/scan/ui/scan_image_preview_view_controller.h"
#include "pods/scan/ui/scan_screen_fakes.h"
#include "pods/scan/ui/scan_workflow.h"

namespace {

// The page the seeds name, as a small photo in assets/.
constexpr const char kSeedAsset[] = "2F3C6A4E-8B1D-4F0A-9C2E-7D5B1A3E9F00.jpeg";

const std::string& ScreensFuzzFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivo-scan-screens-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::filesystem::create_directories(pattern + "/assets");
    const platform::Image photo = pods::scantest::PatternImage(60, 80);
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < photo.rgba().size(); i += 4)
      rgb.insert(rgb.end(), photo.rgba().begin() + static_cast<long>(i), photo.rgba().begin() + static_cast<long>(i) + 3);
    if (!platform::WriteFileBytes(pattern + "/assets/" + kSeedAsset,
                                  platform::EncodeJpeg(60, 80, platform::PixelLayout::kRgb, rgb.data())))
      std::abort();
    pods::InstallScanImageBridge(std::make_shared<pods::scantest::ScriptedBridge>());
    return pattern;
  }();
  return folder;
}

void CheckName(const std::string& text) {
  const auto checked = pods::ZFKSFinishScreenViewControllerImpl::ValidateFileName(text);
  // A name, or the reason there is none.
  if (checked.fileName.has_value() != checked.message.empty()) std::abort();
  if (checked.fileName && (!pods::ZFKScanWorkflow::IsAcceptableFileName(*checked.fileName) ||
                           checked.fileName->size() > 255 || checked.fileName->find('/') != std::string::npos))
    std::abort();
}

void CheckCorners(pods::ZFKScanDocument& document) {
  const auto pages = document.pages();
  if (pages.empty() || !pages[0]->operations() || !pages[0]->operations()->crop()) return;
  const auto points = pages[0]->operations()->crop()->points();
  if (!points) return;
  for (const auto* which : {&points->topLeft, &points->topRight, &points->bottomRight, &points->bottomLeft})
    if (const auto corner = points->corner(*which)) {
      const double x = corner->x.get(), y = corner->y.get();
      if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ui = platform::ui;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  CheckName(input.substr(0, line_end));
  const std::string json = line_end == std::string::npos ? "" : input.substr(line_end + 1);
  const std::string& folder = ScreensFuzzFolder();
  if (pods::WriteFileAtomically(folder + "/document.json", reinterpret_cast<const std::uint8_t*>(json.data()),
                                json.size()))
    return 0;
  auto document = pods::ZFKScanDocument::initWithURL(folder, 0.6, 1);
  if (document->openDocument()) return 0;
  {
    ui::testing::ManualMainLoop m;
    ui::RecordingBackEnd back_end({480, 740});
    auto root = std::make_shared<ui::ViewController>();
    back_end.window()->set_root_view_controller(root);
    ui::Application::Shared().set_key_window(back_end.window());
    auto review = pods::ZFKSImagePreviewViewControllerImpl::constructWithDocument(
        document, pods::ZFKScanConfiguration::defaultConfiguration(), {});
    root->Present(review, false);
    m.loop.AdvanceBy(1);
    root->Dismiss(false);
    m.loop.AdvanceBy(1);
    if (!document->pages().empty()) {
      auto crop = pods::ZFKSImageCropViewControllerImpl::constructWithDocument(document, 0, {});
      root->Present(crop, false);
      // A page whose photo is missing or broken never shows corners: a
      // short bounded wait.
      for (int i = 0; i < 200 && !crop->cropManipulator(); ++i) {
        m.loop.AdvanceBy(0.05);
        if (!crop->cropManipulator()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      m.loop.AdvanceBy(0.5);
      if (const auto* manipulator = crop->cropManipulator(); manipulator && manipulator->points()) {
        const ui::Point from = manipulator->ConvertPointTo((*manipulator->points())[0], nullptr);
        const double dx = static_cast<double>(size % 97) * 3 - 150, dy = static_cast<double>(size % 89) * 3 - 130;
        back_end.Drag(from, {from.x + dx, from.y + dy}, 0.3);
        crop->doDone();
        m.loop.AdvanceBy(0.5);
        CheckCorners(*document);
      }
      root->Dismiss(false);
      m.loop.AdvanceBy(1);
    }
    ui::Application::Shared().set_key_window(nullptr);
    bool done = false;
    document->shutdownDocumentWithCompletion([&] { done = true; });
    pods::scantest::RunMainLoopUntil(m.loop, [&] { return done; }, 0.05);
  }
  return 0;
}
