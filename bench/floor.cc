// The least file work a forwarder run cannot avoid, done as directly as POSIX allows: list the
// netmail folder once, read the file time of every stored message, read each message that is
// not older than the run timestamp whole and write a copy of the same size one above the
// highest number. With --rename, each copy is written under a temporary name and then renamed
// to its number without replacing a file, as a copy that must never be seen half-written or
// take another's name has to be: the floor a forwarder's run is held to. With --flush as well,
// the copies are put on the disk before the end, as a run must before it renews its timestamp
// so that they survive a power loss, and only they: the writing of each starts as it is
// finished (sync_file_range), and at the end each copy and then the folder are flushed. With
// --syncfs instead, the whole file system is flushed once at the end. The bench sets the
// forwarder's run time against these.
//
//   bench_floor [--rename [--flush|--syncfs]] NETMAIL_FOLDER   (the run timestamp is
//                                                               NETMAIL_FOLDER/MAILPAL.TIM)
//
// Prints "examined copies" on standard output; exit code 1 on any failure.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const char* what, const char* name) {
  std::fprintf(stderr, "bench_floor: %s %s: %s\n", what, name, std::strerror(errno));
  std::exit(1);
}

// The number of a "<digits>.MSG" name (any case), or -1.
long message_number(const char* name) {
  char* end = nullptr;
  long n = std::strtol(name, &end, 10);
  if (end == name || n < 0) return -1;
  if (std::strlen(end) != 4 || end[0] != '.' || (end[1] | 0x20) != 'm' || (end[2] | 0x20) != 's' ||
      (end[3] | 0x20) != 'g')
    return -1;
  return n;
}

bool not_older(const struct timespec& t, const struct timespec& mark) {
  return t.tv_sec > mark.tv_sec || (t.tv_sec == mark.tv_sec && t.tv_nsec >= mark.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  const bool rename = argc >= 3 && std::strcmp(argv[1], "--rename") == 0;
  const bool flush = rename && argc == 4 && std::strcmp(argv[2], "--flush") == 0;
  const bool whole = rename && argc == 4 && std::strcmp(argv[2], "--syncfs") == 0;
  if (argc != 2 + rename + flush + whole) {
    std::fprintf(stderr, "usage: bench_floor [--rename [--flush|--syncfs]] NETMAIL_FOLDER\n");
    return 1;
  }
  const char* folder = argv[argc - 1];
  int dir = ::open(folder, O_RDONLY | O_DIRECTORY);
  if (dir < 0) die("can't open", folder);
  struct stat st;
  if (::fstatat(dir, "MAILPAL.TIM", &st, 0) != 0) die("can't stat", "MAILPAL.TIM");
  const struct timespec mark = st.st_mtim;

  // One pass over the listing reads every message's file time; only the new ones are kept
  // for copying, after the listing, so the copies never show up in it.
  DIR* d = ::fdopendir(::dup(dir));
  if (!d) die("can't list", folder);
  std::vector<std::string> fresh;
  long highest = 0, examined = 0;
  while (dirent* e = ::readdir(d)) {
    long n = message_number(e->d_name);
    if (n < 0) continue;
    ++examined;
    if (n > highest) highest = n;
    if (::fstatat(dir, e->d_name, &st, 0) != 0) die("can't stat", e->d_name);
    if (not_older(st.st_mtim, mark)) fresh.emplace_back(e->d_name);
  }
  ::closedir(d);

  static char buf[1 << 16];
  for (const std::string& name : fresh) {
    int in = ::openat(dir, name.c_str(), O_RDONLY);
    if (in < 0) die("can't open", name.c_str());
    std::string copy = std::to_string(++highest) + ".MSG";
    std::string temp = ".~floor-" + std::to_string(highest);
    const std::string& made = rename ? temp : copy;
    int out = ::openat(dir, made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) die("can't create", copy.c_str());
    for (;;) {
      ssize_t r = ::read(in, buf, sizeof buf);
      if (r < 0) die("can't read", name.c_str());
      if (r == 0) break;
      if (::write(out, buf, static_cast<size_t>(r)) != r) die("can't write", copy.c_str());
    }
    ::close(in);
    if (flush && ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
      die("can't start writing", copy.c_str());
    if (::close(out) != 0) die("can't close", copy.c_str());
    if (rename && ::renameat2(dir, temp.c_str(), dir, copy.c_str(), RENAME_NOREPLACE) != 0)
      die("can't rename to", copy.c_str());
  }
  if (flush) {
    for (long n = highest - static_cast<long>(fresh.size()) + 1; n <= highest; ++n) {
      std::string copy = std::to_string(n) + ".MSG";
      int fd = ::openat(dir, copy.c_str(), O_RDONLY);
      if (fd < 0 || ::fsync(fd) != 0) die("can't flush", copy.c_str());
      ::close(fd);
    }
    if (::fsync(dir) != 0) die("can't flush", folder);
  }
  if (whole && ::syncfs(dir) != 0) die("can't flush", folder);
  ::close(dir);
  std::printf("%ld %zu\n", examined, fresh.size());
  return 0;
}
