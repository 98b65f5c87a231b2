// A message reaches the deputy once, whatever later happens to its file: the real forwarder on
// the real disk, run after a sysop's reader, a tosser, a restore or a shell did something to a
// message it forwarded. What the message says decides, not its file's name, times or bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/binary_world.h"

namespace mailpal::testing {
namespace {

constexpr char kText[] = "\x01MSGID: 2:240/10 1a2b3c4d\rHello there\rSecond line\r";

std::string original() { return stored_message("John Smith", "Sysop", kText, "Greetings"); }

// The copies of ours in the folder.
int copies_in(const BinaryWorld& w) {
  int n = 0;
  for (auto& e : fs::directory_iterator(w.netmail())) {
    if (e.path().extension() != ".msg") continue;
    if (slurp(e.path()).find("\x01PID: MAILPAL") != std::string::npos) ++n;
  }
  return n;
}

// Writes bytes at offset of the file in place, as a reader or mailer does to the header.
void patch(const fs::path& p, size_t offset, const std::string& bytes) {
  int fd = ::open(p.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The message written anew under a temporary name and renamed over the old one.
void rewrite(const fs::path& p, const std::function<void(std::string&)>& change) {
  std::string bytes = slurp(p);
  change(bytes);
  const fs::path tmp = p.parent_path() / "4.tmp";
  spit(tmp, bytes);
  fs::rename(tmp, p);
}

TEST(OncePerMessage, WhateverHappensToItsFileAMessageIsForwardedOnce) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder, const fs::path& scratch)> change;
    int copies;  // after the run that follows
  };
  const std::string msg = "4.msg";
  const Case cases[] = {
      // Read, sent or killed in place by a reader or mailer; its counters and links changed.
      {"attribute word rewritten in place",
       [&](const fs::path& f, const fs::path&) { patch(f / msg, 186, std::string("\x05\x00", 2)); },
       1},
      {"times read",
       [&](const fs::path& f, const fs::path&) { patch(f / msg, 164, std::string("\x01\x00", 2)); },
       1},
      {"reply links",
       [&](const fs::path& f, const fs::path&) {
         patch(f / msg, 184, std::string("\x07\x00", 2));
         patch(f / msg, 188, std::string("\x09\x00", 2));
       },
       1},
      {"rewritten as a new file and renamed over, same texts",
       [&](const fs::path& f, const fs::path&) {
         rewrite(f / msg, [](std::string& b) { b[186] = 0x05; });
       },
       1},
      {"renumbered by rename",
       [&](const fs::path& f, const fs::path&) { fs::rename(f / msg, f / "40.msg"); }, 1},
      {"copied to a new number with a new time",
       [&](const fs::path& f, const fs::path&) { fs::copy_file(f / msg, f / "41.msg"); }, 1},
      {"hard-linked under a second number",
       [&](const fs::path& f, const fs::path&) { fs::create_hard_link(f / msg, f / "42.msg"); }, 1},
      {"touched",
       [&](const fs::path& f, const fs::path&) {
         ASSERT_EQ(::utimensat(AT_FDCWD, (f / msg).c_str(), nullptr, 0), 0);
       },
       1},
      {"chmod",
       [&](const fs::path& f, const fs::path&) { ASSERT_EQ(::chmod((f / msg).c_str(), 0600), 0); },
       1},
      {"chown -R of the folder",
       [&](const fs::path& f, const fs::path&) {
         for (auto& e : fs::directory_iterator(f)) {
           ASSERT_EQ(::lchown(e.path().c_str(), ::geteuid(), ::getegid()), 0);
         }
       },
       1},
      {"restored from a backup (cp -p)",
       [&](const fs::path& f, const fs::path& scratch) {
         fs::copy_file(f / msg, scratch / msg);
         auto old = mtime_of(f / msg);
         fs::remove(f / msg);
         fs::copy_file(scratch / msg, f / msg);
         set_mtime(f / msg, old->tv_sec, old->tv_nsec);
       },
       1},
      // Another message: forwarded.
      {"another sender",
       [&](const fs::path& f, const fs::path&) {
         rewrite(f / msg, [](std::string& b) { b[0] = 'B'; });
       },
       2},
      {"another recipient's spelling",
       [&](const fs::path& f, const fs::path&) {
         rewrite(f / msg, [](std::string& b) { b[36] = 's'; });
       },
       2},
      {"another subject",
       [&](const fs::path& f, const fs::path&) {
         rewrite(f / msg, [](std::string& b) { b[72] = 'g'; });
       },
       2},
      {"another date written",
       [&](const fs::path& f, const fs::path&) {
         rewrite(f / msg, [](std::string& b) { b[144] = '2'; });
       },
       2},
      {"another origin node",
       [&](const fs::path& f, const fs::path&) {
         rewrite(f / msg, [](std::string& b) { b[168] = 11; });
       },
       2},
      {"another MSGID line",
       [&](const fs::path& f, const fs::path&) {
         rewrite(f / msg, [](std::string& b) { b[190 + 25] = 'e'; });
       },
       2},
      {"another text",
       [&](const fs::path& f, const fs::path&) {
         rewrite(f / msg, [](std::string& b) { b[b.size() - 3] = 'X'; });
       },
       2},
      // A message moved into the folder keeps its older time: new by its change time.
      {"another message moved in with an older time",
       [&](const fs::path& f, const fs::path& scratch) {
         spit(scratch / "9.msg", stored_message("Ann", "Sysop", "Moved in\r", "Staged"));
         set_mtime(scratch / "9.msg", std::time(nullptr) - 7200, 0);
         fs::rename(scratch / "9.msg", f / "9.msg");
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryWorld w;
    const fs::path scratch = w.dir / "scratch";
    fs::create_directories(scratch);
    const std::time_t now = std::time(nullptr);
    spit(w.tim(), "");
    set_mtime(w.tim(), now - 3600, 0);
    spit(w.netmail() / msg, original());
    set_mtime(w.netmail() / msg, now - 1800, 0);
    Outcome first = w.run(MAILPAL_BIN, {"/Q"});
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(copies_in(w), 1);
    c.change(w.netmail(), scratch);
    Outcome second = w.run(MAILPAL_BIN, {"/Q"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(copies_in(w), c.copies);
    // And never once more, whatever is touched next.
    for (auto& e : fs::directory_iterator(w.netmail())) {
      ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), nullptr, 0), 0);
    }
    Outcome third = w.run(MAILPAL_BIN, {"/Q"});
    EXPECT_EQ(third.code, 0) << third.err;
    EXPECT_EQ(copies_in(w), c.copies);
  }
}

}  // namespace
}  // namespace mailpal::testing
