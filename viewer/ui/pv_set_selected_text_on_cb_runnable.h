// The main loop's step of copying selected text: the text selector posts
// it with the text read on the engine thread; it drops the selection and
// hands the text to the selector's clipboard copy (which checks that
// copying is allowed).
#pragma once

#include <utility>

#include "docapi/nq/string.h"
#include "viewer/core/kn_runnable.h"

namespace folivo {

class PVGrabberTextSelector;

class PVSetSelectedTextOnCBRunnable final : public KNRunnable {
 public:
  // The selector is not owned; without one the runnable does nothing.
  PVSetSelectedTextOnCBRunnable(KNDocument* document, nq::String text,
                                PVGrabberTextSelector* textSelector)
      : KNRunnable(document), text_(std::move(text)), textSelector_(textSelector) {}

  void operator()() override;

  const nq::String& text() const { return text_; }

 private:
  nq::String text_;
  PVGrabberTextSelector* textSelector_;
};

}  // namespace folivo
