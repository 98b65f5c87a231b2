// The real platform services of the host system, as each main() builds them: the POSIX
// backends, or the Win32 ones in a Windows build.
#pragma once

#if defined(_WIN32)
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_disk.h"
#include "platform/win32/win32_terminal.h"
namespace mailpal {
using HostClock = Win32Clock;
using HostDisk = Win32Disk;
using HostConsole = Win32Console;
using HostTerminal = Win32Terminal;
}  // namespace mailpal
#else
#include "platform/posix/curses_terminal.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_disk.h"
namespace mailpal {
using HostClock = PosixClock;
using HostDisk = PosixDisk;
using HostConsole = PosixConsole;
using HostTerminal = CursesTerminal;
}  // namespace mailpal
#endif
