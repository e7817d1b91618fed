// The widgets that show a view tree: one widget of our own class for each
// view, its children the views' subviews in order. A layout manager places
// each child at its view's frame (bounds size, centre and transform as
// drawn now, animations included); the widget draws the view's background,
// clip, border and alpha through GtkSnapshot, its contents (an image: a
// texture over the image's own premultiplied pixels, no copy) and what its
// Draw records, drawn by the engine into a texture once for each new
// drawing. What the engine draws is thus what the recording back end shows.
//
// Only the root widget takes input (the window's own hit testing and
// gesture recognisers decide where it goes), but for stock widgets: a text
// field shows a GTK entry (stock_widgets.h), which takes its own.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/view.h"

namespace platform::ui::gtk {

// A widget showing view (a floating reference, as GTK's constructors give).
// scale: pixels a point the engine draws at.
GtkWidget* NewViewWidget(const std::shared_ptr<View>& view, double scale, bool root = false);
// The view a widget of ours shows; null for another widget or a view gone.
std::shared_ptr<View> ViewOfWidget(GtkWidget* widget);
// The stock widget standing in for the view's drawing (a text field's
// entry); null when none does.
GtkWidget* StockWidgetOf(GtkWidget* widget);
// Whether a point of widget lies on a stock widget below it: GTK's, then,
// not the window's, to handle.
bool InStockWidget(GtkWidget* widget, Point point);
// The widget showing view below widget; null when none does.
GtkWidget* FindViewWidget(GtkWidget* widget, const View* view);
// Whether the widget stands for an accessibility element (a view's
// AccessibilityElements, shown while a screen reader runs).
bool IsAccessibleElementWidget(GtkWidget* widget);
// The element widget below root after (forward) or before from, in the
// tree's order; from none of them: the first (last); past the end: null.
GtkWidget* NextAccessibleElementWidget(GtkWidget* root, GtkWidget* from, bool forward);
// Views below root whose widgets root does not show: they are shown in a
// surface of their own (a popover's).
void SetShownElsewhere(GtkWidget* root, std::vector<const View*> views);
// Whether the widget's view takes the size the widget is given (a
// full-screen presentation filling a window of its own, which the user
// may resize) rather than asking for its own.
void SetFillsItsSurface(GtkWidget* widget, bool fills);

// Brings the widgets below root in line with the views below its view:
// children made, moved and dropped as the subviews are, hidden views not
// shown, each widget laid out and drawn again. Answers whether a view of
// the tree is animating (then the caller syncs again next frame).
bool SyncViewWidgets(GtkWidget* root);

// The drawing as premultiplied RGBA at scale with its transparency: drawn
// by the engine over white and over black, alpha from the difference.
platform::Image RenderWithAlpha(const Drawing& drawing, double scale);

// A texture over the image's pixels (premultiplied RGBA), which it keeps
// alive: no copy.
GdkTexture* TextureOfImage(std::shared_ptr<const platform::Image> image);

}  // namespace platform::ui::gtk
