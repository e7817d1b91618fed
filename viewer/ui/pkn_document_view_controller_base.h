// The screen that shows one open document. Made once the document opened,
// from the document and its loader manager, it makes and owns the view
// manager and the page tiles' manager, builds the root view and the pages
// view in which the view of the current view mode lives (the pan-and-zoom
// scroll view in continuous mode), keeps that view's content insets in
// step with its container and the keyboard, passes the application's pause
// and resume on, trims memory on a memory warning, and, when it leaves its
// parent, closes the document and deletes the view manager and the loader
// manager.
//
// A memory warning lets the engine thread finish its queue before it
// lowers the engine's limits: a queued open or save then never runs under
// a hard limit below the memory already in use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/ui/pkn_base_ui.h"
#include "viewer/ui/pkn_doc_view_handler.h"

namespace folivo {

class KNDocument;
class KNDocViewManager;
class KNThumbnailManager;
class KNTileManager;
class PKNDocumentViewModeControllerProtocol;
class PVUndoRedoManager;

// A container that keeps part of its area free (bars over the content).
class BBContentInset {
 public:
  virtual ~BBContentInset() = default;
  virtual platform::ui::EdgeInsets contentInset() const = 0;
};
inline constexpr char kBBContentInsetChangedNotification[] = "BBContentInsetChangedNotification";
// The keyboard's notices: the end frame under kKeyboardFrameEndKey, the
// animation's duration (seconds, double) under kKeyboardAnimationDurationKey.
inline constexpr char kKeyboardWillShowNotification[] = "KeyboardWillShowNotification";
inline constexpr char kKeyboardWillHideNotification[] = "KeyboardWillHideNotification";
inline constexpr char kKeyboardAnimationDurationKey[] = "KeyboardAnimationDuration";

// The engine memory operations a memory warning uses (tests record them).
struct KNEngineMemoryHooks {
  std::function<std::uint64_t()> memoryInUse;
  std::function<void(std::uint64_t threshold, std::uint64_t amount, std::uint64_t hard_limit,
                     std::uint64_t large_block)>
      setMemoryLimits;
  std::function<void(std::uint64_t target)> reclaimMemory;
  // The application's normal limits back.
  std::function<void()> restoreMemoryLimits;
  // Waits until the engine thread ran every queued runnable.
  std::function<void()> waitForAllRunnables;
  // The engine's own functions.
  static KNEngineMemoryHooks engine();
};

class PKNDocumentViewControllerBase : public PKNBaseUIViewController,
                                      public KNDocViewHandlerProtocol,
                                      public PKNDocControllerProtocol {
 public:
  // Made, registered with its view manager and ready to show.
  template <class T = PKNDocumentViewControllerBase, class... Args>
  static std::shared_ptr<T> Make(KNDocument* document, KNDocLoaderManager* loader, Args&&... args) {
    auto controller = std::make_shared<T>(document, loader, std::forward<Args>(args)...);
    controller->initWithDocument();
    return controller;
  }
  PKNDocumentViewControllerBase(KNDocument* document, KNDocLoaderManager* loader);
  // Closes the document when it never left its parent.
  ~PKNDocumentViewControllerBase() override;

  // ---- Document controller
  KNDocViewManager* docViewManager() const override { return docViewManager_.get(); }
  KNDocLoaderManager* docLoaderManager() const override;
  // The bridge through which the view manager's events reach the screen.
  PKNDocViewHandler* docViewHandler() const { return docViewHandler_; }
  void excessPinchHappened(double scale, bool* cancel) override {}

  // ---- View controller
  void LoadView() override;
  void ViewDidAppear(bool animated) override;
  void WillMoveToParent(platform::ui::ViewController* parent) override;
  void ViewWillTransitionToSize(platform::ui::Size size) override;
  platform::ui::View* pagesView() const override { return pagesView_.get(); }
  // The pages take the keyboard's focus when the screen shows.
  platform::ui::View* PreferredFocusView() override;
  // The pages are named by the page shown.
  void updateZoom(double zoom, nq::IntegralSize galley, nq::IntegralPoint offset, bool animate) override;
  PKNDocumentViewModeControllerProtocol* documentViewModeController() const { return viewModeController_.get(); }
  platform::ui::ScrollView* activeScrollView() const;

  // ---- Events of the view manager
  void viewModeChanged(PDFViewMode mode) override;
  void updatePagesInfo() override;
  void dismissCurrentViewMode();
  void updateBackgroundColor();

  // ---- Insets and keyboard
  platform::ui::EdgeInsets contentInsetForParent(platform::ui::ViewController* parent) const;
  void updateContentInsetForParent(platform::ui::ViewController* parent);
  void recursivelyUpdateContentInsetsForView(platform::ui::View& view);
  void contentInsetChanged() { updateContentInsetForParent(nullptr); }
  const platform::ui::EdgeInsets& contentInset() const { return contentInset_; }
  double keyboardHeight() const { return keyboardHeight_; }
  void keyboardWillShow(const platform::ui::Rect& end_frame);
  void keyboardWillBeHidden(double duration);
  bool automaticallyAdjustsScrollViewInsets = false;

  // ---- Application and memory
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();
  void didReceiveMemoryWarning();
  // Tests: what a memory warning calls (null: the engine's).
  static void setEngineMemoryHooksForTesting(std::optional<KNEngineMemoryHooks> hooks);
  // A touch reached the pages (subclasses react).
  virtual void gestureHappened() {}
  // Runs the completion at once; a subclass warns about read-only files
  // first.
  virtual void displayAlertIfReadOnlyFileWithCompletion(const std::function<void()>& completion);

  // ---- The undo button and links (the screen lists a link handler and
  // an undo manager with its view manager)
  const std::shared_ptr<PVUndoRedoManager>& undoRedoManager() const { return undoRedoManager_; }
  // The button's press: the sheet at the rectangle of the button's view,
  // or the alert; the controller shown, or null.
  std::shared_ptr<platform::ui::AlertController> undoPressed(const std::shared_ptr<platform::ui::View>& button,
                                                             const platform::ui::Rect& rect);

  const KNLastViewedPosition& initialPosition() const { return initialPosition_; }
  void setInitialPosition(const KNLastViewedPosition& position) {
    initialPosition_ = position;
    initialZoom_ = 0;
  }
  // Opens on the page (from 0; the last when the document is shorter) at
  // its top, instead of where the file was last read: at the zoom (0: the
  // mode's fit) in the view mode (4: the preferred one). Before the screen
  // first shows; its first layout places the pages there.
  void setInitialPage(std::int32_t index, double zoom = 0, std::int32_t view_mode = 4);
  // Closes the document: done once, also when the screen is dropped.
  void closeDocument();
  bool closed() const { return closed_; }

 protected:
  // The view manager of the screen (the reader's makes its own, with its
  // tools).
  virtual std::unique_ptr<KNDocViewManager> makeViewManager(KNDocument* document, KNDocLoaderManager* loader,
                                                            nq::IntegralSize screen);
  // Makes the view manager and the handler, observes the application and
  // reads the file's last position; then a subclass adds its own.
  void initWithDocument();
  virtual void didInitWithDocument() {}

 private:
  KNDocument* document_;
  KNDocLoaderManager* loader_;
  bool viewDidAppearHasBeenCalled_ = false;
  PKNDocViewHandler* docViewHandler_ = nullptr;
  std::shared_ptr<platform::ui::View> pagesView_;
  std::shared_ptr<PKNDocumentViewModeControllerProtocol> viewModeController_;
  std::unique_ptr<KNDocViewManager> docViewManager_;
  std::shared_ptr<PVUndoRedoManager> undoRedoManager_;
  // The undo sheet last shown (held until the next press or the close).
  std::shared_ptr<PKNBaseUIActionSheet> undoSheet_;
  double keyboardHeight_ = 0;
  KNLastViewedPosition initialPosition_{0, {0, 0}, 0, 0, 4};
  // The zoom setInitialPage asked for, applied once the page is placed.
  double initialZoom_ = 0;
  platform::ui::EdgeInsets contentInset_;
  bool closed_ = false;
  std::vector<platform::dispatch::Observation> observations_;
};

}  // namespace folivo
