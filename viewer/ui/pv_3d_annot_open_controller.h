// The 3D model of a 3D comment, written to a temporary file, handed to
// another application of the desktop ("Open With"), the file deleted once
// the chooser is done with it. Only files in the viewer's own temporary
// folder are offered or deleted: any other path is left alone.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/document_interaction.h"

namespace folivo {

class PV3DAnnotOpenController : public std::enable_shared_from_this<PV3DAnnotOpenController> {
 public:
  // Offers the file at the path from a controller that lives as long as
  // its chooser is shown (main loop).
  static void launchDocumentAtPath(const std::string& path);
  // The folder the 3D streams are written to for the hand-off.
  static std::string temporaryFolder();
  // A .prc or .u3d file (any case) inside temporaryFolder().
  static bool isOfferable(const std::string& path);

  explicit PV3DAnnotOpenController(bool launched_statically) : launched_statically_(launched_statically) {}
  ~PV3DAnnotOpenController();

  // Offers the file over the key window: true when a chooser is shown;
  // a file no application takes is deleted at once.
  bool previewTempDocumentAtPath(const std::string& path);
  // Deletes the offered file (when there is one).
  void cleanUpCache();
  // Also lets the controller go.
  void cleanUp();

  const std::string& url() const { return url_; }
  bool launchedStatically() const { return launched_statically_; }

 private:
  std::unique_ptr<platform::ui::DocumentInteraction> interaction_;
  std::string url_;
  bool launched_statically_;
  std::shared_ptr<PV3DAnnotOpenController> retained_self_;
};

}  // namespace folivo
