// Checks that tick_delay sleeps between ticks: runs tick_delay(11) (19 ticks, about a second)
// on the real clock and reports the processor time it took against the wall time. A busy wait
// would show a processor time close to the wall time.
//
//   bench_tick_cpu [TENTHS]     prints one line; exit code 1 when the wait used measurable CPU
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/text.h"
#include "platform/posix/posix_clock.h"

namespace {

double cpu_seconds() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

double wall_seconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  long tenths = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 11;
  if (tenths < 1 || tenths > 2259) {
    std::fprintf(stderr, "usage: bench_tick_cpu [TENTHS 1..2259]\n");
    return 2;
  }
  mailpal::PosixClock clock;
  long polls = 0;
  double cpu0 = cpu_seconds(), wall0 = wall_seconds();
  mailpal::tick_delay(
      static_cast<uint16_t>(tenths),
      [&]() -> uint16_t {
        ++polls;
        return clock.ticks();
      },
      [&]() { clock.sleep_until_next_tick(); });
  double cpu = cpu_seconds() - cpu0, wall = wall_seconds() - wall0;
  // getrusage counts in ticks of the scheduler; under 10 ms of a second's wait is noise.
  bool ok = cpu < 0.01 && cpu < 0.01 * wall + 0.005;
  std::printf(
      "%s  tick_delay(%ld): wall %.1f ms, user+system CPU %.2f ms (%.3f %%), %ld reads "
      "of the tick count\n",
      ok ? "MET " : "MISS", tenths, wall * 1e3, cpu * 1e3, 100 * cpu / wall, polls);
  return ok ? 0 : 1;
}
