// nq::Data: bytes as they cross the document API, a pair {data manager,
// handle}. Data over a uft buffer holds it (retained and pinned); data over
// caller memory is transient (the handle points at a {bytes, length}
// record inside this object), and any copy of it owns a private buffer, so
// the caller's memory may go as soon as the call that handed it over
// returns. Streams hand their blocks over as transient data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "docapi/nq/data_manager.h"
#include "docapi/uft/value.h"

namespace nq {

class Data {
 public:
  Data() noexcept = default;
  // A buffer value is held with the buffer manager, a string value with the
  // string manager; null (or anything else) gives empty data.
  Data(const uft::Value& value);  // NOLINT(google-explicit-constructor)
  // Transient data over caller memory; a null pointer gives empty data.
  Data(const void* bytes, std::size_t length);
  Data(const Data& other);
  Data& operator=(const Data& other);
  ~Data();

  bool isEmpty() const { return length() == 0; }
  std::size_t length() const;
  const std::uint8_t* data() const;
  std::span<const std::uint8_t> bytes() const { return {data(), length()}; }
  bool isTransient() const;

  const DataPair& pair() const { return pair_; }

 private:
  DataPair pair_;
  TransientDataManager::Record record_{nullptr, 0};
};

}  // namespace nq
