// The small marks the outbox draws as shapes of its own: a row's
// completed tick, its recoverable-failure exclamation, its permanent-
// failure cross, and the upload arrow of the bar at the window's bottom.
#pragma once

#include "platform/ui/view.h"

namespace app {

class KNOutboxMarkView : public platform::ui::View {
 public:
  enum class Mark { kCompleted, kRecoverableFailure, kPermanentFailure, kUpload };

  explicit KNOutboxMarkView(Mark mark);
  std::string DebugName() const override { return "KNOutboxMarkView"; }
  Mark mark() const { return mark_; }
  platform::ui::Color color() const;
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;

 private:
  Mark mark_;
};

}  // namespace app
