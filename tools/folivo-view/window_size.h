// The size a window opens at: the size it asks for, within nine tenths of
// the first monitor (GTK has configured the screen by the time a window is
// made).
#pragma once

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/ui/geometry.h"

namespace folivo::view {

inline platform::ui::Size WithinMonitor(int width, int height) {
  if (GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
      monitors && g_list_model_get_n_items(monitors) > 0) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    g_object_unref(monitor);
    width = std::min(width, g.width * 9 / 10);
    height = std::min(height, g.height * 9 / 10);
  }
  return {static_cast<double>(width), static_cast<double>(height)};
}

}  // namespace folivo::view
