// How a DOS path names a place on the host: the drive letter, the separators and the
// components, before any folder is looked at. Both disk backends start from this; each then
// matches the components against its own folders without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"

namespace mailpal {

// A DOS path taken apart. The components are looked up one by one starting at base.
struct DosPath {
  // Where the components start: "/" for the host root, the value of MAILPAL_DRIVE_X for a
  // mapped drive letter (taken as given, not matched without regard to case), or "" for the
  // current folder.
  std::string base;
  // The components in order; "\" and "/" both separate and empty components are dropped.
  std::vector<std::string> parts;
};

// Splits a DOS path. The path ends at its first NUL byte, as a DOS string does. A leading
// "X:" selects the host folder named by MAILPAL_DRIVE_X (X in upper case) when that variable
// is set and not empty, otherwise the host root; the rest of the path is taken from there
// whether or not it begins with a separator. Without a drive, a leading separator means the
// host root and anything else the current folder.
DosPath parse_dos_path(std::string_view path, const Environment& env);

// A search pattern split after its last separator: the folder to search and the wildcard
// name. "C:\FIDO\*.MSG" gives "C:\FIDO\" and "*.MSG"; "C:*.MSG" gives "C:" and "*.MSG";
// "*.MSG" gives "" (the current folder) and "*.MSG".
struct DosPattern {
  std::string folder;
  std::string name;
};
DosPattern split_dos_pattern(std::string_view pattern);

// name in folder: one "\" between them, none added when folder already ends in one.
std::string dos_join(std::string_view folder, std::string_view name);

// ASCII case folding, as FAT compares names; other bytes (CP437 letters) are left alone.
std::string dos_lower(std::string_view s);
std::string dos_upper(std::string_view s);
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace mailpal
