/*
 * Forks a child that stores one prebuilt message again and again on a fixed schedule until SIGTERM
 * arrives, then hands its tally back through a small file. The stop call signals the child, waits
 * for it to exit and only then reads that file, so the count is final when read. Inside the child,
 * a single flag links the signal handler to the loops, which poll it.
 */
#include "bench/busy_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/netmail_gen.h"

namespace benchgen {

namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void on_stop(int) { g_stop = 1; }

// atoi gives 0 for a name without leading digits, so "." or "MAILPAL.TIM" never raises the result.
// An unreadable folder also gives 0, and numbering then starts at 1.
int highest_number(const std::string& netmail) {
  int highest = 0;
  DIR* d = opendir(netmail.c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) highest = std::max(highest, std::atoi(e->d_name));
  closedir(d);
  return highest;
}

double now_s() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

[[noreturn]] void writer_main(const std::string& netmail, int per_second,
                              const std::string& count_path) {
  struct sigaction action {};
  action.sa_handler = on_stop;
  sigaction(SIGTERM, &action, nullptr);
  FolderSpec spec;
  spec.seed = 4242;
  // Messages for names nobody watches: the run under measurement has the same work to do.
  Message m = make_message(spec, 1, false, false);
  int number = highest_number(netmail);
  int stored = 0;
  const double start = now_s();
  while (!g_stop) {
    // Stored on schedule: message k at start + k / per_second.
    double due = start + static_cast<double>(stored) / per_second;
    double wait = due - now_s();
    if (wait > 0) {
      struct timespec t = {
          static_cast<time_t>(wait),
          static_cast<long>((wait - static_cast<double>(static_cast<time_t>(wait))) * 1e9)};
      nanosleep(&t, nullptr);
      // Back to the top instead of storing: the sleep may have been cut short by SIGTERM, so both
      // the flag and the clock are checked again. A late writer skips the sleep and catches up. At
      // 20 a second, message 3 is due 0.15 s after the start.
      continue;
    }
    int fd = -1;
    while (fd < 0 && !g_stop) {
      ++number;
      fd = open((netmail + "/" + std::to_string(number) + ".MSG").c_str(),
                O_WRONLY | O_CREAT | O_EXCL, 0644);
      // EEXIST only means the number is taken, so the next one is tried. Another error ends the
      // child with a non-zero code, which stop_busy_writer reports as -1.
      if (fd < 0 && errno != EEXIST) _exit(3);
    }
    if (fd < 0) break;
    if (write(fd, m.bytes.data(), m.bytes.size()) < 0) _exit(4);
    close(fd);
    ++stored;
  }
  FILE* f = std::fopen(count_path.c_str(), "w");
  if (f) {
    std::fprintf(f, "%d\n", stored);
    std::fclose(f);
  }
  // _exit skips the exit handlers and stdio buffers inherited from the parent by fork; the count
  // file was already flushed by fclose.
  _exit(0);
}

}  // namespace

pid_t start_busy_writer(const std::string& netmail, int per_second, const std::string& count_path) {
  // A count left by an earlier writer must not be taken for this one's.
  unlink(count_path.c_str());
  pid_t pid = fork();
  if (pid == 0) writer_main(netmail, per_second, count_path);
  return pid;
}

int stop_busy_writer(pid_t writer, const std::string& count_path) {
  // kill treats 0 and negative ids as groups of processes, so a failed fork's -1 must stop here.
  if (writer <= 0) return -1;
  kill(writer, SIGTERM);
  int status = 0;
  if (waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  FILE* f = std::fopen(count_path.c_str(), "r");
  int stored = -1;
  if (f) {
    if (std::fscanf(f, "%d", &stored) != 1) stored = -1;
    std::fclose(f);
  }
  return stored;
}

}  // namespace benchgen
