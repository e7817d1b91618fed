// The library's reader over a client stream. The client hands each image a
// table of nine stream functions and its own stream object; JP2KStream keeps
// the position and turns the table's answers into the library's rules
// (origins 0 current, 1 start, 2 end; negative results are failures).
#pragma once

#include <cstdint>

// The client's stream table, in slot order.
struct JP2KStreamCallbacks {
  // (client stream object, mode 0 read / 1 write) -> handle for slots 1 to 4; null fails.
  void* (*open)(void* clientStream, int mode);
  int (*close)(void* handle);
  // Bytes read, negative on failure.
  std::int64_t (*read)(void* handle, void* buffer, std::int64_t count);
  std::int64_t (*write)(void* handle, const void* buffer, std::int64_t count);
  // New position, negative on failure; origin 0 current, 1 start, 2 end.
  std::int64_t (*seek)(void* handle, int origin, std::int64_t offset);
  std::int64_t (*tell)(void* clientStream);
  int (*isSeekable)(void* clientStream);
  int (*canRead)(void* clientStream);
  int (*canWrite)(void* clientStream);
};

enum JP2KSeekOrigin : int { kJP2KSeekCurrent = 0, kJP2KSeekStart = 1, kJP2KSeekEnd = 2 };

// Negative seek results.
inline constexpr std::int64_t kJP2KSeekInvalidPosition = -8;
inline constexpr std::int64_t kJP2KSeekNotSeekable = -4;

struct JP2KStream {
  void* clientStream = nullptr;
  const JP2KStreamCallbacks* callbacks = nullptr;
  void* handle = nullptr;
  std::int64_t position = 0;
  bool seekable = false;
  bool readOnly = false;
  bool writeOnly = false;
  int mode = 0;

  // 0, or 15 for a missing object or table, a mode the stream cannot serve or
  // a failed open.
  int Open(void* client, const JP2KStreamCallbacks* table, int openMode);
  void Close();
  bool IsSeekable() const { return seekable; }
  // Bytes read, or a negative failure; a short count means the data ended.
  std::int64_t Read(void* buffer, std::int64_t count);
  std::int64_t Seek(int origin, std::int64_t offset);
  std::int64_t Position() const { return position; }
};
