// The configuration file on the disk: reading its first 1136 bytes into the record, and
// saving the record whole, so that a crash or a stop request leaves the old file or the new
// one and no part-written file under its name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/config_record.h"
#include "platform/disk.h"
#include "platform/process.h"
#include "platform/result.h"

namespace mailpal {

// The record in the first 1136 bytes of the file at path (a shorter file leaves the rest
// zero); nothing when the file cannot be opened or read, which the setup takes for a new
// configuration.
std::optional<ConfigRecord> load_config(Disk& disk, const std::string& path);

// The size in bytes of the file at path; nothing when it cannot be told.
std::optional<int64_t> config_file_size(Disk& disk, const std::string& path);

// A random number from the system's source, for names nobody can foresee.
uint32_t random_draw();

// Writes the whole record to name through a new temporary file in its folder
// (temporary_save_name of a draw, created exclusively: never through a link or over a planted
// file; a taken name is drawn again), which replaces name only once written, flushed and
// closed; the folder is flushed after. The new file keeps the old one's permission bits. A
// read-only name is refused (EACCES), as DOS would. On failure name stays as it was and the
// temporary file is removed. Stop requests are held off while the temporary file exists.
Status save_config(Disk& disk, StopRequestHold& stop_requests, const std::string& name,
                   const ConfigRecord& record, const std::function<uint32_t()>& draw = random_draw);

// Removes the temporary files an earlier save left in the folder of name (a power cut between
// their creation and their rename): the regular files whose names temporary_save_name gives.
// Links, folders and anything else of such a name stay, and nothing is reported.
void remove_leftover_saves(Disk& disk, const std::string& name);

// The name of the temporary file a save writes first: "MP", the low 24 bits of draw as six
// hexadecimal digits, ".$$$" (an 8.3 name for FAT).
std::string temporary_save_name(uint32_t draw);
// True for a name temporary_save_name gives, in any case.
bool is_temporary_save_name(std::string_view name);

}  // namespace mailpal
