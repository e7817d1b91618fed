// The toolkit's half of link taps: the flash over the tapped link (a
// half-transparent brown view over the document screen that removes itself
// 0.2 s after it entered the window, or at once when the view zooms), and
// the opening of an address through the application's URL opener: mail
// and telephone at once, a web address after the user confirmed it in an
// alert that shows only its scheme, host and port.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/alert_controller.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "viewer/core/kn_pdf_link_gesture_handler.h"

namespace folivo {

struct PKNPDFLinkHandlerConstants {
  static constexpr double pdfLinkViewAlpha = 0.5;
  static constexpr char mailtoScheme[] = "mailto";
  static constexpr char telScheme[] = "tel";
};

class PKNPDFLinkView final : public platform::ui::View {
 public:
  static constexpr double kShownFor = 0.2;
  PKNPDFLinkView(const platform::ui::Rect& frame, const platform::ui::Color& color, double alpha);
  std::string DebugName() const override { return "PKNPDFLinkView"; }
  // Schedules its own removal.
  void DidMoveToWindow() override;
};

class PKNPDFLinkHandlerIOS final : public KNPDFLinkGestureHandler {
 public:
  // The flash goes over the screen's root view.
  static std::unique_ptr<PKNPDFLinkHandlerIOS> create(std::weak_ptr<platform::ui::ViewController> screen);
  explicit PKNPDFLinkHandlerIOS(std::weak_ptr<platform::ui::ViewController> screen) : screen_(std::move(screen)) {}
  ~PKNPDFLinkHandlerIOS() override;

  // A zoom ends the flash at once.
  void UpdateZoom(double zoom, nq::IntegralSize galley_size, nq::IntegralPoint offset, bool animate) override;
  void openURL(const nq::String& url) override;
  void showLinkHighlight(const nq::DocRect& rect, const nqdoc::PageID& page) override;
  // A toast says so.
  void linkNotFollowed() override;

  // The newest flash (it may have gone already).
  const std::shared_ptr<PKNPDFLinkView>& linkView() const { return linkView_; }

 private:
  std::weak_ptr<platform::ui::ViewController> screen_;
  std::shared_ptr<PKNPDFLinkView> linkView_;
};

}  // namespace folivo
