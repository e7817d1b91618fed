// The touch visualizer, a demonstration aid: once shown, every touch the
// app's windows are handed is drawn as a ring over the key window that
// follows it and fades out when it lifts. It takes no part in handling
// touches. The launch shows it when the viewer's "visualizeTouches"
// preference is on. Main thread only.
#pragma once

#include <memory>

#include "app/account/abk_visualizer_window.h"

namespace app {

class ABKTouchVisualizer {
 public:
  // Lays the overlay over the key window; nothing when one is shown or
  // there is no key window. The windows' touch observer is installed the
  // first time only.
  static void show();
  // Takes the overlay away; the observer stays and does nothing more.
  static void hide();
  static ABKVisualizerWindow* overlay();
};

}  // namespace app
