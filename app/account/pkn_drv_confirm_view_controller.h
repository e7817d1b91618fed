// The card that confirms a conversion into a PDF of a file that is not
// one: the file's icon and name, a create button and Cancel. The card only
// confirms; create closes it and then runs the opener's completion, which
// starts the conversion. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/ui/controls.h"

namespace app {

struct PKNDRVConfirmViewControllerConstants {
  static constexpr double buttonCornerRadius = 4;
};

class PKNDRVConfirmViewController : public platform::ui::ViewController {
 public:
  static std::shared_ptr<PKNDRVConfirmViewController> make(std::string file_path, std::function<void()> completion);
  // The card in its navigation, presented over the front-most screen.
  static std::shared_ptr<PKNDRVConfirmViewController> present(std::string file_path, std::function<void()> completion);

  const std::string& filePath() const { return file_path_; }
  platform::ui::View& imageView();
  platform::ui::Label& label();
  pods::BBRectangleButton& button();

  void create();
  void cancel();

  void LoadView() override;
  void ViewDidLoad() override;

 private:
  PKNDRVConfirmViewController() = default;
  std::string file_path_;
  std::function<void()> completion_;
  std::shared_ptr<platform::ui::View> image_view_;
  std::shared_ptr<platform::ui::Label> label_;
  std::shared_ptr<pods::BBRectangleButton> button_;
};

}  // namespace app
