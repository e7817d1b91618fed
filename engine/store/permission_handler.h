// What the document permits: the restrictions that signatures put on it
// (the certifying signature's DocMDP permissions, the locks of signature
// fields, the usage rights a usage-rights signature grants), kept as two
// small matrices of objects by operations, and the permission bits of the
// security handler (every bit for the owner), with every edit withdrawn
// from the cover document of an encrypted payload.
//
// Each matrix is built once, on its first query, from the catalog at that
// moment; a build that fails leaves the cells it already restricted at 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/store/dictionary.h"

namespace morvane {
struct MorvaneAppTraits;
}

namespace morvane::pdf::store {
class Store;
}

namespace morvane::pdf::permissions {

// Objects and operations of a query, and its answers.
enum PermissionObject : std::int32_t { kDocument = 0, kAnnotations = 1, kFormFields = 2 };
enum PermissionOperation : std::int32_t {
  kCreate = 0,
  kDelete = 1,
  kModify = 2,
  kCopy = 3,
  kPrintHighQuality = 4,
  kPrint = 5,
  kFillIn = 6,
};
inline constexpr std::int32_t kRefused = 0;
inline constexpr std::int32_t kAllowed = 1;
inline constexpr std::int32_t kObjectOutOfRange = 2;
inline constexpr std::int32_t kOperationNotApplicable = 3;

// Rows of objects, cells of operations, each 1 (allowed) or 0.
using PermissionMatrix = std::array<std::array<std::uint8_t, 7>, 3>;

template <class AppTraits>
class PermissionHandler {
 public:
  explicit PermissionHandler(store::Dictionary catalog) : catalog_(std::move(catalog)) {}
  virtual ~PermissionHandler() = default;
  PermissionHandler(const PermissionHandler&) = delete;
  PermissionHandler& operator=(const PermissionHandler&) = delete;

  // The cell of matrix A (usage rights included) or B (without): 0 or 1,
  // or 2 / 3 for an object / operation out of range.
  virtual std::int32_t Permission(std::int32_t object, std::int32_t operation);
  virtual std::int32_t PermissionWithoutUsageRights(std::int32_t object, std::int32_t operation);

 private:
  std::int32_t Cell(std::unique_ptr<PermissionMatrix>& matrix, bool usage_rights,
                    std::int32_t object, std::int32_t operation);
  void Build(PermissionMatrix& matrix, bool usage_rights);

  store::Dictionary catalog_;
  std::unique_ptr<PermissionMatrix> with_usage_rights_;
  std::unique_ptr<PermissionMatrix> without_usage_rights_;
};

// The document's answer: the matrix's, and a 1 there confirmed by the
// security handler's bits. Malformed dictionaries are mvk::corrupt_data; a
// store without security handler mvk::unknown.
std::int32_t QueryPermission(store::Store& store, std::int32_t object, std::int32_t operation,
                             bool without_usage_rights);

// The security handler's part alone, for a matrix answer of 1: bits is
// the handler's permission word, open whether the document is not the
// cover of an encrypted payload. Document modify is bit 4; annotations
// bit 6; fields bits 6 and 4 to change them, bit 6 or 9 to fill them in.
std::int32_t SecurityHandlerAnswer(std::int32_t bits, bool open, std::int32_t object,
                                   std::int32_t operation);

}  // namespace morvane::pdf::permissions
