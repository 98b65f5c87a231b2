// The POSIX disk's open file: reads straight from the descriptor, writes through a buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/disk.h"

namespace mailpal::posix {

// What the open knows of the file without asking again: the status it took of a file opened
// for reading, or what a create made.
struct FileKnown {
  std::optional<FileTime> time;  // until the first read or mtime()
  std::optional<int64_t> size;   // until the first read
  std::optional<uint32_t> permissions;
  std::optional<FileOwner> owner;
};

// The File of an open descriptor, which it closes.
std::unique_ptr<File> posix_file(int fd, bool writing, FileKnown known = {});

}  // namespace mailpal::posix
