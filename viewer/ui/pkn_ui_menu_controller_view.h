// PKNUIMenuControllerView: a plain view that can become first responder
// and performs twenty numbered menu actions, "selectorPKNUIMenuControllerView0:"
// to "selectorPKNUIMenuControllerView19:", so that edit-menu items can
// point at slots instead of named methods. Every slot calls execute with
// its number; this class does nothing there (a subclass that serves menu
// items overrides it). It performs no other action: with it as first
// responder the edit menu offers no copy, paste or other standard command.
// The document screen's root view is a PKNDocumentViewControllerView.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/view.h"

namespace folivo {

class PKNUIMenuControllerView : public platform::ui::View {
 public:
  static constexpr std::uint32_t kSlotCount = 20;

  using View::View;
  std::string DebugName() const override { return "PKNUIMenuControllerView"; }

  // The action name of slot index (0 to 19).
  static std::string slotAction(std::uint32_t index);
  // The slot an action names; none for any other action.
  static std::optional<std::uint32_t> slotOf(const std::string& action);

  bool CanBecomeFirstResponder() const override { return true; }
  bool CanPerformAction(const std::string& action) const override { return slotOf(action).has_value(); }
  void PerformAction(const std::string& action) override;
  // The extension point: what slot index does.
  virtual void execute(std::uint32_t index) {}
};

class PKNDocumentViewControllerView : public PKNUIMenuControllerView {
 public:
  using PKNUIMenuControllerView::PKNUIMenuControllerView;
  std::string DebugName() const override { return "PKNDocumentViewControllerView"; }
};

}  // namespace folivo
