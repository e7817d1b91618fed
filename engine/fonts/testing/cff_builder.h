// Test support only (used by the *_test.cpp files of engine/fonts): writes
// small CFF fonts in memory, computing every offset, so that a test states
// the DICT entries, charstrings, charset and damage it needs in a few lines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

namespace morvane::fonts::testing {

// DICT operands and operators.
inline std::string DictInt(std::int32_t v) {  // always the 5-byte form
  const auto u = static_cast<std::uint32_t>(v);
  return std::string{char(29), char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}
inline std::string DictOp(int op) {
  return op >= 1200 ? std::string{char(12), char(op - 1200)} : std::string(1, char(op));
}
// A real operand written as its nibbles ("1.25e-3" and the like).
inline std::string DictReal(const std::string& text) {
  std::vector<int> nibbles;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') nibbles.push_back(c - '0');
    else if (c == '.') nibbles.push_back(0xa);
    else if (c == '-' && i == 0) nibbles.push_back(0xe);
    else if ((c == 'e' || c == 'E') && i + 1 < text.size() && text[i + 1] == '-') {
      nibbles.push_back(0xc);
      ++i;
    } else if (c == 'e' || c == 'E') nibbles.push_back(0xb);
  }
  nibbles.push_back(0xf);
  if (nibbles.size() % 2) nibbles.push_back(0xf);
  std::string out(1, char(30));
  for (std::size_t i = 0; i < nibbles.size(); i += 2) out += char(nibbles[i] << 4 | nibbles[i + 1]);
  return out;
}

// Charstring numbers and operators (Type 2 forms).
inline std::string CsInt(int v) {
  if (v >= -107 && v <= 107) return std::string(1, char(v + 139));
  if (v >= 108 && v <= 1131) {
    v -= 108;
    return std::string{char((v >> 8) + 247), char(v & 255)};
  }
  if (v >= -1131 && v <= -108) {
    v = -v - 108;
    return std::string{char((v >> 8) + 251), char(v & 255)};
  }
  return std::string{char(28), char(v >> 8), char(v)};
}
inline std::string CsOp(int op) {
  return op >= 1200 ? std::string{char(12), char(op - 1200)} : std::string(1, char(op));
}

// An INDEX of the items with the given offset size (0: the smallest fit).
inline std::string CffIndexBytes(const std::vector<std::string>& items, int offset_size = 0) {
  std::string out{char(items.size() >> 8), char(items.size())};
  if (items.empty()) return out;
  std::size_t total = 1;
  for (const auto& item : items) total += item.size();
  if (offset_size == 0) offset_size = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
  out += char(offset_size);
  std::size_t offset = 1;
  auto put = [&](std::size_t v) {
    for (int i = offset_size - 1; i >= 0; --i) out += char(v >> (8 * i));
  };
  put(offset);
  for (const auto& item : items) put(offset += item.size());
  for (const auto& item : items) out += item;
  return out;
}

struct CffBuilder {
  std::vector<std::string> names = {"TestFont"};
  std::string top_dict;  // entries besides the offsets this builder writes
  std::vector<std::string> strings;
  std::vector<std::string> global_subrs;
  std::vector<std::string> char_strings = {CsOp(14)};
  int char_strings_offset_size = 0;  // 0: the smallest that fits
  std::string private_dict;
  std::vector<std::string> local_subrs;
  std::optional<std::string> charset;   // format byte and data; else predefined
  std::optional<std::string> encoding;  // format byte and data; else Standard
  // CID-keyed: ROS is written, one FD (with its own Private) per entry.
  bool cid = false;
  std::vector<std::string> fd_dicts;
  std::vector<std::string> fd_privates;
  std::string fd_select;  // format byte and data

  std::string Build() const {
    // Everything after the top DICT, laid out once its size is known; the
    // offsets are 5-byte operands, so the size does not depend on them.
    auto top_bytes = [&](std::size_t base, std::size_t& cs, std::size_t& priv, std::size_t& subrs,
                         std::size_t& chs, std::size_t& enc, std::size_t& fda, std::size_t& fds,
                         std::size_t& end, std::string& tail) {
      std::string dict;
      if (cid) dict += DictInt(0) + DictInt(0) + DictInt(0) + DictOp(1230);
      dict += top_dict;
      std::string after;
      std::size_t at = base;
      // Layout of what follows the top DICT INDEX.
      std::string strings_index = CffIndexBytes(strings);
      std::string gsubrs_index = CffIndexBytes(global_subrs);
      at += strings_index.size() + gsubrs_index.size();
      after += strings_index + gsubrs_index;
      cs = at;
      const std::string cs_index = CffIndexBytes(char_strings, char_strings_offset_size);
      after += cs_index;
      at += cs_index.size();
      priv = at;
      after += private_dict;
      at += private_dict.size();
      subrs = at;
      if (!local_subrs.empty()) {
        const std::string s = CffIndexBytes(local_subrs);
        after += s;
        at += s.size();
      }
      chs = at;
      if (charset) {
        after += *charset;
        at += charset->size();
      }
      enc = at;
      if (encoding) {
        after += *encoding;
        at += encoding->size();
      }
      fda = at;
      std::vector<std::string> fds_dicts;
      if (cid) {
        // FD dicts point at their privates, laid out after the FDSelect.
        std::vector<std::string> provisional;
        for (std::size_t i = 0; i < fd_dicts.size(); ++i)
          provisional.push_back(fd_dicts[i] + DictInt(0) + DictInt(0) + DictOp(18));
        const std::size_t fd_index_size = CffIndexBytes(provisional).size();
        fds = fda + fd_index_size;
        std::size_t p = fds + fd_select.size();
        for (std::size_t i = 0; i < fd_dicts.size(); ++i) {
          const std::string& pd = i < fd_privates.size() ? fd_privates[i] : std::string();
          fds_dicts.push_back(fd_dicts[i] + DictInt(static_cast<std::int32_t>(pd.size())) +
                              DictInt(static_cast<std::int32_t>(p)) + DictOp(18));
          p += pd.size();
        }
        after += CffIndexBytes(fds_dicts) + fd_select;
        for (std::size_t i = 0; i < fd_dicts.size(); ++i)
          if (i < fd_privates.size()) after += fd_privates[i];
      }
      end = base + after.size();
      tail = after;
      dict += DictInt(static_cast<std::int32_t>(cs)) + DictOp(17);
      if (!cid)
        dict += DictInt(static_cast<std::int32_t>(private_dict.size())) +
                DictInt(static_cast<std::int32_t>(priv)) + DictOp(18);
      if (charset) dict += DictInt(static_cast<std::int32_t>(chs)) + DictOp(15);
      if (encoding) dict += DictInt(static_cast<std::int32_t>(enc)) + DictOp(16);
      if (cid) {
        dict += DictInt(static_cast<std::int32_t>(fda)) + DictOp(1236);
        dict += DictInt(static_cast<std::int32_t>(fds)) + DictOp(1237);
      }
      return dict;
    };
    const std::string header{1, 0, 4, 4};
    const std::string name_index = CffIndexBytes(names);
    std::size_t cs, priv, subrs, chs, enc, fda, fds, end;
    std::string tail;
    // First pass for the top DICT's size, second with the real base.
    std::string dict = top_bytes(0, cs, priv, subrs, chs, enc, fda, fds, end, tail);
    const std::size_t base = header.size() + name_index.size() + CffIndexBytes({dict}).size();
    dict = top_bytes(base, cs, priv, subrs, chs, enc, fda, fds, end, tail);
    return header + name_index + CffIndexBytes({dict}) + tail;
  }

};

// Private DICT entries followed by a Subrs entry pointing just past the
// DICT, where the builder puts the local Subrs INDEX.
inline std::string PrivateWithSubrs(const std::string& entries) {
  return entries + DictInt(static_cast<std::int32_t>(entries.size() + 6)) + DictOp(19);
}

inline std::shared_ptr<mvk::data_store> StoreOf(const std::string& bytes) {
  return mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
}

}  // namespace morvane::fonts::testing
