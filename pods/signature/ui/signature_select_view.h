// The selection rectangle of the signature crop screen, moved and resized
// by its corners inside an area its delegate gives, at least 30 points a
// side, with corner handles that flip when dragged past the opposite edge;
// and the four-colour ink picker of the handwriting screen.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "pods/signature/ui/scribble_view.h"

namespace pods {

namespace sigui = platform::ui;

class SSPSignatureSelectView;

class SSPSignatureSelectViewDelegate {
 public:
  virtual ~SSPSignatureSelectViewDelegate() = default;
  // In the superview's coordinates.
  virtual sigui::Rect selectViewGetDragArea(SSPSignatureSelectView& view) = 0;
};

class SSPSignatureSelectView : public sigui::View {
 public:
  enum DragMode { kNone = 0, kMove = 1, kTopLeft = 2, kTopRight = 3, kBottomLeft = 4, kBottomRight = 5 };
  static constexpr double kMinimumSide = 30;

  explicit SSPSignatureSelectView(const sigui::Rect& frame = {});
  std::string DebugName() const override { return "SSPSignatureSelectView"; }
  static sigui::Color colorForView();

  std::weak_ptr<SSPSignatureSelectViewDelegate> delegate;
  int dragMode = kNone;
  sigui::Point lastDragLocation;

  void Draw(sigui::DrawContext& context, const sigui::Rect& rect) override;
  bool PointInside(sigui::Point point) const override;
  int dragModeForPoint(sigui::Point point) const;
  void dragToPoint(sigui::Point point);
  sigui::Rect dragLeft(sigui::Rect frame, double x) const;
  sigui::Rect dragRight(sigui::Rect frame, double x) const;
  sigui::Rect dragTop(sigui::Rect frame, double y) const;
  sigui::Rect dragBottom(sigui::Rect frame, double y) const;
  static sigui::Rect adjustFrame(sigui::Rect frame, const sigui::Rect& area);

  void TouchesBegan(const sigui::TouchEvent& event) override;
  void TouchesMoved(const sigui::TouchEvent& event) override;
  void TouchesEnded(const sigui::TouchEvent& event) override;
  void TouchesCancelled(const sigui::TouchEvent& event) override;

 private:
  sigui::Rect DragArea() const;
  bool HasDelegate() const { return !delegate.expired(); }
};

// The ink colours, in the picker's order: black, blue, purple, red.
std::vector<sigui::Color> SSPInkPalette();

class SSPColorPickerController : public sigui::ViewController {
 public:
  std::function<void(const sigui::Color&)> completion;
  std::optional<sigui::Color> initialColor;

  void LoadView() override;
  void ViewDidLoad() override;
  void choseColor(sigui::Button& button);
  const std::vector<std::shared_ptr<sigui::Button>>& colorButtons() const { return buttons_; }
  sigui::View* inkCircleOutline() const { return ring_.get(); }

 private:
  std::vector<std::shared_ptr<sigui::Button>> buttons_;
  std::shared_ptr<sigui::View> ring_;
};

}  // namespace pods
