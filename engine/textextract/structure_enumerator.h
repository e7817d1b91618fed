// StructureEnumerator: a page's content delivered to a mark handler leaf by
// leaf in reading order, although content can only be played forwards. The
// page's display list is played once, on a second thread, through a
// consumer that forwards only what lies in the current leaf's range and
// pauses at the range's end, handing control back to the caller; the next
// leaf resumes the same playback. Only a leaf that ends before the point
// already reached (reading order going backwards through the content)
// stops the playback and starts it again from the page's start. The two
// threads take turns through a pair of hand-offs: exactly one runs.
//
// Exceptions of the handler reach the caller of EnumerateCurrentRange
// unchanged. Damaged content is lenient, as everywhere a page is played:
// what played before the damage is delivered.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "engine/content/content_point.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/thread_handoff.h"

namespace boost {
class thread;
}

namespace morvane {
class ThreadLocalStore;
}

namespace morvane::pdf::document {
class PageDisplayList;
}

namespace morvane::pdf::render {
struct DisplacementOverlayNode;
class TextContext;
}

namespace morvane::pdf::textextract {

class MarkHandler;
class PageStructure;
class StructureNode;
struct TextConsumerSetup;
class RestartableTextDLConsumer;

class StructureEnumerator {
 public:
  // pending: range records whose glyphs are drawn displaced, or none.
  StructureEnumerator(TextConsumerSetup& setup, std::shared_ptr<document::PageDisplayList> list,
                      document::PageID page, MarkHandler& handler,
                      const PageStructure& structure,
                      const render::DisplacementOverlayNode* pendingBegin = nullptr,
                      const render::DisplacementOverlayNode* pendingEnd = nullptr);
  // Stops the enumeration thread (joining it).
  ~StructureEnumerator();
  StructureEnumerator(const StructureEnumerator&) = delete;
  StructureEnumerator& operator=(const StructureEnumerator&) = delete;

  // Delivers the current leaf's content. A leaf without content is
  // mvk::unknown.
  void EnumerateCurrentRange();

  const StructureNode* currentLeaf = nullptr;

  MarkHandler& handler() const { return handler_; }
  const PageStructure& structure() const { return structure_; }
  // How many playbacks were started (one for leaves in content order).
  std::uint64_t playbacks() const { return playbacks_; }
  // The first damage of the content the last playback met, or null.
  std::exception_ptr content_failure() const { return contentFailure_; }

 private:
  friend class RestartableTextDLConsumer;

  void Start();
  void Stop();
  void Body();
  // On the enumeration thread: the position reached, the leaf ended, the
  // turn handed back until the next leaf.
  void Pause(const ContentPoint& position);

  TextConsumerSetup& setup_;
  std::shared_ptr<document::PageDisplayList> list_;
  document::PageID page_;
  MarkHandler& handler_;
  const PageStructure& structure_;
  const render::DisplacementOverlayNode* pendingBegin_;
  const render::DisplacementOverlayNode* pendingEnd_;
  ContentPoint reached_;
  bool reachedSet_ = false;
  morvane::detail::ThreadHandoff toCaller_;
  morvane::detail::ThreadHandoff toEnumerator_;
  std::unique_ptr<boost::thread> thread_;
  // The enumeration thread's ring record while its playback is under way
  // (engine threads), or just its being under way.
  ThreadLocalStore* runningRecord_ = nullptr;
  bool running_ = false;
  bool finished_ = false;
  std::exception_ptr error_;
  std::exception_ptr contentFailure_;
  std::uint64_t playbacks_ = 0;
  bool callerIsEngineThread_;
};

// The glyph-level position just after the last glyph of string s of the
// run whose entry at names (the string's start when it has no glyph).
ContentPoint PositionAfterString(ContentPoint at, const render::TextContext& run,
                                 std::uint64_t s);

// From node (normally the structure's active root), depth first, children
// in key order: each leaf is made the current leaf and delivered. Ends as
// soon as the handler asks to stop.
void EnumerateLeaves(MarkHandler& handler, StructureEnumerator& enumerator,
                     const StructureNode* node);

}  // namespace morvane::pdf::textextract
