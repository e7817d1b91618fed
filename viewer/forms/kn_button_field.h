// What the widget handler drives of a button field while it is pressed:
// its highlight. The button kind derives it and makes its own editor view.
#pragma once

#include "viewer/forms/kn_field.h"

class KNButtonField : public KNField {
 public:
  // Highlight, then clear after the highlight time (when it highlights).
  virtual void blinkHighlight() = 0;
  virtual void beginHighlight() = 0;
  virtual void clearHighlight() = 0;

 protected:
  using KNField::KNField;
};
