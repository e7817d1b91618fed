/*
 * Manages the life of the one application object and answers the viewer's questions about
 * permissions and memory limits. The constructor prepares the engine, the document API and
 * storage, then starts the engine thread; Destroy stops that thread before deleting the object.
 * IntializePermissionInfo joins the application's file rules with a document's own answers into a
 * table, which IsOperationPermitted reads until removePermissionInfo drops it. permissions_mutex_
 * guards the tables, and the permission methods go through Get, so an object must be registered
 * first.
 */
#include "viewer/core/kn_app.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "docapi/empdf/pdf_document.h"
#include "docapi/nq/document.h"
#include "docapi/nq/local_device.h"
#include "docapi/nq/utilities.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/library.h"
#include "platform/settings/user_defaults.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

KNApp* g_app = nullptr;
// The document API's runtime is brought up once by the living application
// object; a second object while one lives is a fault of the program.
bool g_runtime_initialised = false;

constexpr std::uint64_t kMebibyte = 1'048'576;
constexpr std::uint64_t kNone = ~std::uint64_t{0};
constexpr std::uint64_t kDefaultReclaimThreshold = 50 * kMebibyte;
constexpr std::uint64_t kDefaultReclaimAmount = 8 * kMebibyte;

// The stored number of mebibytes, read once; none when it is absent, not a
// number, negative, not finite, or so large that its bytes overflow 64 bits.
std::optional<double> StoredMebibytes(const char* key) {
  const std::optional<platform::settings::Value> value =
      platform::settings::UserDefaults::Standard().ObjectForKey(key);
  if (!value || !value->is_number()) return std::nullopt;
  const double mebibytes = value->AsReal();
  // The limit is 2^44, or 17,592,186,044,416 mebibytes. An accepted value is below it, so callers
  // can truncate to an integer and multiply by kMebibyte without wrapping.
  constexpr double kLimit = 18446744073709551616.0 / kMebibyte;  // 2^64 bytes
  if (!std::isfinite(mebibytes) || mebibytes < 0 || mebibytes >= kLimit) return std::nullopt;
  return mebibytes;
}

bool ChangesNothing(std::int32_t operation) { return operation >= 3 && operation <= 5; }

}  // namespace

PDFViewMode viewModeFromStored(std::int64_t stored) {
  if (stored <= 0) return PDFViewMode::Continuous;
  // Tested before the cast because the enum holds 32 bits: 2^32 + 1 would otherwise wrap to 1 and
  // read as Continuous. Smaller unlisted values pass through, so 7 stays 7 and has no enumerator.
  if (stored > std::numeric_limits<std::int32_t>::max()) return PDFViewMode::Invalid;
  return static_cast<PDFViewMode>(stored);
}

const char* viewModeAnalyticsName(std::int32_t mode) {
  switch (mode) {
    case 1: return "Continuous";
    case 2: return "Single Page";
    case 3: return "Reflow";
    case 4: return "Invalid View Mode";
    case 5: return "Two Pages";
    case 6: return "Two Pages With Cover";
    default: return "None";
  }
}

void KNDisplayErrorDialogRunnable::operator()() {
  // The application is looked up when the runnable runs, not when it is posted, so one must still
  // be registered then.
  KNApp::Get().displayErrorDialog(getDocument(), error_id_, display_kind_, detail_);
}

KNApp::KNApp(bool gpu_rendering) : gpu_rendering_(gpu_rendering) {
  mvk::library_acquire();
  applyMemoryLimits();
  KN_ASSERT(!g_runtime_initialised);
  g_runtime_initialised = true;
  nq::setGlobalProperty("product", "folivo");
  nq::setGlobalProperty("jpeg", "90");
  empdf::registerProvider();
  // The machine's storage as the document API sees it: the device whose
  // fixed partition keeps the app's documents, and a partition for each FAT
  // volume mounted now. Once per process: the device outlives application
  // objects.
  static std::once_flag storage;
  std::call_once(storage, [] {
    nqdev::registerMacDeviceProvider();
    nqdev::mountRemovableVolumes();
  });
  KNThreadManager::initThreadManager();
  KNThreadManager::startBackgroundThread();
}

KNApp::~KNApp() {
  {
    std::lock_guard lock(permissions_mutex_);
    permissions_.clear();
  }
  if (KNThreadManager::exists()) KNThreadManager::destroyThreadManager();
  g_runtime_initialised = false;
  mvk::library_release();
}

// isOperationAllowedForFile asks for feature 0 before comment operations and feature 1 before form
// field operations, so an override that turns one off also removes those permissions.
bool KNApp::isFeatureSupported(std::int32_t feature) {
  switch (feature) {
    case 0: case 1: case 2: case 3: case 6: return true;
    default: return false;
  }
}

void KNApp::Register(KNApp* app) {
  KN_ASSERT(g_app == nullptr);
  g_app = app;
}

KNApp& KNApp::Get() {
  KN_ASSERT(g_app != nullptr);
  return *g_app;
}

bool KNApp::IsRegistered() { return g_app != nullptr; }

void KNApp::Destroy() {
  // The thread stops while the object is still whole: delete runs the subclass destructor first,
  // and work on the engine thread reaches the application's virtual methods through Get.
  if (KNThreadManager::exists()) KNThreadManager::destroyThreadManager();
  delete g_app;
  g_app = nullptr;
}

bool KNApp::isOperationAllowedForFile(const std::shared_ptr<PVFile>& file, std::int32_t object,
                                      std::int32_t operation) {
  // These bounds are one wider than the permission table. Object 3 and operation 7 get past here
  // and are refused by the switch.
  if (object < 0 || operation < 0 || object > 3 || operation > 7) return false;
  KNApp& app = Get();
  bool allowed = false;
  switch (object) {
    case 0: allowed = operation == 2 || ChangesNothing(operation); break;
    case 1: allowed = operation <= 2 && app.isFeatureSupported(0); break;
    case 2: allowed = (operation == 1 || operation == 6) && app.isFeatureSupported(1); break;
    default: allowed = false;
  }
  if (!allowed) return false;
  // Object 1 with operation 0 passes the switch but is refused here for an attachment; object 0
  // with operation 3 goes on.
  if (file && file->isAttachment() && !ChangesNothing(operation)) return false;
  const std::string path = file ? std::string(file->getFilePath().view()) : std::string();
  if (app.isReadOnlyPath(path)) return ChangesNothing(operation);
  return true;
}

void KNApp::IntializePermissionInfo(KNDocument* document) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(document != nullptr);
  // Filled before the lock is taken, because filling it calls into the engine document and the
  // application; readers on other threads wait only for the swap below.
  PermissionEntry entry{document};
  nqdoc::Document* engine = document->getEngineDocument();
  for (std::int32_t object = 0; object < kPermissionObjects; ++object) {
    for (std::int32_t operation = 0; operation < kPermissionOperations; ++operation) {
      // The order of the tests matters: the engine document is asked only about cells the file
      // rules allow, and a null one leaves the cell false. An answer other than 1 counts as a
      // refusal.
      entry.allowed[object][operation] =
          isOperationAllowedForFile(document->getFile(), object, operation) && engine &&
          engine->getPermission(static_cast<nqdoc::PermReqObj>(object), static_cast<nqdoc::PermReqOpr>(operation),
                                false) == 1;
    }
  }
  KNApp& app = Get();
  std::lock_guard lock(app.permissions_mutex_);
  std::erase_if(app.permissions_, [&](const PermissionEntry& e) { return e.document == document; });
  app.permissions_.push_back(entry);
}

bool KNApp::IsOperationPermitted(KNDocument* document, std::int32_t object, std::int32_t operation,
                                 bool check_modifiable) {
  if (!document || object < 0 || operation < 0 || object >= kPermissionObjects ||
      operation >= kPermissionOperations)
    return false;
  KNApp& app = Get();
  bool allowed = false;
  {
    std::lock_guard lock(app.permissions_mutex_);
    auto found = std::find_if(app.permissions_.begin(), app.permissions_.end(),
                              [&](const PermissionEntry& e) { return e.document == document; });
    if (found == app.permissions_.end()) return false;
    allowed = found->allowed[object][operation];
  }
  // Asked on each call and outside the lock, so a change in modifiability takes effect without
  // rebuilding the table.
  if (check_modifiable && !ChangesNothing(operation) && !app.isDocumentModifiable(document)) return false;
  return allowed;
}

// Entries are matched by address, so this must run before the document is destroyed; otherwise a
// later document at the same address would find the old answers.
void KNApp::removePermissionInfo(KNDocument* document) {
  KNApp& app = Get();
  std::lock_guard lock(app.permissions_mutex_);
  std::erase_if(app.permissions_, [&](const PermissionEntry& e) { return e.document == document; });
}

void KNApp::postDisplayErrorDialog(KNDocument* document, std::int32_t error_id, std::int32_t display_kind,
                                   const nq::String& detail) {
  KN_ASSERT(document != nullptr);
  KNThreadManager::postToUIThread(
      std::make_shared<KNDisplayErrorDialogRunnable>(document, error_id, display_kind, detail));
}

std::uint64_t KNApp::getReclaimThreshold() {
  const std::optional<double> mebibytes = StoredMebibytes("ReclaimThreshold");
  if (!mebibytes) return kDefaultReclaimThreshold;
  const auto n = static_cast<std::uint64_t>(*mebibytes);
  // The fraction is cut off first: 64.9 gives 64 mebibytes, while 0.5 gives 0 and so, like a
  // stored 0, selects kNone.
  return n == 0 ? kNone : n * kMebibyte;
}

std::uint64_t KNApp::getReclaimAmount() {
  // Zero stored means the default; a positive fraction of a mebibyte, none.
  const std::optional<double> mebibytes = StoredMebibytes("ReclaimAmount");
  if (!mebibytes || *mebibytes == 0) return kDefaultReclaimAmount;
  return static_cast<std::uint64_t>(*mebibytes) * kMebibyte;
}

void KNApp::applyMemoryLimits() { mvk::set_memory_limits(getReclaimThreshold(), getReclaimAmount(), kNone, kNone); }

}  // namespace folivo
