// DOS names on a POSIX file system: a path as spelled, and the walk that finds each component
// without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_path.h"
#include "platform/result.h"

struct stat;

namespace mailpal::posix {

// The spelling under which folder holds name (see case_walk.cc); exact_missing says that the
// exact spelling was just looked up and not found.
Result<std::optional<std::string>> find_spelling(const std::string& folder, const std::string& name,
                                                 bool exact_missing = false);
// The host path of a DOS path taken as spelled, without looking at any folder; empty for a
// path without components. With parts, of its first parts components only.
std::string spelled_path(const DosPath& dp, size_t parts);
std::string spelled_path(const DosPath& dp);
bool has_letters(std::string_view name);
bool names_an_entry(const DosPath& dp);
// The folder of a path whose last component has no letters, when that folder is there as
// spelled: the entry is then named by the path as spelled, and the folder's status (left in
// st) answers the questions asked of the folder. Nothing otherwise.
std::optional<std::string> letterless_entry_folder(const DosPath& dp, struct stat& st);
// A path taken at its last separator: the folder's part (with that separator) and the name.
// false when there is no separator or the name is not one of an entry.
bool split_entry(std::string_view path, std::string_view& folder, std::string_view& name);

}  // namespace mailpal::posix
