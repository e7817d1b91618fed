// uft::ErrorHandler: where the value runtime and the readers of a
// document's data report the problems they meet. Texts are coded lines
// ("W_... url detail"); a handler either keeps them in its owner's error
// list or passes them straight to the owner's viewer. A handler carries a
// context text and makes handlers for other contexts of the same owner.
#pragma once

#include "docapi/uft/string.h"

namespace uft {

class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  virtual void reportToList(const String& text) = 0;
  virtual void reportToViewer(const String& text) = 0;
  // The context text (a new reference).
  virtual String context() = 0;
  // A new handler of the same owner for another context; the caller owns
  // it.
  virtual ErrorHandler* forContext(const String& context) = 0;
};

}  // namespace uft
