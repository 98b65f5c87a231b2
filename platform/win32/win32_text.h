// What the Win32 backends share: CP437 bytes as UTF-16 and back, Win32 error codes as the
// errno-style errors of the platform layer, and the event a stop request sets. Windows builds
// only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace mailpal {

// CP437 text as UTF-16 for the system's wide calls. ASCII, control bytes included, stays as
// it is; the upper half becomes the characters the PC shows for it.
std::wstring wide_from_cp437(std::string_view cp437);
// UTF-16 from the system as CP437 bytes, or nothing when a character has no CP437 form.
std::optional<std::string> cp437_from_wide(std::wstring_view wide);
// As cp437_from_wide, with '?' for each character that has no CP437 form.
std::string cp437_from_wide_lossy(std::wstring_view wide);

// The platform error for a Win32 error code (GetLastError()): the errno value the POSIX
// backend gives for the same condition, with its description, so messages read the same.
Error error_from_win32(uint32_t code);
// error_from_win32(GetLastError()).
Error last_win32_error();

// Whether a console event (SetConsoleCtrlHandler's) asks the program to stop: Ctrl+C,
// Ctrl+Break, the console's close, a logoff or a shutdown.
bool is_stop_console_event(unsigned long event);

// The event (a HANDLE) that a stop request sets, so sleeps can end at once; nullptr until
// install_stop_requests() has run.
void* stop_request_event();

}  // namespace mailpal
