// RealClock on Windows: calendar time from the system clock, local time from the system's
// time zone, and the tick wait on a high-resolution waitable timer (a sleep of a fraction of
// a millisecond through the C runtime returns at once).
#include <windows.h>

#include "platform/real_clock.h"
#include "platform/win32_disk.h"
#include "platform/win32_text.h"

namespace mailpal {
namespace {

// The flag of CreateWaitableTimerExW for a timer that keeps its time to the system's finest
// step (Windows 10 1803 on); older systems refuse it and get an ordinary timer.
constexpr DWORD kHighResolutionTimer = 0x00000002;

uint64_t ticks_of(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The precise clock, for the tick count: a sleep until the next tick must wake up past it.
uint64_t precise_ticks() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  return ticks_of(ft);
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

FileTime RealClock::now() {
  // The file system stamps files from the system's coarse clock, which lags the precise one by
  // up to a timer interrupt: a precise reading could lie later than the stamp of a file
  // written just after it, and that message would never be forwarded. The coarse one never
  // reads ahead.
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return file_time_from_windows(ticks_of(ft));
}

FileTime RealClock::mark() {
  // Stamps are never later than the precise clock; once the coarse clock has passed a precise
  // reading, every file stored before the call lies below the mark and every file stored
  // after it at or above.
  const FileTime precise = file_time_from_windows(precise_ticks());
  FileTime reading = now();
  for (int i = 0; reading <= precise && i < 1000; ++i) {
    Sleep(1);
    reading = now();
  }
  return reading;
}

LocalTime RealClock::local(int64_t sec) {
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
  return civil_from_seconds(sec);
}

uint16_t RealClock::ticks() {
  LocalTime t;
  int32_t nsec = 0;
  local_now(t, nsec);
  return static_cast<uint16_t>(bios_ticks_since_midnight(t, nsec) & 0xFFFF);
}

void RealClock::sleep_until_next_tick() {
  LocalTime t;
  int32_t nsec = 0;
  local_now(t, nsec);
  const int64_t wait = nanoseconds_to_next_tick(t, nsec);
  // Rounded up to the timer's 100 ns, so the wake-up lies past the tick, never before it.
  LARGE_INTEGER due;
  due.QuadPart = -((wait + 99) / 100);
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer,
                                        TIMER_ALL_ACCESS);
  if (!timer) timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  if (!timer || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
    if (timer) CloseHandle(timer);
    Sleep(static_cast<DWORD>(wait / 1000000 + 1));
    return;
  }
  HANDLE handles[2] = {timer, static_cast<HANDLE>(stop_request_event())};
  WaitForMultipleObjects(handles[1] ? 2 : 1, handles, FALSE, INFINITE);
  CloseHandle(timer);
}

}  // namespace mailpal
