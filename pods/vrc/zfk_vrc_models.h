// The conversion service's wire objects, each over one JSON object whose
// keys are the property names: the base URIs of discovery, the asset
// reference naming a file, the Dravo and Olvex request bodies, and the
// conversion answer with its result files. Setting a property to nothing
// removes its key (an unset key is absent from the body, never null); a
// member of another JSON type reads as nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/value.h"

namespace pods {

class ZFKVRCModel {
 public:
  ZFKVRCModel() = default;
  explicit ZFKVRCModel(platform::settings::Dictionary dictionary) : dict_(std::move(dictionary)) {}
  const platform::settings::Dictionary& dict() const { return dict_; }

 protected:
  std::optional<std::string> text(const char* key) const;
  void setText(const char* key, const std::optional<std::string>& value);
  std::optional<bool> flag(const char* key) const;
  void setFlag(const char* key, const std::optional<bool>& value);
  std::optional<platform::settings::Dictionary> object(const char* key) const;
  void setObject(const char* key, const std::optional<platform::settings::Dictionary>& value);

  platform::settings::Dictionary dict_;
};

#define ZFK_VRC_TEXT(name)                                                   \
  std::optional<std::string> name() const { return text(#name); }           \
  void set_##name(const std::optional<std::string>& value) { setText(#name, value); }
#define ZFK_VRC_FLAG(name)                                                   \
  std::optional<bool> name() const { return flag(#name); }                  \
  void set_##name(const std::optional<bool>& value) { setFlag(#name, value); }

class ZFKVRCBaseUrisResponse : public ZFKVRCModel {
 public:
  using ZFKVRCModel::ZFKVRCModel;
  ZFK_VRC_TEXT(api)
  ZFK_VRC_TEXT(lanthor)
  ZFK_VRC_TEXT(ims)
  ZFK_VRC_TEXT(impcontext)
  ZFK_VRC_TEXT(prefs)
  ZFK_VRC_TEXT(users)
  ZFK_VRC_TEXT(health)
};

class ZFKVRCAssetSpec : public ZFKVRCModel {
 public:
  using ZFKVRCModel::ZFKVRCModel;
  static constexpr const char* sourceTypeAssetId = "assetId";
  static constexpr const char* sourceTypeURI = "URI";
  ZFK_VRC_TEXT(source)
  ZFK_VRC_TEXT(sourceType)
  ZFK_VRC_TEXT(include)
};

class ZFKVRCAssetInfo : public ZFKVRCModel {
 public:
  using ZFKVRCModel::ZFKVRCModel;
  ZFK_VRC_TEXT(name)
  ZFK_VRC_TEXT(mimetype)
  // The store's folder the result was put in, when the service put it in
  // the store.
  ZFK_VRC_TEXT(parent_id)
  // A number or a decimal text; a negative value, or anything else, is 0.
  std::uint64_t size() const;
  std::optional<ZFKVRCAssetSpec> asset() const;
};

class ZFKVRCConversionResponse : public ZFKVRCModel {
 public:
  using ZFKVRCModel::ZFKVRCModel;
  ZFK_VRC_TEXT(job)
  // The result files in the answer's order (elements that are not objects left out).
  std::vector<ZFKVRCAssetInfo> assets() const;
};

// The members both request bodies share.
class ZFKVRCConversionRequest : public ZFKVRCModel {
 public:
  using ZFKVRCModel::ZFKVRCModel;
  static constexpr const char* outputModeAsset = "asset";
  ZFK_VRC_TEXT(name)
  ZFK_VRC_FLAG(doOCR)
  ZFK_VRC_TEXT(ocrLang)
  ZFK_VRC_FLAG(synchronous)
  ZFK_VRC_TEXT(output_mode)
  ZFK_VRC_TEXT(outputType)
  ZFK_VRC_TEXT(destinationFolderId)
  ZFK_VRC_FLAG(sendEmailOnError)
  std::optional<ZFKVRCAssetSpec> asset() const;
  void set_asset(const std::optional<ZFKVRCAssetSpec>& asset);
};

class ZFKVRCDravoRequest : public ZFKVRCConversionRequest {
 public:
  using ZFKVRCConversionRequest::ZFKVRCConversionRequest;
  static constexpr const char* onDupNameAutoRename = "auto_rename";
  static constexpr const char* onDupNameOverwrite = "overwrite";
  static constexpr const char* onDupNameError = "error";
  ZFK_VRC_TEXT(srcFormat)
  ZFK_VRC_TEXT(onDupName)
};

class ZFKVRCOlvexRequest : public ZFKVRCConversionRequest {
 public:
  using ZFKVRCConversionRequest::ZFKVRCConversionRequest;
  ZFK_VRC_TEXT(format)
};

#undef ZFK_VRC_TEXT
#undef ZFK_VRC_FLAG

}  // namespace pods
