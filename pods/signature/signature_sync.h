// The user's one saved signature, kept in step with the signature profile
// of the e-sign service: a local cache (in the delegate's store) with the
// date of the last version both sides know, compared with the profile's
// date to upload, download, delete the server's copy or do nothing. The
// signing tools save, delete and fetch through the same object; a fetch
// hands out the drawing trimmed to its ink with its content stream, or the
// image. Everything runs on the main loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/image/image.h"
#include "pods/building-blocks/prefs.h"
#include "pods/signature/signature_profile_client.h"
#include "pods/signature/signature_sync_delegate.h"
#include "pods/signature/signature_vector_data.h"

namespace pods {

inline const BBPref<PrefKind::kBoolean> kSignatureSyncSaveSignature{"signatureSyncSaveSignature", true};
inline const BBPref<PrefKind::kBoolean> kSignatureSyncPendingRetry{"signatureSyncPendingRetry", false};

template <class T>
struct SignatureCacheRead {
  T value{};
  std::optional<platform::Error> error;
};

class ZFKSignatureSync : public std::enable_shared_from_this<ZFKSignatureSync> {
 public:
  enum Mode { kAccurate = 0, kPerformant = 1 };
  using Completion = std::function<void(std::optional<platform::Error>)>;
  using FetchCompletion =
      std::function<void(std::shared_ptr<ZFSignatureVectorRenderData>, std::shared_ptr<ZFSignaturePDFStreamData>,
                         std::optional<platform::Image>, std::optional<platform::Error>)>;
  using WallClock = std::function<double()>;

  static constexpr const char* signatureSyncErrorDomain() { return "ZFKSignatureSync.signatureSyncErrorDomain"; }
  static constexpr long signatureSyncTimeoutExpiredCode = 1;
  static constexpr long signatureSyncNotSignedInCode = 2;
  // The store could not be read, or held a record that is none.
  static constexpr long signatureSyncStoreUnreadableCode = 3;
  static constexpr const char* cacheImageKey() { return "ZFKSignatureSync.cacheImageKey"; }
  static constexpr const char* cacheVectorKey() { return "ZFKSignatureSync.cacheVectorKey"; }
  static constexpr const char* cachePDFStreamDataKey() { return "ZFKSignatureSync.cachePDFStreamDataKey"; }
  static constexpr const char* cacheTrimmedVectorKey() { return "ZFKSignatureSync.cacheTrimmedVectorKey"; }
  static constexpr const char* cacheTrimmedPDFStreamDataKey() { return "ZFKSignatureSync.cacheTrimmedPDFStreamDataKey"; }
  // The mark of a local delete not yet confirmed by the service: only it
  // lets a sync delete the server's signature.
  static constexpr const char* cacheLocalDeleteKey() { return "ZFKSignatureSync.cacheLocalDeleteKey"; }
  // The mark of a signature the profile brought in (a download), which a
  // sign-out takes away; one made on this computer has none and stays.
  static constexpr const char* cacheFromProfileKey() { return "ZFKSignatureSync.cacheFromProfileKey"; }
  static constexpr double cacheRecentEnoughSeconds = 5.0;
  // Bounds on what a download may bring: the render object's JSON and the
  // image's pixels.
  static constexpr std::size_t kMaxProfileBytes = 4u << 20;
  static constexpr std::uint64_t kMaxImagePixels = 25'000'000;

  // wall_clock: seconds since 1970 (the system's when empty); reachable:
  // whether the network answers (platform::net::Reachability's when empty).
  static std::shared_ptr<ZFKSignatureSync> initWithAPI(std::shared_ptr<SignatureProfileClient> api, int mode,
                                                       double wait_timeout, WallClock wall_clock = {},
                                                       std::function<bool()> reachable = {});
  ~ZFKSignatureSync();

  void setDelegate(std::weak_ptr<ZFKSignatureSyncDelegate> delegate) { delegate_ = std::move(delegate); }
  int mode() const { return mode_; }
  double waitTimeout() const { return wait_timeout_; }
  bool diagnosticLastSyncHadNewResults() const { return had_new_results_; }
  bool syncInProgress() const { return in_progress_; }

  void synchronizeWithCompletion(Completion completion);
  // The pending retry, when the network answers again.
  void restartPendingSyncIfReachable();
  bool saveSignature() const { return kSignatureSyncSaveSignature.get(); }
  void setSaveSignature(bool save);

  // The cached items (nothing without a delegate).
  SignatureCacheRead<std::optional<platform::Image>> cachedImage();
  SignatureCacheRead<std::shared_ptr<ZFSignatureVectorRenderData>> cachedVector();
  SignatureCacheRead<std::shared_ptr<ZFSignaturePDFStreamData>> cachedPDFStream();
  SignatureCacheRead<std::shared_ptr<ZFSignatureVectorRenderData>> cachedTrimmedVector();
  SignatureCacheRead<std::shared_ptr<ZFSignaturePDFStreamData>> cachedTrimmedPDFStream();
  std::optional<double> cachedTimestamp();
  void setCachedImage(const std::optional<platform::Image>& image);
  void setCachedVector(const std::shared_ptr<ZFSignatureVectorRenderData>& vector);
  void setCachedPDFStream(const std::shared_ptr<ZFSignaturePDFStreamData>& stream);
  void setCachedTrimmedVector(const std::shared_ptr<ZFSignatureVectorRenderData>& vector);
  void setCachedTrimmedPDFStream(const std::shared_ptr<ZFSignaturePDFStreamData>& stream);
  void setCachedTimestamp(std::optional<double> date);
  void clearCachedData();
  // At sign-out: the signature the profile brought in goes, with its date,
  // so that the next sign-in asks the profile afresh; a signature made on
  // this computer stays, offered and kept as before any sign-in. True when
  // one went. A store that cannot be read keeps what it holds.
  bool forgetProfileSignature();

  // Local updates and fetch.
  void putSignatureVectorData(const std::shared_ptr<ZFSignatureVectorRenderData>& vector,
                              const std::shared_ptr<ZFSignaturePDFStreamData>& pdf, Completion completion);
  void putSignatureImageData(const platform::Image& image, Completion completion);
  void deleteSignatureWithCompletion(Completion completion);
  void forceSyncWithCompletion(Completion completion);
  void fetchSignatureWithCompletion(FetchCompletion completion);
  // Whether a signature exists; it only looks, never using up a signature
  // kept in memory only.
  void hasSignature(std::function<void(bool, std::optional<platform::Error>)> completion);
  void logDiagnostic(const std::string& text);

  const std::shared_ptr<ZFSignatureVectorRenderData>& transientVectorSignature() const { return transient_vector_; }
  const std::optional<platform::Image>& transientImageSignature() const { return transient_image_; }

 private:
  ZFKSignatureSync() = default;
  std::shared_ptr<ZFKSignatureSyncDelegate> Delegate() const { return delegate_.lock(); }
  void Access();
  void EndAccess(std::optional<platform::Error> error);
  void Attempt(std::function<void(std::optional<platform::Error>, bool)> done);
  void Upload(const std::optional<platform::Image>& image, const std::shared_ptr<ZFSignatureVectorRenderData>& vector,
              bool server_has, std::function<void(std::optional<platform::Error>, bool)> marked);
  void Download(const std::optional<SignatureProfile>& profile, std::optional<double> server_date,
                std::function<void(std::optional<platform::Error>, bool)> marked);
  void AfterUpload(std::optional<platform::Error> error, std::function<void(std::optional<platform::Error>, bool)> marked);
  void LocalUpdate(const std::shared_ptr<ZFSignatureVectorRenderData>& vector,
                   const std::shared_ptr<ZFSignaturePDFStreamData>& pdf, const std::optional<platform::Image>& image,
                   Completion completion);
  void Fetch(bool consume, FetchCompletion completion);
  void Deliver(bool consume, FetchCompletion completion, std::optional<platform::Error> error);
  void Store(const char* key, const std::optional<std::string>& bytes);
  SignatureCacheRead<std::optional<std::string>> Read(const char* key);
  template <class T>
  SignatureCacheRead<std::shared_ptr<T>> ReadRecord(const char* key);

  std::shared_ptr<SignatureProfileClient> api_;
  std::weak_ptr<ZFKSignatureSyncDelegate> delegate_;
  int mode_ = kAccurate;
  double wait_timeout_ = 0;
  WallClock wall_clock_;
  std::function<bool()> reachable_;
  int reachability_token_ = 0;
  bool had_new_results_ = false;
  bool in_progress_ = false;
  std::vector<Completion> waiting_;
  std::shared_ptr<ZFSignatureVectorRenderData> transient_vector_;
  std::optional<platform::Image> transient_image_;
};

}  // namespace pods
