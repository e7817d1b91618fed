// The box a comment's text is typed in, over its page: a text box's text
// in the colour and size it will have on the page (to the page's scale),
// or a note's text on the note's paper beside its icon, with Done under
// it. It takes the typing (first responder) from the moment it shows; Done
// (or Escape) hands the text to whoever opened it. It is placed again after every
// zoom and scroll, and takes touches only on the box and its button, so
// the page around it goes on taking taps. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "platform/ui/button.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace folivo {

class KNDocViewManager;

class PVCommentTextEditor final : public platform::ui::View, public PKNPlatformView {
 public:
  enum class Kind { kFreeText, kNote };
  // box: where the text goes on the page, page space (y up); its height
  // grows on screen as lines are typed. done hears the text when Done is
  // pressed; the manager outlives the editor (its opener closes it first).
  static std::shared_ptr<PVCommentTextEditor> Make(KNDocViewManager& manager, const nqdoc::PageID& page,
                                                   const nq::RealRect& box, Kind kind, const std::string& text,
                                                   std::function<void(const std::string&)> done);
  std::string DebugName() const override { return "PVCommentTextEditor"; }

  const nqdoc::PageID& page() const { return page_; }
  Kind kind() const { return kind_; }
  std::string text() const { return text_view_->text(); }
  platform::ui::TextView& textView() { return *text_view_; }
  // Presses Done.
  void done();
  // Done hears nothing more (its opener has gone or closed it).
  void forgetOpener() { done_ = nullptr; }

  nq::IntegralRect getKNRect(KNDocViewManager& manager) override;
  bool shouldHideDuringZoom() override { return false; }
  void LayoutSubviews() override;
  bool PointInside(platform::ui::Point point) const override;
  void DidMoveToWindow() override;
  // Escape from the text: Done.
  bool KeyPressed(const std::string& key) override;

 private:
  PVCommentTextEditor(KNDocViewManager& manager, const nqdoc::PageID& page, const nq::RealRect& box, Kind kind,
                      std::function<void(const std::string&)> done);
  // The height the text takes typed into lines of that width: the lines
  // the text view breaks it into, as tall as the window draws them.
  double typedHeight(const std::string& text, double lineWidth) const;

  KNDocViewManager& manager_;
  nqdoc::PageID page_;
  nq::RealRect box_;
  Kind kind_;
  std::function<void(const std::string&)> done_;
  std::shared_ptr<platform::ui::TextView> text_view_;
  std::shared_ptr<platform::ui::Button> done_button_;
};

}  // namespace folivo
