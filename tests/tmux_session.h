// Runs a program in a real terminal for end-to-end tests: a detached tmux session of a fixed
// size on a private tmux server, keys sent with send-keys, the screen read with capture-pane.
// Waits poll the pane for a bounded time; nothing sleeps a fixed time. The bounds are those of
// a machine busy with other work (a wait ends as soon as the pane shows what it waits for, so a
// wide bound costs a passing test nothing). The server and the session go away with the object.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mailpal::testing {

// The text quoted for /bin/sh.
inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Runs a shell command; returns its exit status and standard output.
inline std::pair<int, std::string> run_command(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, out};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

inline bool tmux_available() { return run_command("command -v tmux >/dev/null 2>&1").first == 0; }

class TmuxSession {
 public:
  static constexpr std::chrono::milliseconds kWaitBound = std::chrono::seconds(30);

  struct Options {
    int columns = 80;
    int rows = 25;
    std::string directory;                      // working directory; empty for the current one
    std::map<std::string, std::string> env = {  // put before the program on its command line
        {"LANG", "C.UTF-8"},
        {"LC_ALL", "C.UTF-8"}};  // TERM: tmux's own unless given
  };

  TmuxSession()
      : socket_("mailpal-test-" + std::to_string(getpid()) + "-" + std::to_string(++count())) {}
  ~TmuxSession() { kill(); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts argv in a new detached session. A shell stays as the program's parent to write
  // down its exit status (tmux's own record of it is not reliable for a program a signal
  // ended); the pane stays after the program ends so that its last screen can be read.
  // Returns false when tmux could not start it.
  bool start(const std::vector<std::string>& argv, const Options& options) {
    status_file_ = "/tmp/" + socket_ + ".status";
    std::remove(status_file_.c_str());
    // Caught, not ignored, so the program still gets the default actions; the shell itself
    // survives a Ctrl-C meant for the program.
    std::string program = "exec env ";
    for (const auto& [name, value] : options.env) program += name + "=" + shell_quote(value) + " ";
    program += "sh -c " +
               shell_quote("trap : INT QUIT TERM HUP; \"$@\"; echo $? > " + status_file_) + " sh";
    for (const auto& a : argv) program += " " + shell_quote(a);
    // remain-on-exit is set before the program starts, so that even a program that ends at
    // once leaves its pane behind.
    std::string cmd = tmux() + " start-server \\; set-option -g remain-on-exit on \\; " +
                      "set-option -g status off \\; new-session -d -s t -x " +
                      std::to_string(options.columns) + " -y " + std::to_string(options.rows);
    if (!options.directory.empty()) cmd += " -c " + shell_quote(options.directory);
    cmd += " " + shell_quote(program) + " >/dev/null 2>&1";
    started_ = run_command(cmd).first == 0;
    return started_;
  }
  bool start(const std::vector<std::string>& argv) { return start(argv, Options{}); }

  // Keys in tmux's names ("Enter", "Escape", "Up", "BTab", "F1", "BSpace", "DC", "C-c").
  void send_keys(std::initializer_list<std::string> keys) {
    std::string cmd = tmux() + " send-keys -t t";
    for (const auto& k : keys) cmd += " " + shell_quote(k);
    run_command(cmd);
  }
  // Bytes sent as they stand, as a terminal sends them for a key ("\x1b[1~").
  void send_bytes(const std::string& bytes) {
    std::string cmd = tmux() + " send-keys -t t -H";
    char hex[4];
    for (unsigned char b : bytes) {
      std::snprintf(hex, sizeof hex, " %02x", b);
      cmd += hex;
    }
    run_command(cmd);
  }
  // Gives the pane a new size, as a sysop dragging the terminal's edge would.
  void resize(int columns, int rows) {
    run_command(tmux() + " resize-window -t t -x " + std::to_string(columns) + " -y " +
                std::to_string(rows));
  }
  // Text typed as it stands (UTF-8).
  void type(const std::string& text) {
    run_command(tmux() + " send-keys -t t -l -- " + shell_quote(text));
  }

  // The pane's text, one line per row, trailing blanks cut by tmux.
  std::string capture() { return run_command(tmux() + " capture-pane -p -t t").second; }
  // The pane's text with the lines scrolled off its top before it (what a program printed
  // after leaving full-screen mode, or on standard error, may have scrolled there).
  std::string capture_with_history() {
    return run_command(tmux() + " capture-pane -p -S - -t t").second;
  }
  // The pane's text with the colour escape sequences kept.
  std::string capture_with_colours() {
    return run_command(tmux() + " capture-pane -p -e -t t").second;
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::string text = capture(), line;
    for (char c : text) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }

  // Polls the pane until text appears; false when it did not within the timeout.
  bool wait_for(const std::string& text,
                std::chrono::milliseconds timeout = kWaitBound) {
    return poll(timeout, [&] { return capture().find(text) != std::string::npos; });
  }
  // Polls until done(lines()) holds.
  template <class F>
  bool wait_until(F done, std::chrono::milliseconds timeout = kWaitBound) {
    return poll(timeout, [&] { return done(lines()); });
  }
  // Polls until text is gone from the pane.
  bool wait_for_absent(const std::string& text,
                       std::chrono::milliseconds timeout = kWaitBound) {
    return poll(timeout, [&] { return capture().find(text) == std::string::npos; });
  }
  // Polls until the terminal bell has rung in the pane (at any time since the session began).
  bool wait_for_bell(std::chrono::milliseconds timeout = kWaitBound) {
    return poll(timeout, [&] { return pane_format("#{window_bell_flag}") == "1\n"; });
  }
  // Polls until the program has ended; its exit status (128 + the signal's number when a
  // signal ended it, as a shell reports it), or nothing on timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = kWaitBound) {
    std::optional<int> status;
    poll(timeout, [&] {
      FILE* f = std::fopen(status_file_.c_str(), "r");
      if (!f) return false;
      int code = 0;
      if (std::fscanf(f, "%d", &code) == 1) status = code;
      std::fclose(f);
      return status.has_value();
    });
    return status;
  }

  // The process id of the program (the child of the pane's shell), or 0 while it has none.
  int pid() {
    const std::string shell = std::to_string(std::atoi(pane_format("#{pane_pid}").c_str()));
    FILE* f = std::fopen(("/proc/" + shell + "/task/" + shell + "/children").c_str(), "r");
    if (!f) return 0;
    int child = 0;
    if (std::fscanf(f, "%d", &child) != 1) child = 0;
    std::fclose(f);
    return child;
  }

  // A tmux format of the pane ("#{pane_width}"), expanded.
  std::string pane_format(const std::string& format) {
    return run_command(tmux() + " display-message -p -t t " + shell_quote(format)).second;
  }

  // Ends the session and its private server.
  void kill() {
    if (!started_) return;
    // The pane's shell goes first, so it cannot write its status file after it is removed.
    const int shell = std::atoi(pane_format("#{pane_pid}").c_str());
    if (shell > 0) ::kill(shell, SIGKILL);
    run_command(tmux() + " kill-server >/dev/null 2>&1");
    std::remove(status_file_.c_str());
    // tmux leaves its socket behind.
    const char* dir = std::getenv("TMUX_TMPDIR");
    std::remove((std::string(dir && *dir ? dir : "/tmp") + "/tmux-" + std::to_string(getuid()) +
                 "/" + socket_)
                    .c_str());
    started_ = false;
  }

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
  // A private server without the user's configuration, reading and writing UTF-8.
  std::string tmux() const { return "LC_ALL=C.UTF-8 tmux -u -f /dev/null -L " + socket_; }
  template <class F>
  static bool poll(std::chrono::milliseconds timeout, F done) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // between two looks
    }
  }

  std::string socket_;
  std::string status_file_;
  bool started_ = false;
};

}  // namespace mailpal::testing
