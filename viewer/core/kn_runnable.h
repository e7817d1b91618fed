// Units of work of the viewer. Everything that touches the engine on the
// viewer's behalf runs on the engine thread, and results come back to the
// main loop, as runnables: small objects tagged with a type, and as a rule
// with the document they belong to, so that work can be cancelled per
// document and per type.
#pragma once

#include <cstdint>
#include <memory>

namespace folivo {

class KNDocument;

// What a runnable does; cancellation and pre-emption work per document and
// per type. Values outside 0 to 20 are invalid.
enum class RunnableType : std::int32_t {
  OpenDocument = 0,
  DeleteDocument = 1,  // runs even when its document is closed
  SetDocumentState = 2,
  FindText = 3,
  FindTextCompanion = 4,  // cancelled with 3; of the rendering group
  Reserved5 = 5,
  Reserved6 = 6,
  RenderTiles = 7,
  PaintThumbnail = 8,
  RenderOverlayTile = 9,
  PreCacheTiles = 10,
  ChildBookmarks = 11,
  PortfolioOpenFile = 12,
  TextSelectionToolbar = 13,
  TextDetection = 14,
  AccessibleContent = 15,
  SetCurrentPage = 16,
  DidOpen = 17,
  WillClose = 18,
  Default = 19,
  Cancel = 20,
};

inline constexpr int kRunnableTypeCount = 21;

inline constexpr bool isValidRunnableType(int type) { return type >= 0 && type < kRunnableTypeCount; }

// Types whose running work the document's pre-emption test stops, rather
// than the runnable's own flag.
inline constexpr bool isRenderingGroup(RunnableType type) {
  switch (type) {
    case RunnableType::FindTextCompanion:
    case RunnableType::RenderTiles:
    case RunnableType::PaintThumbnail:
    case RunnableType::RenderOverlayTile:
    case RunnableType::PreCacheTiles:
      return true;
    default:
      return false;
  }
}

// Index of a document in the process's state table; never reused in a run.
using DocID = std::uint64_t;
// The DocID of work that belongs to no document: no document has it, so a
// closed document's fate never reaches such work.
inline constexpr DocID kNoDocument = ~DocID{0};

class KNRunnable {
 public:
  // Work of no document.
  KNRunnable() = default;
  // Work of document (null: of none).
  explicit KNRunnable(KNDocument* document);
  virtual ~KNRunnable() = default;
  KNRunnable(const KNRunnable&) = delete;
  KNRunnable& operator=(const KNRunnable&) = delete;

  virtual void operator()() = 0;
  virtual RunnableType getRunnableType() const { return RunnableType::Default; }
  // Called instead of operator() when the runnable's type was cancelled for
  // its document before it ran.
  virtual void canceledBeforeExecution() {}
  // Only a cancel runnable answers true, with the type it cancels.
  virtual bool getTypeToCancel(RunnableType& type) const { return false; }
  virtual bool isCooperative() const { return false; }
  // Whether a cancel of its type may interrupt it while it runs (types
  // outside the rendering group).
  virtual bool isPreemptible() const { return false; }

  DocID getDocID() const { return doc_id_; }
  KNDocument* getDocument() const { return document_; }

 private:
  DocID doc_id_ = kNoDocument;
  KNDocument* document_ = nullptr;
};

using KNRunnableSmartPtr = std::shared_ptr<KNRunnable>;

}  // namespace folivo
