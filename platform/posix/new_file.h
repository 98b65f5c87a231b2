// New files on the POSIX disk: the bits, owner and ACL a create gives them, and the opens for
// writing that make a file or take the one there.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/disk.h"
#include "platform/dos/dos_path.h"
#include "platform/posix/posix_disk.h"

struct stat;

namespace mailpal::posix {

// Creates name (relative to dir) for writing in the folder whose status is given, unless the
// folder refuses new entries; folder_path names the same folder as dir, for its ACL (nullptr:
// the folder of name).
Result<std::unique_ptr<File>> create_in_folder(int dir, const std::string& name,
                                               const std::string* folder_path,
                                               const struct stat& folder,
                                               std::optional<uint32_t> permissions,
                                               PosixDisk::Creator& creator);
// The exclusive create of a name without letters in a folder there as spelled; nothing when
// the path is not of that kind and the walk must decide.
std::optional<Result<std::unique_ptr<File>>> create_letterless(const DosPath& dp,
                                                               std::optional<uint32_t> permissions,
                                                               PosixDisk::Creator& creator);
// Opens for writing what the walk found, or makes it.
Result<std::unique_ptr<File>> open_for_writing(PosixDisk::HostPath h, OpenMode mode,
                                               std::optional<uint32_t> permissions,
                                               PosixDisk::Creator& creator);

}  // namespace mailpal::posix
