// The find mode as a mode of the reader's document screen: the viewer's
// find bar in place of the standard top bar, its previous and next buttons
// in the toolbar. It searches with the screen's view manager's text
// finder, keeps the screen's last search text, and its cancel leads back
// to the viewing mode.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/docscreen/kn_document_mode_protocol.h"
#include "viewer/ui/kn_document_mode_find.h"

namespace app {

class KNDocumentModeFindReader final
    : public KNDocumentModeProtocol,
      public folivo::KNDocumentModeFindScreen,
      public std::enable_shared_from_this<KNDocumentModeFindReader> {
 public:
  static std::shared_ptr<KNDocumentModeFindReader> Make(
      const std::shared_ptr<PKNDocumentViewControllerReader>& screen);
  explicit KNDocumentModeFindReader(std::weak_ptr<PKNDocumentViewControllerReader> screen);
  ~KNDocumentModeFindReader() override;

  // ---- The mode
  // Not on a screen without a text finder.
  bool canEnterModeWithDocViewController(PKNDocumentViewControllerReader& screen) override;
  void enterMode() override;
  void exitMode() override;
  const KNTool& tool() const override;
  std::shared_ptr<platform::ui::View> topBarView() override;
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems() override;
  folivo::KNDocumentModeFind& find() { return *find_; }

  // ---- What the find bar asks of the screen
  folivo::KNDocViewManager* findDocViewManager() override;
  std::shared_ptr<platform::ui::View> findProgressParentView() override;
  std::string searchText() const override;
  void setSearchText(std::string text) override;
  void setScrubberHidden(bool) override {}
  void findModeCancelled() override;

 private:
  std::weak_ptr<PKNDocumentViewControllerReader> screen_;
  std::shared_ptr<folivo::KNDocumentModeFind> find_;
};

}  // namespace app
