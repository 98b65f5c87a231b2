// The real platform services of the host system, as each main() builds them: the POSIX
// backends, or the Win32 ones in a Windows build.
#pragma once

#include "platform/real_clock.h"

#if defined(_WIN32)
#include "platform/win32_console.h"
#include "platform/win32_disk.h"
#include "platform/win32_terminal.h"
namespace mailpal {
using HostDisk = Win32Disk;
using HostConsole = Win32Console;
using HostTerminal = Win32Terminal;
}  // namespace mailpal
#else
#include "platform/real_console.h"
#include "platform/real_disk.h"
#include "platform/terminal.h"
namespace mailpal {
using HostDisk = RealDisk;
using HostConsole = RealConsole;
using HostTerminal = Terminal;
}  // namespace mailpal
#endif
