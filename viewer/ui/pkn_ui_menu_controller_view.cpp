/*
 * Turns slot numbers into action names and back, so that a menu action ends in a call to execute
 * with its number. Names not in the exact form slotAction writes are ignored.
 */
#include "viewer/ui/pkn_ui_menu_controller_view.h"

#include <charconv>

namespace folivo {
namespace {

constexpr std::string_view kSlotPrefix = "selectorPKNUIMenuControllerView";

}  // namespace

std::string PKNUIMenuControllerView::slotAction(std::uint32_t index) {
  return std::string(kSlotPrefix) + std::to_string(index) + ":";
}

std::optional<std::uint32_t> PKNUIMenuControllerView::slotOf(const std::string& action) {
  const std::string_view text(action);
  if (!text.starts_with(kSlotPrefix) || !text.ends_with(':')) return std::nullopt;
  // The prefix does not end in a colon, so text that passed both tests is longer than it and this
  // length cannot wrap.
  const std::string_view digits = text.substr(kSlotPrefix.size(), text.size() - kSlotPrefix.size() - 1);
  // "0" to "19", written without leading zeros.
  if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return std::nullopt;
  std::uint32_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // "1x" parses as 1 but stops early, and "20" parses whole but is past the last slot; both are
  // refused.
  if (error != std::errc() || end != digits.data() + digits.size() || index >= kSlotCount) return std::nullopt;
  return index;
}

void PKNUIMenuControllerView::PerformAction(const std::string& action) {
  if (const std::optional<std::uint32_t> index = slotOf(action)) execute(*index);
}

}  // namespace folivo
