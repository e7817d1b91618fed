// What the file model asks of the document screen, as an interface the
// document screen installs at start. Until it does, a recorder answers:
// it notes each open and close and shows nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/files/pkn_file_info.h"

namespace app {

class KNDocumentViewer {
 public:
  virtual ~KNDocumentViewer() = default;
  static KNDocumentViewer& shared();
  static std::shared_ptr<KNDocumentViewer> install(std::shared_ptr<KNDocumentViewer> viewer);

  // Loads the file when it asks to be loaded, then opens it (options: 0 for none).
  virtual void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr& info, std::uint32_t open_options) = 0;
  virtual bool documentOpened() const = 0;
  virtual bool documentOpenPending() const = 0;
  virtual PKNFileInfoPtr currentDocFileInfo() const = 0;
  virtual void closeDocument() = 0;
};

class KNDocumentViewerRecorder final : public KNDocumentViewer {
 public:
  void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr& info, std::uint32_t open_options) override;
  bool documentOpened() const override { return false; }
  bool documentOpenPending() const override { return false; }
  PKNFileInfoPtr currentDocFileInfo() const override { return nullptr; }
  void closeDocument() override { requests_.push_back("closeDocument"); }
  // "open PATH OPTIONS" and "closeDocument", in order.
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  std::vector<std::string> requests_;
};

}  // namespace app
