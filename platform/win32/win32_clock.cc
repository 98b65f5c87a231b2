// Win32Clock: calendar time from the system clock, local time from the system's
// time zone, and the tick wait on a high-resolution waitable timer (a sleep of a fraction of
// a millisecond through the C runtime returns at once).
#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_disk.h"
#include "platform/win32/win32_text.h"

namespace mailpal {
namespace {

// The flag of CreateWaitableTimerExW for a timer that keeps its time to the system's finest
// step (Windows 10 1803 on); older systems refuse it and get an ordinary timer.
constexpr DWORD kHighResolutionTimer = 0x00000002;

uint64_t ticks_of(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FileTime precise_now() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  return file_time_from_windows(ticks_of(ft));
}

FileTime minus_ns(FileTime t, int64_t ns) {
  int64_t total = t.nsec - ns % 1000000000;
  t.sec -= ns / 1000000000;
  if (total < 0) {
    total += 1000000000;
    t.sec -= 1;
  }
  t.nsec = static_cast<int32_t>(total);
  return t;
}

int64_t ns_between(FileTime from, FileTime to) {
  return (to.sec - from.sec) * 1000000000 + (to.nsec - from.nsec);
}

// How far the stamp of a file may lie behind the precise clock at the moment it is written:
// file systems stamp from a clock that moves once a timer interrupt, every 15.6 ms unless a
// program asked for more (the system reports the step); under wine the stamps come from the
// host's kernel, whose step is at most 10 ms. 16 ms at least covers both.
int64_t stamp_lag_ns() {
  DWORD adjustment = 0;
  DWORD increment = 0;
  BOOL disabled = FALSE;
  int64_t step = 0;
  if (GetSystemTimeAdjustment(&adjustment, &increment, &disabled)) {
    step = static_cast<int64_t>(increment) * 100;
  }
  return std::max<int64_t>(step, 16000000);
}

// Sleeps ns nanoseconds (rounded up to the timer's 100 ns) on a high-resolution waitable
// timer; with stoppable, a stop request ends the sleep at once.
void sleep_ns(int64_t ns, bool stoppable) {
  LARGE_INTEGER due;
  due.QuadPart = -((ns + 99) / 100);
  HANDLE timer =
      CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  if (!timer) timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  if (!timer || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    if (timer) CloseHandle(timer);
    Sleep(static_cast<DWORD>(ns / 1000000 + 1));
    return;
  }
  HANDLE handles[2] = {timer, stoppable ? static_cast<HANDLE>(stop_request_event()) : nullptr};
  WaitForMultipleObjects(handles[1] ? 2 : 1, handles, FALSE, INFINITE);
  CloseHandle(timer);
}

// The local time of day of a precise reading, to the nanosecond.
void local_now(LocalTime& t, int32_t& nsec) {
  FILETIME utc;
  GetSystemTimePreciseAsFileTime(&utc);
  FILETIME local;
  if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
  const FileTime f = file_time_from_windows(ticks_of(local));
  t = civil_from_seconds(f.sec);
  nsec = f.nsec;
}

}  // namespace

FileTime Win32Clock::now() {
  // The scan compares a reading of this clock with the stamps of files written after it: a
  // reading later than such a stamp would leave that message to no run. Stamps lag the
  // precise clock by up to a step of the clock they come from, so the reading is taken that
  // much earlier.
  return minus_ns(precise_now(), stamp_lag_ns());
}

FileTime Win32Clock::mark() {
  // Every file stored before the call is stamped at most `start`; one stored after the
  // wake-up no earlier than the wake-up less the lag. Sleeping past start plus the lag puts
  // the first strictly below the mark and the second at or above it.
  const int64_t lag = stamp_lag_ns();
  const FileTime start = precise_now();
  FileTime reading = precise_now();
  for (int i = 0; ns_between(start, reading) <= lag && i < 100; ++i) {
    sleep_ns(lag - ns_between(start, reading) + 100, false);
    reading = precise_now();
  }
  return minus_ns(reading, lag);
}

std::optional<LocalTime> Win32Clock::host_local(int64_t sec) const {
  // The system converts 1601 to 30827; the rules of the zone for that year apply.
  if (sec > -11644473600 && sec < 900000000000) {
    FILETIME ft;
    const uint64_t ticks = windows_from_file_time(FileTime{sec, 0});
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME utc;
    SYSTEMTIME lt;
    if (FileTimeToSystemTime(&ft, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &lt)) {
      LocalTime t;
      t.year = lt.wYear;
      t.month = lt.wMonth;
      t.day = lt.wDay;
      t.hour = lt.wHour;
      t.minute = lt.wMinute;
      t.second = lt.wSecond;
      t.weekday = lt.wDayOfWeek;
      return t;
    }
  }
  return std::nullopt;
}

uint16_t Win32Clock::ticks() {
  LocalTime t;
  int32_t nsec = 0;
  local_now(t, nsec);
  return static_cast<uint16_t>(bios_ticks_since_midnight(t, nsec) & 0xFFFF);
}

void Win32Clock::sleep_until_next_tick() {
  LocalTime t;
  int32_t nsec = 0;
  local_now(t, nsec);
  sleep_ns(nanoseconds_to_next_tick(t, nsec), true);
}

}  // namespace mailpal
