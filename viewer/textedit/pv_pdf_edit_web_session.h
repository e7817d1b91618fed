// PVPDFEditWebSession: one paragraph edited as HTML in a web view. The
// paragraph's HTML is appended to the editing page (a resource of the
// viewer's bundle) and shown under the app's own page scheme; the view
// loads no subresource and every navigation but that first load is
// refused. The page reports its size through the "pdfedit" message
// handler; the session reads the page's size, input and caret formatting
// back (all script evaluation is asynchronous), turns the toolbar's
// commands into the page's editing commands, and at a commit prints the
// page twice: the first print measures the scale the print machinery
// applies, the second is the one handed on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "docapi/nq/geometry.h"
#include "engine/authoring/font_family.h"
#include "platform/ui/web_view.h"
#include "viewer/textedit/pv_pdf_edit_box_geometry.h"
#include "viewer/textedit/pv_pdf_edit_font_styles.h"
#include "viewer/textedit/pv_pdf_edit_print_geometry.h"
#include "viewer/textedit/pv_pdf_edit_script.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler.h"

namespace folivo {

class PVPDFEditFontUtils;

// What the toolbar shows for the caret.
struct PDFEditToolbarState {
  std::string fontName;
  std::int32_t fontSize = 0;
  PDFEditRGB color;
  bool boldEnabled = false, boldSelected = false;
  bool italicEnabled = false, italicSelected = false;
  bool sizeUpEnabled = false, sizeDownEnabled = false;
};

// The second print and where it goes: the matrix from the print's space to
// the page's.
struct PDFEditPrintedParagraph {
  std::string bytes;
  PDFEditPrintMatrix placement;
};

// The commit flags of an edit (bits 0, 8, 16 and 32) from the box where it
// was first shown and where it is now (page space): a box that moved by
// less than one unit on every edge is unchanged.
std::uint64_t PDFEditPendingChanges(const nq::RealRect& initial, const nq::RealRect& current,
                                    bool boxMoved, bool boxResized, bool typingStarted,
                                    bool inputDetected);

class PVPDFEditWebSession : public platform::ui::WebViewDelegate {
 public:
  // The name of the page's message handler.
  static constexpr char kMessageHandler[] = "pdfedit";
  // The base address the editing page is shown under.
  static constexpr char kPageUrl[] = "folivo-page:///pdfedit_upperHTML_optimized.html";

  struct Client {
    // The gesture group of mask 2 of the view manager, off while typing.
    std::function<void(bool disabled)> setGesturesDisabled;
    // The web view's size in points after a page message; firstDisplay on
    // the first, when the editor becomes visible.
    std::function<void(double width, double height, bool firstDisplay)> sizeChanged;
    std::function<void(const PDFEditToolbarState&)> toolbarChanged;
    // A secondary click or long press on the text: true when the client
    // showed its menu (the page's own does not show then).
    std::function<bool()> contextMenu;
  };

  PVPDFEditWebSession(Client client, const PVPDFEditFontUtils& fonts,
                      morvane::pdf::authoring::PlatformFontTable table);
  ~PVPDFEditWebSession() override;

  // The editing page's text, read from folder; none when unreadable.
  static std::optional<std::string> ReadEditingPage(const std::string& folder);

  // Shows pageText followed by the paragraph's HTML in a new web view
  // width points wide, under the app's page scheme served from folder (the
  // editing page's); paste is refused unless allowed.
  void open(const std::string& folder, const std::string& pageText,
            const std::string& paragraphHtml, std::int32_t startMode, double width,
            bool pasteAllowed);
  const std::shared_ptr<platform::ui::WebView>& webView() const { return webView_; }
  bool shown() const { return shown_; }

  // ---- States and what they change.
  void setState(PDFEditState state);
  PDFEditState state() const { return state_; }
  bool gesturesDisabled() const { return gesturesDisabled_; }
  bool shouldAutorotate() const { return !gesturesDisabled_; }
  bool typingStarted() const { return typingStarted_; }
  // The page's "gInputDetected" as last read (after each page message).
  bool inputDetected() const { return inputDetected_; }
  double width() const { return width_; }
  double height() const { return height_; }
  // Points the editor goes down when first shown, so that the page's text
  // lies where the document has it (the page's "gGSVDownwardShiftNeeded").
  double downwardShift() const { return downwardShift_; }
  // The page's text as last reported, in its CSS pixels with the insets.
  double pageWidth() const { return pageWidth_ + insetX_; }
  double pageHeight() const { return pageHeight_ + insetY_; }
  double webViewScale() const { return webViewScale_; }
  // The insets in the page's CSS pixels.
  double insetX() const { return insetX_; }
  double insetY() const { return insetY_; }

  // ---- Zooms.
  // Holds the text's width as it is, so the zoom rewraps nothing.
  void fixTextDimensions();
  // The page drawn at the layout's scale with its insets; the next report
  // gives the web view's size at that scale.
  void relayout(const PDFEditRelayout& layout);

  // ---- Commands.
  void applyBold();
  void applyItalic();
  void fontSizeUp();
  void fontSizeDown();
  void applyFontColor(double red, double green, double blue);
  void applyFontName(const std::string& name);
  void undoLocalEdit();
  void redoLocalEdit();
  void selectAllText();
  void setCursorAtEnd();
  // No caret and no range left in the text (the box itself is selected).
  void clearSelection();
  // The text wrapped in a box of that width (the view's points).
  void setTextWidth(double width);
  // Asks the page for its size once more.
  void reportSize();
  void updateToolbarState();
  const PDFEditToolbarState& toolbarState() const { return toolbar_; }
  // The families the font picker greys out.
  std::vector<std::string> disallowedFontFamilies() const;
  // The table's faces as the page is told of them: the page names faces,
  // the web engine finds family, weight and slant.
  std::vector<PDFEditFaceStyle> faceStyles();

  // ---- The commit's two prints: done gets the second print and its
  // placement for the text's box (page space) on a page of that rotation,
  // the page shown at screenScale points a unit, or none when a print
  // failed, measured no scale above 0 or could not be placed. done is never called
  // once the session is gone (its view goes with it).
  void printParagraph(const nq::RealRect& box, std::int32_t rotation, double screenScale,
                      std::function<void(std::optional<PDFEditPrintedParagraph>)> done);

  // Stops the page; the view stays until the session goes.
  void close();

  // ---- WebViewDelegate
  bool ShouldStartNavigation(platform::ui::WebView& view,
                             const platform::ui::WebNavigationAction& action) override;
  // The page's own menu never shows: the editor's shows, or none.
  bool ShowContextMenu(platform::ui::WebView& view, platform::ui::Point point) override;

 private:
  void evaluate(const std::string& script, std::function<void(const platform::ui::WebScriptResult&)> then = {});
  void onPageMessage(PDFEditPageMessage message);
  void toggleStyle(bool bold);
  void stepFontSize(std::int32_t delta);
  void printOnce(std::function<void(std::optional<std::string> bytes)> done);

  Client client_;
  const PVPDFEditFontUtils& fonts_;
  morvane::pdf::authoring::PlatformFontTable table_;
  PVPDFEditFontStyles styles_;
  std::shared_ptr<platform::ui::WebView> webView_;
  PDFEditState state_ = PDFEditState::None;
  std::int32_t startMode_ = 0;
  bool shown_ = false;
  bool firstReportTaken_ = false;
  bool adjustmentsMade_ = false;
  bool gesturesDisabled_ = false;
  bool typingStarted_ = false;
  bool inputDetected_ = false;
  bool closed_ = false;
  bool printing_ = false;
  bool pageLoaded_ = false;
  double width_ = 0, height_ = 0;
  // The last "gWidth" and "gHeight" (CSS pixels, without the insets).
  double pageWidth_ = 0, pageHeight_ = 0;
  double downwardShift_ = 0;
  double webViewScale_ = 1;
  double insetX_ = 0, insetY_ = 28;
  PDFEditToolbarState toolbar_;
};

}  // namespace folivo
