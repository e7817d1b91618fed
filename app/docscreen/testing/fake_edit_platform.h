// Test support only: the platform part of the paragraph editor a test
// brings in its place (PVPDFEditToolHandler::installFactory), which only
// records what it is asked to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "viewer/textedit/pv_pdf_edit_tool_handler.h"

namespace app::testing {

// The platform part a later editor brings: here it only records.
class FakeEditPlatform final : public folivo::PVPDFEditToolHandler {
 public:
  FakeEditPlatform(folivo::PDFEditViewServices services, std::vector<std::string>* calls)
      : folivo::PVPDFEditToolHandler(std::move(services)), calls_(calls) {}
  bool startParagraphEditing(const std::string&, std::int32_t, double, double, double, double) override { return false; }
  double getScreenScale() override { return 1; }
  nq::IntegralRect getEditBoxRect() override { return {}; }
  bool isPDFEditToolActive() override { return true; }
  bool switchToEditPDFTool() override { return true; }
  morvane::pdf::authoring::PlatformFontTable getPlatformFontTable() override { return {}; }
  void tearDownEditingUI() override { calls_->push_back("tear down"); }
  void releaseEditingViews() override { calls_->push_back("release"); }
  void renderEditedParagraphToPDF(const std::uint8_t*& bytes, std::size_t& length) override {
    bytes = nullptr;
    length = 0;
  }
  void updateBBoxesDisplay() override { calls_->push_back("boxes shown"); }
  void resetBBoxes() override { calls_->push_back("boxes reset"); }
  std::uint64_t hasPendingChanges() override { return 0; }
  void releaseRenderedParagraphPDF() override {}
  void showMessage(const std::string&) override {}
  void trackCommitEvent(std::uint64_t) override {}

 private:
  std::vector<std::string>* calls_;
};

}  // namespace app::testing
