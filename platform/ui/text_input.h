// TextInput: what a view that lays out its own text (a view, not a
// TextField) adopts to take an input method's text. While the user
// composes, the method's unfinished text (the preedit) is shown where it
// will go, marked, and is not yet the view's text; the method then commits
// the finished text, which reaches the view as typed text does
// (View::InsertText), or drops the composition. The back end places the
// method's candidate list beside InputCaretRect.
#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/geometry.h"

namespace platform::ui {

class TextInput {
 public:
  virtual ~TextInput() = default;
  // The text being composed replaces the one shown before; cursor: bytes
  // into it (UTF-8). Empty: nothing is being composed any more (a commit
  // follows or the composition was dropped).
  virtual void SetMarkedText(const std::string& text, std::size_t cursor) = 0;
  virtual std::string MarkedText() const = 0;
  // Where the caret stands, in the view's bounds.
  virtual Rect InputCaretRect() const = 0;
};

}  // namespace platform::ui
