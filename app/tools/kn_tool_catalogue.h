// The app's tools, one class and one object each (KNTool's accessors are
// the way to reach them). Most tools differ only in their data, kept in one
// row each; the viewer (named after the open document), edit (pads only),
// scan and fill-and-sign (managed switches and their flows) and the
// divider (nothing at all) add their own rules.
#pragma once

#include <optional>
#include <string>

#include "app/tools/kn_tool.h"

namespace app {

// What a presented tool shows; absent names are members the tool lacks.
struct KNToolRow {
  std::string (*name)() = nullptr;  // the text's getter
  const char* accessibility_identifier = nullptr;
  platform::ui::Color (*color)() = nullptr;
  const char* switcher_image = nullptr;
  const char* switcher_selected_image = nullptr;
  const char* no_doc_image_pad = nullptr;
  const char* no_doc_image_phone = nullptr;
  std::string (*error_instruction)() = nullptr;
  const char* tap_event = nullptr;
};

class KNCatalogueTool : public KNTool {
 public:
  explicit KNCatalogueTool(KNToolRow row) : row_(row) {}
  std::optional<std::string> name() const override;
  std::optional<std::string> accessibilityIdentifier() const override;
  platform::ui::Color color() const override;
  std::string errorInstruction() const override;
  std::string analyticsStringForTapEvent() const override;
  std::string toolSwitcherImageName() const override;
  std::string toolSwitcherSelectedImageName() const override;
  std::string noDocErrorImageNamePad() const override;
  std::string noDocErrorImageNamePhone() const override;

 private:
  static std::string Present(const char* value, const char* member);
  KNToolRow row_;
};

class KNToolHome final : public KNCatalogueTool {
 public:
  static const KNToolHome& shared();
 private:
  KNToolHome();
};

class KNToolViewer final : public KNCatalogueTool {
 public:
  static const KNToolViewer& shared();
  // The open document's name, read at each call; nothing with none open.
  std::optional<std::string> name() const override;
  std::optional<std::string> accessibilityIdentifier() const override { return name(); }
 private:
  KNToolViewer();
};

class KNToolComment final : public KNCatalogueTool {
 public:
  static const KNToolComment& shared();
 private:
  KNToolComment();
};

class KNToolEdit final : public KNCatalogueTool {
 public:
  static const KNToolEdit& shared();
  // Paragraph editing wants room: offered on a tablet, and where the
  // window is wide, its shorter side of the toolkit's pad idiom.
  bool supportedOnThisDevice() const override;
 private:
  KNToolEdit();
};

class KNToolOrganizePages final : public KNCatalogueTool {
 public:
  static const KNToolOrganizePages& shared();
 private:
  KNToolOrganizePages();
};

class KNToolScanToPDF final : public KNCatalogueTool {
 public:
  static const KNToolScanToPDF& shared();
  // The managed switch, and only while the scan flow exists.
  bool supportedOnThisDevice() const override;
 private:
  KNToolScanToPDF();
};

class KNToolDravo final : public KNCatalogueTool {
 public:
  static const KNToolDravo& shared();
 private:
  KNToolDravo();
};

class KNToolOlvex final : public KNCatalogueTool {
 public:
  static const KNToolOlvex& shared();
 private:
  KNToolOlvex();
};

class KNToolPennet final : public KNCatalogueTool {
 public:
  static const KNToolPennet& shared();
  // The managed switch, and only while the hand-off exists.
  bool supportedOnThisDevice() const override;
 private:
  KNToolPennet();
};

class KNToolDivider final : public KNTool {
 public:
  static const KNToolDivider& shared();
 private:
  KNToolDivider() = default;
};

}  // namespace app
