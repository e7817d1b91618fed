/*
 * Connects the signature panel's photo and camera requests to what a desktop offers. Choosing a
 * photo ends in done with a decoded image, or with nothing when the user cancels or the file
 * cannot be read.
 */
#include "pods/signature/ui/signature_photo_sources.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/files/files.h"
#include "platform/image/image.h"
#include "platform/ui/document_picker.h"

namespace pods {

void OfferDesktopPhotoSources(SSPSignatureHandwritingViewController& panel) {
  // The callback is stored in the panel itself, so a shared pointer captured in it would keep the
  // panel alive for good.
  const std::weak_ptr<SSPSignatureHandwritingViewController> weak =
      std::static_pointer_cast<SSPSignatureHandwritingViewController>(panel.shared_from_this());
  panel.pickPhoto = [weak](std::function<void(std::optional<platform::Image>)> done) {
    auto shown = weak.lock();
    if (!shown) return;
    platform::ui::DocumentPicker::Present(
        *shown->view(), "Choose a Photo of a Signature", [done, weak](const std::optional<std::string>& uri) {
          if (!uri) return done(std::nullopt);
          const std::optional<std::string> path = platform::files::PathForFileURL(*uri);
          try {
            // A failed read throws and lands in the empty handler, and a URI without a path skips
            // the read. Both then reach the message below, which shows the URI itself when there
            // is no path.
            if (path) return done(platform::Image::Read(*path));
          } catch (const std::exception&) {
          }
          if (auto panel = weak.lock())
            panel->photoCannotBeRead(path ? std::filesystem::path(*path).filename().string() : *uri);
          done(std::nullopt);
        });
  };
  panel.openCamera = []() -> std::shared_ptr<platform::camera::Camera> {
    // A variable that is set but empty counts as unset.
    if (const char* stills = std::getenv("FOLIVO_VIEW_TEST_CAMERA_IMAGES"); stills && *stills)
      return platform::camera::Camera::ForStills(platform::camera::StillsInFolder(stills));
    const std::vector<platform::camera::CameraDevice> sources = platform::camera::VideoSources();
    if (sources.empty()) return nullptr;
    return platform::camera::Camera::ForDevice(sources.front().path);
  };
}

}  // namespace pods
