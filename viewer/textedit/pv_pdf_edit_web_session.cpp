// One paragraph edited in a web view: its page, messages, commands and prints.
#include "viewer/textedit/pv_pdf_edit_web_session.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <utility>

#include "engine/authoring/printed_page.h"
#include "viewer/comments/pv_pdf_edit_font_utils.h"

namespace folivo {

namespace {

// Loads the editing page with one paragraph appended into a web view, then keeps the native editor
// in step with it. Messages from the page come in through the script handler or a refused
// navigation, and both lead to onPageMessage, which reads the page's variables back through nested
// asynchronous scripts and passes sizes and toolbar state to the client. Commands go the other way
// as scripts through evaluate, which drops them before open() and after close(). CSS pixels become
// view points through webViewScale_ and the insets, which relayout() replaces at a zoom. A commit
// prints twice and places the second print on the document's page.
constexpr char kEditingPageName[] = "pdfedit_upperHTML_optimized.html";
// The page reads files of no more than this.
constexpr std::uintmax_t kMaxEditingPageBytes = std::uintmax_t{1} << 20;
// A print over this size counts as a failed print, so no larger file is read into memory.
constexpr std::uintmax_t kMaxPrintBytes = std::uintmax_t{64} << 20;

// Gives the whole file or nothing: a missing file, one over limit or one that cannot be read gives
// none. A file of exactly limit bytes is still taken.
std::optional<std::string> ReadWholeFile(const std::string& path, std::uintmax_t limit) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // In one read of the size the file has (a print is some megabytes).
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // The read fails when the file has shrunk since it was measured. An empty file skips the read
  // and comes back as an empty string, which is not the same as none; callers that need content
  // check for it.
  if (size > 0 && !in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  // A file that changed size since it was measured is not taken: its
  // writer was not done with it.
  if (in.peek() != std::ifstream::traits_type::eof()) return std::nullopt;
  return bytes;
}

// queryCommandValue("fontName") answers a CSS family list, each quoted
// when it has to be; the page puts the face's own name first.
std::string UnquotedFamily(std::string_view list) {
  while (!list.empty() && list.front() == ' ') list.remove_prefix(1);
  // A quoted name ends at its own kind of quote, so commas inside it are kept: 'Nimbus Sans',
  // serif gives Nimbus Sans. If the closing quote is missing, the text is cut at the first comma
  // like an unquoted name.
  if (!list.empty() && (list.front() == '"' || list.front() == '\'')) {
    const std::size_t end = list.find(list.front(), 1);
    if (end != std::string_view::npos) return std::string(list.substr(1, end - 1));
  }
  // Without a comma, find returns npos and substr takes the whole list. NimbusSans-Regular , serif
  // gives NimbusSans-Regular once the trailing space is gone.
  std::string_view first = list.substr(0, list.find(','));
  while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  return std::string(first);
}

}  // namespace

// The box flags need both a gesture and a real change of the edges, while the text flag ignores
// the box. A box resized from xMax 372 to 380 gives kEditResized and kEditBoxChanged; one dragged
// away and put back within a unit gives neither kEditMoved nor kEditBoxChanged.
std::uint64_t PDFEditPendingChanges(const nq::RealRect& initial, const nq::RealRect& current,
                                    bool boxMoved, bool boxResized, bool typingStarted,
                                    bool inputDetected) {
  // An edge that moved by exactly 1 counts as changed.
  const auto near = [](double a, double b) { return std::abs(a - b) < 1; };
  const bool unchanged = near(initial.xMin, current.xMin) && near(initial.yMin, current.yMin) &&
                         near(initial.xMax, current.xMax) && near(initial.yMax, current.yMax);
  std::uint64_t flags = 0;
  if (boxMoved && !unchanged) flags |= kEditMoved;
  if (boxResized && !unchanged) flags |= kEditResized;
  // Entering the typing state is not enough: the page must also have seen input, so a paragraph
  // opened for typing and left alone is not marked as changed text.
  if (typingStarted && inputDetected) flags |= kEditTextChanged;
  if (!unchanged) flags |= kEditBoxChanged;
  return flags;
}

// fonts is kept by reference and must outlive the session. styles_ is built from table_ and
// fonts_, so those two members have to stay declared before it.
PVPDFEditWebSession::PVPDFEditWebSession(Client client, const PVPDFEditFontUtils& fonts,
                                         morvane::pdf::authoring::PlatformFontTable table)
    : client_(std::move(client)), fonts_(fonts), table_(std::move(table)), styles_(table_, fonts_) {}

PVPDFEditWebSession::~PVPDFEditWebSession() {
  // The view is shared through webView() and may outlive the session. Its delegate and its message
  // handler both point back at this object, so both are cut here.
  if (webView_) {
    webView_->delegate = nullptr;
    webView_->RemoveScriptMessageHandler(kMessageHandler);
  }
}

std::optional<std::string> PVPDFEditWebSession::ReadEditingPage(const std::string& folder) {
  return ReadWholeFile((std::filesystem::path(folder) / kEditingPageName).string(),
                       kMaxEditingPageBytes);
}

void PVPDFEditWebSession::open(const std::string& folder, const std::string& pageText,
                               const std::string& paragraphHtml, std::int32_t startMode,
                               double width, bool pasteAllowed) {
  platform::ui::WebViewConfiguration configuration;
  configuration.scripts_enabled = true;
  configuration.content_policy = platform::ui::WebContentPolicy::kBlockSubresources;
  configuration.bundled_pages_folder = folder;
  webView_ = std::make_shared<platform::ui::WebView>(platform::ui::Rect{0, 0, width, 57},
                                                     configuration);
  // The delegate and the handler are in place before LoadHtml: the delegate has to admit the first
  // load, and the page's first size message must find its handler.
  webView_->delegate = this;
  webView_->AddScriptMessageHandler(kMessageHandler, [this](const platform::ui::WebScriptMessage& m) {
    onPageMessage(ParsePDFEditPageMessage(m.body.text, m.main_frame));
  });
  // Kept for the first report, since the caret can only be placed once the page is there. The
  // width and the height of 57 stand until that report replaces them.
  startMode_ = startMode;
  width_ = width;
  height_ = 57;
  // The enterprise's copy and paste setting holds before any text is
  // pasted: it is part of the page as loaded.
  const std::string pasteSetting = pasteAllowed ? "" : "<script>setPasteAllowed(false);</script>";
  // The order matters because scripts run as the page is parsed: pageText comes first, as it has
  // to define setPasteAllowed, and the face styles are set before the paragraph that names those
  // faces.
  webView_->LoadHtml(pageText + pasteSetting + "<script>" + PDFEditFaceStylesScript(faceStyles()) +
                         "</script>" + paragraphHtml,
                     kPageUrl);
}

bool PVPDFEditWebSession::ShouldStartNavigation(platform::ui::WebView&,
                                                const platform::ui::WebNavigationAction& action) {
  if (platform::ui::UrlScheme(action.url) == kMessageHandler) {
    // A page of another engine reports by loading the message's address.
    onPageMessage(ParsePDFEditPageMessage(action.url, action.main_frame));
    // The address is a message and not a page; starting the navigation would take the view away
    // from the text being edited.
    return false;
  }
  // Only the page's own first load: no link, form, reload or inner frame.
  const bool first = !shown_ && action.main_frame && !action.new_window &&
                     action.type == platform::ui::WebNavigationType::kOther &&
                     action.url == kPageUrl && !pageLoaded_;
  // Set as soon as the load is admitted, so a second navigation to the same address is refused
  // even before the first size report sets shown_.
  if (first) pageLoaded_ = true;
  return first;
}

bool PVPDFEditWebSession::ShowContextMenu(platform::ui::WebView&, platform::ui::Point) {
  if (!closed_ && client_.contextMenu) client_.contextMenu();
  // True whatever the client answered, which keeps the web view's own menu from showing even when
  // the client shows none.
  return true;
}

void PVPDFEditWebSession::evaluate(
    const std::string& script, std::function<void(const platform::ui::WebScriptResult&)> then) {
  // A dropped script never calls then, so a chain of nested reads simply ends once the session is
  // closed. Code that must answer its caller cannot rely on then for that.
  if (!webView_ || closed_) return;
  webView_->EvaluateScript(script, [then = std::move(then)](const platform::ui::WebScriptResult& r) {
    if (then) then(r);
  });
}

void PVPDFEditWebSession::onPageMessage(PDFEditPageMessage message) {
  if (message == PDFEditPageMessage::None || !webView_ || closed_) return;
  // Ctrl+B and Ctrl+I in the page: face switches, as the toolbar's.
  evaluate("takeFormatRequest()", [this](const platform::ui::WebScriptResult& r) {
    // The page's answer names the requested style; any other text, as when nothing was requested,
    // switches nothing.
    if (r.ok && (r.text == "bold" || r.text == "italic")) toggleStyle(r.text == "bold");
  });
  // Only SizeChanged takes over the page's width. After the other messages width_ stays as it was,
  // so a change of height does not make the box narrower or wider.
  const bool heightOnly = message != PDFEditPageMessage::SizeChanged;
  // Three reads, each started from the answer of the one before, with the earlier results copied
  // into the next callback. The size is applied when all three are in.
  evaluate("gWidth", [this, heightOnly](const platform::ui::WebScriptResult& w) {
    evaluate("gHeight", [this, heightOnly, w](const platform::ui::WebScriptResult& h) {
      evaluate("gInputDetected", [this, heightOnly, w, h](const platform::ui::WebScriptResult& input) {
        // Taken before the sizes are checked, so input is noticed even when the page's size cannot
        // be used.
        inputDetected_ = input.ok && input.text == "true";
        const std::optional<double> gWidth = ParsePDFEditNumber(w.text);
        const std::optional<double> gHeight = ParsePDFEditNumber(h.text);
        // A size that cannot be read or is negative leaves the last good size and the view's frame
        // alone.
        if (w.ok && h.ok && gWidth && gHeight && *gWidth >= 0 && *gHeight >= 0) {
          if (!heightOnly) {
            // The fraction is dropped: a reported 83.7 counts as 83 pixels.
            pageWidth_ = static_cast<double>(static_cast<std::int64_t>(*gWidth));
            width_ = webViewScale_ * (pageWidth_ + insetX_);
          }
          pageHeight_ = static_cast<double>(static_cast<std::int64_t>(*gHeight));
          // The inset is in CSS pixels and scales with the text. A gHeight of 14 gives 1 * (14 +
          // 28) = 42 points at the opening scale, and 2 * (14 + 14) = 56 at scale 2 with an inset
          // of 14.
          height_ = webViewScale_ * (pageHeight_ + insetY_);
          const platform::ui::Rect frame = webView_->frame();
          webView_->set_frame({frame.origin.x, frame.origin.y, width_, height_});
          // A second message may come while the first waits for the shift.
          const bool first = !firstReportTaken_;
          firstReportTaken_ = true;
          const auto report = [this, first] {
            if (first) {
              // Set before the client is told, so shown() is already true inside its sizeChanged
              // callback.
              shown_ = true;
              if (startMode_ == 1) evaluate("setCursorAtEnd()");
            }
            if (client_.sizeChanged) client_.sizeChanged(width_, height_, first);
            // A flag of its own and not first: a later message can report while the first still
            // waits for its shift, and the adjustments belong to whichever report runs first.
            if (!adjustmentsMade_) {
              adjustmentsMade_ = true;
              evaluate("makeAdjustmentsAfterDisplay()");
            }
            evaluate("gHeightChangedScheduled=false");
          };
          if (!first) {
            report();
          } else {
            // Where the page's lines put the text against where the page
            // had it: the editor is shown that much lower.
            evaluate("gGSVDownwardShiftNeeded", [this, report](const platform::ui::WebScriptResult& s) {
              const std::optional<double> shift = s.ok ? ParsePDFEditNumber(s.text) : std::nullopt;
              // The page gives the shift in its own pixels, so 3 pixels at scale 2 lower the
              // editor by 6 points. An unreadable or infinite value means no shift.
              downwardShift_ = shift && std::isfinite(*shift) ? webViewScale_ * *shift : 0;
              report();
            });
          }
        }
        updateToolbarState();
      });
    });
  });
}

void PVPDFEditWebSession::setState(PDFEditState state) {
  state_ = state;
  if (state == PDFEditState::Typing) {
    // The client is told once, however often Typing is entered. Leaving Typing does not turn the
    // gestures back on; close() does.
    if (!gesturesDisabled_) {
      gesturesDisabled_ = true;
      if (client_.setGesturesDisabled) client_.setGesturesDisabled(true);
    }
    typingStarted_ = true;
  }
  // In the Move state the web view takes no input, so a drag over the text does not select in it.
  if (webView_) webView_->set_user_interaction_enabled(state != PDFEditState::Move);
  updateToolbarState();
}

// Reads font, size and color one after the other and calls the client once at the end, so it gets
// one complete state and not three partial ones.
void PVPDFEditWebSession::updateToolbarState() {
  evaluate("document.queryCommandValue(\"fontName\")", [this](const platform::ui::WebScriptResult& n) {
    evaluate("document.queryCommandValue(\"fontSize\")", [this, n](const platform::ui::WebScriptResult& s) {
      evaluate("document.queryCommandValue(\"foreColor\")", [this, n, s](const platform::ui::WebScriptResult& c) {
        const std::string name = n.ok ? UnquotedFamily(n.text) : std::string();
        // With no name to go by, the last font and its bold and italic flags stay as they were;
        // size and color are still updated.
        if (!name.empty()) {
          toolbar_.fontName = name;
          const PVPDFEditFontStyle availability = styles_.getFamilyStyleAvailability(name);
          const PVPDFEditFontStyle style = styles_.getFontStyle(name);
          toolbar_.boldEnabled = availability.bold;
          // A style the family does not offer is never shown as selected, even if the face itself
          // counts as bold.
          toolbar_.boldSelected = availability.bold && style.bold;
          toolbar_.italicEnabled = availability.italic;
          toolbar_.italicSelected = availability.italic && style.italic;
        }
        toolbar_.fontSize = s.ok ? ParsePDFEditInteger(s.text) : 0;
        // The page's sizes are steps from 1 to 7: at 7 only the smaller size is offered, at 1 only
        // the larger.
        toolbar_.sizeUpEnabled = toolbar_.fontSize < 7;
        toolbar_.sizeDownEnabled = 1 < toolbar_.fontSize;
        toolbar_.color = c.ok ? ParsePDFEditColor(c.text) : PDFEditRGB{};
        if (client_.toolbarChanged) client_.toolbarChanged(toolbar_);
      });
    });
  });
}

// Bold and italic are switched by naming another face, not by the page's bold command: the caret's
// face is read, styles_ finds its counterpart, and that name is applied. Without a counterpart
// nothing happens.
void PVPDFEditWebSession::toggleStyle(bool bold) {
  evaluate("document.queryCommandValue(\"fontName\")", [this, bold](const platform::ui::WebScriptResult& n) {
    if (!n.ok) return;
    const std::optional<std::string> target = styles_.toggleTarget(UnquotedFamily(n.text), bold);
    if (!target) return;
    applyFontName(*target);
    // The new face has other widths and may wrap the lines differently, so the page is asked to
    // measure itself again.
    evaluate("handleHeightChange(true)");
  });
}

void PVPDFEditWebSession::applyBold() { toggleStyle(true); }
void PVPDFEditWebSession::applyItalic() { toggleStyle(false); }

void PVPDFEditWebSession::stepFontSize(std::int32_t delta) {
  evaluate("document.queryCommandValue('fontSize')", [this, delta](const platform::ui::WebScriptResult& s) {
    const std::int32_t size = s.ok ? ParsePDFEditInteger(s.text) : 0;
    // Steps past either end are dropped: up from 3 sends 4, up from 7 sends nothing. The toolbar
    // is refreshed in both cases.
    if ((delta > 0 && size < 7) || (delta < 0 && 1 < size)) evaluate(PDFEditFontSizeScript(size + delta));
    updateToolbarState();
  });
}

void PVPDFEditWebSession::fontSizeUp() { stepFontSize(1); }
void PVPDFEditWebSession::fontSizeDown() { stepFontSize(-1); }

void PVPDFEditWebSession::applyFontColor(double red, double green, double blue) {
  evaluate(PDFEditForeColorScript(red, green, blue));
  updateToolbarState();
}

void PVPDFEditWebSession::applyFontName(const std::string& name) {
  evaluate(PDFEditFontNameScript(name));
  updateToolbarState();
}

void PVPDFEditWebSession::undoLocalEdit() {
  evaluate("doUndo()");
  // Undoing can add or remove lines, so the page is asked for its size to keep the view's frame
  // fitting the text.
  evaluate("handleHeightChange(true)");
}

void PVPDFEditWebSession::redoLocalEdit() {
  evaluate("doRedo()");
  evaluate("handleHeightChange(true)");
}

void PVPDFEditWebSession::selectAllText() { evaluate("selectAllText()"); }
void PVPDFEditWebSession::setCursorAtEnd() { evaluate("setCursorAtEnd()"); }
void PVPDFEditWebSession::clearSelection() { evaluate("clearSelection()"); }
void PVPDFEditWebSession::reportSize() { evaluate("handleHeightChange(true)"); }

void PVPDFEditWebSession::setTextWidth(double width) {
  // Written as negated comparisons so that NaN is refused along with zero and negative values.
  if (!(width > 0) || !(webViewScale_ > 0)) return;
  // The reverse of how a report turns the page's width into points: 300 points at scale 2 with an
  // inset of 10 ask for 300 / 2 - 10 = 140 pixels of text.
  evaluate(PDFEditNumberCall("setTextWidth", width / webViewScale_ - insetX_));
}

std::vector<PDFEditFaceStyle> PVPDFEditWebSession::faceStyles() {
  std::vector<PDFEditFaceStyle> faces;
  for (const auto& [name, index] : table_) {
    std::string family = fonts_.familyOf(name);
    // A face without a known family is left out, as the page would have no family to draw it with.
    if (family.empty()) continue;
    faces.push_back({name, std::move(family), PVPDFEditFontStyles::faceWeight(name),
                     styles_.getFontStyle(name).italic});
  }
  return faces;
}

std::vector<std::string> PVPDFEditWebSession::disallowedFontFamilies() const {
  return PVPDFEditFontStyles::disallowedFontFamilies(fonts_.getExcludedFontFamilies());
}

void PVPDFEditWebSession::printOnce(std::function<void(std::optional<std::string>)> done) {
  if (!webView_ || closed_) {
    done(std::nullopt);
    return;
  }
  webView_->PrintToPdf([done = std::move(done)](std::optional<std::string> path) {
    if (!path) {
      done(std::nullopt);
      return;
    }
    // The print arrives as a file. It is read and then removed before done runs, also when reading
    // it failed, so done has nothing to tidy up; a failed removal does not fail the print.
    std::optional<std::string> bytes = ReadWholeFile(*path, kMaxPrintBytes);
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
    done(std::move(bytes));
  });
}

void PVPDFEditWebSession::printParagraph(
    const nq::RealRect& box, std::int32_t rotation, double screenScale,
    std::function<void(std::optional<PDFEditPrintedParagraph>)> done) {
  // One print at a time: the page is changed for printing and put back afterwards, and a second
  // print in between would find it in either layout.
  if (!webView_ || closed_ || printing_) {
    done(std::nullopt);
    return;
  }
  printing_ = true;
  // Each way out after this point goes through finish, so the page gets its editing layout back.
  // printing_ is cleared before done runs, so done may start another print.
  const auto finish = [this, done](std::optional<PDFEditPrintedParagraph> printed) {
    printing_ = false;
    evaluate("adjustWebviewAfterCommitToPDF()");
    done(std::move(printed));
  };
  evaluate(PDFEditNumberCall("adjustWebviewBeforeCommitToPDF", insetX_ / webViewScale_));
  printOnce([this, box, rotation, screenScale, finish](std::optional<std::string> probe) {
    const std::optional<double> measured =
        probe ? MeasurePDFEditPrintScale(reinterpret_cast<const std::uint8_t*>(probe->data()),
                                         probe->size())
              : std::nullopt;
    // The measured scale only decides whether to go on; the placement below comes from the second
    // print's own frame. A probe that failed or measured nothing ends the commit without a second
    // print.
    if (!measured) {
      finish(std::nullopt);
      return;
    }
    // The desktop print cannot be told where to go: it is placed on the
    // page as printed, its CSS pixels at the page's size on screen.
    const double pageUnitsPerPixel = webViewScale_ / screenScale;
    // The page prints with its top inset, as it shows: glyphs reaching
    // above their line stay inside the printed area.
    const double textTop = insetY_;
    printOnce([finish, box, rotation, pageUnitsPerPixel, textTop](std::optional<std::string> bytes) {
      if (!bytes || bytes->empty()) {
        finish(std::nullopt);
        return;
      }
      std::optional<PDFEditPrintMatrix> frame;
      try {
        frame = ReadPDFEditPrintFrame(
            morvane::pdf::authoring::ReadPrintedPageContent(bytes->data(), bytes->size()));
      } catch (const std::exception&) {
        // A print our store cannot read is placed nowhere.
      }
      // Needs the frame read from the print itself. With the web view at scale 3 and the document
      // shown at 2 points a unit, one CSS pixel covers 3 / 2 = 1.5 page units.
      const std::optional<PDFEditPrintMatrix> placement =
          frame ? PDFEditPrintPlacement(box, rotation, pageUnitsPerPixel, *frame, textTop)
                : std::nullopt;
      if (!placement) {
        finish(std::nullopt);
        return;
      }
      // The bytes are moved out last, after the frame has been read from them.
      finish(PDFEditPrintedParagraph{std::move(*bytes), *placement});
    });
  });
}

void PVPDFEditWebSession::fixTextDimensions() { evaluate("setContainerTextDimensions(true)"); }

void PVPDFEditWebSession::relayout(const PDFEditRelayout& layout) {
  if (!webView_ || closed_) return;
  const platform::ui::Rect frame = webView_->frame();
  webView_->set_frame({frame.origin.x, frame.origin.y, layout.frame.size.width, layout.frame.size.height});
  // The new scale and insets are stored before the page is asked to measure itself, because the
  // report that follows is turned into points with them. The size taken from the layout holds
  // until then.
  webViewScale_ = layout.scale;
  insetX_ = layout.insetX;
  insetY_ = layout.insetY;
  width_ = layout.frame.size.width;
  height_ = layout.frame.size.height;
  // Scale first, then the insets, then the measuring, so that the size reported belongs to the
  // finished layout.
  evaluate(PDFEditNumberCall("setViewportScale", layout.scale));
  evaluate(PDFEditNumberCall("adjustWebviewCSS", layout.widthPercent, layout.insetY));
  evaluate("handleHeightChange(true)");
}

void PVPDFEditWebSession::close() {
  if (closed_) return;
  if (webView_) webView_->StopLoading();
  // Typing turned the client's gestures off, so they are handed back here; calling close() again
  // does nothing.
  if (gesturesDisabled_) {
    gesturesDisabled_ = false;
    if (client_.setGesturesDisabled) client_.setGesturesDisabled(false);
  }
  // From here on evaluate drops scripts and page messages are ignored, while the view itself stays
  // with the session.
  closed_ = true;
}

}  // namespace folivo
