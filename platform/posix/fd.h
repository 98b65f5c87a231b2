// The small descriptor and path helpers the POSIX disk is made of: errors, paths joined as
// text, entries looked at without following links, and the open that never blocks.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/disk.h"
#include "platform/result.h"

struct stat;

namespace mailpal::posix {

Error last_error();
std::string join(const std::string& folder, std::string_view name);
const char* or_dot(const std::string& folder);
// 0 when the entry exists (a symbolic link counts, whatever it points to), else the errno.
int entry_error(const std::string& path);
// The status of the entry name in dir, a link's own: 0, or the errno.
int entry_error_at(int dir, const std::string& name);
// A folder whose owner write bit is clear takes no new entries, as on DOS, also for root.
bool folder_refuses(const std::string& folder);
FileTime file_time(const struct stat& st);
// Opens without blocking, then makes the descriptor blocking again (see fd.cc). A path
// relative to dir, a folder's descriptor, or to the current folder (AT_FDCWD). Leaves the
// status of the open file in st; -1 with errno set on failure.
int open_file(int dir, const std::string& path, int flags, struct stat& st, mode_t mode = 0);
int open_file(const std::string& path, int flags, struct stat& st, mode_t mode = 0);
// The error of a failed open_file: a link refused is said as such.
Error open_error();
// Writes all of buf; EINTR is not retried (see fd.cc).
Status write_all(int fd, const char* buf, size_t n);

}  // namespace mailpal::posix
