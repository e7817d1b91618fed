// The reader's screen of one open document: the base document screen with
// the reader's view manager, in one mode at a time (the viewing mode at
// first, whose standard top bar with tools, back, undo and the tool's
// title, and toolbar it shows; the find mode), whose top bar and toolbar
// it shows. It answers the tool protocol as the viewer tool's screen; back at
// the root of the viewer closes the document.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/docscreen/kn_commenting_mode_screen.h"
#include "app/docscreen/kn_document_mode_protocol.h"
#include "app/docscreen/kn_screen_brightness_lock.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/bar_button_item.h"
#include "viewer/ui/pkn_document_view_controller_base.h"

namespace folivo {
class KNDocViewManagerReader;
class KNDocumentScrubber;
class PKNUserBookmarkManager;
class PVDocContextMenu;
}  // namespace folivo

namespace app {

class ReaderFileWatch;

class KNDocumentModeOrganizing;
class KNDocumentModeViewing;
class KNSignatureSync;
class KNSigningActions;

class PKNDocumentViewControllerReader final : public folivo::PKNDocumentViewControllerBase,
                                              public KNToolPrimaryControllerProtocol,
                                              public KNCommentingModeScreen {
 public:
  PKNDocumentViewControllerReader(folivo::KNDocument* document, folivo::KNDocLoaderManager* loader);
  ~PKNDocumentViewControllerReader() override;

  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;

  // ---- Tool screen and top bar
  const KNTool& tool() const override;
  std::shared_ptr<platform::ui::View> topBarView() override;

  // ---- Modes
  const std::shared_ptr<KNDocumentModeProtocol>& currentMode() const { return current_mode_; }
  // The current mode when it is the viewing mode.
  KNDocumentModeViewing* viewingMode() const;
  // The switch to the mode (null: none), unless the current mode may not
  // be left (it says why), the active tool refuses to let go (silently) or
  // the new mode may not be entered (it says why); false then, and nothing
  // changed.
  bool setCurrentMode(const std::shared_ptr<KNDocumentModeProtocol>& mode);
  void switchToViewer() override;
  // The commenting mode; with the done button (the toolbar's comments
  // button) the tool switcher stays shut until Done.
  void switchToCommentShowingDoneButton(bool showingDoneButton);
  // The editing mode (paragraphs edited on the page), or back to the
  // viewing mode when it is on.
  void toggleEditing();
  bool editingModeActive() const;
  // The find mode (the viewing mode's find button, Ctrl+F); in reading
  // mode an alert says search needs the pages. Again while finding: the
  // field takes the focus.
  void enterFindMode();
  // The current mode's keys (the find bar's); false for a key it leaves.
  bool handleModeKey(const std::string& key);
  // The toolbar shows the mode's items, unless the window docks a keyboard
  // area (a field's forms bar and picker) at its bottom: that takes the
  // toolbar's place while the field is filled.
  void updateToolbarForMode(KNDocumentModeProtocol* mode);
  bool keyboardAreaShown() const { return keyboard_area_shown_; }
  // The text of the screen's last search, offered by the next find.
  std::string searchText;
  // The organise-pages tool's mode while it is active, else null.
  KNDocumentModeOrganizing* organizingMode() const;
  // The organise-pages tool enters its mode (when the document allows);
  // the viewer tool leaves it.
  bool canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) override;
  void chooseTool(const KNTool& tool) override;
  bool shouldPreventShowingToolSwitcher() override;
  // The active tool lets go before the switcher opens; leaving the viewer
  // tool leaves the mode too (its top bar goes), and coming back to it
  // enters the viewing mode when no mode is left.
  void willShowToolSwitcher() override;
  void didActivateWithPreviousTool(const KNTool* previous) override;
  void willDeactivate() override;
  // A freshly scanned document is opened with this option while the scan
  // flow's share coachmark is still due: the screen's first appearance
  // shows it at the toolbar's share button, through what the scan flow
  // installs (none: nothing is shown).
  static constexpr std::uint32_t kShowScanShareCoachmarkOption = 0x10000;
  using ScanShareCoachmark = std::function<void(platform::ui::View& anchor)>;
  static void installScanShareCoachmark(ScanShareCoachmark present);
  // The tool switcher's Export PDF on the open document: olvexAllowed
  // says why not (its permissions, an attachment, an open password, a
  // storage that takes no export); switchToOlvex saves the document and
  // hands its file to the export the app's services install (its sheet
  // of formats, then the outbox), and the viewing mode comes back.
  // Without one installed the export says it is not set up.
  using ExportFile = std::function<void(const std::shared_ptr<folivo::PVFile>& file)>;
  static void installExport(ExportFile exporter);
  bool olvexAllowed(std::optional<platform::Error>* error);
  void switchToOlvex();
  // Back: from another mode to the viewing mode; from the viewing mode to
  // the screen below, or, at the viewer's root, the document closes and
  // the file browser comes back.
  void back();
  // Whether back leads to a screen below in the window (the attachments
  // list this document was opened from), not out of the document.
  bool backStaysInWindow() const;
  // The name of the file this screen shows, which its top bar says (an
  // attachment's own, not the document it came from); none before its
  // file is known.
  std::optional<std::string> fileName() const;
  void undo(platform::ui::View* sender) override;
  // While the app's bar back to another app offers the way back, back at
  // the root is not shown.
  bool backFromRootSuppressed() const { return back_from_root_suppressed_; }
  void setBackFromRootSuppressed(bool suppressed);
  // An active tool that refuses to be interrupted answers no.
  bool canPerformActionThatDeactivatesHandler();
  // The popover that says what the document forbids, from the button: 320
  // by 76 points (higher when its text needs it), pointing down.
  std::shared_ptr<platform::ui::ViewController> presentSecurityPopover(platform::ui::BarButtonItem& button);
  static constexpr double kSecurityPopoverWidth = 320, kSecurityPopoverHeight = 76;
  // What a document forbids, in a sentence ("This document does not allow
  // printing or copying its text."), from whether each operation on each
  // object is refused (the view manager's isOperationRestricted).
  static std::string restrictionsDescription(const std::function<bool(int object, int operation)>& restricted);
  // Why a change of the document (a page edit, a paragraph edit, the page
  // grid) is refused when its own rights forbid changing it, in the lock's
  // words ("This document does not allow changing it."); nothing when they
  // allow it.
  static std::optional<std::string> changesRefusal(folivo::KNDocViewManager* manager);
  // A tool's refusal (canChooseTool's error) the user was not told of yet,
  // shown as an alert; nothing for none, or one already told.
  static void tellRefusal(const std::optional<platform::Error>& error);
  // A writable file: the completion at once. A read-only one: the alert
  // offering a writable copy in Documents, which the document goes on with
  // (the tool, when given, is chosen again on it); the completion is not
  // called.
  void displayAlertIfReadOnlyFileWithCompletion(const std::function<void()>& completion) override;
  std::shared_ptr<platform::ui::AlertController> displayAlertForReadOnlyFileWithToolToSelect(const KNTool* tool);
  // Keeps the display awake while the document shows (as the preference
  // asks), again at each gesture.
  void gestureHappened() override;
  void ViewWillDisappear(bool animated) override;
  void ViewDidDisappear(bool animated) override;
  // What the window's title names while the document shows: its file's
  // name, in the app's window as in the one-document window.
  std::string windowSubject();
  // As the first screen of its stack, the strip back to the application
  // that handed the document over, when there is one; it goes with the
  // screen.
  void DidMoveToParent(platform::ui::ViewController* parent) override;
  void WillMoveToParent(platform::ui::ViewController* parent) override;
  // The strip's action: the active handler ends, the document is saved and
  // the user goes back (nothing when the handler refuses to end), telling
  // the file whether a store of it is still to run, and the home tool shows.
  void returnToSourceApp();
  // The first page's thumbnail, drawn again, is kept for the file browser.
  void requestCanvasRedraw(const folivo::KNTileKey& key) override;

  // ---- What the comment modes ask of the screen
  folivo::PVCommentManager* commentManager() override;
  folivo::PVTextSelector* textSelector() override;
  std::int32_t viewMode() override;
  bool fileIsAttachment() override;
  bool fileIsWritable() override;
  void showReadOnlyAlertForTool(const KNTool& tool) override { displayAlertForReadOnlyFileWithToolToSelect(&tool); }
  void reloadToolbars() override { updateToolbarForMode(current_mode_.get()); }
  void showToast(const std::string& text, std::int32_t style) override;
  void dismissToastsOfStyle(std::int32_t style) override;
  void announce(const std::string& text) override;
  void setCommentHandlersEnabled(bool enabled) override;
  void setWidgetHandlerEnabled(bool enabled) override;
  // The two-finger scroll hint is not shown on the desktop, whose wheel
  // and touchpad scroll the pages with a tool on.
  void presentTwoFingerHint() override {}
  void preventToolSwitcher(bool prevent) override { tool_switcher_prevented_ = prevent; }
  void back(platform::ui::View*) override { back(); }
  void showToolsMenu() override;
  void enterFreehandInkMode() override;
  // Through the app's signature keeper; without one the commenting mode
  // is made with its signature button off.
  void hasSignature(std::function<void(bool)> completion) override;
  void presentSignatureMenu(const std::shared_ptr<platform::ui::BarButtonItem>& from,
                            bool hasSavedSignature, std::function<void()> create,
                            std::function<void()> place, std::function<void()> remove) override;
  void enterCreateSignatureMode() override;
  void enterPlaceSignatureMode() override;
  void resetSignatureColorToDefault() override;
  void deleteSignature() override;
  std::shared_ptr<KNSignatureSync> signatureSync() override;
  // The signing actions, made with the keeper at the first use; none
  // without a keeper.
  KNSigningActions* signingActions();
  // Its file watched for other programs' changes, once the window's side
  // is installed (ReaderFileWatch::Start).
  std::shared_ptr<ReaderFileWatch> fileWatch;

 protected:
  std::unique_ptr<folivo::KNDocViewManager> makeViewManager(folivo::KNDocument* document,
                                                            folivo::KNDocLoaderManager* loader,
                                                            nq::IntegralSize screen) override;
  // The document's user bookmark manager goes to the view manager, which
  // keeps it for the document's life; the pages follow the night-mode
  // setting from now on.
  void didInitWithDocument() override;
  // The manager the file's storage makes, else one keeping the list with
  // the file's path; none without a loader.
  std::shared_ptr<folivo::PKNUserBookmarkManager> createUserBookmarkManager();

 public:
  // ---- Page turning, the long-press menu and the scrubber (in
  // pkn_document_view_controller_reader_gestures.cpp)
  static constexpr std::int32_t kGesturePriority = 1001;
  // Taps in this share of the screen's width at either edge turn pages.
  static constexpr double kPageTurnZone = 0.18;
  static constexpr double fadeOutDuration = 0.2, fadeInDuration = 0.45;
  // Fewer pages show no scrubber (a screen reader's users get one from 2).
  static std::int32_t minPagesToShowScrubber();
  std::optional<std::int32_t> gesturePriority() override { return kGesturePriority; }
  std::optional<bool> wantsTapGesture(folivo::GestureID, const nqdoc::PageID&, folivo::KNPoint, bool) override;
  std::optional<folivo::GestureResponse> handleTapGesture(folivo::GestureID, const nqdoc::PageID& page,
                                                          folivo::KNPoint point, bool handled_previously) override;
  std::optional<bool> wantsDragGesture(folivo::GestureID, const nqdoc::PageID&, folivo::KNPoint) override;
  std::optional<bool> wantsLongPressGesture(folivo::GestureID, const nqdoc::PageID&, folivo::KNPoint point) override;
  std::optional<folivo::GestureResponse> handleLongPressGesture(folivo::GestureID, folivo::GesturePhase phase,
                                                                const nqdoc::PageID& page, folivo::KNPoint point,
                                                                bool handled_previously) override;
  void didGoToPage(const nqdoc::PageID& page, bool animate) override;
  void updatePagesInfo() override;
  void viewModeChanged(folivo::PDFViewMode mode) override;
  bool dismissDocContextMenu();
  void reloadScrubber();
  void voiceOverStatusChanged();
  folivo::KNDocumentScrubber* scrubber() const { return scrubber_.get(); }
  folivo::PVDocContextMenu* docContextMenu() const { return docContextMenu_.get(); }
  bool haveReceivedInitialViewModeChange() const { return haveReceivedInitialViewModeChange_; }

 private:
  folivo::KNDocViewManagerReader* readerViewManager() const;
  void showScanShareCoachmarkIfDue();
  void observeScreenReader();
  std::shared_ptr<PKNDocumentViewControllerReader> self();
  std::shared_ptr<KNDocumentModeProtocol> current_mode_;
  std::shared_ptr<KNSigningActions> signing_;
  // Holds the current mode's top bar, filled by it.
  std::shared_ptr<platform::ui::View> top_bar_view_;
  std::shared_ptr<KNDocumentModeOrganizing> organizing_mode_;
  bool back_from_root_suppressed_ = false;
  KNScreenBrightnessLock brightness_lock_;
  // The first appearance tells the view manager the document opened.
  bool appeared_ = false;
  // What this screen put in the window's title, taken away as it goes.
  std::string window_subject_;
  bool showedScanShareCoachmark = false;
  std::shared_ptr<folivo::KNDocumentScrubber> scrubber_;
  std::shared_ptr<folivo::PVDocContextMenu> docContextMenu_;
  bool haveReceivedInitialViewModeChange_ = false;
  platform::dispatch::Observation screen_reader_;
  platform::dispatch::Observation keyboard_area_;
  bool keyboard_area_shown_ = false;
  platform::dispatch::Observation night_mode_;
  bool tool_switcher_prevented_ = false;
};

}  // namespace app
