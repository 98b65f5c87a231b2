// What the fuzz targets share: a check that stops the fuzzer with a message (a finding, not a
// crash of the checking code), a snapshot of a fake disk's whole tree to compare before and
// after a run, and the bytes of a configuration record.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "common/config_record.h"
#include "common/test_record.h"
#include "platform/fake/fake_disk.h"

namespace mailpal::fuzz {

#define FUZZ_CHECK(cond, what)                                                       \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #cond, \
                   std::string(what).c_str());                                       \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)

// Every file of the tree under folder, by its path spelled as in the tree, with its bytes;
// folders as their path and a trailing "/" with no bytes.
inline void snapshot(const FakeDisk& disk, const std::string& folder,
                     std::map<std::string, std::string>& out) {
  for (const std::string& name : disk.list(folder)) {
    std::string path = folder + (folder.ends_with('/') ? "" : "/") + name;
    if (disk.is_folder(path)) {
      out[path + "/"] = "";
      snapshot(disk, path, out);
    } else {
      out[path] = disk.read_file(path).value_or("<unreadable>");
    }
  }
}
inline std::map<std::string, std::string> snapshot(const FakeDisk& disk) {
  std::map<std::string, std::string> out;
  snapshot(disk, "/", out);
  return out;
}

// A 3.40 record with the paths of the fuzz disk, the deputy Jane Doe and SYSOP watched, every
// day active; each target adds what it needs.
inline ConfigRecord base_config() {
  return TestRecord{.deputy_address = "",
                    .include_names = {"SYSOP"},
                    .exclude_names = {},
                    .active_timeslot = "",
                    .netmail_flags = 0}
      .record();
}

// The upper-case form of the last part of a path, for comparing names as FAT does.
inline std::string upper_name(std::string_view path) {
  size_t slash = path.find_last_of('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// What a run of the forwarder must never leave behind, however it ends: its semaphores and a
// copy still under its temporary name (".~<seconds>-<nanoseconds>-<k>.$$$").
inline std::string left_of_ours(std::string_view path) {
  const std::string name = upper_name(path);
  if (name == "FDNOSCAN.NOW" || name == "MAILPAL.BSY") return "semaphore left: ";
  if (name.starts_with(".~") && name.ends_with(".$$$")) return "temporary copy left: ";
  return "";
}

}  // namespace mailpal::fuzz
