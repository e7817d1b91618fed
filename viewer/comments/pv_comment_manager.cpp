/*
 * Makes, edits, moves and deletes a document's comments, and keeps in type_ which comment tool is
 * on. The create methods turn a place, the content and the user's preferences into a dictionary of
 * properties and pass it to make, which waits while makeOnEngineThread does the work on the
 * document's background thread. Text markup starts on that thread already and skips make. Editing,
 * moving and deleting look the comment up by id and page on the same thread and record the change
 * with the document as an undo step. Boxes are worked out upright, as the reader sees them, and
 * turned into page space by the static helpers. The create methods do not consult type_, so a
 * caller may use them with no tool on.
 */
#include "viewer/comments/pv_comment_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "docapi/empdf/ink_pictures.h"
#include "docapi/host/free_text_layout.h"
#include "docapi/uft/vector.h"
#include "platform/dispatch/notification_center.h"
#include "viewer/core/comment_values.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"

namespace folivo {
namespace {

// Property dictionaries are keyed by integer codes, so each nqdoc::prop code has to be wrapped as
// a value before a get or a set.
uft::Value Key(std::int32_t code) { return uft::Value::fromInt(code); }

// A preference that was not stored falls back to a default-constructed pods::Color. The colour
// goes into whichever dictionary is passed: the comment's own for a note, a nested one for a text
// box's text colour.
void putColor(uft::Dict& params, const std::optional<pods::Color>& stored) {
  const pods::Color color = stored.value_or(pods::Color{});
  utils::putColorIntoDict(params, static_cast<float>(color.red), static_cast<float>(color.green),
                          static_cast<float>(color.blue));
}

void putOpacity(uft::Dict& params, double opacity) {
  params.set(Key(nqdoc::prop::kOpacity), uft::Value::fromDouble(std::clamp(opacity, 0.0, 1.0)));
}

// The comment's rectangle with whatever its appearance spills over (a
// note's icon, an ink pen's width).
nq::DocRect drawnRect(const uft::Dict& params) {
  uft::Dict rect = uft::Dict::fromValue(params.get(Key(nqdoc::prop::kRect)));
  const auto at = [&](std::int32_t code) {
    // An edge that is absent or not held as a float counts as 0, so a partial rectangle still
    // gives numbers to work with.
    const uft::Value& v = rect.get(Key(code));
    return v.isFloat() ? static_cast<double>(v.asFloat()) : 0.0;
  };
  // The margin is in page units on each side: a rectangle from 100 to 150 is redrawn from 76 to
  // 174. It has to cover what the appearance draws outside the rectangle, or parts of it would
  // stay undrawn.
  constexpr double kMargin = 24;
  return {at(nqdoc::prop::kRectLeft) - kMargin, at(nqdoc::prop::kRectBottom) - kMargin,
          at(nqdoc::prop::kRectRight) + kMargin, at(nqdoc::prop::kRectTop) + kMargin};
}

// The undo sheet's words for taking back a comment of the subtype, and
// for making it again.
std::pair<const char*, const char*> undoKeys(std::int32_t type) {
  // The type comes from the dictionary's kType, which some makers fill from the nqdoc::kComment
  // constants and the markup maker from the kPVTool ones. The two sets must therefore agree in
  // value; a type that matches no case gets the sticky note's words.
  switch (type) {
    case kPVToolHighlight: return {"IDS_UNDO_HIGHLIGHT", "IDS_REDO_HIGHLIGHT"};
    case kPVToolStrikeOut: return {"IDS_UNDO_STRIKETHROUGH", "IDS_REDO_STRIKETHROUGH"};
    case kPVToolUnderline: return {"IDS_UNDO_UNDERLINE", "IDS_REDO_UNDERLINE"};
    case kPVToolFreeText: return {"IDS_UNDO_ADD_FREETEXT", "IDS_REDO_ADD_FREETEXT"};
    case kPVToolInk: return {"IDS_UNDO_ADD_FREEFORM", "IDS_REDO_ADD_FREEFORM"};
    default: return {"IDS_UNDO_ADD_STICKY", "IDS_REDO_ADD_STICKY"};
  }
}

// Checked before any clamping or comparing, because a NaN passes through std::clamp unchanged and
// would end up in the comment's rectangle.
bool finitePoint(const KNDocPoint& p) { return std::isfinite(p.point.x) && std::isfinite(p.point.y); }

constexpr const char* kFreeTextFont = "Helvetica";

}  // namespace

PVCommentManager::PVCommentManager(KNDocViewManager* view_manager) : view_manager_(view_manager) {}

PVCommentManager::~PVCommentManager() = default;

// Null when there is no view manager as well as when it has no document, so callers need just one
// test.
KNDocument* PVCommentManager::getDocument() const {
  return view_manager_ ? view_manager_->getDocument() : nullptr;
}

// A tool can be turned on only from the state with none: changing from one tool to another needs
// endAuthoring or resetActiveTool first, or this returns false and the old tool stays. A refusal
// for lack of permission is silent here; enterCommentAuthoring is the one that shows the notice.
bool PVCommentManager::beginAuthoring(std::int32_t type) {
  if (type_ != kPVToolNone) return false;
  if (type != kPVToolStickyNote && type != kPVToolFreeText && type != kPVToolInk &&
      !isTextMarkupTool(type))
    return false;
  // Left until last because it blocks on the background thread, which a call with a wrong type or
  // with a tool already on need not do.
  if (!canEnterCommentAuthoring()) return false;
  type_ = type;
  return true;
}

void PVCommentManager::endAuthoring() { type_ = kPVToolNone; }

// The notification is posted while type_ still names the tool, and the tool is cleared afterwards.
// An observer that calls endAuthoring itself does no harm, as clearing twice gives the same state.
void PVCommentManager::resetActiveTool() {
  platform::dispatch::NotificationCenter::Default().Post(
      PVCommentManagerNotifications::notificationResetActiveTool, this);
  endAuthoring();
}

// Asks about creating annotations in particular; editing and deleting check their own operations
// when they run. With no open document the answer is no.
bool PVCommentManager::canEnterCommentAuthoring() {
  KNDocument* document = getDocument();
  if (!document || !document->GetDocument()) return false;
  bool allowed = false;
  // The lambda writes to a local by reference, which holds only because this call waits for it to
  // finish. The other waiting calls in this class rely on the same thing.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    allowed = document->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjAnnotations,
                                                         nqdoc::kPermOprCreate);
  });
  return allowed;
}

bool PVCommentManager::enterCommentAuthoring() {
  if (canEnterCommentAuthoring()) return true;
  showCannotEditNotice();
  return false;
}

// The point is the icon's top-left corner before stickyNoteRect moves it into the page. With empty
// contents the property is left out altogether, and makeOnEngineThread then skips its step of
// writing the text.
nqdoc::SharedComment PVCommentManager::createStickyNote(const KNDocPoint& at,
                                                        const std::string& contents) {
  if (!finitePoint(at)) return nullptr;
  const KNPrefs& prefs = KNPrefs::shared();
  uft::Dict params = uft::Dict::create(12);
  params.set(Key(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentText));
  utils::putRectIntoDict(params, stickyNoteRect(at));
  putColor(params, prefs.get_stickyNoteColor());
  if (!contents.empty())
    params.set(Key(nqdoc::prop::kContents), uft::String(contents.data(), contents.size()));
  return make(std::move(params), at.page);
}

nq::DocRect PVCommentManager::stickyNoteRect(const KNDocPoint& at) const {
  double x = at.point.x, y = at.point.y;
  if (view_manager_) {
    const nq::PageGeometry page = view_manager_->getPageGeometry(at.page);
    // std::clamp needs its lower bound not to exceed its upper one, so a page smaller than the
    // icon skips the clamping and the icon stays at the point.
    if (page.xMax - page.xMin >= kStickyNoteSide && page.yMax - page.yMin >= kStickyNoteSide) {
      // Keeps the whole icon on the page. If the side were 20, a tap at (595, 10) on a page of 600
      // by 800 would move to (580, 20) and give the rectangle 580 to 600 across and 0 to 20 up.
      x = std::clamp(x, page.xMin, page.xMax - kStickyNoteSide);
      y = std::clamp(y, page.yMin + kStickyNoteSide, page.yMax);
    }
  }
  // y is the top edge, since page space grows upwards; the icon hangs below the point.
  return {x, y - kStickyNoteSide, x + kStickyNoteSide, y};
}

// Makes a text box of fixed width whose height follows from the wrapped text. Empty text gives
// null, so closing an untouched box makes no comment and no undo step.
nqdoc::SharedComment PVCommentManager::createFreeText(const KNDocPoint& at,
                                                      const std::string& text) {
  if (!finitePoint(at) || text.empty()) return nullptr;
  const KNPrefs& prefs = KNPrefs::shared();
  const float size = static_cast<float>(std::clamp(prefs.get_freeTextFontSize(), 1.0, 1000.0));
  nqhost::FreeTextLayout layout;
  // At least one line is counted, so the box has a height even if the splitting returns nothing.
  const std::size_t lines = std::max<std::size_t>(
      1, layout.splitLines(text, kFreeTextFont, size, static_cast<float>(kFreeTextWidth)).size());
  // Four units are added to the lines: with a line height of 14, three lines give a box 46 high.
  const double height = layout.lineHeight(size) * static_cast<double>(lines) + 4;
  uft::Dict params = uft::Dict::create(16);
  params.set(Key(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentFreeText));
  // The box is measured as the reader sees it, so on a page turned by 90 or 270 its width becomes
  // the height of the stored rectangle.
  utils::putRectIntoDict(params, pageRectOfUprightBox({at.point, kFreeTextWidth, height}, pageTurn(at.page)));
  params.set(Key(nqdoc::prop::kFontName), uft::String(kFreeTextFont));
  params.set(Key(nqdoc::prop::kFontSize), uft::Value::fromDouble(size));
  params.set(Key(nqdoc::prop::kContents), uft::String(text.data(), text.size()));
  // The text colour sits in a dictionary of its own under kTextColor, unlike a note's colour,
  // which goes straight into params.
  uft::Dict color = uft::Dict::create(3);
  putColor(color, prefs.get_freeTextColor());
  params.set(Key(nqdoc::prop::kTextColor), color);
  putOpacity(params, prefs.get_freeTextOpacity());
  // Takes the same layout, text, font, size and width as splitLines above. If they differed, the
  // stored lines would no longer fit the height worked out from them.
  nqhost::putFreeTextLayout(params, layout, text, kFreeTextFont, size,
                            static_cast<float>(kFreeTextWidth));
  return make(std::move(params), at.page);
}

// Works in two visits to the background thread: the first reads the box's text and style, then the
// new size is measured on the calling thread, and the second visit writes. Empty text deletes the
// comment. The result is false if the comment is not found, the text is unchanged or the
// permission is refused.
bool PVCommentManager::editFreeText(const nqdoc::CommentID& id, const nqdoc::PageID& page, const nq::DocRect& box,
                                    const std::string& text) {
  KNDocument* document = getDocument();
  if (!document || page.empty() || !std::isfinite(box.xMin) || !std::isfinite(box.yMax)) return false;
  const KNPrefs& prefs = KNPrefs::shared();
  // The box as it is: its text and style, the defaults where it says none.
  bool found = false;
  std::string contents, font = kFreeTextFont;
  float size = static_cast<float>(std::clamp(prefs.get_freeTextFontSize(), 1.0, 1000.0));
  uft::Dict color = uft::Dict::create(3);
  putColor(color, prefs.get_freeTextColor());
  // The comment itself, its properties read into properties.
  const auto lookUp = [&](nqdoc::Document& engine, uft::Dict& properties) -> nqdoc::Comment* {
    // An id that belongs to another kind of comment counts as not found, so the text box
    // properties are not written onto a note or a drawing.
    nqdoc::Comment* comment = engine.getCommentForID(id, page, properties, 1);
    return comment && comment->getSubtye() == nqdoc::kCommentFreeText ? comment : nullptr;
  };
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    nqdoc::Document* engine = document->GetDocument();
    if (!engine) return;
    try {
      uft::Dict properties = uft::Dict::create(16);
      if (!lookUp(*engine, properties)) return;
      found = true;
      const auto text_of = [&](std::int32_t code) {
        const uft::Value& v = properties.get(Key(code));
        return v.isNull() ? std::string() : std::string(v.toString().view());
      };
      contents = text_of(nqdoc::prop::kContents);
      // The appearance's font, read back as a standard one (Helvetica
      // for any other).
      if (const std::string name = text_of(nqdoc::prop::kFontName); !name.empty()) font = name;
      const uft::Value& points = properties.get(Key(nqdoc::prop::kFontSize));
      // The size may be held as a float or an integer. Anything else reads as 0, fails the range
      // test below and leaves the preference's size in place.
      const double read = points.isFloat() ? points.asFloat() : points.isInt() ? points.asInt() : 0;
      if (std::isfinite(read) && read >= 1 && read <= 1000) size = static_cast<float>(read);
      const uft::Value& own = properties.get(Key(nqdoc::prop::kTextColor));
      if (!own.isNull()) color = uft::Dict::fromValue(own);
    } catch (const std::exception&) {
      // The exception may come after found was set, with the style half read; clearing it stops
      // the edit before anything is written.
      found = false;
    }
  });
  // Closing the editor without a change ends here, so it leaves no undo step.
  if (!found || text == contents) return false;
  const std::int32_t turn = pageTurn(page);
  const UprightBox upright = uprightBoxOfPageRect(box, turn);
  // The width is the one the reader sees, so on a page turned by 90 it is the rectangle's height.
  // A box narrower than 8 is too thin to wrap text in and takes the default width.
  const double width = upright.width >= 8 ? upright.width : kFreeTextWidth;
  uft::Dict params = uft::Dict::create(16);
  // For a deletion the rectangle stays the old box, so the area drawn again below is that box and
  // its margin.
  nq::DocRect rect = box;
  if (!text.empty()) {
    nqhost::FreeTextLayout layout;
    const std::size_t lines =
        std::max<std::size_t>(1, layout.splitLines(text, font, size, static_cast<float>(width)).size());
    const double height = layout.lineHeight(size) * static_cast<double>(lines) + 4;
    // The corner seen as top left stays put and the box grows or shrinks at its lower edge. With a
    // line height of 14, going from two lines to three changes the height from 32 to 46 and leaves
    // the first line where it was.
    rect = pageRectOfUprightBox({upright.corner, width, height}, turn);
    params.set(Key(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentFreeText));
    utils::putRectIntoDict(params, rect);
    params.set(Key(nqdoc::prop::kFontName), uft::String(font));
    params.set(Key(nqdoc::prop::kFontSize), uft::Value::fromDouble(size));
    params.set(Key(nqdoc::prop::kContents), uft::String(text.data(), text.size()));
    params.set(Key(nqdoc::prop::kTextColor), color);
    nqhost::putFreeTextLayout(params, layout, text, font, size, static_cast<float>(width));
  }
  // What is drawn again: the box as it was and as it is.
  constexpr double kMargin = 4;
  // Both boxes are needed: a text that got shorter would otherwise leave its old last lines on the
  // screen.
  const nq::DocRect drawn{std::min(box.xMin, rect.xMin) - kMargin, std::min(box.yMin, rect.yMin) - kMargin,
                          std::max(box.xMax, rect.xMax) + kMargin, std::max(box.yMax, rect.yMax) + kMargin};
  bool changed = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    nqdoc::Document* engine = document->GetDocument();
    if (!engine) return;
    // Emptying the text needs the right to delete, not the right to modify, since it removes the
    // comment.
    const nqdoc::PermReqOpr operation = text.empty() ? nqdoc::kPermOprDelete : nqdoc::kPermOprModify;
    if (!document->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjAnnotations, operation)) return;
    uft::Dict properties = uft::Dict::create(16);
    // Looked up afresh, not kept from the first visit: the background thread was free in between,
    // and the comment may be gone.
    nqdoc::Comment* comment = lookUp(*engine, properties);
    if (!comment) return;
    if (text.empty()) {
      changed = document->recordCommentDeletion("IDS_UNDO_DELETE_FREETEXT", "IDS_REDO_DELETE_FREETEXT", page, drawn,
                                                comment);
      return;
    }
    changed = document->recordCommentEdit("IDS_UNDO_FREETEXT_EDIT", "IDS_REDO_FREETEXT_EDIT", page, drawn, [&] {
      // The box first: the appearance is made for the rectangle it has.
      comment->setProperty(params, nqdoc::prop::kRect, false);
      comment->setProperty(params, nqdoc::prop::kDefaultAppearance, false);
      // With the text the date becomes now and the appearance is made.
      comment->setProperty(params, nqdoc::prop::kContents, true);
      document->requestReRender(drawn, page);
      return true;
    });
  });
  return changed;
}

namespace {

// The rectangle of a comment's properties (page space).
nq::DocRect rectOfProperties(const uft::Dict& properties) {
  // Unlike drawnRect this gives the bare rectangle with no margin, and an empty one when the
  // comment has none. Callers that redraw add their own margin.
  const uft::Value& value = properties.get(Key(nqdoc::prop::kRect));
  if (value.isNull()) return {};
  const uft::Dict rect = uft::Dict::fromValue(value);
  const auto at = [&](std::int32_t code) {
    const uft::Value& v = rect.get(Key(code));
    return v.isFloat() ? static_cast<double>(v.asFloat()) : 0.0;
  };
  return {at(nqdoc::prop::kRectLeft), at(nqdoc::prop::kRectBottom), at(nqdoc::prop::kRectRight),
          at(nqdoc::prop::kRectTop)};
}

// An ink comment drawn by its picture (a photo of a signature).
constexpr std::int32_t kPictureSource = 1;

}  // namespace

// Reads an ink comment's id, rectangle and whether its appearance comes from a picture. Other
// subtypes, a missing comment and an exception from the engine all give nullopt, so a caller can
// use it to learn whether a selected comment is still there.
std::optional<PVCommentManager::PlacedComment> PVCommentManager::placedComment(const nqdoc::CommentID& id,
                                                                               const nqdoc::PageID& page) {
  KNDocument* document = getDocument();
  if (!document || page.empty()) return std::nullopt;
  std::optional<PlacedComment> found;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    nqdoc::Document* engine = document->GetDocument();
    if (!engine) return;
    try {
      uft::Dict properties = uft::Dict::create(16);
      nqdoc::Comment* comment = engine->getCommentForID(id, page, properties, 1);
      if (!comment || comment->getSubtye() != nqdoc::kCommentInk) return;
      const uft::Value& source = properties.get(Key(nqdoc::prop::kAppearanceSource));
      found = PlacedComment{comment->getCommentID(), rectOfProperties(properties),
                            source.isInt() && source.asInt() == kPictureSource};
    } catch (const std::exception&) {
      found.reset();
    }
  });
  return found;
}

// Takes two steps: the first visit finds the id under the point, and placedComment then reads the
// details in a visit of its own, once the first has finished.
std::optional<PVCommentManager::PlacedComment> PVCommentManager::placedCommentAt(const nqdoc::PageID& page,
                                                                                 const nq::RealPoint& at) {
  KNDocument* document = getDocument();
  if (!document || page.empty() || !std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
  std::optional<nqdoc::CommentID> id;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    nqdoc::Document* engine = document->GetDocument();
    if (!engine) return;
    try {
      // Ink is the sole subtype asked for, and it covers both drawn strokes and signatures placed
      // as pictures, since createSignatureImage makes an ink comment too.
      static constexpr std::int32_t kPlaced[] = {nqdoc::kCommentInk};
      if (const std::shared_ptr<nqdoc::CommentSummary> s = engine->getCommentSummaryAt(page, at.x, at.y, kPlaced))
        id = s->id;
    } catch (const std::exception&) {
      id.reset();
    }
  });
  return id ? placedComment(*id, page) : std::nullopt;
}

// dx and dy are in page space, so a caller dragging on a turned page has to convert first. A move
// by nothing returns nullopt and makes no undo step. On success the id is read from the comment
// after the move, and the caller should go on with that one.
std::optional<nqdoc::CommentID> PVCommentManager::movePlacedComment(const nqdoc::CommentID& id,
                                                                    const nqdoc::PageID& page, double dx, double dy,
                                                                    bool signature) {
  KNDocument* document = getDocument();
  if (!document || page.empty() || !std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0))
    return std::nullopt;
  std::optional<nqdoc::CommentID> moved;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    nqdoc::Document* engine = document->GetDocument();
    if (!engine || !document->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjAnnotations, nqdoc::kPermOprModify))
      return;
    uft::Dict properties = uft::Dict::create(16);
    nqdoc::Comment* comment = engine->getCommentForID(id, page, properties, 1);
    if (!comment) return;
    // What is drawn again: where it stood and where it goes, with the
    // pen's width around it.
    const nq::DocRect old = rectOfProperties(properties);
    constexpr double kMargin = 24;
    // Covers both places and the strip between them. A rectangle from 100 to 200 moved by 50 is
    // redrawn from 76 to 274; with a negative move the min picks the new edge instead.
    const nq::DocRect drawn{std::min(old.xMin, old.xMin + dx) - kMargin, std::min(old.yMin, old.yMin + dy) - kMargin,
                            std::max(old.xMax, old.xMax + dx) + kMargin, std::max(old.yMax, old.yMax + dy) + kMargin};
    // Whether it is a signature affects the undo wording alone; the move is the same.
    const auto undo = signature ? "IDS_UNDO_SIGNATURE_MOVE_RESIZE" : "IDS_UNDO_FREEFORM_MOVE_RESIZE";
    const auto redo = signature ? "IDS_REDO_SIGNATURE_MOVE_RESIZE" : "IDS_REDO_FREEFORM_MOVE_RESIZE";
    // The change is made inside the lambda so that it belongs to the recorded step. If moveBy
    // refuses, no redraw is asked for and the lambda reports false.
    if (document->recordCommentEdit(undo, redo, page, drawn, [&] {
          if (!comment->moveBy(dx, dy)) return false;
          document->requestReRender(drawn, page);
          return true;
        }))
      moved = comment->getCommentID();
  });
  return moved;
}

bool PVCommentManager::deletePlacedComment(const nqdoc::CommentID& id, const nqdoc::PageID& page, bool signature) {
  KNDocument* document = getDocument();
  if (!document || page.empty()) return false;
  bool deleted = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    nqdoc::Document* engine = document->GetDocument();
    if (!engine || !document->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjAnnotations, nqdoc::kPermOprDelete))
      return;
    uft::Dict properties = uft::Dict::create(16);
    nqdoc::Comment* comment = engine->getCommentForID(id, page, properties, 1);
    if (!comment) return;
    // A dictionary holding just the rectangle is enough for drawnRect, which adds the margin for
    // the pen's width.
    uft::Dict params = uft::Dict::create(2);
    params.set(Key(nqdoc::prop::kRect), properties.get(Key(nqdoc::prop::kRect)));
    deleted = document->recordCommentDeletion(signature ? "IDS_UNDO_DELETE_SIGNATURE" : "IDS_UNDO_DELETE_FREEFORM",
                                              signature ? "IDS_REDO_DELETE_SIGNATURE" : "IDS_REDO_DELETE_FREEFORM",
                                              page, drawnRect(params), comment);
  });
  return deleted;
}

// The corner is the one the reader sees at top left, and the turn gives the opposite one. From
// (100, 700) a box 200 wide and 50 high reaches (300, 650) unturned but (150, 900) at 90. The min
// and max then put the edges in order whichever way the box ran.
nq::DocRect PVCommentManager::pageRectOfUprightBox(const UprightBox& box, std::int32_t turn) {
  const nq::RealPoint a = box.corner, b = pagePointOfUprightOffset(a, box.width, box.height, turn);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The inverse of pageRectOfUprightBox. At 90 the rectangle 100 to 150 by 700 to 900 gives back the
// corner (100, 700), width 200 and height 50. The two switches and the one in
// pagePointOfUprightOffset must change together.
PVCommentManager::UprightBox PVCommentManager::uprightBoxOfPageRect(const nq::DocRect& r, std::int32_t turn) {
  const double w = r.xMax - r.xMin, h = r.yMax - r.yMin;
  switch (turn) {
    case 90: return {{r.xMin, r.yMin}, h, w};
    case 180: return {{r.xMax, r.yMin}, w, h};
    case 270: return {{r.xMax, r.yMax}, h, w};
    default: return {{r.xMin, r.yMax}, w, h};
  }
}

// Offsets may be negative: signatureCentre passes a negative down to go up the screen. At 180,
// going 10 across and 5 down from (100, 100) leads to (90, 105).
nq::RealPoint PVCommentManager::pagePointOfUprightOffset(const nq::RealPoint& corner, double across,
                                                        double down, std::int32_t turn) {
  const double x = corner.x, y = corner.y;
  // Across the screen and down it run, in page space: +x and -y unturned;
  // +y and +x at 90; -x and +y at 180; -y and -x at 270.
  switch (turn) {
    case 90: return {x + down, y + across};
    case 180: return {x - across, y + down};
    case 270: return {x - down, y - across};
    default: return {x + across, y - down};
  }
}

nq::RealPoint PVCommentManager::uprightCornerCentredOn(const nq::RealPoint& centre, double width,
                                                      double height, std::int32_t turn) {
  // The offset from the origin is the vector from corner to centre. For a box of 100 by 40 centred
  // on (300, 400) it is (50, -20) unturned, so the corner is (250, 420); at 90 it is (20, 50) and
  // the corner is (280, 350).
  const nq::RealPoint half = pagePointOfUprightOffset({0, 0}, width / 2, height / 2, turn);
  return {centre.x - half.x, centre.y - half.y};
}

std::int32_t PVCommentManager::pageTurn(const nqdoc::PageID& page) const {
  if (!view_manager_ || !view_manager_->getNavigationState()) return 0;
  // The remainder of a negative number is negative in C++, hence the second step: -90 becomes 270
  // and 450 becomes 90. An angle that is not a quarter turn, such as 45, is treated as unturned,
  // because the switches on the turn know just the four cases.
  const std::int32_t turn = ((view_manager_->getPageGeometry(page).rotation % 360) + 360) % 360;
  return turn % 90 == 0 ? turn : 0;
}

// Must be called on the document's background thread, as it calls makeOnEngineThread without
// changing threads. The comment goes on the range's first page, with the style of the tool that
// made it.
nqdoc::SharedComment PVCommentManager::createTextMarkupOnEngineThread(std::int32_t type,
                                                                      nqdoc::RangeInfo& range) {
  if (!isTextMarkupTool(type)) return nullptr;
  const nqdoc::PageID page = range.getFirstPage();
  const uft::Vector quads = utils::getRangeQuadPoints(range);
  // A range with no quads covers nothing that could be marked, so no comment is made.
  if (quads.length() == 0) return nullptr;
  const nq::DocRect bounds = utils::getRangeBoundingRect(range, page);
  const KNPrefs& prefs = KNPrefs::shared();
  uft::Dict params = uft::Dict::create(12);
  params.set(Key(nqdoc::prop::kType), uft::Value::fromInt(type));
  params.set(Key(nqdoc::prop::kQuadPoints), quads);
  utils::putRectIntoDict(params, bounds);
  switch (type) {
    case kPVToolHighlight:
      putColor(params, prefs.get_highlightColor());
      putOpacity(params, prefs.get_highlightOpacity());
      break;
    case kPVToolStrikeOut:
      putColor(params, prefs.get_strikeOutColor());
      putOpacity(params, prefs.get_strikeOutOpacity());
      break;
    // Any other type that isTextMarkupTool lets through takes the underline's style.
    default:
      putColor(params, prefs.get_underlineColor());
      putOpacity(params, prefs.get_underlineOpacity());
      break;
  }
  nqdoc::SharedComment comment = makeOnEngineThread(params, page);
  // make asks for the redraw after creating a comment, but this path does not go through make and
  // has to ask itself.
  if (comment && getDocument()) getDocument()->requestReRender(bounds, page);
  return comment;
}

nqdoc::SharedComment PVCommentManager::createInk(const nqdoc::PageID& page,
                                                 const std::vector<PVInkStroke>& strokes) {
  const KNPrefs& prefs = KNPrefs::shared();
  return makeInk(page, strokes, prefs.get_inkColor(), prefs.get_inkOpacity(),
                 prefs.get_inkStrokeWidth());
}

// Gives the page's centre in page space and its size as shown. At 90 or 270 the sides change
// places: a page of 612 by 792 is 792 wide and 612 high to the reader. It uses view_manager_
// without a test, so callers check it first.
std::optional<PVCommentManager::UprightPage> PVCommentManager::uprightPage(const nqdoc::PageID& page) const {
  const nq::PageGeometry box = view_manager_->getPageGeometry(page);
  const double page_width = box.xMax - box.xMin, page_height = box.yMax - box.yMin;
  // Written as a negated comparison so that a NaN size is turned down along with zero and negative
  // ones.
  if (!(page_width > 0) || !(page_height > 0)) return std::nullopt;
  const std::int32_t turn = pageTurn(page);
  const bool sideways = turn == 90 || turn == 270;
  return UprightPage{{(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2},
                     sideways ? page_height : page_width,
                     sideways ? page_width : page_height,
                     turn};
}

// Looks for a place for a signature that does not cover one already there: first the middle of the
// visible part of the page, then places below and above it, then a diagonal. With no visible part
// known it starts from the page's centre with no room to move up or down.
nq::RealPoint PVCommentManager::signatureCentre(const nqdoc::PageID& page, const UprightPage& upright,
                                                double width, double height) {
  nq::RealPoint centre = upright.centre;
  // How far the middle may move down or up the screen and keep the
  // signature in view.
  double room = 0;
  const nq::IntegralRect shown = view_manager_->getVisiblePageRect(page);
  if (shown.xMax > shown.xMin && shown.yMax > shown.yMin) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    view_manager_->convertCanvasToPage(x0, y0, page, shown.xMin, shown.yMin);
    view_manager_->convertCanvasToPage(x1, y1, page, shown.xMax, shown.yMax);
    if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)) {
      centre = {(x0 + x1) / 2, (y0 + y1) / 2};
      // Taken as an upright box so that its height is measured down the screen on a turned page
      // too.
      const UprightBox part = uprightBoxOfPageRect(
          {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}, upright.turn);
      // Half of the height left over. With 500 visible and a signature 60 high, the middle may
      // move 220 either way.
      room = std::max(0.0, (part.height - height) / 2);
    }
  }
  const auto rectAt = [&](const nq::RealPoint& middle) {
    return pageRectOfUprightBox({uprightCornerCentredOn(middle, width, height, upright.turn), width, height},
                                upright.turn);
  };
  const double step = height * 1.25;
  // Goes outwards in steps of one and a quarter heights, below before above. With height 60 and
  // room 220 the step is 75 and the offsets tried are 0, 75, -75, 150 and -150. The height must be
  // above zero, or the loop would not end; both callers make sure of that.
  for (int k = 0; k * step <= room; ++k)
    for (const int sign : {1, -1}) {
      // At k = 0 both signs mean the same place, which needs one probe.
      if (k == 0 && sign < 0) continue;
      const nq::RealPoint middle = pagePointOfUprightOffset(centre, 0, sign * k * step, upright.turn);
      if (!placedCommentMeets(page, rectAt(middle))) return middle;
    }
  // No free place in view: down and across a little for each one there.
  constexpr int kMostSteps = 16;
  constexpr double kNudge = 16;
  // The offsets run from 16 to 256 both ways, regardless of the visible area. If all of them are
  // taken, the signature goes on the centre, over what is there.
  for (int k = 1; k <= kMostSteps; ++k) {
    const nq::RealPoint middle = pagePointOfUprightOffset(centre, k * kNudge, k * kNudge, upright.turn);
    if (!placedCommentMeets(page, rectAt(middle))) return middle;
  }
  return centre;
}

// Tests nine points, not the true overlap of shapes. With no document or an exception from the
// engine the place counts as free, so a signature can still be put down.
bool PVCommentManager::placedCommentMeets(const nqdoc::PageID& page, const nq::DocRect& rect) {
  KNDocument* document = getDocument();
  if (!document || page.empty()) return false;
  bool meets = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    nqdoc::Document* engine = document->GetDocument();
    if (!engine) return;
    static constexpr std::int32_t kPlaced[] = {nqdoc::kCommentInk};
    try {
      for (int i = 0; i < 9 && !meets; ++i) {
        // The points form a grid of three by three over the rectangle, edges included: i = 5 gives
        // column 2 and row 1, the middle of the right edge. The integer division in i / 3 is what
        // picks the row.
        const double x = rect.xMin + (rect.xMax - rect.xMin) * (i % 3) / 2;
        const double y = rect.yMin + (rect.yMax - rect.yMin) * (i / 3) / 2;
        meets = engine->getCommentSummaryAt(page, x, y, kPlaced) != nullptr;
      }
    } catch (const std::exception&) {
      meets = false;
    }
  });
  return meets;
}

// Places a drawn signature as ink strokes. Zero or NaN sizes are refused at the start, since the
// scale divides by them and signatureCentre needs a height above zero.
nqdoc::SharedComment PVCommentManager::createSignature(const nqdoc::PageID& page,
                                                       const pods::SignatureDrawing& drawing) {
  if (!view_manager_ || drawing.strokes.empty() || !(drawing.width > 0) || !(drawing.height > 0))
    return nullptr;
  const std::optional<UprightPage> upright = uprightPage(page);
  if (!upright) return nullptr;
  // The drawing's area, scaled to fit and centred, upright as the page is
  // shown: its x across the screen, its y down it.
  const double scale = std::min({kSignatureWidth / drawing.width, upright->width / 3 / drawing.width,
                                 upright->height / 3 / drawing.height});
  const double width = drawing.width * scale, height = drawing.height * scale;
  const nq::RealPoint corner =
      uprightCornerCentredOn(signatureCentre(page, *upright, width, height), width, height, upright->turn);
  std::vector<PVInkStroke> strokes;
  for (const auto& stroke : drawing.strokes) {
    PVInkStroke points;
    for (const pods::SignaturePoint& p : stroke)
      points.push_back(pagePointOfUprightOffset(corner, p.x * scale, p.y * scale, upright->turn));
    // A dot is a stroke of one point: drawn as a tiny line.
    if (points.size() == 1) points.push_back({points[0].x + 0.01, points[0].y});
    if (!points.empty()) strokes.push_back(std::move(points));
  }
  // The pen's width is kept as a share of the drawing's height, so it shrinks with the signature.
  // The opacity is full, not the ink tool's preference.
  return makeInk(page, strokes, KNPrefs::shared().get_inkSignatureColor(), 1.0,
                 drawing.pen_width_ratio * drawing.height * scale);
}

// Places a picture as a signature. The byte count must match the buffer, because the loop below
// reads four bytes for each pixel without further checks.
nqdoc::SharedComment PVCommentManager::createSignatureImage(const nqdoc::PageID& page,
                                                            const platform::Image& image) {
  if (!view_manager_ || image.empty() || image.width() > kSignatureImageSide ||
      image.height() > kSignatureImageSide || image.ByteCount() != image.rgba().size())
    return nullptr;
  const std::optional<UprightPage> upright = uprightPage(page);
  if (!upright) return nullptr;
  const double w = image.width(), h = image.height();
  const double scale = std::min({kSignatureWidth / w, upright->width / 3 / w, upright->height / 3 / h});
  // Upright on the page as it is shown: on a turned page the Rect turns
  // with the page and the appearance counter-turns the picture.
  const nq::RealPoint centre = signatureCentre(page, *upright, w * scale, h * scale);
  const nq::DocRect rect = pageRectOfUprightBox(
      {uprightCornerCentredOn(centre, w * scale, h * scale, upright->turn), w * scale, h * scale}, upright->turn);
  // The picture's premultiplied pixels as colour and a separate alpha; a
  // clear pixel is white, so a reader that ignores the mask shows paper.
  const std::size_t count = static_cast<std::size_t>(image.width()) * image.height();
  std::vector<std::uint8_t> rgb(3 * count), alpha(count);
  const std::vector<std::uint8_t>& rgba = image.rgba();
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned a = rgba[4 * i + 3];
    alpha[i] = static_cast<std::uint8_t>(a);
    // Divides the alpha back out, with a / 2 added for rounding: a stored 64 at alpha 128 gives
    // (16320 + 64) / 128 = 128. The test for zero alpha avoids a division by zero, and the min
    // holds a channel larger than its alpha at 255 where the cast would wrap.
    for (int c = 0; c < 3; ++c)
      rgb[3 * i + c] = a == 0 ? 255 : static_cast<std::uint8_t>(std::min(255u, (rgba[4 * i + c] * 255u + a / 2) / a));
  }
  uft::Dict params = uft::Dict::create(8);
  params.set(Key(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentInk));
  utils::putRectIntoDict(params, rect);
  putColor(params, KNPrefs::shared().get_inkSignatureColor());
  // An ink annotation must have its ink list: one point at the middle,
  // which the picture covers.
  uft::Vector point = uft::Vector::create(0, 2);
  point.append(uft::Value::fromDouble(centre.x));
  point.append(uft::Value::fromDouble(centre.y));
  uft::Vector paths = uft::Vector::create();
  paths.append(point);
  params.set(Key(nqdoc::prop::kInkList), paths);
  params.set(Key(nqdoc::prop::kBitmap),
             empdf::makeBitmapParameter(std::make_shared<nqdoc::BitmapAppearanceContainer>(
                 image.width(), image.height(), std::move(rgb), std::move(alpha))));
  return make(std::move(params), page);
}

// Builds one ink comment from strokes in page space. The box starts inside out at infinity so that
// the first point sets all four edges; it holds the points alone, and the pen's width is left to
// the margin in drawnRect.
nqdoc::SharedComment PVCommentManager::makeInk(const nqdoc::PageID& page,
                                               const std::vector<PVInkStroke>& strokes,
                                               const std::optional<pods::Color>& color,
                                               double opacity, double width) {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  uft::Vector paths = uft::Vector::create();
  for (const PVInkStroke& stroke : strokes) {
    if (stroke.empty()) continue;
    // Each path is a flat list of x and y in turn: the points (1, 2) and (3, 4) become 1, 2, 3, 4.
    uft::Vector path = uft::Vector::create(0, 2 * stroke.size());
    for (const nq::RealPoint& p : stroke) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      path.append(uft::Value::fromDouble(p.x));
      path.append(uft::Value::fromDouble(p.y));
    }
    paths.append(path);
  }
  // With no points the box is still infinite, so this must come before it is written to the
  // dictionary.
  if (paths.length() == 0) return nullptr;
  uft::Dict params = uft::Dict::create(12);
  params.set(Key(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentInk));
  params.set(Key(nqdoc::prop::kInkList), paths);
  utils::putRectIntoDict(params, {x0, y0, x1, y1});
  putColor(params, color);
  putOpacity(params, opacity);
  params.set(Key(nqdoc::prop::kStrokeWidth), uft::Value::fromDouble(std::clamp(width, 0.1, 100.0)));
  return make(std::move(params), page);
}

// For callers not yet on the background thread: it blocks until the comment is made and its redraw
// requested. Both happen in one visit, and a failed creation asks for no redraw.
nqdoc::SharedComment PVCommentManager::make(uft::Dict params, const nqdoc::PageID& page) {
  KNDocument* document = getDocument();
  if (!document) return nullptr;
  nqdoc::SharedComment comment;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    comment = makeOnEngineThread(params, page);
    if (comment) document->requestReRender(drawnRect(params), page);
  });
  return comment;
}

// The one place where new comments reach the engine; it must run on the document's background
// thread, and params must already hold kType and kRect. It adds the page and the author, records
// the undo step and announces the comment. Null means that no comment was made.
nqdoc::SharedComment PVCommentManager::makeOnEngineThread(uft::Dict& params,
                                                          const nqdoc::PageID& page) {
  KNDocument* document = getDocument();
  nqdoc::Document* engine = document ? document->GetDocument() : nullptr;
  if (!engine || page.empty()) return nullptr;
  // Checked here as well as in beginAuthoring, because signatures and other direct calls do not
  // pass through a tool.
  if (!document->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjAnnotations, nqdoc::kPermOprCreate))
    return nullptr;
  params.set(Key(nqdoc::prop::kPage), uft::Value::fromInt(page.m_id));
  if (const std::optional<std::string> author = KNPrefs::shared().get_commentAuthor())
    params.set(Key(nqdoc::prop::kAuthor), uft::String(author->data(), author->size()));
  const std::int32_t type = params.get(Key(nqdoc::prop::kType)).asInt();
  // Made as one step the undo button takes back.
  const auto [undo_key, redo_key] = undoKeys(type);
  nqdoc::SharedComment comment = document->recordCommentCreation(
      undo_key, redo_key, page, drawnRect(params), [&]() -> nqdoc::SharedComment {
        nqdoc::SharedComment made;
        // createComment may succeed and writing the text still throw, so the catch has to tell the
        // two apart: made is null if the creation itself failed, and otherwise holds a comment
        // that must be detached.
        try {
          made = engine->createComment(params, nullptr);
          // Contents given at creation are written as a property, as an
          // edit of the note's text would be.
          if (made && !params.get(Key(nqdoc::prop::kContents)).isNull())
            made->setProperty(params, nqdoc::prop::kContents, false);
        } catch (const std::exception&) {
          // Its step goes with what it wrote: nor is it left on the page.
          if (made) engine->detachComment(made.get());
          made = nullptr;
        }
        return made;
      });
  if (!comment) return nullptr;
  // Worked out here so that the posted function carries two plain integers and does not touch the
  // comment or the page later on the UI thread.
  const std::int32_t index = document->getPageIndex(page);
  // Posted without waiting: if make was called on the UI thread, that thread is still blocked on
  // this one, and waiting for it here would stop both.
  KNThreadManager::postFunctionToUIThread(document, [type, index] {
    platform::dispatch::NotificationCenter::Default().Post(
        PVCommentManagerNotifications::notificationCommentCreated, nullptr,
        {{"page", index}, {"type", type}});
  });
  return comment;
}

}  // namespace folivo
