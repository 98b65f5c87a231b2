// The forwarder beside a busy tosser. A second process keeps storing new numbered messages in
// the netmail folder the way tossers do (the next number above the highest it sees, created
// exclusively, written, closed, at random moments; now and then a big one) while the real
// mailpal binary runs again and again on a folder of a few thousand older messages, with a
// window that is always open so that MAILPAL.TIM advances from run to run. Afterwards: no
// stored message was overwritten or truncated (each carries its own checksum line), every copy
// is whole, and every message for a watched name has exactly one copy: none missed, none twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "tests/binary_world.h"

namespace mailpal::testing {
namespace {

constexpr int kRuns = 30;
constexpr int kOldMessages = 2000;

uint32_t fnv1a(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return h;
}

// The text of the tosser's message seq: its tag, lines of filler, and the checksum of all that.
std::string tosser_text(const std::string& tag, size_t filler) {
  std::string text = "\x01MSGID: 2:201/330 " + tag + "\r" + tag + "\r";
  for (size_t i = 0; text.size() < filler; ++i) text += "Filler line " + std::to_string(i) + "\r";
  char sum[32];
  std::snprintf(sum, sizeof sum, "CHECKSUM %08x\r", fnv1a(text));
  return text + sum;
}

// Checks the checksum line of a text (the stored message's or a copy's body from the tag on);
// returns the tag ("SEQ 12") or an empty string when the text is not whole.
std::string whole_tag(const std::string& file) {
  size_t tag = file.find("\rSEQ ");
  if (tag == std::string::npos) tag = file.find("\rOLD ");
  size_t sum = file.find("CHECKSUM ");
  if (tag == std::string::npos || sum == std::string::npos) return "";
  size_t tag_end = file.find('\r', tag + 1);
  const std::string name = file.substr(tag + 1, tag_end - tag - 1);
  // The checksum covers the stored text from its MSGID line: rebuild that for a copy, whose
  // kludges are its own.
  const std::string text = "\x01MSGID: 2:201/330 " + name + "\r" + file.substr(tag + 1, sum - tag - 1);
  char want[32];
  std::snprintf(want, sizeof want, "CHECKSUM %08x\r", fnv1a(text));
  if (file.compare(sum, std::strlen(want), want) != 0) return "";
  if (!file.ends_with(std::string(want) + '\0')) return "";
  return name;
}

bool watched(const std::string& to) {
  const std::string upper = ascii_upper(to);
  return upper == "SYSOP" || upper == "JOHN SMITH";
}

// The tosser: until stop_file appears (or the deadline passes), stores message after message.
// Each is logged to log_path as "number tag recipient" once it is closed.
[[noreturn]] void tosser(const fs::path& netmail, const fs::path& stop_file,
                         const fs::path& log_path, unsigned seed) {
  std::mt19937 random(seed);
  const char* const recipients[] = {"Sysop", "SYSOP", "John Smith", "Someone Else", "sysop"};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  FILE* log = std::fopen(log_path.c_str(), "w");
  if (!log) _exit(2);
  for (int seq = 0; !fs::exists(stop_file) && std::chrono::steady_clock::now() < deadline; ++seq) {
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));  // between arrivals
    int highest = 0;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(netmail, ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && ascii_upper(name.substr(name.size() - 4)) == ".MSG") {
        highest = std::max(highest, std::atoi(name.c_str()));
      }
    }
    const std::string to = recipients[random() % 5];
    const std::string tag = "SEQ " + std::to_string(seq);
    const size_t filler = random() % 40 == 0 ? (256u << 10) + random() % (768u << 10) : random() % 3000;
    const std::string bytes = stored_message("Tosser", to, tosser_text(tag, filler));
    int fd = -1;
    int number = highest;
    while (fd < 0) {
      ++number;
      fd = ::open((netmail / (std::to_string(number) + ".msg")).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0 && errno != EEXIST) _exit(3);
    }
    // Written in pieces, as a tosser writes the header and then the text; a big message on a
    // busy disk takes a while between its pieces.
    for (size_t done = 0; done < bytes.size();) {
      size_t piece = done == 0 ? 190 : std::min<size_t>(bytes.size() - done, 65536);
      ssize_t n = ::write(fd, bytes.data() + done, piece);
      if (n <= 0) _exit(4);
      done += static_cast<size_t>(n);
      if (bytes.size() > 65536) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::close(fd);
    std::fprintf(log, "%d|%s|%s\n", number, tag.c_str(), to.c_str());
    std::fflush(log);
  }
  std::fclose(log);
  _exit(0);
}

// A POSIX TZ value that puts the local time near noon now, so the window 00:00-24:00 is open
// for the whole test (it never admits the minute 00:00).
std::string noon_zone() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  int east = 12 - utc.tm_hour;  // hours to add to UTC
  if (east > 12) east -= 24;
  // POSIX counts the offset westward: "MPT-5" is five hours east of UTC. The zone's name needs
  // three letters at least, or the C library takes the value for UTC.
  return "MPT" + std::to_string(-east);
}

TEST(Concurrency, TosserStoresWhileMailpalRunsAgainAndAgain) {
  BinaryWorld w;
  w.env["TZ"] = noon_zone();
  const int64_t start = std::time(nullptr);
  // The older messages: a few thousand, some for watched names, all before the last run.
  for (int i = 1; i <= kOldMessages; ++i) {
    const fs::path p = w.netmail() / (std::to_string(i) + ".msg");
    spit(p, stored_message("Old Sender", i % 7 == 0 ? "Sysop" : "Somebody",
                           tosser_text("OLD " + std::to_string(i), 200)));
    set_mtime(p, start - 1000);
  }
  spit(w.tim(), "");
  set_mtime(w.tim(), start - 100);

  const fs::path stop_file = w.dir / "stop-tosser";
  const fs::path tosser_log = w.dir / "tosser.log";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) tosser(w.netmail(), stop_file, tosser_log, static_cast<unsigned>(start));

  std::vector<Outcome> outcomes;
  for (int run = 0; run < kRuns; ++run) outcomes.push_back(w.run(MAILPAL_BIN, {"/Q"}));
  spit(stop_file, "");
  int status = 0;
  ASSERT_TRUE(poll_until([&] { return waitpid(child, &status, WNOHANG) == child; },
                         std::chrono::seconds(30)));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "tosser failed: " << status;
  // One more run takes what the tosser stored after the last run's mark.
  outcomes.push_back(w.run(MAILPAL_BIN, {"/Q"}));
  for (size_t i = 0; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].code, 0) << "run " << i << ": " << outcomes[i].err;
    EXPECT_EQ(outcomes[i].out, "") << "run " << i;
  }

  // What the tosser stored, by number.
  std::map<int, std::pair<std::string, std::string>> tossed;  // number -> tag, recipient
  {
    std::istringstream lines(slurp(tosser_log));
    for (std::string line; std::getline(lines, line);) {
      size_t a = line.find('|'), b = line.rfind('|');
      tossed[std::stoi(line.substr(0, a))] = {line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    }
  }
  ASSERT_GT(tossed.size(), 50u) << "the tosser stored too little to show anything";

  std::map<std::string, std::vector<int>> copies_of;  // tag -> numbers of its copies
  std::set<std::string> watched_tags;
  int files = 0;
  for (auto& e : fs::directory_iterator(w.netmail())) {
    const std::string name = e.path().filename().string();
    if (!BinaryWorld::is_kept_state(name)) {
      EXPECT_NE(name[0], '.') << "unfinished copy left: " << name;
    }
    if (!ascii_upper(name).ends_with(".MSG")) continue;
    ++files;
    const int number = std::atoi(name.c_str());
    const std::string bytes = slurp(e.path());
    const std::string tag = whole_tag(bytes);
    if (bytes.find("\x01PID: MAILPAL") != std::string::npos) {
      EXPECT_NE(tag, "") << "copy " << name << " is not whole";
      EXPECT_EQ(field_text(std::span<const char>(bytes.data() + 36, 36)), "Jane Doe") << name;
      copies_of[tag].push_back(number);
    } else if (number > kOldMessages) {
      ASSERT_TRUE(tossed.count(number)) << name << " was not stored by the tosser";
      EXPECT_EQ(tag, tossed[number].first) << name << " overwritten or truncated";
    } else {
      EXPECT_EQ(tag, "OLD " + std::to_string(number)) << name << " changed";
    }
  }
  for (const auto& [number, entry] : tossed) {
    if (watched(entry.second)) watched_tags.insert(entry.first);
  }
  int checked = 0;
  for (const auto& [number, entry] : tossed) {
    const auto found = copies_of.find(entry.first);
    const std::vector<int> copies = found == copies_of.end() ? std::vector<int>{} : found->second;
    if (watched(entry.second)) {
      EXPECT_EQ(copies.size(), 1u) << entry.first << " (" << number << ".msg, to " << entry.second
                                   << ") has " << copies.size() << " copies";
      ++checked;
    } else {
      EXPECT_TRUE(copies.empty()) << entry.first << " is not for a watched name";
    }
  }
  for (const auto& [tag, numbers] : copies_of) {
    EXPECT_TRUE(watched_tags.count(tag)) << "a copy of " << tag << ", which needs none";
  }
  EXPECT_FALSE(fs::exists(w.sema() / "fdnoscan.now"));
  EXPECT_FALSE(fs::exists(w.sema() / "mailpal.bsy"));
  std::printf("[ figures  ] %d runs, %zu tosser messages (%d for watched names), %d files checked\n",
              kRuns + 1, tossed.size(), checked, files);
}

}  // namespace
}  // namespace mailpal::testing
