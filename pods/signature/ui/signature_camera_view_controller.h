// The camera on the photo route: the camera's live picture with Cancel and
// Take Picture. Take Picture hands on the newest frame, upright; Cancel
// hands on nothing. The camera plays while the screen is on show. The
// screen never dismisses itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/camera/camera.h"
#include "platform/image/image.h"
#include "platform/ui/button.h"
#include "platform/ui/camera_preview_view.h"
#include "platform/ui/view_controller.h"

namespace pods {

class SSPSignatureCameraViewController : public platform::ui::ViewController {
 public:
  explicit SSPSignatureCameraViewController(std::shared_ptr<platform::camera::Camera> camera);
  ~SSPSignatureCameraViewController() override;

  // The photo taken, or nothing for Cancel.
  std::function<void(std::optional<platform::Image>)> didFinish;

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidDisappear(bool animated) override;

  // Take Picture: nothing happens before the camera's first frame.
  void takePicture();
  void cancel();

  platform::ui::CameraPreviewView* previewView() const { return preview_.get(); }
  platform::ui::Button* takePictureButton() const { return shutter_.get(); }
  platform::ui::Button* cancelButton() const { return cancel_.get(); }

 private:
  void Finish(std::optional<platform::Image> photo);

  std::shared_ptr<platform::camera::Camera> camera_;
  std::shared_ptr<platform::ui::CameraPreviewView> preview_;
  std::shared_ptr<platform::ui::Button> shutter_, cancel_;
  bool finished_ = false;
};

}  // namespace pods
