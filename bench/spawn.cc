// Runs one command and reports what it cost: wall time, user and system time and peak resident
// memory of that command alone. The runner cannot measure the memory itself: a child forked
// from a big process starts with the parent's resident size as its peak, so it starts this
// small process, which forks the command.
//
//   bench_spawn REPORT_FILE COMMAND [ARGS...]
//
// Writes "wall_s user_s system_s maxrss_kib" to REPORT_FILE and ends with the command's exit
// code (128 + the signal when it was killed).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_spawn REPORT_FILE COMMAND [ARGS...]\n");
    return 2;
  }
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  while (wait4(pid, &status, 0, &ru) < 0) {
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  double wall = static_cast<double>(t1.tv_sec - t0.tv_sec) +
                static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
  FILE* f = std::fopen(argv[1], "w");
  if (!f) return 2;
  std::fprintf(f, "%.9f %ld.%06ld %ld.%06ld %ld\n", wall, static_cast<long>(ru.ru_utime.tv_sec),
               static_cast<long>(ru.ru_utime.tv_usec), static_cast<long>(ru.ru_stime.tv_sec),
               static_cast<long>(ru.ru_stime.tv_usec), ru.ru_maxrss);
  std::fclose(f);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
