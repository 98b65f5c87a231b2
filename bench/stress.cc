// The forwarder under hostile conditions, run by `make stress` (not part of `make test`: it takes
// minutes and kills processes at random moments). On generated netmail folders (by default
// 5,000 stored messages, 500 of them new for a watched name) it counts, for every new message,
// the copies made of it:
//   - kill -9 and SIGTERM at random moments of a run, then one run to the end, over N trials,
//     and a chain of stops in a row on one folder;
//   - two runs started at once;
//   - each hostile file: a name that stands for a number it is not stored under, a message
//     that cannot be read, one that vanishes between the search and the open, a link to a
//     root-only file shaped like a message, a FIFO put in a message's place, links planted as
//     semaphores and timestamp;
//   - a tosser that writes its messages in place, pausing mid-file, while runs follow each
//     other every 0.2 s.
// A duplicate is a second (third, ...) copy of one message, a loss a new message with no copy
// after the runs, a leftover a file of ours left in the folders once the runs are done. A copy
// that matches no message whole is counted as truncated.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/netmail_gen.h"
#include "forwarder/message.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void pause_for(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct Options {
  std::string mailpal = "build/mailpal";
  std::string data = "/tmp/mailpal-stress";
  int count = 5000;
  int new_percent = 10;
  int trials = 30;
  int chain = 30;
  int together = 5;
  int tossed = 72;
  double toss_pause = 1.5;
  uint64_t seed = 1;
  std::set<std::string> only;  // sections to run; all when empty
};

std::string slurp(const std::string& path) {
  std::string bytes;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return bytes;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return bytes;
}

void spit(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return;
  if (::write(fd, bytes.data(), bytes.size()) < 0) perror(path.c_str());
  ::close(fd);
}

void set_time(const std::string& path, int64_t sec) {
  struct timespec t[2] = {{static_cast<time_t>(sec), 0}, {static_cast<time_t>(sec), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Whether dir holds name in any spelling (the forwarder writes names in the folder's case).
bool holds(const std::string& dir, const std::string& name) {
  for (const auto& entry : list_dir(dir))
    if (upper(entry) == upper(name)) return true;
  return false;
}

bool is_msg_name(const std::string& name) {
  return name.size() > 4 && upper(name.substr(name.size() - 4)) == ".MSG";
}

// A message's identity for matching copies with their originals: sender, subject and the text
// from its first ordinary line to its NUL, LFs dropped (the copy drops them).
std::string body_key(const std::string& from, const std::string& subject, std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return from + "|" + subject + "|" + text;
}

std::string field(const std::string& bytes, size_t at, size_t width) {
  if (bytes.size() < at + width) return "";
  std::string s = bytes.substr(at, width);
  size_t nul = s.find('\0');
  return nul == std::string::npos ? s : s.substr(0, nul);
}

// The text of a stored message after its kludge block and the empty lines around it.
std::string original_body(const std::string& bytes) {
  size_t pos = mailpal::kMessageHeaderSize;
  while (pos < bytes.size()) {
    size_t cr = bytes.find('\r', pos);
    if (cr == std::string::npos) break;
    std::string line = bytes.substr(pos, cr - pos);
    line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
    if (!line.empty() && line[0] != '\x01') break;
    pos = cr + 1;
  }
  return pos < bytes.size() ? bytes.substr(pos) : "";
}

// The text of a copy after its three notes (the last ends with two CRs).
std::string copy_body(const std::string& bytes) {
  size_t note = bytes.find("* Originally to ");
  if (note == std::string::npos) return "";
  size_t end = bytes.find("\r\r", note);
  return end == std::string::npos ? "" : bytes.substr(end + 2);
}

bool watched(const std::string& to) {
  for (const auto& w : benchgen::kWatchedNames)
    if (upper(to) == w) return true;
  return false;
}

bool excluded(const std::string& from) {
  for (const auto& x : benchgen::kExcludedNames)
    if (upper(from).rfind(x, 0) == 0) return true;
  return false;
}

// What the runs made of the new messages of a folder.
struct Count {
  int expected = 0;    // new messages for a watched name, stored under their own number
  int duplicates = 0;  // copies beyond the first of a message
  int losses = 0;      // new messages without a copy
  int truncated = 0;   // copies that match no message whole
  int leftovers = 0;   // temporary copies, semaphores of ours after the runs
  int copies = 0;
};

// The new messages of a folder as the runs are to find them: how many of each identity (two
// messages may carry the same text).
std::map<std::string, int> expected_messages(const std::string& netmail, int64_t mark_sec) {
  std::map<std::string, int> expected;
  for (const auto& name : list_dir(netmail)) {
    if (!is_msg_name(name)) continue;
    const std::string path = netmail + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char* end = nullptr;
    long n = std::strtol(name.c_str(), &end, 10);
    // Only a message stored under the name its number gives (not 0012.MSG, 5x.MSG, +7.MSG).
    if (n <= 0 || upper(end) != ".MSG" || std::to_string(n) + end != name) continue;
    if (st.st_mtim.tv_sec < mark_sec) continue;
    std::string bytes = slurp(path);
    if (bytes.find("\x01PID: MAILPAL") != std::string::npos) continue;
    const std::string from = field(bytes, 0, 36), to = field(bytes, 36, 36);
    if (!watched(to) || excluded(from)) continue;
    ++expected[body_key(from, field(bytes, 72, 72), original_body(bytes))];
  }
  return expected;
}

Count count_copies(const std::string& root, const std::map<std::string, int>& expected,
                   const std::set<std::string>& ours) {
  Count c;
  for (const auto& [key, n] : expected) c.expected += n;
  const std::string netmail = root + "/netmail";
  std::map<std::string, int> copies;
  for (const auto& name : list_dir(netmail)) {
    if (name[0] == '.' && !ours.count(upper(name))) ++c.leftovers;
    if (!is_msg_name(name)) continue;
    std::string bytes = slurp(netmail + "/" + name);
    if (bytes.find("\x01PID: MAILPAL") == std::string::npos) continue;
    ++c.copies;
    std::string key = body_key(field(bytes, 0, 36), field(bytes, 72, 72), copy_body(bytes));
    if (expected.count(key)) {
      ++copies[key];
    } else {
      ++c.truncated;
    }
  }
  for (const auto& [key, n] : expected) {
    auto it = copies.find(key);
    const int made = it == copies.end() ? 0 : it->second;
    if (made < n) c.losses += n - made;
    if (made > n) c.duplicates += made - n;
  }
  for (const char* sem : {"FDNOSCAN.NOW", "MAILPAL.BSY"})
    if (holds(root + "/sem", sem)) ++c.leftovers;
  return c;
}

// Files of the forwarder's own that belong in the netmail folder (upper case).
const std::set<std::string> kOwnFiles = {".MAILPAL.JNL"};

struct Run {
  pid_t pid = -1;
  std::string err_path;
};

Run start_run(const Options& o, const std::string& root, uid_t as_user = 0) {
  Run r;
  r.err_path = root + "/run" + std::to_string(std::rand()) + ".err";
  const std::string config = "/C:" + root + "/MAILPAL.CFG";
  r.pid = ::fork();
  if (r.pid == 0) {
    ::setpgid(0, 0);
    int null = ::open("/dev/null", O_RDWR);
    int err = ::open(r.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err, 2);
    if (as_user != 0 && (::setgid(as_user) != 0 || ::setuid(as_user) != 0)) _exit(126);
    char* envp[] = {const_cast<char*>("LC_ALL=C"), const_cast<char*>("TZ=UTC"),
                    const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    char* argv[] = {const_cast<char*>(o.mailpal.c_str()), const_cast<char*>("/Q"),
                    const_cast<char*>(config.c_str()), nullptr};
    ::execve(argv[0], argv, envp);
    _exit(127);
  }
  return r;
}

// Waits for a run up to timeout seconds; returns its exit code, 128 + signal, or -1 when it was
// still running (it is then left running).
int wait_run(const Run& r, double timeout) {
  auto start = Clock::now();
  for (;;) {
    int st = 0;
    pid_t w = ::waitpid(r.pid, &st, WNOHANG);
    if (w == r.pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (seconds_since(start) > timeout) return -1;
    pause_for(0.002);
  }
}

int kill_run(const Run& r) {
  ::kill(-r.pid, SIGKILL);
  int st = 0;
  ::waitpid(r.pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

int run_once(const Options& o, const std::string& root, std::string* err = nullptr,
             uid_t as_user = 0) {
  Run r = start_run(o, root, as_user);
  int code = wait_run(r, 120);
  if (code < 0) code = kill_run(r);
  if (err) *err = slurp(r.err_path);
  ::unlink(r.err_path.c_str());
  return code;
}

std::string first_line(const std::string& text) {
  size_t start = text.find_first_not_of("\r\n");
  if (start == std::string::npos) return "";
  size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct World {
  benchgen::Folder folder;
  std::map<std::string, int> expected;
};

bool make_world(const Options& o, const std::string& name, World& w, int count = 0) {
  benchgen::FolderSpec spec;
  spec.root = o.data + "/" + name;
  spec.count = count ? count : o.count;
  spec.new_percent = o.new_percent;
  spec.seed = o.seed;
  spec.mark_sec = static_cast<int64_t>(std::time(nullptr)) - 7200;
  std::string error;
  if (!benchgen::generate_folder(spec, w.folder, error)) {
    std::fprintf(stderr, "stress: %s\n", error.c_str());
    return false;
  }
  w.expected = expected_messages(w.folder.netmail, w.folder.mark_sec);
  return true;
}

bool reset(World& w) {
  std::string error;
  if (!benchgen::reset_folder(w.folder, error)) {
    std::fprintf(stderr, "stress: %s\n", error.c_str());
    return false;
  }
  for (const auto& own : list_dir(w.folder.netmail))
    if (kOwnFiles.count(upper(own))) ::unlink((w.folder.netmail + "/" + own).c_str());
  return true;
}

void print_count(const char* what, const Count& c, const std::string& more = "") {
  std::printf(
      "  %-34s expected %4d  copies %5d  duplicates %5d  losses %4d  truncated %3d  "
      "leftovers %3d%s%s\n",
      what, c.expected, c.copies, c.duplicates, c.losses, c.truncated, c.leftovers,
      more.empty() ? "" : "  ", more.c_str());
}

// kill -9 or SIGTERM at a random moment of a run, then one run to the end, trial after trial.
void interrupted_runs(const Options& o, int sig) {
  World w;
  if (!make_world(o, sig == SIGKILL ? "kill" : "term", w)) return;
  // How long a whole run takes here, to pick the moments from.
  reset(w);
  auto t0 = Clock::now();
  Run probe = start_run(o, w.folder.root);
  double work = -1;
  bool busy_seen = false;
  while (::waitpid(probe.pid, nullptr, WNOHANG) == 0) {
    const bool busy_now = holds(w.folder.semaphores, "MAILPAL.BSY");
    if (work < 0 && busy_seen && !busy_now) work = seconds_since(t0);
    busy_seen = busy_seen || busy_now;
    pause_for(0.0002);
  }
  const double whole = seconds_since(t0);
  ::unlink(probe.err_path.c_str());
  if (work < 0) work = whole;
  // Two of three stops fall in the run's work, the third in what follows it (the pause before
  // the rescan request).
  auto moment = [&](std::mt19937& random, int trial) {
    return trial % 3 == 2 ? std::uniform_real_distribution<double>(work, whole)(random)
                          : std::uniform_real_distribution<double>(0, work)(random);
  };
  std::mt19937 random(static_cast<unsigned>(o.seed));
  Count total;
  int rescans_lost = 0, leftovers_at_stop = 0, ended_late = 0;
  for (int trial = 0; trial < o.trials; ++trial) {
    reset(w);
    Run r = start_run(o, w.folder.root);
    pause_for(moment(random, trial));
    ::kill(r.pid, sig);
    if (sig == SIGKILL || wait_run(r, 5) < 0) {
      if (sig != SIGKILL) ++ended_late;
      kill_run(r);
    }
    ::unlink(r.err_path.c_str());
    for (const auto& name : list_dir(w.folder.netmail))
      if (name[0] == '.' && !kOwnFiles.count(upper(name))) ++leftovers_at_stop;
    run_once(o, w.folder.root);
    Count c = count_copies(w.folder.root, w.expected, kOwnFiles);
    if (c.copies > 0 && !holds(w.folder.semaphores, "FDRESCAN.NOW")) ++rescans_lost;
    total.expected += c.expected;
    total.copies += c.copies;
    total.duplicates += c.duplicates;
    total.losses += c.losses;
    total.truncated += c.truncated;
    total.leftovers += c.leftovers;
  }
  char what[64], more[160];
  std::snprintf(what, sizeof what, "%s, %d trials", sig == SIGKILL ? "kill -9" : "SIGTERM",
                o.trials);
  std::snprintf(
      more, sizeof more,
      "(temporary copies left at the stop %d, rescan requests lost %d%s; work "
      "%.2f s of a whole run of %.2f s)",
      leftovers_at_stop, rescans_lost,
      sig == SIGKILL ? "" : (", not ended within 5 s " + std::to_string(ended_late)).c_str(), work,
      whole);
  print_count(what, total, more);

  // A chain of stops in a row on one folder, then a run to the end.
  reset(w);
  for (int i = 0; i < o.chain; ++i) {
    Run r = start_run(o, w.folder.root);
    pause_for(moment(random, 0));
    ::kill(r.pid, sig);
    if (sig == SIGKILL || wait_run(r, 5) < 0) kill_run(r);
    ::unlink(r.err_path.c_str());
  }
  run_once(o, w.folder.root);
  std::snprintf(what, sizeof what, "%s, %d in a row", sig == SIGKILL ? "kill -9" : "SIGTERM",
                o.chain);
  print_count(what, count_copies(w.folder.root, w.expected, kOwnFiles));
}

void two_at_once(const Options& o) {
  World w;
  if (!make_world(o, "two", w)) return;
  Count total;
  std::map<int, int> codes;
  for (int trial = 0; trial < o.together; ++trial) {
    reset(w);
    Run a = start_run(o, w.folder.root), b = start_run(o, w.folder.root);
    int ca = wait_run(a, 180), cb = wait_run(b, 180);
    if (ca < 0) ca = kill_run(a);
    if (cb < 0) cb = kill_run(b);
    ++codes[ca];
    ++codes[cb];
    ::unlink(a.err_path.c_str());
    ::unlink(b.err_path.c_str());
    Count c = count_copies(w.folder.root, w.expected, kOwnFiles);
    total.expected += c.expected;
    total.copies += c.copies;
    total.duplicates += c.duplicates;
    total.losses += c.losses;
    total.truncated += c.truncated;
    total.leftovers += c.leftovers;
  }
  std::string more = "(exit codes:";
  for (auto& [code, n] : codes) more += " " + std::to_string(code) + "x" + std::to_string(n);
  char what[64];
  std::snprintf(what, sizeof what, "two runs at once, %d trials", o.together);
  print_count(what, total, more + ")");
}

// A number among the old messages, not for a watched name: the hostile file takes its place, so
// the new messages stay as they are.
int old_number(const World& w, int from) {
  for (int n = from; n > 0; --n) {
    const std::string path = w.folder.netmail + "/" + std::to_string(n) + ".MSG";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && st.st_mtim.tv_sec < w.folder.mark_sec) return n;
  }
  return from;
}

// A new message for a watched name, the first from number from on.
int new_number(const World& w, int from) {
  for (int n = from; n <= w.folder.new_count * 100; ++n) {
    const std::string path = w.folder.netmail + "/" + std::to_string(n) + ".MSG";
    std::string bytes = slurp(path);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && st.st_mtim.tv_sec >= w.folder.mark_sec &&
        watched(field(bytes, 36, 36)) && !excluded(field(bytes, 0, 36)))
      return n;
  }
  return from;
}

std::string msg_path(const World& w, int n) {
  return w.folder.netmail + "/" + std::to_string(n) + ".MSG";
}

// Two runs with the hostile file in place, then (when undo is given) undone and a third run.
void hostile_case(const Options& o, const char* what, const std::function<void(World&)>& plant,
                  const std::function<void(World&)>& undo = nullptr, uid_t as_user = 0,
                  const std::function<std::string(World&)>& check = nullptr) {
  World w;
  if (!make_world(o, "hostile", w)) return;
  plant(w);
  auto expected = expected_messages(w.folder.netmail, w.folder.mark_sec);
  if (as_user) {
    std::string cmd =
        "chown -R " + std::to_string(as_user) + ":" + std::to_string(as_user) + " " + w.folder.root;
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "stress: %s failed\n", cmd.c_str());
  }
  std::string err1, err2;
  int c1 = run_once(o, w.folder.root, &err1, as_user);
  Count after1 = count_copies(w.folder.root, expected, kOwnFiles);
  int c2 = run_once(o, w.folder.root, &err2, as_user);
  Count after2 = count_copies(w.folder.root, expected, kOwnFiles);
  std::string more = "exit " + std::to_string(c1) + "/" + std::to_string(c2) + ", run 1 copies " +
                     std::to_string(after1.copies);
  if (undo) {
    undo(w);
    expected = w.expected;
    int c3 = run_once(o, w.folder.root, nullptr, as_user);
    after2 = count_copies(w.folder.root, expected, kOwnFiles);
    more += ", after undoing it exit " + std::to_string(c3);
  }
  if (check) more += ", " + check(w);
  if (!err1.empty()) more += "; \"" + first_line(err1) + "\"";
  print_count(what, after2, more);
}

void hostile_files(const Options& o) {
  auto rename_to = [](int n, const char* name) {
    return [n, name](World& w) {
      int m = old_number(w, n);
      ::rename(msg_path(w, m).c_str(), (w.folder.netmail + "/" + name).c_str());
    };
  };
  hostile_case(o, "00099.MSG without 99.MSG", rename_to(99, "00099.MSG"));
  hostile_case(o, "5x.MSG without 5.MSG", rename_to(5, "5x.MSG"));
  hostile_case(o, "+7.MSG without 7.MSG", rename_to(7, "+7.MSG"));

  // Unreadable for the run: as nobody, a new message of mode 000; then its mode is mended.
  int victim = 0;
  hostile_case(
      o, "mode 000 (run as nobody)",
      [&](World& w) {
        victim = new_number(w, 2500);
        ::chmod(msg_path(w, victim).c_str(), 0);
      },
      [&](World& w) { ::chmod(msg_path(w, victim).c_str(), 0644); }, 65534);

  // A message that vanishes between the search and the open: a churner stores and removes one
  // again and again while the runs go on.
  {
    World w;
    if (make_world(o, "vanish", w)) {
      const int n = old_number(w, 4000);
      const std::string path = msg_path(w, n), keep = w.folder.netmail + "/keep";
      ::rename(path.c_str(), keep.c_str());
      const std::string bytes = slurp(keep);
      ::unlink(keep.c_str());
      pid_t churner = ::fork();
      if (churner == 0) {
        for (;;) {
          spit(path, bytes);
          ::unlink(path.c_str());
        }
      }
      int failed = 0;
      const int runs = 10;
      std::string reason;
      for (int i = 0; i < runs; ++i) {
        std::string err;
        if (run_once(o, w.folder.root, &err) != 0) {
          ++failed;
          if (reason.empty()) reason = first_line(err);
        }
      }
      ::kill(churner, SIGKILL);
      ::waitpid(churner, nullptr, 0);
      ::unlink(path.c_str());
      Count c = count_copies(w.folder.root, w.expected, kOwnFiles);
      print_count("vanishing message, 10 runs", c,
                  "runs ended with exit 1: " + std::to_string(failed) + "/" + std::to_string(runs) +
                      (reason.empty() ? "" : "; \"" + reason + "\""));
    }
  }

  // A link to a root-only file outside the folder, shaped like a message for a watched name.
  hostile_case(
      o, "symlink to a root-only message",
      [&](World& w) {
        const std::string secret = w.folder.root + "/secret";
        benchgen::FolderSpec spec;
        spec.seed = 99;
        benchgen::Message m = benchgen::make_message(spec, 1, true, false);
        std::string bytes = m.bytes;
        bytes.insert(bytes.size() - 1, "TOP SECRET LINE\r");
        spit(secret, bytes, 0600);
        int n = old_number(w, 4500);
        ::unlink(msg_path(w, n).c_str());
        if (::symlink(secret.c_str(), msg_path(w, n).c_str()) != 0) {
        }  // the case then has one message fewer
      },
      nullptr, 0,
      [](World& w) {
        for (const auto& name : list_dir(w.folder.netmail)) {
          const std::string path = w.folder.netmail + "/" + name;
          struct stat st;
          if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
          std::string bytes = slurp(path);
          if (bytes.find("\x01PID: MAILPAL") != std::string::npos &&
              bytes.find("TOP SECRET LINE") != std::string::npos) {
            char mode[16];
            std::snprintf(mode, sizeof mode, "%03o", st.st_mode & 0777);
            return "secret forwarded as " + name + " mode " + mode;
          }
        }
        return std::string("secret not forwarded");
      });

  // A FIFO swapped in for a message between the search and the open: hangs are counted, and
  // whether SIGTERM ends a hung run.
  {
    World w;
    if (make_world(o, "fifo", w)) {
      const int n = old_number(w, 3000);
      const std::string path = msg_path(w, n), fifo = w.folder.netmail + "/fifo",
                        file = w.folder.netmail + "/file";
      const std::string bytes = slurp(path);
      pid_t swapper = ::fork();
      if (swapper == 0) {
        // One FIFO, held open for writing, so a read of it waits for data that never comes;
        // links to it take the message's place again and again.
        ::mkfifo(fifo.c_str(), 0644);
        const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        const std::string link = fifo + "2";
        for (;;) {
          if (::link(fifo.c_str(), link.c_str()) != 0) {
          }  // a link left from the last turn serves as well
          set_time(link, w.folder.mark_sec + 60);
          ::rename(link.c_str(), path.c_str());
          pause_for(0.0005);
          spit(file, bytes);
          ::rename(file.c_str(), path.c_str());
          pause_for(0.0005);
        }
        (void)writer;
      }
      int hangs = 0, term_ended = 0, ok = 0;
      const int runs = 10;
      for (int i = 0; i < runs; ++i) {
        Run r = start_run(o, w.folder.root);
        int code = wait_run(r, 15);
        if (code < 0) {
          ++hangs;
          ::kill(r.pid, SIGTERM);
          if (wait_run(r, 3) >= 0) {
            ++term_ended;
          } else {
            kill_run(r);
          }
        } else if (code == 0) {
          ++ok;
        }
        ::unlink(r.err_path.c_str());
      }
      ::kill(swapper, SIGKILL);
      ::waitpid(swapper, nullptr, 0);
      Count c = count_copies(w.folder.root, w.expected, kOwnFiles);
      print_count("FIFO swapped in, 10 runs", c,
                  "hangs " + std::to_string(hangs) + " (ended by SIGTERM " +
                      std::to_string(term_ended) + "), exit 0 " + std::to_string(ok));
    }
  }

  // Links planted as the semaphores and the timestamp, each to a file of its own outside.
  hostile_case(
      o, "semaphore and timestamp links",
      [](World& w) {
        const std::vector<std::string> links = {
            w.folder.semaphores + "/FDNOSCAN.NOW", w.folder.semaphores + "/MAILPAL.BSY",
            w.folder.semaphores + "/FDRESCAN.NOW", w.folder.netmail + "/MAILPAL.TIM"};
        for (size_t i = 0; i < links.size(); ++i) {
          const std::string target = w.folder.root + "/victim" + std::to_string(i);
          spit(target, "precious data\n");
          set_time(target, w.folder.mark_sec);  // as the timestamp it stands for
          ::unlink(links[i].c_str());
          if (::symlink(target.c_str(), links[i].c_str()) != 0) {
          }  // the case then plants one link fewer
        }
      },
      nullptr, 0,
      [](World& w) {
        int hurt = 0;
        for (int i = 0; i < 4; ++i)
          if (slurp(w.folder.root + "/victim" + std::to_string(i)) != "precious data\n") ++hurt;
        return "files outside emptied: " + std::to_string(hurt) + "/4";
      });
}

// A tosser writing messages in place (header and half the text, a pause, the rest), several
// at once, while runs follow each other every 0.2 s.
void busy_tosser(const Options& o) {
  World w;
  if (!make_world(o, "tosser", w, 200)) return;
  // Only the tosser's messages count here: the folder's own new ones are taken by a first run.
  run_once(o, w.folder.root);
  const std::string netmail = w.folder.netmail;
  const int writers = 6;
  std::vector<pid_t> children;
  for (int k = 0; k < writers; ++k) {
    pid_t pid = ::fork();
    if (pid == 0) {
      std::mt19937 random(static_cast<unsigned>(o.seed) + static_cast<unsigned>(k));
      for (int i = k; i < o.tossed; i += writers) {
        benchgen::FolderSpec spec;
        spec.seed = 1000 + static_cast<uint64_t>(i);
        const std::string bytes = benchgen::make_message(spec, i + 1, true, false).bytes;
        int highest = 0;
        for (const auto& name : list_dir(netmail))
          if (is_msg_name(name)) highest = std::max(highest, std::atoi(name.c_str()));
        int fd = -1;
        for (int number = highest + 1; fd < 0; ++number) {
          fd = ::open((netmail + "/" + std::to_string(number) + ".msg").c_str(),
                      O_WRONLY | O_CREAT | O_EXCL, 0644);
          if (fd < 0 && errno != EEXIST) _exit(3);
        }
        const size_t half = bytes.size() / 2;
        if (::write(fd, bytes.data(), half) < 0) _exit(4);
        pause_for(o.toss_pause);
        if (::write(fd, bytes.data() + half, bytes.size() - half) < 0) _exit(4);
        ::close(fd);
        pause_for(std::uniform_real_distribution<double>(0, 0.3)(random));
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  int runs = 0, failed = 0;
  auto alive = [&] {
    for (pid_t p : children)
      if (::waitpid(p, nullptr, WNOHANG) == 0) return true;
    return false;
  };
  while (alive()) {
    if (run_once(o, w.folder.root) != 0) ++failed;
    ++runs;
    pause_for(0.2);
  }
  for (pid_t p : children) ::waitpid(p, nullptr, 0);
  run_once(o, w.folder.root);
  // Every message the tosser stored, whole, is expected once.
  std::map<std::string, int> expected;
  for (int i = 0; i < o.tossed; ++i) {
    benchgen::FolderSpec spec;
    spec.seed = 1000 + static_cast<uint64_t>(i);
    const std::string bytes = benchgen::make_message(spec, i + 1, true, false).bytes;
    ++expected[body_key(field(bytes, 0, 36), field(bytes, 72, 72), original_body(bytes))];
  }
  for (const auto& [key, n] : w.expected) expected[key] += n;
  Count c = count_copies(w.folder.root, expected, kOwnFiles);
  c.expected = o.tossed;
  c.copies -= static_cast<int>(w.expected.size());
  char what[64];
  std::snprintf(what, sizeof what, "tosser writing in place, %d msgs", o.tossed);
  print_count(
      what, c,
      "(runs " + std::to_string(runs) + ", ended with exit 1: " + std::to_string(failed) + ")");
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--mailpal") {
      o.mailpal = value();
    } else if (a == "--data") {
      o.data = value();
    } else if (a == "--count") {
      o.count = std::atoi(value());
    } else if (a == "--trials") {
      o.trials = std::atoi(value());
    } else if (a == "--chain") {
      o.chain = std::atoi(value());
    } else if (a == "--together") {
      o.together = std::atoi(value());
    } else if (a == "--tossed") {
      o.tossed = std::atoi(value());
    } else if (a == "--seed") {
      o.seed = std::strtoull(value(), nullptr, 10);
    } else if (a == "--only") {
      for (std::string s = value(); !s.empty();) {
        size_t comma = s.find(',');
        o.only.insert(s.substr(0, comma));
        s = comma == std::string::npos ? "" : s.substr(comma + 1);
      }
    } else {
      std::fprintf(stderr,
                   "usage: bench_stress [--mailpal PATH] [--data DIR] [--count N] [--trials N]\n"
                   "       [--chain N] [--together N] [--tossed N] [--seed N]\n"
                   "       [--only kill,term,two,hostile,tosser]\n");
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return 2;
  if (::access(o.mailpal.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_stress: no program %s\n", o.mailpal.c_str());
    return 2;
  }
  if (o.data.size() + 20 > 39) {
    std::fprintf(stderr, "bench_stress: --data %s is too long for the configuration's paths\n",
                 o.data.c_str());
    return 2;
  }
  ::mkdir(o.data.c_str(), 0755);
  ::chmod(o.data.c_str(), 0755);
  std::srand(static_cast<unsigned>(o.seed));
  auto want = [&](const char* s) { return o.only.empty() || o.only.count(s); };
  std::printf("mailpal under stress: %d messages, %d %% new (%s)\n", o.count, o.new_percent,
              o.mailpal.c_str());
  std::fflush(stdout);
  if (want("kill")) interrupted_runs(o, SIGKILL);
  std::fflush(stdout);
  if (want("term")) interrupted_runs(o, SIGTERM);
  std::fflush(stdout);
  if (want("two")) two_at_once(o);
  std::fflush(stdout);
  if (want("hostile")) hostile_files(o);
  std::fflush(stdout);
  if (want("tosser")) busy_tosser(o);
  benchgen::remove_tree(o.data);
  return 0;
}
