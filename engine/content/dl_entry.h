// DLEntry: an entry of a display list recorded as an object (opcodes 0 and
// 11) rather than as operands, because it carries data of any length or
// resolves something once while the list is written: text showing, inline
// images, marked content, ExtGState. Entries live in the display list's
// transient heap and die with the list; playing one calls its consumer
// operations.
#pragma once

namespace morvane::pdf::content {

class DLConsumer;
struct PlaybackCursor;

class DLEntry {
 public:
  // The kind codes of the entry classes.
  enum Kind : int {
    kExtGState = 11,
    kInlineImage = 40,
    kTextShow = 41,
    kTextArrayShow = 42,
    kTextShowWithSpacing = 43,
    kMarkedContent = 44,
  };

  virtual ~DLEntry() = default;
  virtual void Play(DLConsumer& consumer, PlaybackCursor& cursor) const = 0;
  virtual Kind GetKind() const = 0;
};

}  // namespace morvane::pdf::content
