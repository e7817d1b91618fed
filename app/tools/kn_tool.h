// A tool of the app: its identity (one object per tool, compared by
// address), the name, colour, images and instruction the shell presents,
// the analytics event of a tap and whether the tool is available here.
// Everything is computed on each read. A member a tool does not override
// is never asked of it; asking stops the program.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace app {

class KNTool {
 public:
  virtual ~KNTool() = default;
  KNTool(const KNTool&) = delete;
  KNTool& operator=(const KNTool&) = delete;

  // The catalogue: the same object on every call.
  static const KNTool& home();
  static const KNTool& viewer();
  static const KNTool& comment();
  static const KNTool& edit();
  static const KNTool& organizePages();
  static const KNTool& scanToPDF();
  static const KNTool& dravo();
  static const KNTool& olvex();
  static const KNTool& pennet();
  // A separator inside tool lists, never presented.
  static const KNTool& divider();

  // Nothing only for the viewer with no document open.
  virtual std::optional<std::string> name() const;
  virtual std::optional<std::string> accessibilityIdentifier() const { return std::nullopt; }
  virtual platform::ui::Color color() const;
  // From the app's images; empty when the image is missing.
  platform::ui::Image toolSwitcherImage() const;
  platform::ui::Image toolSwitcherSelectedImage() const;
  // The pad image on a pad, the phone image on anything else.
  platform::ui::Image noDocErrorImage() const;
  virtual std::string errorInstruction() const;
  virtual std::string analyticsStringForTapEvent() const;
  virtual std::optional<std::string> badgeText() const { return std::nullopt; }
  virtual bool supportedOnThisDevice() const { return true; }

  virtual std::string toolSwitcherImageName() const;
  virtual std::string toolSwitcherSelectedImageName() const;
  virtual std::string noDocErrorImageNamePad() const;
  virtual std::string noDocErrorImageNamePhone() const;

  // Whether the device uses the tablet idiom (the viewer application's
  // answer; a phone when none is registered).
  static bool deviceIsPad();
  // The folder of the app's images: the resources' "images".
  static std::string imagesFolder();

 protected:
  KNTool() = default;
  // Stops the program: the tool was asked for a member it lacks.
  [[noreturn]] static void MissingMember(const char* member);
};

}  // namespace app
