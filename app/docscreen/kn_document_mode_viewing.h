// The home mode of the reader's document screen: the standard top bar
// (tool switcher, back, undo) and the reading toolbar (view mode, comments,
// find, share, bookmarks, the lock of a secured document, attachments),
// each shown only where it applies. The screen starts in it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/docscreen/kn_document_mode_protocol.h"
#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "platform/ui/bar_button_item.h"

namespace folivo {
class KNDocViewHandler;
class KNDocViewManager;
class KNDocViewHandlerProtocol;
class PKNBookmarkMenu;
class PKNDocViewHandler;
}  // namespace folivo

namespace app {

class PKNDocumentViewControllerReader;

// The document's share menu, shown from the share button; the share menus
// install it at start. Until then there is none and the button is hidden.
class KNDocumentShareMenu {
 public:
  using Presenter = std::function<void(PKNDocumentViewControllerReader& screen, platform::ui::BarButtonItem& button)>;
  KNDocumentShareMenu() = delete;
  static void install(Presenter presenter);
  static const Presenter& installed();
};

class KNDocumentModeViewing final : public KNDocumentModeProtocol,
                                    public KNStandardTopBarViewControllerDelegate,
                                    public std::enable_shared_from_this<KNDocumentModeViewing> {
 public:
  // The toolbar's items, by accessibility identifier.
  static constexpr char kViewModeButton[] = "Viewing_ViewModeButton";
  static constexpr char kCommentModeButton[] = "Viewing_CommentModeButton";
  static constexpr char kFindButton[] = "Viewing_FindButton";
  static constexpr char kShareButton[] = "Viewing_ShareButton";
  static constexpr char kBookmarksButton[] = "Viewing_BookmarksButton";
  static constexpr char kSecurityLockButton[] = "Viewing_SecurityLockButton";
  static constexpr char kAttachmentsButton[] = "Viewing_AttachmentsButton";

  static std::shared_ptr<KNDocumentModeViewing> Make(const std::shared_ptr<PKNDocumentViewControllerReader>& screen);
  explicit KNDocumentModeViewing(std::weak_ptr<PKNDocumentViewControllerReader> screen);
  ~KNDocumentModeViewing() override;

  // The priority of the mode's tap on the pages: the screen's own, whose
  // handler came first (a tap that turned a page is not the mode's).
  static constexpr std::int32_t kGesturePriority = 1001;

  // The image name of a view mode's icon: 1 "d_continuous", 2
  // "d_singlepage", 3 "R7_ReadModeReflow", else "d_viewmodes".
  static const char* iconNameForViewMode(int mode);

  // ---- The mode
  bool canEnterModeWithDocViewController(PKNDocumentViewControllerReader&) override { return true; }
  // Offers gestures to the form's handler (fields are filled while
  // reading); leaving takes them back, the bars shown again first.
  void enterMode() override;
  void exitMode() override;
  const KNTool& tool() const override;
  // The bar says the name of the screen's own file: an attachment opened
  // from the document's list is named, not the document.
  std::optional<std::string> topBarLabelOverride() const override;
  std::shared_ptr<platform::ui::View> topBarView() override;
  // With a flexible space before each button and after the last: view
  // mode, comments, find, share (when allowed and a menu is installed),
  // bookmarks (with an outline), the lock (when the document's
  // permissions refuse something the app could do).
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems() override;
  void updateTopBarState() override;
  // The bars shown or hidden; the page keeps its place (at the bottom of
  // the document it stays at the bottom).
  void updateBarsWithVisibility(bool visible);
  bool barsVisible() const { return bars_visible_; }
  // A tap on the pages no earlier handler took shows the bars when hidden
  // and hides them when shown (not in reflow). The handler exists while
  // the mode is entered.
  folivo::PKNDocViewHandler* tapHandler() const { return tap_handler_; }

  // ---- The top bar
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  void topBarUndo(platform::ui::View* sender) override;
  const std::shared_ptr<KNStandardTopBarViewController>& topBarViewController() const { return top_bar_; }

  // The button of an identifier above, when made, and an item's
  // identifier (empty for items not the mode's).
  std::shared_ptr<platform::ui::BarButtonItem> buttonWithIdentifier(const std::string& identifier) const;
  const std::string& identifierOf(const platform::ui::BarButtonItem& item) const;
  // The outline menu once the bookmarks button opened it.
  const std::shared_ptr<folivo::PKNBookmarkMenu>& bookmarkMenu() const { return bookmark_menu_; }

 private:
  void makeButtons();
  void setTextHandlersEnabled(folivo::KNDocViewManager& manager, bool enabled);

  std::weak_ptr<PKNDocumentViewControllerReader> screen_;
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> buttons_;
  std::vector<std::string> identifiers_;
  std::optional<bool> has_restrictions_;
  bool bars_visible_ = true;
  // Answered on the engine thread once, then kept.
  std::optional<bool> has_outline_;
  std::optional<bool> has_attachments_;
  std::shared_ptr<folivo::PKNBookmarkMenu> bookmark_menu_;
  // The form's handler this mode offered gestures to.
  folivo::KNDocViewHandler* form_handler_ = nullptr;
  // The tap that shows and hides the bars: the view manager's handler
  // (cleared when it goes) over this mode's delegate.
  std::shared_ptr<folivo::KNDocViewHandlerProtocol> tap_delegate_;
  folivo::PKNDocViewHandler* tap_handler_ = nullptr;
  friend class ViewingBarsTap;
};

}  // namespace app
