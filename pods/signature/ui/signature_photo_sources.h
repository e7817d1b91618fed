// Where the signature panel's From Photo and Camera take a signature from
// on the desktop, wherever the panel is shown (its own window, or over a
// document): the window's file chooser, whose JPEG or PNG is read (one that
// cannot be read is said so by name), and the first camera the system
// lists (a folder of stills instead when FOLIVO_VIEW_TEST_CAMERA_IMAGES
// names one, as the window tests' camera).
#pragma once

#include "pods/signature/ui/signature_handwriting_view_controller.h"

namespace pods {

void OfferDesktopPhotoSources(SSPSignatureHandwritingViewController& panel);

}  // namespace pods
