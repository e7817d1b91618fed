// The comment tool types the comment manager authors, and the names of the
// notices its tools post.
#pragma once

#include <cstdint>

namespace folivo {

// Numbered as the document's comment subtypes, so a tool's type is the
// subtype of the comment it makes (ink and signatures are both ink).
enum PVCommentToolType : std::int32_t {
  kPVToolStickyNote = 0,
  kPVToolHighlight = 2,
  kPVToolStrikeOut = 3,
  kPVToolUnderline = 4,
  kPVToolFreeText = 5,
  kPVToolInk = 6,
  kPVToolNone = 8,
};

// Whether the tool marks up selected text.
constexpr bool isTextMarkupTool(std::int32_t type) {
  return type == kPVToolHighlight || type == kPVToolStrikeOut || type == kPVToolUnderline;
}

struct PVCommentManagerNotifications {
  // Posted by the modes, with no sender, once a comment tool is chosen.
  static constexpr const char* notificationCommentToolSelected = "PVCommentToolSelected";
  // Posted by the comment manager (as sender) before it resets its tool.
  static constexpr const char* notificationResetActiveTool = "PVResetActiveTool";
  // Posted by the comment manager once it made a comment; "page" holds the
  // page index (std::int32_t), "type" the subtype (std::int32_t).
  static constexpr const char* notificationCommentCreated = "PVCommentCreated";
};

}  // namespace folivo
