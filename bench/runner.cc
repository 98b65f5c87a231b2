// The benchmark runner of `make bench`: for each folder size it generates a netmail folder,
// times whole `mailpal /Q` runs on it and, on the same folder, the floor (bench_floor), resetting
// the folder before every run so each does the same work, and reports the medians as a table,
// a CSV file and a gnuplot plot. It also checks the speed and memory targets.
//
// The forwarder waits about a second before it creates FDRESCAN.NOW (the mailer needs that
// pause); that idle time is no work, so the runner watches the semaphore folder with inotify,
// measures the wait and sets the run's time less the wait against the floor.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "bench/busy_writer.h"
#include "bench/netmail_gen.h"
#include "common/ascii.h"

namespace {

double now_s() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Options {
  std::string mailpal = "build/mailpal";
  std::string floor = "build/bench/bench_floor";
  std::string spawn;  // bench_spawn, beside this program unless given
  std::string data = "/tmp/mailpal-bench";
  std::string out = "build/bench";
  std::vector<int> sizes = {100, 1000, 10000, 25000, 100000};
  // Each size is run with the names spelled in each of these cases.
  std::vector<benchgen::NameCase> cases = {benchgen::NameCase::kUpper, benchgen::NameCase::kLower,
                                           benchgen::NameCase::kMixed};
  int repeats = 5;
  int new_percent = 10;
  int big_every = 5000;
  uint64_t seed = 1;
  double timeout = 900;  // seconds for one run
  double slow = 30;      // a first run slower than this is not repeated
  bool keep = false;
  // The busy case: runs on the folder of busy_size messages while a tosser stores busy_rate
  // messages a second (0: no busy case).
  int busy_rate = 150;
  int busy_size = 100000;
  // The neighbour case: at N = neighbour_size, on a loop-mounted ext4, runs right after another
  // process wrote neighbour_mb MB there without syncing (0: no neighbour case).
  int neighbour_mb = 1536;
  int neighbour_size = 10000;
  std::string strace;  // counts the stat-family calls of a run; empty when not found
};

struct RunResult {
  bool ok = false;
  std::string why;
  int status = 0;
  double wall = 0;  // seconds
  double wait = 0;  // the pause before FDRESCAN.NOW, 0 when none was seen
  double cpu = 0;   // user + system seconds
  long maxrss_kib = 0;
};

// Runs argv through bench_spawn (spawn), which measures it, with standard output to /dev/null
// and standard error to err_path; watches watch_dir (when not empty) for the forwarder's
// rescan pause.
RunResult run_child(const std::string& spawn, const std::vector<std::string>& argv,
                    const std::string& err_path, const std::string& watch_dir, double timeout) {
  RunResult res;
  const std::string report = err_path + ".cost";
  int ino = -1;
  if (!watch_dir.empty()) {
    ino = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (ino < 0 || inotify_add_watch(ino, watch_dir.c_str(), IN_CREATE | IN_DELETE) < 0) {
      res.why = std::string("inotify: ") + std::strerror(errno);
      if (ino >= 0) close(ino);
      return res;
    }
  }
  std::vector<char*> args = {const_cast<char*>(spawn.c_str()), const_cast<char*>(report.c_str())};
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  double start = now_s();
  pid_t pid = fork();
  if (pid < 0) {
    res.why = std::string("fork: ") + std::strerror(errno);
    if (ino >= 0) close(ino);
    return res;
  }
  if (pid == 0) {
    setpgid(0, 0);  // a run that hangs is killed with everything it started
    int null = open("/dev/null", O_RDWR);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err >= 0 ? err : null, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  double busy_gone = -1, rescan_made = -1;
  auto drain = [&] {
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
      ssize_t n = read(ino, buf, sizeof buf);
      if (n <= 0) return;
      double t = now_s();
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<struct inotify_event*>(p);
        if (ev->len) {
          if ((ev->mask & IN_DELETE) && strcasecmp(ev->name, "MAILPAL.BSY") == 0) busy_gone = t;
          if ((ev->mask & IN_CREATE) && strcasecmp(ev->name, "FDRESCAN.NOW") == 0) rescan_made = t;
        }
        p += sizeof(struct inotify_event) + ev->len;
      }
    }
  };
  bool exited = false;
  while (!exited) {
    struct pollfd fds[2] = {{ino, POLLIN, 0}, {pidfd, POLLIN, 0}};
    int wait_ms = pidfd >= 0 ? 1000 : 1;
    poll(fds, 2, wait_ms);
    if (ino >= 0) drain();
    int st = 0;
    struct rusage ru {};
    pid_t w = wait4(pid, &st, WNOHANG, &ru);
    if (w == pid) {
      res.status = st;
      exited = true;
    } else if (now_s() - start > timeout) {
      kill(-pid, SIGKILL);
      waitpid(pid, &st, 0);
      res.why = "timed out after " + std::to_string(static_cast<int>(timeout)) + " s";
      if (pidfd >= 0) close(pidfd);
      if (ino >= 0) close(ino);
      return res;
    }
  }
  if (ino >= 0) {
    drain();
    close(ino);
  }
  if (pidfd >= 0) close(pidfd);
  if (busy_gone >= 0 && rescan_made >= busy_gone) res.wait = rescan_made - busy_gone;
  FILE* cost = std::fopen(report.c_str(), "r");
  double user = 0, sys = 0;
  bool measured =
      cost && std::fscanf(cost, "%lf %lf %lf %ld", &res.wall, &user, &sys, &res.maxrss_kib) == 4;
  if (cost) std::fclose(cost);
  res.cpu = user + sys;
  if (!measured) {
    res.why = "no measurement from " + spawn;
    return res;
  }
  if (!WIFEXITED(res.status) || WEXITSTATUS(res.status) != 0) {
    res.why = WIFEXITED(res.status) ? "exit code " + std::to_string(WEXITSTATUS(res.status))
                                    : "killed by signal " + std::to_string(WTERMSIG(res.status));
    FILE* f = std::fopen(err_path.c_str(), "r");
    if (f) {
      char line[512];
      while (std::fgets(line, sizeof line, f)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (!text.empty()) res.why += "; " + text;
      }
      std::fclose(f);
    }
    return res;
  }
  res.ok = true;
  return res;
}

// Puts the folder back for the next run and writes out what earlier runs left dirty, so no run
// pays for another's writeback.
bool reset(const benchgen::Folder& folder, std::string& error) {
  if (!benchgen::reset_folder(folder, error)) return false;
  sync();
  return true;
}

// Files in the netmail folder that the generator did not write: the copies.
int count_copies(const benchgen::Folder& folder, uint64_t* bytes) {
  std::set<std::string> gen(folder.names.begin(), folder.names.end());
  gen.insert("MAILPAL.TIM");
  gen.insert(".mailpal.jnl");  // the folder's journal, which a run leaves empty
  int n = 0;
  DIR* d = opendir(folder.netmail.c_str());
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || gen.count(name)) continue;
    ++n;
    struct stat st;
    if (bytes && stat((folder.netmail + "/" + name).c_str(), &st) == 0)
      *bytes += static_cast<uint64_t>(st.st_size);
  }
  closedir(d);
  return n;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Row {
  int n = 0, copies = 0, runs = 0;
  benchgen::NameCase name_case = benchgen::NameCase::kUpper;
  double run = 0, wait = 0, work = 0, cpu = 0, floor = 0, floor_rename = 0, floor_flush = 0,
         floor_syncfs = 0;
  long rss = 0, floor_rss = 0;
  uint64_t bytes = 0, new_bytes = 0, copy_bytes = 0;
  std::string error;
  // Stat-family calls of one run under strace: all of them, and those naming an old message
  // (one the run only has to look at); old_messages is how many the folder holds. -1: not counted.
  long stats = -1, old_stats = -1;
  int old_messages = 0;
  double busy = 0;      // median run-wait with the tosser storing, 0 when not run
  int busy_stored = 0;  // messages the tosser stored during the last of those runs
  std::string busy_error;
  // Medians of run-wait on the loop-mounted ext4, quiet and right after the neighbour's write;
  // 0 when not run (neighbour_note says why).
  double neighbour_quiet = 0, neighbour_noisy = 0;
  std::string neighbour_note;

  std::string label() const {
    return "N=" + std::to_string(n) + " " + benchgen::name_case_text(name_case);
  }
  double stats_per_old() const {
    return old_stats >= 0 && old_messages > 0 ? static_cast<double>(old_stats) / old_messages
                                              : -1;
  }
};

// Runs on the folder while a tosser stores o.busy_rate messages a second, and records the
// median of the runs less their rescan wait. The tosser's messages are for nobody watched, so
// the run's copies are the folder's own new messages, one each.
bool outside_window();

std::vector<std::string> mailpal_args(const Options& o, const benchgen::Folder& folder) {
  std::vector<std::string> args = {o.mailpal, "/Q", "/C:" + folder.config};
  if (outside_window()) args.push_back("/D");
  return args;
}

void busy_runs(const Options& o, const benchgen::FolderSpec& spec, const benchgen::Folder& folder,
               int repeats, Row& row) {
  std::vector<double> works;
  std::string error;
  const std::string count_path = spec.root + "/busy.count";
  for (int rep = 0; rep < repeats; ++rep) {
    if (!reset(folder, error)) {
      row.busy_error = error;
      return;
    }
    pid_t writer = benchgen::start_busy_writer(folder.netmail, o.busy_rate, count_path);
    RunResult r = run_child(o.spawn, mailpal_args(o, folder), spec.root + "/mailpal.err",
                            folder.semaphores, o.timeout);
    int stored = benchgen::stop_busy_writer(writer, count_path);
    int copies = count_copies(folder, nullptr) - stored;
    if (stored < 0) {
      row.busy_error = "the tosser failed";
      return;
    }
    if (r.ok && copies != folder.new_count)
      r = RunResult{false, "wrote " + std::to_string(copies) + " copies, expected " +
                               std::to_string(folder.new_count)};
    if (!r.ok) {
      row.busy_error = "mailpal with the tosser: " + r.why;
      std::printf("  %s busy run failed: %s\n", row.label().c_str(), r.why.c_str());
      return;
    }
    works.push_back(r.wall - r.wait);
    row.busy_stored = stored;
    std::printf(
        "  %s busy run %d: mailpal %.1f ms (rescan wait %.1f ms) while %d messages "
        "were stored\n",
        row.label().c_str(), rep + 1, r.wall * 1e3, r.wait * 1e3, stored);
  }
  row.busy = median(works);
}

std::vector<int> parse_sizes(const char* text) {
  std::vector<int> v;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    long n = std::strtol(p, &end, 10);
    if (end == p) break;
    v.push_back(static_cast<int>(n));
    p = *end == ',' ? end + 1 : end;
  }
  return v;
}

bool parse_cases(const char* text, std::vector<benchgen::NameCase>& out) {
  out.clear();
  std::string list = text;
  for (size_t start = 0; start <= list.size();) {
    size_t comma = std::min(list.find(',', start), list.size());
    std::string word = list.substr(start, comma - start);
    bool known = false;
    for (auto c : {benchgen::NameCase::kUpper, benchgen::NameCase::kLower,
                   benchgen::NameCase::kMixed}) {
      if (word == benchgen::name_case_text(c)) {
        out.push_back(c);
        known = true;
      }
    }
    if (!known) return false;
    start = comma + 1;
  }
  return !out.empty();
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    bool ok = true;
    if (a == "--busy-rate")
      o.busy_rate = std::atoi(value());
    else if (a == "--busy-size")
      o.busy_size = std::atoi(value());
    else if (a == "--neighbour-mb")
      o.neighbour_mb = std::atoi(value());
    else if (a == "--neighbour-size")
      o.neighbour_size = std::atoi(value());
    else if (a == "--mailpal")
      o.mailpal = value();
    else if (a == "--floor")
      o.floor = value();
    else if (a == "--spawn")
      o.spawn = value();
    else if (a == "--data")
      o.data = value();
    else if (a == "--out")
      o.out = value();
    else if (a == "--sizes")
      o.sizes = parse_sizes(value());
    else if (a == "--cases")
      ok = parse_cases(value(), o.cases);
    else if (a == "--repeats")
      o.repeats = std::max(1, std::atoi(value()));
    else if (a == "--new-percent")
      o.new_percent = std::atoi(value());
    else if (a == "--big-every")
      o.big_every = std::atoi(value());
    else if (a == "--seed")
      o.seed = std::strtoull(value(), nullptr, 10);
    else if (a == "--timeout")
      o.timeout = std::atof(value());
    else if (a == "--keep")
      o.keep = true;
    else
      ok = false;
    if (!ok) {
      std::fprintf(stderr,
                   "usage: bench_run [--mailpal PATH] [--floor PATH] [--spawn PATH] [--data DIR]\n"
                   "  [--out DIR] [--sizes 100,1000,...] [--cases upper,lower,mixed]\n"
                   "  [--repeats R] [--new-percent P] [--big-every K] [--seed S]\n"
                   "  [--timeout SEC] [--keep] [--busy-rate PER_SECOND (0: none)] [--busy-size N]\n"
                   "  [--neighbour-mb MB (0: none)] [--neighbour-size N]\n");
      return false;
    }
  }
  return true;
}

// The forwarder works strictly inside 00:00-23:59; in the two minutes outside it the runs use
// /D, which skips the window test and leaves MAILPAL.TIM alone (the reset restores it anyway).
bool outside_window() {
  time_t t = time(nullptr);
  struct tm lt;
  localtime_r(&t, &lt);
  int minute = lt.tm_hour * 60 + lt.tm_min;
  return minute <= 1 || minute >= 1438;
}

// A program on the PATH, by its full path; empty when it is not there.
std::string find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t colon = std::min(dirs.find(':', start), dirs.size());
    std::string candidate = dirs.substr(start, colon - start) + "/" + name;
    if (colon > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return std::string();
}

// The file name at the end of the first quoted argument of an strace line, or "".
std::string traced_name(const std::string& line) {
  size_t open = line.find('"');
  if (open == std::string::npos) return std::string();
  size_t close = line.find('"', open + 1);
  if (close == std::string::npos) return std::string();
  std::string path = line.substr(open + 1, close - open - 1);
  return path.substr(path.rfind('/') + 1);
}

std::string lower(std::string s) {
  for (char& c : s) c = mailpal::ascii_lower(c);
  return s;
}

// One more run, under strace, that counts the stat-family calls (stat, lstat, fstat, fstatat,
// statx): all of them, and those that name an old message, in any spelling.
void count_stats(const Options& o, const benchgen::FolderSpec& spec,
                 const benchgen::Folder& folder, Row& row) {
  std::set<std::string> old_names;
  for (const std::string& name : folder.names) old_names.insert(lower(name));
  for (const std::string& name : folder.new_names) old_names.erase(lower(name));
  row.old_messages = static_cast<int>(old_names.size());
  std::string error;
  if (o.strace.empty() || !reset(folder, error)) return;
  const std::string trace = spec.root + "/mailpal.strace";
  std::vector<std::string> args = {o.strace, "-f", "-qq", "-e", "trace=%%stat", "-o", trace};
  for (const std::string& a : mailpal_args(o, folder)) args.push_back(a);
  RunResult r = run_child(o.spawn, args, spec.root + "/strace.err", "", o.timeout);
  FILE* f = r.ok ? std::fopen(trace.c_str(), "r") : nullptr;
  if (!f) {
    std::printf("  %s: no stat count (%s)\n", row.label().c_str(),
                r.ok ? "no trace" : r.why.c_str());
    return;
  }
  row.stats = 0;
  row.old_stats = 0;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line = buf;
    // A call that another process interrupted shows twice, unfinished and resumed.
    if (line.find("resumed>") != std::string::npos || line.find('(') == std::string::npos)
      continue;
    ++row.stats;
    if (old_names.count(lower(traced_name(line)))) ++row.old_stats;
  }
  std::fclose(f);
  std::remove(trace.c_str());
}

// Generates the folder of one row; false with the reason in error.
bool generate(const Options& o, int n, benchgen::NameCase name_case, benchgen::FolderSpec& spec,
              benchgen::Folder& folder, std::string& error) {
  spec.root = o.data + "/n" + std::to_string(n);
  spec.count = n;
  spec.new_percent = o.new_percent;
  spec.name_case = name_case;
  spec.big_every = o.big_every;
  spec.seed = o.seed;
  spec.mark_sec = static_cast<int64_t>(time(nullptr)) - 7200;
  double g0 = now_s();
  if (!benchgen::generate_folder(spec, folder, error)) return false;
  std::printf("N=%d %s: generated %.1f MB (%d new, %d of about 1 MB) in %.1f s\n", n,
              benchgen::name_case_text(name_case), static_cast<double>(folder.bytes) / 1e6,
              folder.new_count, folder.big_count, now_s() - g0);
  return true;
}

// The floor's variants: the plain file work, with the temporary names and renames, with those
// and a flush of its own copies and the folder, and with those and one flush of the whole file
// system at the end.
enum class Floor { kPlain, kRename, kFlush, kSyncfs };

// One floor run on the folder as generated; its wall time, or a negative value with row.error.
double floor_run(const Options& o, const benchgen::FolderSpec& spec,
                 const benchgen::Folder& folder, Floor variant, Row& row) {
  std::string error;
  if (!reset(folder, error)) {
    row.error = error;
    return -1;
  }
  std::vector<std::string> args = {o.floor};
  if (variant != Floor::kPlain) args.push_back("--rename");
  if (variant == Floor::kFlush) args.push_back("--flush");
  if (variant == Floor::kSyncfs) args.push_back("--syncfs");
  args.push_back(folder.netmail);
  RunResult f = run_child(o.spawn, args, spec.root + "/floor.err", "", o.timeout);
  int copies = count_copies(folder, nullptr);
  if (!f.ok || copies != folder.new_count) {
    const char* which = variant == Floor::kPlain    ? "floor: "
                        : variant == Floor::kRename ? "floor with rename: "
                        : variant == Floor::kFlush  ? "floor with rename and flush: "
                                                    : "floor with rename and syncfs: ";
    row.error = which + (f.ok ? "wrote " + std::to_string(copies) + " copies" : f.why);
    return -1;
  }
  row.floor_rss = std::max(row.floor_rss, f.maxrss_kib);
  return f.wall;
}

// The timed runs of one row: mailpal and the floor's three variants take turns on the same
// folder, reset before each; the row keeps the medians.
void time_runs(const Options& o, const benchgen::FolderSpec& spec, const benchgen::Folder& folder,
               Row& row) {
  std::vector<double> runs, waits, works, cpus, floors, renames, flushes, syncfses;
  std::string error;
  for (int rep = 0; rep < o.repeats; ++rep) {
    if (!reset(folder, error)) {
      row.error = error;
      break;
    }
    RunResult r = run_child(o.spawn, mailpal_args(o, folder), spec.root + "/mailpal.err",
                            folder.semaphores, o.timeout);
    uint64_t copy_bytes = 0;
    int copies = count_copies(folder, &copy_bytes);
    if (r.ok && copies != folder.new_count)
      r = RunResult{false, "wrote " + std::to_string(copies) + " copies, expected " +
                               std::to_string(folder.new_count)};
    row.rss = std::max(row.rss, r.maxrss_kib);
    if (!r.ok) {
      row.error = "mailpal: " + r.why;
      std::printf("  %s mailpal run failed: %s\n", row.label().c_str(), r.why.c_str());
      break;
    }
    row.copies = copies;
    row.copy_bytes = copy_bytes;
    runs.push_back(r.wall);
    waits.push_back(r.wait);
    works.push_back(r.wall - r.wait);
    cpus.push_back(r.cpu);

    double plain = floor_run(o, spec, folder, Floor::kPlain, row);
    double renamed = plain < 0 ? -1 : floor_run(o, spec, folder, Floor::kRename, row);
    double flushed = renamed < 0 ? -1 : floor_run(o, spec, folder, Floor::kFlush, row);
    double whole = flushed < 0 ? -1 : floor_run(o, spec, folder, Floor::kSyncfs, row);
    if (whole < 0) break;
    floors.push_back(plain);
    renames.push_back(renamed);
    flushes.push_back(flushed);
    syncfses.push_back(whole);
    std::printf(
        "  %s run %d: mailpal %.1f ms (rescan wait %.1f ms, cpu %.1f ms, rss %ld KiB)"
        ", floor %.1f ms, with renames %.1f ms, and its own flush %.1f ms, or syncfs %.1f ms\n",
        row.label().c_str(), rep + 1, r.wall * 1e3, r.wait * 1e3, r.cpu * 1e3, r.maxrss_kib,
        plain * 1e3, renamed * 1e3, flushed * 1e3, whole * 1e3);
    if (rep == 0 && r.wall > o.slow) break;
  }
  row.runs = static_cast<int>(runs.size());
  row.run = median(runs);
  row.wait = median(waits);
  row.work = median(works);
  row.cpu = median(cpus);
  row.floor = median(floors);
  row.floor_rename = median(renames);
  row.floor_flush = median(flushes);
  row.floor_syncfs = median(syncfses);
}

// The loop-mounted ext4 of the neighbour case, removed on every way out: at the end, on a
// failure, and on the signals that end the bench.
std::string g_loop_mount, g_loop_image, g_loop_device_file;

void remove_loop_mount() {
  if (!g_loop_mount.empty()) {
    std::string cmd = "umount -l '" + g_loop_mount + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) std::printf("  could not unmount %s\n", g_loop_mount.c_str());
    rmdir(g_loop_mount.c_str());
    g_loop_mount.clear();
  }
  if (!g_loop_device_file.empty()) {
    std::string cmd = "losetup -d \"$(cat '" + g_loop_device_file + "')\" 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) std::printf("  could not detach the loop device\n");
    unlink(g_loop_device_file.c_str());
    g_loop_device_file.clear();
  }
  if (!g_loop_image.empty()) {
    unlink(g_loop_image.c_str());
    g_loop_image.clear();
  }
}

void on_fatal_signal(int sig) {
  remove_loop_mount();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Another program's write of mb MB to path, left unsynced, as a tosser unpacking bundles or a
// backup beside the netmail folder leaves it; runs to its end before the timed run starts.
bool neighbour_write(const std::string& path, int mb) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(1);
    std::vector<char> block(1 << 20, 'n');
    for (int i = 0; i < mb; ++i)
      if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) _exit(1);
    _exit(close(fd) == 0 ? 0 : 1);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The run on a folder of o.neighbour_size messages in a loop-mounted ext4, quiet and right after
// the neighbour's unsynced write there; needs root for the mount, skipped with a line otherwise.
void neighbour_runs(const Options& o, Row& row) {
  if (geteuid() != 0) {
    row.neighbour_note = "skipped: loop-mounting an ext4 needs root";
    std::printf("  neighbour case %s\n", row.neighbour_note.c_str());
    return;
  }
  const std::string image = o.data + "/neighbour.img";
  const std::string mount_point = o.data + "/nb";
  mkdir(mount_point.c_str(), 0755);
  const std::string device_file = o.data + "/neighbour.dev";
  g_loop_image = image;
  g_loop_mount = mount_point;
  g_loop_device_file = device_file;
  signal(SIGINT, on_fatal_signal);
  signal(SIGTERM, on_fatal_signal);
  signal(SIGHUP, on_fatal_signal);
  const long long image_mb = o.neighbour_mb + 1024;
  // Direct I/O, as a disk of its own: a buffered loop device would flush the whole image's
  // cached writes, the neighbour's too, at every flush of ours.
  std::string cmd = "truncate -s " + std::to_string(image_mb) + "M '" + image +
                    "' && mkfs.ext4 -q -F '" + image +
                    "' >/dev/null 2>&1 && losetup --direct-io=on -f --show '" + image + "' > '" +
                    device_file + "' && mount \"$(cat '" + device_file + "')\" '" + mount_point +
                    "'";
  if (std::system(cmd.c_str()) != 0) {
    row.neighbour_note = "skipped: could not make and loop-mount an ext4 image";
    std::printf("  neighbour case %s\n", row.neighbour_note.c_str());
    remove_loop_mount();
    return;
  }
  Options here = o;
  here.data = mount_point;
  benchgen::FolderSpec spec;
  benchgen::Folder folder;
  std::string error;
  if (!generate(here, o.neighbour_size, row.name_case, spec, folder, error)) {
    row.neighbour_note = "failed: " + error;
    remove_loop_mount();
    return;
  }
  const std::string noise = mount_point + "/neighbour.bin";
  std::vector<double> quiet, noisy;
  for (int rep = 0; rep < o.repeats; ++rep) {
    unlink(noise.c_str());
    if (!reset(folder, error)) break;
    RunResult q = run_child(o.spawn, mailpal_args(o, folder), spec.root + "/mailpal.err",
                            folder.semaphores, o.timeout);
    if (!reset(folder, error) || !neighbour_write(noise, o.neighbour_mb)) break;
    RunResult n = run_child(o.spawn, mailpal_args(o, folder), spec.root + "/mailpal.err",
                            folder.semaphores, o.timeout);
    if (!q.ok || !n.ok) {
      row.neighbour_note = "failed: mailpal: " + (q.ok ? n.why : q.why);
      break;
    }
    quiet.push_back(q.wall - q.wait);
    noisy.push_back(n.wall - n.wait);
    std::printf("  neighbour case run %d: quiet %.1f ms, after %d MB unsynced %.1f ms\n", rep + 1,
                (q.wall - q.wait) * 1e3, o.neighbour_mb, (n.wall - n.wait) * 1e3);
  }
  unlink(noise.c_str());
  row.neighbour_quiet = median(quiet);
  row.neighbour_noisy = median(noisy);
  remove_loop_mount();
}

double ratio(double a, double b) { return b > 0 ? a / b : 0; }

void print_table(const std::vector<Row>& rows) {
  std::printf("\n%7s %5s %6s %4s %9s %8s %9s %8s %8s %8s %8s %6s %6s %6s %7s %8s %7s %7s\n", "N",
              "case", "copies", "runs", "run ms", "wait ms", "run-wait", "cpu ms", "floor",
              "floor+rn", "+flush", "ratio", "ratio0", "ratioF", "us/msg", "stat/old", "RSS KiB",
              "floorRSS");
  // The second flush floor and the neighbour case follow in a table of their own.
  for (const Row& r : rows) {
    char stats[16] = "-";
    if (r.stats_per_old() >= 0) std::snprintf(stats, sizeof stats, "%.2f", r.stats_per_old());
    std::printf("%7d %5s %6d %4d %9.1f %8.1f %9.1f %8.1f %8.1f %8.1f %8.1f %6.2f %6.2f %6.2f "
                "%7.2f %8s %7ld %7ld%s%s\n",
                r.n, benchgen::name_case_text(r.name_case), r.copies, r.runs, r.run * 1e3,
                r.wait * 1e3, r.work * 1e3, r.cpu * 1e3, r.floor * 1e3, r.floor_rename * 1e3,
                r.floor_flush * 1e3, ratio(r.work, r.floor_rename), ratio(r.work, r.floor),
                ratio(r.work, r.floor_flush), r.n ? r.work * 1e6 / r.n : 0, stats, r.rss,
                r.floor_rss, r.error.empty() ? "" : "  ", r.error.c_str());
  }
  std::printf(
      "(run-wait: the run less its pause of about a second before FDRESCAN.NOW; floor+rn: the "
      "floor writing each copy under a temporary name and renaming it without replacing; "
      "+flush: floor+rn that also flushes the file system once at the end, as a run must before "
      "it renews its timestamp; ratio is run-wait / floor+rn, ratio0 run-wait / floor, ratioF "
      "run-wait / +flush; us/msg divides run-wait by N; stat/old: "
      "stat-family calls naming an old message, per old message, counted with strace)\n\n");
  std::printf("%7s %5s %9s %8s %8s %6s %6s %10s %10s %6s\n", "N", "case", "run-wait", "+flush",
              "+syncfs", "ratioF", "ratioS", "nb quiet", "nb noisy", "ratioN");
  for (const Row& r : rows) {
    std::printf("%7d %5s %9.1f %8.1f %8.1f %6.2f %6.2f %10.1f %10.1f %6.2f%s%s\n", r.n,
                benchgen::name_case_text(r.name_case), r.work * 1e3, r.floor_flush * 1e3,
                r.floor_syncfs * 1e3, ratio(r.work, r.floor_flush), ratio(r.work, r.floor_syncfs),
                r.neighbour_quiet * 1e3, r.neighbour_noisy * 1e3,
                ratio(r.neighbour_noisy, r.neighbour_quiet), r.neighbour_note.empty() ? "" : "  ",
                r.neighbour_note.c_str());
  }
  std::printf(
      "(+flush: floor+rn that also starts each copy's writing as it is finished and flushes its "
      "own copies and the folder at the end, as a run must before it renews its timestamp; "
      "+syncfs: floor+rn with one flush of the whole file system instead; ratioS run-wait / "
      "+syncfs; nb quiet and nb noisy: run-wait on a loop-mounted ext4, quiet and right after "
      "another process wrote there without syncing; ratioN noisy / quiet)\n\n");
}

void write_csv(const std::string& path, const std::vector<Row>& rows) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::perror(path.c_str());
    return;
  }
  std::fprintf(f,
               "n,case,copies,runs,run_ms,rescan_wait_ms,run_less_wait_ms,run_cpu_ms,floor_ms,"
               "floor_rename_ms,ratio,ratio_plain_floor,us_per_message,us_per_copy,"
               "stat_calls,stat_calls_per_old_message,run_rss_kib,floor_rss_kib,folder_bytes,"
               "new_bytes,copy_bytes,floor_flush_ms,ratio_flush_floor,floor_syncfs_ms,"
               "neighbour_quiet_ms,neighbour_noisy_ms,error\n");
  for (const Row& r : rows) {
    const char* name_case = benchgen::name_case_text(r.name_case);
    if (!r.error.empty()) {  // empty fields: gnuplot leaves the point out
      std::string why = r.error;
      for (char& c : why)
        if (c == ',' || c == '\n' || c == '\r') c = ' ';
      std::fprintf(f, "%d,%s,,,,,,,,,,,,,,,%ld,,%llu,%llu,,,,,,,%s\n", r.n, name_case, r.rss,
                   static_cast<unsigned long long>(r.bytes),
                   static_cast<unsigned long long>(r.new_bytes), why.c_str());
      continue;
    }
    std::string per_old =
        r.stats_per_old() >= 0 ? std::to_string(r.stats_per_old()) : std::string();
    std::string stats = r.stats >= 0 ? std::to_string(r.stats) : std::string();
    std::fprintf(f,
                 "%d,%s,%d,%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%s,%s,%ld,%ld,"
                 "%llu,%llu,%llu,%.3f,%.3f,%.3f,%.3f,%.3f,\n",
                 r.n, name_case, r.copies, r.runs, r.run * 1e3, r.wait * 1e3, r.work * 1e3,
                 r.cpu * 1e3, r.floor * 1e3, r.floor_rename * 1e3, ratio(r.work, r.floor_rename),
                 ratio(r.work, r.floor), r.n ? r.work * 1e6 / r.n : 0,
                 r.copies ? r.work * 1e6 / r.copies : 0, stats.c_str(), per_old.c_str(), r.rss,
                 r.floor_rss, static_cast<unsigned long long>(r.bytes),
                 static_cast<unsigned long long>(r.new_bytes),
                 static_cast<unsigned long long>(r.copy_bytes), r.floor_flush * 1e3,
                 ratio(r.work, r.floor_flush), r.floor_syncfs * 1e3, r.neighbour_quiet * 1e3,
                 r.neighbour_noisy * 1e3);
  }
  std::fclose(f);
}

// bench.csv holds every row; bench-CASE.csv the rows of one name case, one line each in the
// plot, against the floor with renames.
void write_plot(const Options& o, const std::vector<Row>& rows) {
  std::string csv = o.out + "/bench.csv";
  std::string gp = o.out + "/bench.gp";
  std::string png = o.out + "/bench.png";
  write_csv(csv, rows);
  FILE* f = std::fopen(gp.c_str(), "w");
  if (!f) return;
  std::fprintf(f,
               "set terminal png size 900,600\n"
               "set output '%s'\n"
               "set datafile separator ','\n"
               "set key top left\n"
               "set logscale xy\n"
               "set grid\n"
               "set title 'mailpal run against the floor of its file work (%d %% new)'\n"
               "set xlabel 'stored messages in the folder (N)'\n"
               "set ylabel 'time (ms), median'\n"
               "plot",
               png.c_str(), o.new_percent);
  const char* sep = "";
  for (benchgen::NameCase c : o.cases) {
    std::vector<Row> of_case;
    for (const Row& r : rows)
      if (r.name_case == c) of_case.push_back(r);
    std::string part = o.out + "/bench-" + benchgen::name_case_text(c) + ".csv";
    write_csv(part, of_case);
    std::fprintf(f,
                 "%s '%s' using 1:7 with linespoints lw 2 title 'mailpal run, %s names', \\\n"
                 "     '' using 1:10 with linespoints dt 2 title 'floor with renames, %s names'",
                 sep, part.c_str(), benchgen::name_case_text(c), benchgen::name_case_text(c));
    sep = ", \\\n    ";
  }
  std::fprintf(f, "\n");
  std::fclose(f);
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) {
    std::printf("gnuplot not found: table in %s, plot script in %s\n", csv.c_str(), gp.c_str());
    return;
  }
  std::string cmd = "gnuplot '" + gp + "'";
  if (std::system(cmd.c_str()) == 0)
    std::printf("table: %s  plot: %s\n", csv.c_str(), png.c_str());
  else
    std::printf("gnuplot failed on %s\n", gp.c_str());
}

// Checks the targets, each line MET or MISS; true when all are met.
bool check_targets(const Options& o, const std::vector<Row>& rows) {
  bool all = true;
  auto report = [&](bool ok, const std::string& what) {
    std::printf("%s  %s\n", ok ? "MET " : "MISS", what.c_str());
    all = all && ok;
  };
  char text[200];
  for (const Row& r : rows) {
    report(r.error.empty(), r.label() + " ran" + (r.error.empty() ? "" : ": " + r.error));
    if (r.rss > 0) {
      std::snprintf(text, sizeof text, "%s peak RSS %.2f MiB <= 8 MiB%s", r.label().c_str(),
                    static_cast<double>(r.rss) / 1024,
                    r.error.empty() ? "" : " (as far as the run got)");
      report(r.rss <= 8192, text);
    }
    if (!r.busy_error.empty()) report(false, r.label() + " busy: " + r.busy_error);
    if (r.neighbour_noisy > 0 && r.neighbour_quiet > 0) {
      std::snprintf(text, sizeof text,
                    "%s right after a neighbour's unsynced write: run %.1f ms / quiet run %.1f ms "
                    "= %.2f <= 1.25",
                    r.label().c_str(), r.neighbour_noisy * 1e3, r.neighbour_quiet * 1e3,
                    r.neighbour_noisy / r.neighbour_quiet);
      report(r.neighbour_noisy <= 1.25 * r.neighbour_quiet, text);
    } else if (r.neighbour_note.starts_with("failed")) {
      report(false, r.label() + " neighbour case " + r.neighbour_note);
    }
    if (r.busy > 0 && r.work > 0) {
      std::snprintf(text, sizeof text,
                    "%s with a tosser storing %d/s: run %.1f ms / idle run %.1f ms = %.2f <= 1.5",
                    r.label().c_str(), o.busy_rate, r.busy * 1e3, r.work * 1e3, r.busy / r.work);
      report(r.busy <= 1.5 * r.work, text);
    }
  }
  for (benchgen::NameCase c : o.cases) {
    const Row* r10k = nullptr;
    const Row* r100k = nullptr;
    const Row* largest = nullptr;  // the largest folder between the two that ran
    for (const Row& r : rows) {
      if (r.name_case != c || !r.error.empty()) continue;
      if (r.n == 10000) r10k = &r;
      if (r.n == 100000) r100k = &r;
      if (r.n > 10000 && r.n < 100000 && (!largest || r.n > largest->n)) largest = &r;
    }
    if (!r10k) continue;
    const std::string name = r10k->label();
    std::snprintf(text, sizeof text, "%s run / floor with renames %.2f <= 1.25 (whole run %.2f)",
                  name.c_str(), ratio(r10k->work, r10k->floor_rename),
                  ratio(r10k->run, r10k->floor_rename));
    report(r10k->work <= 1.25 * r10k->floor_rename, text);
    std::snprintf(text, sizeof text,
                  "%s run / floor with renames and its own flush %.2f <= 1.25 (whole run %.2f)",
                  name.c_str(), ratio(r10k->work, r10k->floor_flush),
                  ratio(r10k->run, r10k->floor_flush));
    report(r10k->work <= 1.25 * r10k->floor_flush, text);
    if (r10k->stats_per_old() >= 0) {
      std::snprintf(text, sizeof text, "%s stat-family calls per old message %.2f <= 2",
                    name.c_str(), r10k->stats_per_old());
      report(r10k->stats_per_old() <= 2, text);
    } else {
      report(false, name + " stat-family calls per old message not counted (strace is needed)");
    }
    const char* case_text = benchgen::name_case_text(c);
    if (r100k) {
      std::snprintf(text, sizeof text, "%s run N=100000 / run N=10000 = %.2f <= 12", case_text,
                    ratio(r100k->work, r10k->work));
      report(r100k->work <= 12 * r10k->work, text);
    }
    // Growth up to the largest folder below that ran, held to the same allowance: linear with
    // 20 % to spare (12 for ten times the messages).
    if (largest) {
      double allowed = 1.2 * largest->n / 10000.0;
      std::snprintf(text, sizeof text, "%s run N=%d / run N=10000 = %.2f <= %.2f", case_text,
                    largest->n, ratio(largest->work, r10k->work), allowed);
      report(largest->work <= allowed * r10k->work, text);
    }
  }
  return all;
}

// Finds the helper programs; false when one that is needed is missing.
bool find_helpers(const char* self, Options& o) {
  if (o.spawn.empty()) {
    std::string path = self;
    size_t slash = path.rfind('/');
    o.spawn =
        (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/bench_spawn";
  }
  if (access(o.mailpal.c_str(), X_OK) != 0 || access(o.floor.c_str(), X_OK) != 0 ||
      access(o.spawn.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_run: need %s, %s and %s\n", o.mailpal.c_str(), o.floor.c_str(),
                 o.spawn.c_str());
    return false;
  }
  o.strace = find_program("strace");
  if (o.strace.empty()) std::printf("strace not found: the stat-family calls are not counted\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o) || !find_helpers(argv[0], o)) return 2;
  mkdir(o.data.c_str(), 0755);
  mkdir(o.out.c_str(), 0755);
  setvbuf(stdout, nullptr, _IOLBF, 0);

  std::vector<Row> rows;
  for (int n : o.sizes) {
    for (benchgen::NameCase name_case : o.cases) {
      Row row;
      row.n = n;
      row.name_case = name_case;
      benchgen::FolderSpec spec;
      benchgen::Folder folder;
      std::string error;
      if (!generate(o, n, name_case, spec, folder, error)) {
        std::fprintf(stderr, "bench_run: %s\n", error.c_str());
        return 2;
      }
      row.bytes = folder.bytes;
      row.new_bytes = folder.new_bytes;
      time_runs(o, spec, folder, row);
      if (row.error.empty()) count_stats(o, spec, folder, row);
      // The busy case once per size, on the first spelling.
      if (n == o.busy_size && o.busy_rate > 0 && row.error.empty() && name_case == o.cases[0])
        busy_runs(o, spec, folder, std::min(o.repeats, 3), row);
      // The neighbour case once, on the first spelling.
      if (n == o.neighbour_size && o.neighbour_mb > 0 && row.error.empty() &&
          name_case == o.cases[0])
        neighbour_runs(o, row);
      rows.push_back(row);
      if (!o.keep) benchgen::remove_tree(spec.root);
    }
  }
  print_table(rows);
  write_plot(o, rows);
  return check_targets(o, rows) ? 0 : 1;
}
