// Puts the on-screen editors in place of the headless ones: from then on a
// text field, combo box, list box or button opens the editor of its kind
// over the page (main loop, once at start; a test may put the headless
// ones back with removeFormEditors).
#pragma once

void installFormEditors();
void removeFormEditors();
