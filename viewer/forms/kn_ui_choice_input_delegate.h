// What a choice input asks of its owner, the combo-box or list-box editor:
// the options, whether several may be chosen, the selection the input
// writes the user's picks into, the owner's input view (the list's home in
// the keyboard area) and the view a popover points at.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

class KNUIChoiceInputDelegate {
 public:
  virtual ~KNUIChoiceInputDelegate() = default;
  virtual bool multiSelect() = 0;
  virtual std::vector<std::string> options() = 0;
  virtual std::vector<std::size_t> selectedIndexes() = 0;
  virtual void setSelectedIndexes(const std::vector<std::size_t>& indexes) = 0;
  virtual std::shared_ptr<platform::ui::View> inputView() = 0;
  virtual void setInputView(std::shared_ptr<platform::ui::View> view) = 0;
  virtual platform::ui::View* choiceSpawningView() = 0;
};
