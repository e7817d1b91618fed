// The app's modal heads-up display: a view over the whole of its parent
// that dims what lies below and blocks its touches, with a panel in the
// middle holding a turning indicator, a label and a line of details.
// Shown while a task is in progress it may wait a grace time first, so a
// task that ends quickly shows nothing. Full-screen displays go over the
// class's full-screen parent view (the key window unless one is set).
#pragma once

#include <memory>
#include <string>

#include "platform/ui/activity_indicator.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace folivo {

class PKNModalProgressHUD : public platform::ui::View {
 public:
  // The view full-screen displays are added to: the one set, else the key
  // window; none without either.
  static platform::ui::View* fullScreenParentView();
  // Held weakly; null: back to the key window.
  static void setFullScreenParentView(const std::shared_ptr<platform::ui::View>& view);
  // Hides (and, when it asks for it, removes) the topmost display over
  // view; false when there is none.
  static bool hideHUDForView(platform::ui::View* view, bool animated);

  // Over view's bounds; not added to it (the caller adds it).
  explicit PKNModalProgressHUD(platform::ui::View* view);
  std::string DebugName() const override { return "PKNModalProgressHUD"; }

  void setLabelText(std::string text);
  const std::string& labelText() const { return label_->text(); }
  void setDetailsText(std::string text);
  const std::string& detailsText() const { return details_->text(); }
  bool dimBackground = false;
  // Seconds a display in progress waits before it appears.
  double graceTime = 0;
  bool removeFromSuperViewOnHide = false;
  bool taskInProgress = false;
  // The panel's offset from the display's centre.
  double xOffset = 0, yOffset = 0;

  // Appears now, or after the grace time while the task is still in
  // progress then.
  void show(bool animated);
  void hide(bool animated);
  bool isShown() const { return shown_; }
  // The panel in the display's own space.
  platform::ui::Rect panelFrame() const;

  void LayoutSubviews() override;
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;

 private:
  void Appear();

  std::shared_ptr<platform::ui::Label> label_, details_;
  std::shared_ptr<platform::ui::ActivityIndicator> indicator_;
  bool shown_ = false;
  bool hidden_for_good_ = false;
};

}  // namespace folivo
