#include "setup/config_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "common/text.h"

namespace mailpal {

namespace {

// Names drawn for a save's temporary file before the save gives up (EEXIST).
constexpr int kMaxSaveNameDraws = 100;

// The folder part of a path, with its closing separator; empty for the current folder.
std::string folder_of(const std::string& name) {
  return name.substr(0, name.find_last_of(":\\/") + 1);
}

}  // namespace

std::optional<ConfigRecord> load_config(Disk& disk, const std::string& path) {
  auto block = read_prefix(disk, path, kConfigRecordSize);
  if (!block.ok()) return std::nullopt;
  return decode_config(*block);
}

std::optional<int64_t> config_file_size(Disk& disk, const std::string& path) {
  auto file = disk.open(path, OpenMode::kRead);
  if (!file.ok()) return std::nullopt;
  auto size = (*file)->size();
  (*file)->close();
  if (!size.ok()) return std::nullopt;
  return *size;
}

uint32_t random_draw() {
  std::random_device device;
  return static_cast<uint32_t>(device());
}

std::string temporary_save_name(uint32_t draw) {
  char name[16];
  std::snprintf(name, sizeof name, "MP%06X.$$$", static_cast<unsigned>(draw & 0xFFFFFF));
  return name;
}

bool is_temporary_save_name(std::string_view name) {
  if (name.size() != 12 || ascii_upper(name.substr(0, 2)) != "MP" || name.substr(8) != ".$$$") {
    return false;
  }
  return std::all_of(name.begin() + 2, name.begin() + 8,
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

void remove_leftover_saves(Disk& disk, const std::string& name) {
  const std::string folder = folder_of(name);
  // The search finds regular files only, never a link, whatever it points to.
  auto search = disk.find(folder + "MP??????.$$$");
  if (!search.ok()) return;
  std::vector<std::string> leftovers;
  for (std::string found; (*search)->next(found);) {
    if (is_temporary_save_name(found)) leftovers.push_back(found);
  }
  for (const std::string& leftover : leftovers) disk.remove(folder + leftover);
}

Status save_config(Disk& disk, StopRequestHold& stop_requests, const std::string& name,
                   const ConfigRecord& record, const std::function<uint32_t()>& draw) {
  if (disk.exists(name) && !disk.writable(name)) return error_from_errno(EACCES);
  const std::string folder = folder_of(name);
  // A private configuration stays private; a first save takes the process's default.
  std::optional<uint32_t> permissions;
  if (auto old = disk.open(name, OpenMode::kRead); old.ok()) {
    if (auto bits = (*old)->permissions(); bits.ok()) permissions = *bits;
  }
  // A stop request ends palsetup wherever it comes, which between the temporary file's
  // creation and its rename or removal would leave the file behind. The calls between are on
  // a regular file of our own and wait for nobody, so the hold is short.
  HeldStopRequests held(stop_requests);
  std::string temporary;
  Result<std::unique_ptr<File>> file = error_from_errno(EEXIST);
  for (int attempt = 0; attempt < kMaxSaveNameDraws && !file.ok() && file.error().exists();
       ++attempt) {
    temporary = folder + temporary_save_name(draw());
    file = permissions ? disk.create_exclusive(temporary, *permissions)
                       : disk.open(temporary, OpenMode::kCreateExclusive);
  }
  if (!file.ok()) return file.error();
  const auto bytes = encode_config(record);
  Status written = (*file)->write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // On the disk before it takes the old file's place: a power loss leaves one file or the
  // other, whole.
  if (written.ok()) written = (*file)->sync();
  Status closed = (*file)->close();
  if (written.ok() && !closed.ok()) written = closed;
  if (written.ok()) written = disk.rename_replace(temporary, name);
  if (!written.ok()) {
    disk.remove(temporary);
    return written;
  }
  held.release();
  // The rename reaches the disk with the folder. The file is saved whatever the flush says:
  // a folder that cannot be flushed alone keeps its entries with the files.
  disk.sync_folder(folder.empty() ? "." : folder);
  return written;
}

}  // namespace mailpal
