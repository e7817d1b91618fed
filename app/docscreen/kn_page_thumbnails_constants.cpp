/*
 * Picks the page number's font size and top margin by device; without a registered viewer
 * application the phone's sizes apply.
 */
#include "app/docscreen/kn_page_thumbnails_constants.h"

#include "viewer/core/kn_app.h"

namespace app {
namespace {

bool isPhone() { return !(folivo::KNApp::IsRegistered() && folivo::KNApp::Get().isTablet()); }

}  // namespace

double KNPageThumbnailsConstants::pageNumberFontSize() { return isPhone() ? 12 : 24; }
double KNPageThumbnailsConstants::pageNumberTopMargin() { return isPhone() ? 7 : 13; }

}  // namespace app
