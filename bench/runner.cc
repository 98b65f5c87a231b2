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
  // Message numbers are 16-bit: a folder of 25,000 and its 2,500 copies is about the largest
  // the numbering holds (32767); 100,000 runs past it.
  std::vector<int> sizes = {100, 1000, 10000, 25000, 100000};
  int repeats = 5;
  int new_percent = 10;
  int lower_percent = 0;
  int big_every = 5000;
  uint64_t seed = 1;
  double timeout = 900;  // seconds for one run
  double slow = 30;      // a first run slower than this is not repeated
  bool keep = false;
  // The busy case: runs on the folder of busy_size messages while a tosser stores busy_rate
  // messages a second (0: no busy case).
  int busy_rate = 150;
  int busy_size = 100000;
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
  double run = 0, wait = 0, work = 0, cpu = 0, floor = 0;
  long rss = 0, floor_rss = 0;
  uint64_t bytes = 0, new_bytes = 0, copy_bytes = 0;
  std::string error;
  double busy = 0;      // median run-wait with the tosser storing, 0 when not run
  int busy_stored = 0;  // messages the tosser stored during the last of those runs
  std::string busy_error;
};

// Runs on the folder while a tosser stores o.busy_rate messages a second, and records the
// median of the runs less their rescan wait. The tosser's messages are for nobody watched, so
// the run's copies are the folder's own new messages, one each.
bool outside_window();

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
    std::vector<std::string> args = {o.mailpal, "/Q", "/C:" + folder.config};
    if (outside_window()) args.push_back("/D");
    pid_t writer = benchgen::start_busy_writer(folder.netmail, o.busy_rate, count_path);
    RunResult r =
        run_child(o.spawn, args, spec.root + "/mailpal.err", folder.semaphores, o.timeout);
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
      std::printf("  N=%d busy run failed: %s\n", row.n, r.why.c_str());
      return;
    }
    works.push_back(r.wall - r.wait);
    row.busy_stored = stored;
    std::printf(
        "  N=%d busy run %d: mailpal %.1f ms (rescan wait %.1f ms) while %d messages "
        "were stored\n",
        row.n, rep + 1, r.wall * 1e3, r.wait * 1e3, stored);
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

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--busy-rate")
      o.busy_rate = std::atoi(value());
    else if (a == "--busy-size")
      o.busy_size = std::atoi(value());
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
    else if (a == "--repeats")
      o.repeats = std::max(1, std::atoi(value()));
    else if (a == "--new-percent")
      o.new_percent = std::atoi(value());
    else if (a == "--lower-percent")
      o.lower_percent = std::atoi(value());
    else if (a == "--big-every")
      o.big_every = std::atoi(value());
    else if (a == "--seed")
      o.seed = std::strtoull(value(), nullptr, 10);
    else if (a == "--timeout")
      o.timeout = std::atof(value());
    else if (a == "--keep")
      o.keep = true;
    else {
      std::fprintf(stderr,
                   "usage: bench_run [--mailpal PATH] [--floor PATH] [--spawn PATH] [--data DIR]\n"
                   "       [--busy-rate PER_SECOND (0: none)] [--busy-size N]\n"
                   "  [--out DIR]"
                   "  [--sizes 100,1000,...] [--repeats R] [--new-percent P] "
                   "[--lower-percent P]\n  [--big-every K] [--seed S] [--timeout SEC] [--keep]\n");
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

void write_plot(const Options& o, const std::vector<Row>& rows) {
  std::string csv = o.out + "/bench.csv";
  std::string gp = o.out + "/bench.gp";
  std::string png = o.out + "/bench.png";
  FILE* f = std::fopen(csv.c_str(), "w");
  if (!f) {
    std::perror(csv.c_str());
    return;
  }
  std::fprintf(f,
               "n,copies,runs,run_ms,rescan_wait_ms,run_less_wait_ms,run_cpu_ms,floor_ms,ratio,"
               "us_per_message,us_per_copy,run_rss_kib,floor_rss_kib,folder_bytes,new_bytes,"
               "copy_bytes,error\n");
  for (const Row& r : rows) {
    if (!r.error.empty()) {  // empty fields: gnuplot leaves the point out
      std::string why = r.error;
      for (char& c : why)
        if (c == ',' || c == '\n' || c == '\r') c = ' ';
      std::fprintf(f, "%d,,,,,,,,,,,%ld,,%llu,%llu,,%s\n", r.n, r.rss,
                   static_cast<unsigned long long>(r.bytes),
                   static_cast<unsigned long long>(r.new_bytes), why.c_str());
      continue;
    }
    double ratio = r.floor > 0 ? r.work / r.floor : 0;
    std::fprintf(f, "%d,%d,%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%ld,%ld,%llu,%llu,%llu,%s\n",
                 r.n, r.copies, r.runs, r.run * 1e3, r.wait * 1e3, r.work * 1e3, r.cpu * 1e3,
                 r.floor * 1e3, ratio, r.n ? r.work * 1e6 / r.n : 0,
                 r.copies ? r.work * 1e6 / r.copies : 0, r.rss, r.floor_rss,
                 static_cast<unsigned long long>(r.bytes),
                 static_cast<unsigned long long>(r.new_bytes),
                 static_cast<unsigned long long>(r.copy_bytes), r.error.c_str());
  }
  std::fclose(f);
  f = std::fopen(gp.c_str(), "w");
  if (!f) return;
  std::fprintf(
      f,
      "set terminal png size 900,600\n"
      "set output '%s'\n"
      "set datafile separator ','\n"
      "set key autotitle columnhead top left\n"
      "set logscale xy\n"
      "set grid\n"
      "set title 'mailpal run against the floor of its file work (10 %% new)'\n"
      "set xlabel 'stored messages in the folder (N)'\n"
      "set ylabel 'time (ms), median'\n"
      "plot '%s' using 1:6 with linespoints lw 2 title 'mailpal run (less rescan wait)', \\\n"
      "     '' using 1:4 with linespoints dt 2 title 'mailpal run (whole)', \\\n"
      "     '' using 1:8 with linespoints lw 2 title 'floor'\n",
      png.c_str(), csv.c_str());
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

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return 2;
  if (o.spawn.empty()) {
    std::string self = argv[0];
    size_t slash = self.rfind('/');
    o.spawn =
        (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/bench_spawn";
  }
  if (access(o.mailpal.c_str(), X_OK) != 0 || access(o.floor.c_str(), X_OK) != 0 ||
      access(o.spawn.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_run: need %s, %s and %s\n", o.mailpal.c_str(), o.floor.c_str(),
                 o.spawn.c_str());
    return 2;
  }
  mkdir(o.data.c_str(), 0755);
  mkdir(o.out.c_str(), 0755);
  setvbuf(stdout, nullptr, _IOLBF, 0);

  std::vector<Row> rows;
  for (int n : o.sizes) {
    Row row;
    row.n = n;
    benchgen::FolderSpec spec;
    spec.root = o.data + "/n" + std::to_string(n);
    spec.count = n;
    spec.new_percent = o.new_percent;
    spec.lower_case_percent = o.lower_percent;
    spec.big_every = o.big_every;
    spec.seed = o.seed;
    spec.mark_sec = static_cast<int64_t>(time(nullptr)) - 7200;
    benchgen::Folder folder;
    std::string error;
    double g0 = now_s();
    if (!benchgen::generate_folder(spec, folder, error)) {
      std::fprintf(stderr, "bench_run: %s\n", error.c_str());
      return 2;
    }
    row.bytes = folder.bytes;
    row.new_bytes = folder.new_bytes;
    std::printf("N=%d: generated %.1f MB (%d new, %d of about 1 MB) in %.1f s\n", n,
                static_cast<double>(folder.bytes) / 1e6, folder.new_count, folder.big_count,
                now_s() - g0);

    std::vector<double> runs, waits, works, cpus, floors;
    for (int rep = 0; rep < o.repeats; ++rep) {
      if (!reset(folder, error)) {
        row.error = error;
        break;
      }
      std::vector<std::string> args = {o.mailpal, "/Q", "/C:" + folder.config};
      if (outside_window()) args.push_back("/D");
      RunResult r =
          run_child(o.spawn, args, spec.root + "/mailpal.err", folder.semaphores, o.timeout);
      uint64_t copy_bytes = 0;
      int copies = count_copies(folder, &copy_bytes);
      if (r.ok && copies != folder.new_count)
        r = RunResult{false, "wrote " + std::to_string(copies) + " copies, expected " +
                                 std::to_string(folder.new_count)};
      row.rss = std::max(row.rss, r.maxrss_kib);
      if (!r.ok) {
        row.error = "mailpal: " + r.why;
        std::printf("  N=%d mailpal run failed: %s\n", n, r.why.c_str());
        break;
      }
      row.copies = copies;
      row.copy_bytes = copy_bytes;
      runs.push_back(r.wall);
      waits.push_back(r.wait);
      works.push_back(r.wall - r.wait);
      cpus.push_back(r.cpu);
      row.rss = std::max(row.rss, r.maxrss_kib);

      if (!reset(folder, error)) {
        row.error = error;
        break;
      }
      RunResult f =
          run_child(o.spawn, {o.floor, folder.netmail}, spec.root + "/floor.err", "", o.timeout);
      int floor_copies = count_copies(folder, nullptr);
      if (!f.ok || floor_copies != folder.new_count) {
        row.error =
            "floor: " + (f.ok ? "wrote " + std::to_string(floor_copies) + " copies" : f.why);
        break;
      }
      floors.push_back(f.wall);
      row.floor_rss = std::max(row.floor_rss, f.maxrss_kib);
      std::printf(
          "  N=%d run %d: mailpal %.1f ms (rescan wait %.1f ms, cpu %.1f ms, rss %ld KiB)"
          ", floor %.1f ms\n",
          n, rep + 1, r.wall * 1e3, r.wait * 1e3, r.cpu * 1e3, r.maxrss_kib, f.wall * 1e3);
      if (rep == 0 && r.wall > o.slow) break;
    }
    if (n == o.busy_size && o.busy_rate > 0 && row.error.empty()) {
      busy_runs(o, spec, folder, std::min(o.repeats, 3), row);
    }
    row.runs = static_cast<int>(runs.size());
    row.run = median(runs);
    row.wait = median(waits);
    row.work = median(works);
    row.cpu = median(cpus);
    row.floor = median(floors);
    rows.push_back(row);
    if (!o.keep) benchgen::remove_tree(spec.root);
  }

  std::printf("\n%8s %7s %4s %10s %9s %10s %10s %9s %6s %9s %9s %8s %8s\n", "N", "copies", "runs",
              "run ms", "wait ms", "run-wait", "cpu ms", "floor ms", "ratio", "us/msg", "us/copy",
              "RSS KiB", "floorRSS");
  for (const Row& r : rows) {
    double ratio = r.floor > 0 ? r.work / r.floor : 0;
    std::printf("%8d %7d %4d %10.1f %9.1f %10.1f %10.1f %9.1f %6.2f %9.2f %9.1f %8ld %8ld%s%s\n",
                r.n, r.copies, r.runs, r.run * 1e3, r.wait * 1e3, r.work * 1e3, r.cpu * 1e3,
                r.floor * 1e3, ratio, r.n ? r.work * 1e6 / r.n : 0,
                r.copies ? r.work * 1e6 / r.copies : 0, r.rss, r.floor_rss,
                r.error.empty() ? "" : "  ", r.error.c_str());
  }
  std::printf(
      "(run-wait: the run less its pause of about a second before FDRESCAN.NOW; ratio is "
      "run-wait / floor; us/msg and us/copy divide run-wait by N and by the copies)\n\n");
  write_plot(o, rows);

  // The targets.
  bool all = true;
  auto report = [&](bool ok, const std::string& what) {
    std::printf("%s  %s\n", ok ? "MET " : "MISS", what.c_str());
    all = all && ok;
  };
  const Row* r10k = nullptr;
  const Row* r100k = nullptr;
  for (const Row& r : rows) {
    if (r.n == 10000) r10k = &r;
    if (r.n == 100000) r100k = &r;
    report(r.error.empty(),
           "N=" + std::to_string(r.n) + " ran" + (r.error.empty() ? "" : ": " + r.error));
    if (r.rss > 0) {
      char text[160];
      std::snprintf(text, sizeof text, "N=%d peak RSS %.2f MiB <= 8 MiB%s", r.n,
                    static_cast<double>(r.rss) / 1024,
                    r.error.empty() ? "" : " (as far as the run got)");
      report(r.rss <= 8192, text);
    }
  }
  if (r10k && r10k->error.empty()) {
    char text[128];
    std::snprintf(text, sizeof text, "N=10000 run/floor %.2f <= 1.5 (whole run %.2f)",
                  r10k->work / r10k->floor, r10k->run / r10k->floor);
    report(r10k->work <= 1.5 * r10k->floor, text);
  }
  for (const Row& r : rows) {
    if (!r.busy_error.empty()) report(false, "N=" + std::to_string(r.n) + " busy: " + r.busy_error);
    if (r.busy <= 0 || r.work <= 0) continue;
    char text[160];
    std::snprintf(text, sizeof text,
                  "N=%d with a tosser storing %d/s: run %.1f ms / idle run %.1f ms = %.2f <= 1.5",
                  r.n, o.busy_rate, r.busy * 1e3, r.work * 1e3, r.busy / r.work);
    report(r.busy <= 1.5 * r.work, text);
  }
  if (r10k && r100k && r10k->error.empty() && r100k->error.empty()) {
    char text[128];
    std::snprintf(text, sizeof text, "run N=100000 / run N=10000 = %.2f <= 12",
                  r100k->work / r10k->work);
    report(r100k->work <= 12 * r10k->work, text);
  }
  // Growth up to the largest folder below that ran, held to the same allowance: linear with
  // 20 % to spare (12 for ten times the messages).
  const Row* largest = nullptr;
  for (const Row& r : rows)
    if (r.n > 10000 && r.n < 100000 && r.error.empty() && (!largest || r.n > largest->n))
      largest = &r;
  if (r10k && largest && r10k->error.empty()) {
    double allowed = 1.2 * largest->n / 10000.0;
    char text[128];
    std::snprintf(text, sizeof text, "run N=%d / run N=10000 = %.2f <= %.2f", largest->n,
                  largest->work / r10k->work, allowed);
    report(largest->work <= allowed * r10k->work, text);
  }
  return all ? 0 : 1;
}
