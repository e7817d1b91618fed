// The portfolio screen's receiver of its portfolio view manager's events:
// each is passed on to the screen, held weakly, on the main loop.
#pragma once

#include <memory>
#include <vector>

#include "viewer/core/kn_portfolio_runnables.h"

namespace app {
class PKNPortfolioViewController;
}

namespace folivo {

class PKNPortfolioViewHandler final : public KNPortfolioViewHandler {
 public:
  explicit PKNPortfolioViewHandler(std::weak_ptr<app::PKNPortfolioViewController> screen)
      : screen_(std::move(screen)) {}

  void setExtractedFileName(const nq::String& name) override;
  void finishedExtractingFile() override;
  void cleanUpCache() override;
  void onDirectoryChange() override;
  void listEntriesInDirectory(const std::vector<nq::String>& names, bool folders) override;
  // Only a name that is there.
  void onDefaultAttachmentEntryFound(const nq::String& path) override;

 private:
  std::weak_ptr<app::PKNPortfolioViewController> screen_;
};

}  // namespace folivo
