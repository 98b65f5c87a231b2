#include "platform/disk.h"

namespace mailpal {

Result<std::string> read_prefix(Disk& disk, std::string_view path, size_t n) {
  auto file = disk.open(path, OpenMode::kRead);
  if (!file.ok()) return file.error();
  std::string bytes(n, '\0');
  size_t got = 0;
  while (got < n) {
    auto r = (*file)->read(bytes.data() + got, n - got);
    if (!r.ok()) return r.error();
    if (*r == 0) break;
    got += *r;
  }
  (*file)->close();  // nothing was written, so closing reports nothing worth a failure
  bytes.resize(got);
  return bytes;
}

FileTime round_down_to_step(FileTime t, int64_t step_ns) {
  constexpr int64_t kBillion = 1000000000;
  if (step_ns <= 1) return t;
  if (step_ns >= kBillion) {  // whole seconds, as FAT's two
    const int64_t step = step_ns / kBillion;
    return {t.sec - ((t.sec % step) + step) % step, 0};
  }
  return {t.sec, static_cast<int32_t>(t.nsec - t.nsec % step_ns)};
}

}  // namespace mailpal
