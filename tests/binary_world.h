// A scratch folder in which the real mailpal binary runs, for the signal and concurrency tests:
// drive F: mapped to the folder, a netmail and a semaphore folder, a configuration that watches
// SYSOP with a window that is always open, and the means to start the binary (in a session of
// its own, output into files), wait for it with a bound, and look at its files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/config_record.h"
#include "common/test_record.h"
#include "forwarder/message.h"

namespace mailpal::testing {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void set_mtime(const fs::path& p, int64_t sec, long nsec = 0) {
  timespec times[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  utimensat(AT_FDCWD, p.c_str(), times, 0);
}

inline std::optional<timespec> mtime_of(const fs::path& p) {
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

// Polls until done() holds or the bound has passed; true when it held.
inline bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // between two looks
  }
}

// A stored message's bytes: the header with the names, then the text and its NUL.
inline std::string stored_message(const std::string& from, const std::string& to,
                                  const std::string& text, const std::string& subject = "Test") {
  MessageHeader h;
  set_field_text(h.fromUserName, from);
  set_field_text(h.toUserName, to);
  set_field_text(h.subject, subject);
  h.origNet = 100;
  h.origNode = 10;
  h.destNet = 234;
  h.destNode = 56;
  auto head = encode_header(h);
  return std::string(reinterpret_cast<const char*>(head.data()), head.size()) + text + '\0';
}

struct Outcome {
  int code = -1;  // exit code, or 128 + signal
  std::string out;
  std::string err;
};

// What a run in dir is given: drive F: mapped to dir, the C locale, UTC, a bare PATH.
inline std::map<std::string, std::string> run_environment(const fs::path& dir) {
  return {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}, {"TZ", "UTC"},
          {"MAILPAL_DRIVE_F", dir.string()}};
}

// A configuration that forwards SYSOP's mail to Jane Doe with a window that is always open,
// on the FIDO folders of drive.
inline ConfigRecord always_open_config(char drive = 'F') {
  const std::string fido = std::string(1, drive) + ":\\FIDO\\";
  return TestRecord{.netmail_path = fido + "NETMAIL",
                    .logging_file = fido + "MAILPAL.LOG",
                    .semaphore_path = fido + "SEMA",
                    .include_names = {"SYSOP"},
                    .exclude_names = {},
                    .active_timeslot = "00:00-24:00",
                    .netmail_flags = 0}
      .record();
}

inline void write_config_file(const fs::path& p, const ConfigRecord& config) {
  auto bytes = encode_config(config);
  spit(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Starts binary in dir with args and env, in a session of its own (no terminal for the
// banner), its output into dir/.stdout and dir/.stderr.
inline pid_t start_in_own_session(const fs::path& dir, const std::string& binary,
                                  const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env) {
  std::vector<std::string> envs;
  for (auto& [k, v] : env) envs.push_back(k + "=" + v);
  const std::string out_path = (dir / ".stdout").string(), err_path = (dir / ".stderr").string();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(127);
    int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& s : envs) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

class BinaryWorld {
 public:
  BinaryWorld() {
    char tmpl[] = "/tmp/mailpal-bin-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    fs::create_directories(netmail());
    fs::create_directories(sema());
    env = run_environment(dir);
    config = always_open_config();
    set_field_text(config.include_names[1], "JOHN SMITH");
    write_config();
  }
  ~BinaryWorld() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  BinaryWorld(const BinaryWorld&) = delete;
  BinaryWorld& operator=(const BinaryWorld&) = delete;

  fs::path netmail() const { return dir / "fido" / "netmail"; }
  fs::path sema() const { return dir / "fido" / "sema"; }
  fs::path tim() const { return netmail() / "mailpal.tim"; }
  fs::path log() const { return dir / "fido" / "mailpal.log"; }

  void write_config() { write_config_file(dir / "MAILPAL.CFG", config); }

  // Starts the binary in dir with args, in a session of its own (no terminal for the banner).
  pid_t start(const std::string& binary, const std::vector<std::string>& args) {
    return start_in_own_session(dir, binary, args, env);
  }
  // Waits for the run to end, at most bound; a run still going then is killed and reported
  // with code -1.
  Outcome finish(pid_t pid, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    Outcome o;
    int status = 0;
    bool ended = poll_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      o.code = -1;
    } else {
      o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    o.out = slurp(dir / ".stdout");
    o.err = slurp(dir / ".stderr");
    return o;
  }
  Outcome run(const std::string& binary, const std::vector<std::string>& args) {
    return finish(start(binary, args));
  }

  // Names in the netmail folder that are hidden: unfinished copies.
  // The hidden files of the netmail folder but the folder's journal and record of forwarded
  // messages and the MSGID serials, which stay: what a run may leave of an unfinished copy.
  std::vector<std::string> hidden_files() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(netmail())) {
      std::string name = e.path().filename().string();
      if (name[0] == '.' && !is_kept_state(name)) out.push_back(name);
    }
    return out;
  }
  static bool is_kept_state(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == ".MAILPAL.JNL" || upper == ".MAILPAL.FWD" ||
           upper == ".MAILPAL.SER";
  }

  fs::path dir;
  std::map<std::string, std::string> env;
  ConfigRecord config;
};

}  // namespace mailpal::testing
