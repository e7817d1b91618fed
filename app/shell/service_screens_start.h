// What the service screens set up when the app starts: the outbox's two
// queues read from what the last run stored, the outbox list behind the
// browser's Outbox, the share sheet with its what-to-share choice and
// the public link, the first-run deck, the scan flow with its share hint
// and its promotion's rules, the hand-off to the sibling form-filling
// app, and the preview's conversion into a PDF (confirmed first). Each
// lower layer asks for these through an interface of its own; until they
// are installed it answers with its stand-in. Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace pods {
class ZFKScanScreens;
}

namespace folivo {
class PVFile;
}

namespace app {

class PKNFileInfo;

// The screens one scan session shows (the desktop's camera screens; fakes
// in tests). None: the app has no scan flow.
using ScanScreensMaker = std::function<std::shared_ptr<pods::ZFKScanScreens>()>;

// Makes the app's upload outbox and task queue from the stored lists, and
// then, on the main loop, resumes what they hold.
void startOutboxQueues();
// When the last run left uploads, conversions or tasks unfinished: makes
// the services' manager (which sends them) and runs both queues, so that
// they go on without waiting for a screen to ask for the services. With
// nothing left, nothing is made.
void resumeOutboxQueues();
void stopOutboxQueues();

void installServiceScreens(ScanScreensMaker scan_screens);
// A finished scan saved to the cloud store: uploaded as an open file is,
// to the store's own source; without it registered, an alert. done hears
// whether it went up and the store's copy.
void saveScanToCloudStore(const std::shared_ptr<folivo::PVFile>& file,
                          std::function<void(bool success, const std::shared_ptr<PKNFileInfo>& copy)> done);
// Puts every stand-in back (tests, and the app's end).
void uninstallServiceScreens();

// The share sheet with its what-to-share choice and the public link
// alone, for a window that shows one document without the rest of the
// app's services; uninstallShareScreens puts back what was there.
void installShareScreens();
void uninstallShareScreens();

}  // namespace app
