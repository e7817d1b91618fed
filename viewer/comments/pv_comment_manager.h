// The comment manager of one open document's view: which comment tool is
// being authored (one at a time), whether the document lets comments be
// added, and the making of each kind of comment through the document
// (nqdoc::Document::createComment) in the styles the preferences hold. Its
// handlers (ink here; gestures and selection beside it) reach it through
// the view manager. Main loop, except where said.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/range_info.h"
#include "platform/image/image.h"
#include "pods/building-blocks/prefs.h"
#include "pods/signature/signature_drawing.h"
#include "viewer/comments/pv_comment_selection.h"
#include "viewer/comments/pv_comment_tool.h"
#include "viewer/comments/pv_ink_comment_handler.h"
#include "viewer/core/kn_pdf_link_gesture_handler.h"

namespace folivo {

class KNDocument;
class KNDocViewManager;

class PVCommentManager {
 public:
  // A sticky note's icon side and a free text box's first width, points.
  static constexpr double kStickyNoteSide = 18;
  static constexpr double kFreeTextWidth = 200;

  explicit PVCommentManager(KNDocViewManager* view_manager);
  virtual ~PVCommentManager();
  PVCommentManager(const PVCommentManager&) = delete;
  PVCommentManager& operator=(const PVCommentManager&) = delete;

  // Starts authoring the tool type; false, changing nothing, while another
  // authoring is under way, for a type that is no tool, or when the
  // document refuses comments.
  bool beginAuthoring(std::int32_t type);
  // Back to no tool (type 8). The ink handler's drawing and state are its
  // mode's to commit or cancel.
  void endAuthoring();
  std::int32_t getAuthoringType() const { return type_; }
  // Posts notificationResetActiveTool, then ends authoring.
  void resetActiveTool();

  // Whether the document's rights let comments be added (asked on the
  // engine thread while the main loop waits).
  bool canEnterCommentAuthoring();
  // The same, telling the user when not (showCannotEditNotice).
  bool enterCommentAuthoring();
  // The platform's half: the cannot-edit toast.
  virtual void showCannotEditNotice() {}

  PVInkCommentHandler& getInkHandler() { return ink_handler_; }
  // An ink tool on with strokes not yet made a comment.
  bool hasPendingInk() const { return type_ == kPVToolInk && ink_handler_.hasPendingInk(); }

  // Each makes one comment on the engine thread while the main loop waits
  // and answers it (null when the document refused or the values were
  // unusable), then asks for the page to be drawn again and posts
  // notificationCommentCreated.
  // A note whose icon's top-left corner is at the point (stickyNoteRect).
  nqdoc::SharedComment createStickyNote(const KNDocPoint& at, const std::string& contents = {});
  // The rectangle of a note put at the point: its icon's top-left corner
  // there, moved in where the icon would reach past the page's edges.
  nq::DocRect stickyNoteRect(const KNDocPoint& at) const;
  // Free text whose box's top-left corner, as the screen shows the page,
  // is at the point, laid out by the host's line layout; null for empty
  // text.
  nqdoc::SharedComment createFreeText(const KNDocPoint& at, const std::string& text);
  // The text box's text made text, as one step the undo takes back (its
  // text, box and appearance as they were): the box keeps its top-left
  // corner on screen, its width and its font, size and colour, and grows
  // or shrinks to its lines. An empty text takes the box away, as one step
  // too. box: the comment's rectangle now. False when nothing changed: the
  // same text, a comment not there, or a document that refuses.
  bool editFreeText(const nqdoc::CommentID& id, const nqdoc::PageID& page, const nq::DocRect& box,
                    const std::string& text);
  // A highlight, strike-out or underline over the range's boxes on its
  // first page. Engine thread.
  nqdoc::SharedComment createTextMarkupOnEngineThread(std::int32_t type, nqdoc::RangeInfo& range);
  // Ink of the strokes (page space).
  nqdoc::SharedComment createInk(const nqdoc::PageID& page, const std::vector<PVInkStroke>& strokes);
  // The signature's strokes as one ink comment in the signature colour,
  // fitted into a box at most kSignatureWidth points wide (and a third of
  // the page) centred where signatureCentre puts it; its pen as wide as
  // the drawing's, to scale. Null for a drawing without strokes or a page
  // without a size.
  static constexpr double kSignatureWidth = 180;
  nqdoc::SharedComment createSignature(const nqdoc::PageID& page,
                                       const pods::SignatureDrawing& drawing);
  // A signature kept as a picture (a photo of one, no strokes): one ink
  // comment drawn by the picture, its transparency kept, fitted and
  // placed as a drawn one. Null for an empty picture, one wider or
  // taller than kSignatureImageSide pixels, or a page without a size.
  static constexpr std::uint32_t kSignatureImageSide = 4096;
  nqdoc::SharedComment createSignatureImage(const nqdoc::PageID& page, const platform::Image& image);

  // A placed comment that can be selected and moved (an ink comment: a
  // signature, a picture signature, a drawing): its identity now, its
  // rectangle (page space) and whether a picture draws it.
  struct PlacedComment {
    nqdoc::CommentID id;
    nq::DocRect rect;
    bool picture = false;
  };
  // The placed comment of the page with the identity; none when it is not
  // there (taken away, or its making undone).
  std::optional<PlacedComment> placedComment(const nqdoc::CommentID& id, const nqdoc::PageID& page);
  // The top placed comment whose rectangle holds the point (page space).
  std::optional<PlacedComment> placedCommentAt(const nqdoc::PageID& page, const nq::RealPoint& at);
  // Moves the placed comment by dx, dy (page space) as one step the undo
  // takes back, its signature's or drawing's words on the undo; the
  // page drawn again where it was and where it is. Its identity after the
  // move, none when nothing moved (a document that refuses, no comment).
  std::optional<nqdoc::CommentID> movePlacedComment(const nqdoc::CommentID& id, const nqdoc::PageID& page,
                                                    double dx, double dy, bool signature);
  // Takes the placed comment away as one step the undo takes back.
  bool deletePlacedComment(const nqdoc::CommentID& id, const nqdoc::PageID& page, bool signature);
  // The one selected placed comment of the document's view.
  PVCommentSelection& getSelection() { return selection_; }

  // A text box is typed upright on screen whatever the page's turn: its
  // top-left corner on screen, its width across the screen and its height
  // down it. As a page rectangle on a page turned by turn degrees (0, 90,
  // 180 or 270), and back.
  struct UprightBox {
    nq::RealPoint corner;
    double width = 0, height = 0;
  };
  static nq::DocRect pageRectOfUprightBox(const UprightBox& box, std::int32_t turn);
  static UprightBox uprightBoxOfPageRect(const nq::DocRect& rect, std::int32_t turn);
  // The page point across and down the screen from an upright box's
  // corner, and the corner of a box of that size centred on a page point.
  static nq::RealPoint pagePointOfUprightOffset(const nq::RealPoint& corner, double across, double down,
                                                std::int32_t turn);
  static nq::RealPoint uprightCornerCentredOn(const nq::RealPoint& centre, double width, double height,
                                              std::int32_t turn);
  // The page's turn as the view shows it: 0, 90, 180 or 270.
  std::int32_t pageTurn(const nqdoc::PageID& page) const;

  KNDocViewManager* getViewManager() const { return view_manager_; }
  KNDocument* getDocument() const;

 private:
  // A page as it is shown: its middle (page space), its sides across and
  // down the screen, and its turn.
  struct UprightPage {
    nq::RealPoint centre;
    double width = 0, height = 0;
    std::int32_t turn = 0;
  };
  std::optional<UprightPage> uprightPage(const nqdoc::PageID& page) const;
  // Where a new signature of that size (across and down the screen) is
  // centred: on the middle of the part of the page in view (the page's
  // middle when none of it is), moved down the screen, or up, by its own
  // height and a gap where a signature or drawing is there already, so
  // that a second one shows beside the first.
  nq::RealPoint signatureCentre(const nqdoc::PageID& page, const UprightPage& upright, double width,
                                double height);
  // Whether a placed comment (ink) of the page covers a point of the
  // rectangle's corners, edges' middles or middle.
  bool placedCommentMeets(const nqdoc::PageID& page, const nq::DocRect& rect);
  nqdoc::SharedComment make(uft::Dict params, const nqdoc::PageID& page);
  nqdoc::SharedComment makeInk(const nqdoc::PageID& page, const std::vector<PVInkStroke>& strokes,
                               const std::optional<pods::Color>& color, double opacity,
                               double width);
  nqdoc::SharedComment makeOnEngineThread(uft::Dict& params, const nqdoc::PageID& page);

  KNDocViewManager* view_manager_;
  std::int32_t type_ = kPVToolNone;
  PVInkCommentHandler ink_handler_{this};
  PVCommentSelection selection_{*this};
};

}  // namespace folivo
