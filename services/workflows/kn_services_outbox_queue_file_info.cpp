/*
 * Turns transfer errors into the text shown to the user, stores and restores an outbox entry, and
 * presents it as an outbox task. A failure passes through KNOutboxFailureReason() into
 * fileTransferErrorReason, then through report() to the outbox, and statusText() hands that reason
 * on for display. The task predicates keep no state of their own but work from taskStatus(), which
 * follows the transfer status. registerKind() has to run before an archive of these entries is
 * read, since it ties the stored kind names to decode().
 */
#include "services/workflows/kn_services_outbox_queue_file_info.h"

#include <mutex>

#include "app/strings/kn_string.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_services_queue_manager.h"
#include "services/workflows/kn_workflows_log.h"

namespace folivo {

namespace {

// These names are the stored format, shared by encodeWithCoder() and decode(). After a rename,
// archives written earlier would lose that field silently, as an absent key is no error.
constexpr const char* kIntermediateStateKey = "fileConversionIntermediateState";
constexpr const char* kErrorReasonKey = "fileTransferErrorReason";
constexpr const char* kExportFormatKey = "exportFormat";
constexpr const char* kExportLanguageKey = "exportLanguage";
constexpr const char* kConvertedFilenameKey = "convertedFilename";
constexpr const char* kTimestampKey = "timestamp";
constexpr const char* kUploadedAssetIDKey = "uploadedAssetID";

std::string ConversionFailureText(std::int64_t type) {
  if (type == KNFileTransferTypeCreate) return app::KNString::IDS_CREATE_FAILED_ERROR();
  if (type == KNFileTransferTypeExport) return app::KNString::IDS_EXPORT_FAILED_ERROR();
  return {};
}

// The file service's error code of a failure's body ({"error": {"code": ...}}).
std::optional<std::string> ServiceErrorCode(const platform::Error& error) {
  // No entry, an entry that is no dictionary, a missing code and a code that is no string all give
  // nullopt, which equals none of the caller's constants.
  const auto* body = error.UserInfoEntry<platform::settings::Value>("error");
  const auto* record = body ? body->dictionary() : nullptr;
  if (!record) return std::nullopt;
  auto it = (*record)->find("code");
  if (it == (*record)->end() || !it->second.string()) return std::nullopt;
  return *it->second.string();
}

}  // namespace

// Goes from the specific to the general: the service's named codes, then the 404 status, then one
// text for uploads and one for updates. QuotaExceeded gives the upload quota text for a new asset
// and the update quota text for an existing one.
std::string KNOutboxFailureReason(const platform::Error& error, bool new_asset) {
  if (error.domain() == SVServicesConstants::servicesErrorDomain) {
    const std::optional<std::string> code = ServiceErrorCode(error);
    if (code == SVServicesConstants::errorCodeQuotaExceeded || code == SVServicesConstants::errorCodeStorageLimitExceeded)
      return new_asset ? app::KNString::IDS_CLOUD_UPLOAD_QUOTA_ERROR()
                       : app::KNString::IDS_CLOUD_FILE_UPDATE_ERROR_QUOTA_EXCEEDED();
    if (code == SVServicesConstants::errorCodeDuplicateName) return app::KNString::IDS_CLOUD_UPLOAD_DUPLICATE_ERROR();
    if (code == SVServicesConstants::errorCodeIllegalName) return app::KNString::IDS_CLOUD_UPLOAD_FILENAME_ERROR();
    // Restricted to updates, where an existing asset can be missing; a new upload answered with
    // 404 gets the general upload text.
    if (!new_asset && error.code() == 404) return app::KNString::IDS_CLOUD_FILE_UPDATE_ERROR_FILE_NOT_FOUND();
  }
  return new_asset ? app::KNString::IDS_CLOUD_UPLOAD_ERROR() : app::KNString::IDS_CLOUD_FILE_UPDATE_ERROR();
}

void KNServicesOutboxQueueFileInfo::registerKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    SVRegisterServicesArchiveKinds();
    auto& kinds = pods::BBArchiveKinds::shared();
    auto decoder = [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr { return decode(coder); };
    kinds.registerKind(kKind, decoder);
    for (const char* legacy : kLegacyKinds) kinds.registerKind(legacy, decoder);
    // The legacy record name borrows the current one's decoder, so this look-up must follow
    // SVRegisterServicesArchiveKinds(); with no decoder found, the legacy name stays unregistered.
    if (auto metadata = kinds.decoderForKind(SVLanthorFileMetadata::kKind))
      kinds.registerKind(kLegacyMetadataKind, *metadata);
  });
}

KNServicesOutboxQueueFileInfo::KNServicesOutboxQueueFileInfo(const std::string& path,
                                                             const std::optional<std::string>& asset_id,
                                                             std::int64_t transfer_type,
                                                             std::int32_t last_viewed_page_index,
                                                             const std::optional<std::string>& bookmarks,
                                                             bool is_shared, const std::optional<std::string>& source)
    : KNServicesQueueFileInfo(path, asset_id, transfer_type, last_viewed_page_index, bookmarks, is_shared, source),
      fileTransferErrorReason(ConversionFailureText(transfer_type)) {}

std::shared_ptr<KNServicesOutboxQueueFileInfo> KNServicesOutboxQueueFileInfo::makeExport(
    const std::string& path, const std::optional<std::string>& asset_id, std::int64_t transfer_type,
    const std::optional<std::string>& export_format, const std::optional<std::string>& export_language,
    const std::optional<std::string>& source) {
  // The type is the caller's, so a creation can be made this way too and then starts with the
  // creation failure text.
  auto entry = std::make_shared<KNServicesOutboxQueueFileInfo>(path, asset_id, transfer_type, -1, std::string(),
                                                               false, source);
  entry->exportFormat = export_format;
  entry->exportLanguage = export_language;
  return entry;
}

// The task status is computed from the transfer status, so its observers have to be told here. The
// change must lie between the two notifications, which are sent even when the status is set to the
// value it already has.
void KNServicesOutboxQueueFileInfo::setFileTransferStatus(std::int64_t status) {
  WillChange(KNOutboxTaskConstants::taskStatusPropertyName());
  KNServicesQueueFileInfo::setFileTransferStatus(status);
  DidChange(KNOutboxTaskConstants::taskStatusPropertyName());
}

// Needs an entry owned by a shared_ptr, because of shared_from_this(). The callers set the reason
// first and lastError is set before the outbox is called, so the outbox finds both in place.
// Without a queue the failure is just kept in the entry.
void KNServicesOutboxQueueFileInfo::report(const platform::Error& error) {
  auto self = std::static_pointer_cast<KNServicesOutboxQueueFileInfo>(shared_from_this());
  lastError = error;
  if (auto outbox = queue()) outbox->transferFailedForFile(self, error);
}

// Works in either direction: with uploadedAssetID "asset-2" here and assetID "asset-2" on the
// other, or the reverse, the answer is true. Two unequal entries that merely share an
// uploadedAssetID do not match by that alone.
bool KNServicesOutboxQueueFileInfo::isSameDocument(const KNServicesQueueFileInfo& other) const {
  if (isEqual(other)) return true;
  const auto became = [](const KNServicesQueueFileInfo& entry) -> std::string {
    const auto* outbox = dynamic_cast<const KNServicesOutboxQueueFileInfo*>(&entry);
    return outbox && outbox->uploadedAssetID ? *outbox->uploadedAssetID : std::string();
  };
  const std::string mine = became(*this), theirs = became(other);
  // Without the empty checks, an entry with no uploaded id would match an entry whose asset id is
  // empty.
  return (!mine.empty() && mine == other.assetID()) || (!theirs.empty() && theirs == assetID());
}

void KNServicesOutboxQueueFileInfo::saveFailedWithError(const platform::Error& error) {
  fileTransferErrorReason = KNOutboxFailureReason(error, false);
  report(error);
}

void KNServicesOutboxQueueFileInfo::uploadFailedWithError(const platform::Error& error) {
  fileTransferErrorReason = KNOutboxFailureReason(error, true);
  report(error);
}

// A field added here needs its counterpart in decode() and copy(). Optional fields are written
// when present, so their absence survives the round trip.
void KNServicesOutboxQueueFileInfo::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  KNServicesQueueFileInfo::encodeWithCoder(coder);
  coder.encodeInt64(kIntermediateStateKey, fileConversionIntermediateState);
  coder.encodeString(kErrorReasonKey, fileTransferErrorReason);
  if (exportFormat) coder.encodeString(kExportFormatKey, *exportFormat);
  if (exportLanguage) coder.encodeString(kExportLanguageKey, *exportLanguage);
  if (convertedFilename) coder.encodeString(kConvertedFilenameKey, *convertedFilename);
  if (timestamp) coder.encodeDate(kTimestampKey, *timestamp);
  if (uploadedAssetID) coder.encodeString(kUploadedAssetIDKey, *uploadedAssetID);
}

// One unreadable field gives up the whole entry: the reason is logged and null returned, rather
// than an entry with a part missing.
std::shared_ptr<KNServicesOutboxQueueFileInfo> KNServicesOutboxQueueFileInfo::decode(pods::BBKeyedUnarchiver& coder) {
  auto entry = std::make_shared<KNServicesOutboxQueueFileInfo>();
  std::string why;
  auto refuse = [&why](const char* reason) -> std::shared_ptr<KNServicesOutboxQueueFileInfo> {
    if (reason) why = reason;
    KNWorkflowsLog("Outbox: an entry was dropped: " + why);
    return nullptr;
  };
  // decodeQueueFields() has been given why for its reason, so the null passed here keeps that
  // text.
  if (!entry->decodeQueueFields(coder, &why)) return refuse(nullptr);
  // Present values of another type than their own make the entry unreadable.
  auto string_field = [&coder](const char* key, std::optional<std::string>& field) {
    // True means usable, not present: an absent or null value leaves the field untouched.
    const platform::settings::Value* raw = coder.decodeValue(key);
    if (!raw || raw->is_null()) return true;
    if (!raw->string()) return false;
    field = *raw->string();
    return true;
  };
  const platform::settings::Value* state = coder.decodeValue(kIntermediateStateKey);
  if (state && !state->is_number()) return refuse("its conversion state is not a number");
  entry->fileConversionIntermediateState = coder.decodeInt64(kIntermediateStateKey);
  std::optional<std::string> reason;
  if (!string_field(kErrorReasonKey, reason) || !string_field(kExportFormatKey, entry->exportFormat) ||
      !string_field(kExportLanguageKey, entry->exportLanguage) ||
      !string_field(kConvertedFilenameKey, entry->convertedFilename) ||
      !string_field(kUploadedAssetIDKey, entry->uploadedAssetID))
    return refuse("a text field is not a string");
  entry->fileTransferErrorReason = reason.value_or("");
  // Asking for the key first tells a missing time stamp, which is fine, from a stored value that
  // is no date.
  if (coder.containsValueForKey(kTimestampKey)) {
    entry->timestamp = coder.decodeDate(kTimestampKey);
    if (!entry->timestamp) return refuse("its time stamp is not a date");
  }
  return entry;
}

// The copy starts from default values, so it has a transferProgress object of its own and carries
// no lastError or uploadedPath.
std::shared_ptr<app::PKNFileInfo> KNServicesOutboxQueueFileInfo::copy() const {
  auto other = std::make_shared<KNServicesOutboxQueueFileInfo>();
  copyQueueFieldsTo(*other);
  other->fileConversionIntermediateState = fileConversionIntermediateState;
  other->fileTransferErrorReason = fileTransferErrorReason;
  other->exportFormat = exportFormat;
  other->exportLanguage = exportLanguage;
  other->convertedFilename = convertedFilename;
  other->timestamp = timestamp;
  other->uploadedAssetID = uploadedAssetID;
  return other;
}

std::optional<std::string> KNServicesOutboxQueueFileInfo::taskCategory() const {
  const std::int64_t type = fileTransferType();
  if (type == KNFileTransferTypeExport || type == KNFileTransferTypeCreate)
    return KNOutboxTaskConstants::taskCategoryConversion();
  if (type == KNFileTransferTypeUpload || type == KNFileTransferTypeUpdate)
    return KNOutboxTaskConstants::taskCategoryUpload();
  return KNOutboxTaskConstants::taskCategoryUnknown();
}

// These are task states, not the transfer states of similar name: KNFileTransferStatusInterrupted
// maps to the task state in progress, so such an entry cannot be executed.
bool KNServicesOutboxQueueFileInfo::canExecute() const {
  const std::int64_t s = taskStatus();
  return s == KNOutboxTaskStatusPending || s == KNOutboxTaskStatusNetworkFailed || s == KNOutboxTaskStatusInterrupted;
}

// Wider than the pending state alone: an entry that failed on the network counts as pending and as
// a recoverable failure at once.
bool KNServicesOutboxQueueFileInfo::statusPending() const { return canExecute(); }

bool KNServicesOutboxQueueFileInfo::statusPermanentFailure() const {
  const std::int64_t s = taskStatus();
  return s == KNOutboxTaskStatusFailed || s == KNOutboxTaskStatusCancelled;
}

bool KNServicesOutboxQueueFileInfo::statusRecoverableFailure() const {
  const std::int64_t s = taskStatus();
  return s == KNOutboxTaskStatusNetworkFailed || s == KNOutboxTaskStatusInterrupted;
}

std::string KNServicesOutboxQueueFileInfo::statusText() const {
  return KNOutboxStatusText(*this, taskStatus(), fileTransferErrorReason);
}

}  // namespace folivo
