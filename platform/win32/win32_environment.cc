// Environment::from_process on Windows: the variables as CP437, which is how the programs
// spell paths. A variable whose name or value has no CP437 form could not name anything the
// programs can spell, and is left out.
#include <windows.h>

#include "platform/environment.h"
#include "platform/win32/win32_text.h"

namespace mailpal {

Environment Environment::from_process() {
  std::map<std::string, std::string> vars;
  LPWCH block = GetEnvironmentStringsW();
  if (block == nullptr) return Environment();
  for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
    std::wstring_view entry(e);
    // Entries such as "=C:=C:\FIDO" keep the current folder of each drive: not variables.
    const size_t eq = entry.find(L'=', 1);
    if (entry.front() == L'=' || eq == std::wstring_view::npos) continue;
    auto name = cp437_from_wide(entry.substr(0, eq));
    auto value = cp437_from_wide(entry.substr(eq + 1));
    // Names are matched without regard to case on Windows ("Path", "PATH"): kept in upper case
    // so the programs find "MAILPAL" and "TASK" however they were set.
    if (name && value) {
      for (char& c : *name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      vars.emplace(std::move(*name), std::move(*value));
    }
  }
  FreeEnvironmentStringsW(block);
  return Environment(std::move(vars));
}

}  // namespace mailpal
