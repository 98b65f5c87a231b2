/*
 * Turns a seed into a folder of FidoNet netmail on disk and restores that folder between runs.
 * generate_folder encodes the configuration, clears the root, chooses which numbers are new or
 * big, then writes each message with a file time on its side of the mark. make_message gives every
 * message its own generator and passes it through address, header, kludge lines and body, so a
 * draw added or dropped changes what follows in that message. The Folder filled in here is what
 * reset_folder works from: its names list decides which files survive. Failures come back as
 * false, in most functions with a reason in error.
 */
#include "bench/netmail_gen.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <set>

#include "common/ascii.h"
#include "common/test_record.h"
#include "forwarder/message.h"
#include "platform/dos/dos_path.h"

namespace benchgen {

// Keep these in upper case: watched_name only lowers letters, so its capitals come from here.
const std::vector<std::string> kWatchedNames = {"JOHN SYSOP", "J. SYSOP", "POSTMASTER"};
// header_bytes looks for the literal prefix "Areafix" and does not consult this list. A name added
// here that a generated sender can start with would leave some new messages excluded.
const std::vector<std::string> kExcludedNames = {"AREAFIX", "NETMAIL ROBOT"};
const char* const kDeputyName = "Jane Deputy";
const char* const kDeputyAddress = "2:5020/1234.1@fidonet";

namespace {

// The word tables feed the seeded draws: changing the length or order of one changes the messages
// a given seed yields.
const char* const kFirst[] = {"Alex",  "Boris", "Carla", "Dmitri", "Erik",    "Frank",
                              "Greta", "Hans",  "Irina", "Jens",   "Kai",     "Lena",
                              "Mikko", "Nina",  "Olaf",  "Pavel",  "Quentin", "Rosa",
                              "Sven",  "Tanja", "Ulf",   "Vera",   "Walter",  "Yuri"};
const char* const kLast[] = {"Andersen", "Berg",      "Conrad",  "Dahl",   "Eriksson",
                             "Fischer",  "Gorbunov",  "Hansen",  "Ivanov", "Jensen",
                             "Kowalski", "Lindqvist", "Meyer",   "Novak",  "Olsen",
                             "Petrov",   "Richter",   "Schmidt", "Tamm",   "Virtanen"};
const char* const kWords[] = {
    "the",     "node",  "list",   "mail",   "poll",     "session", "modem",    "line",
    "zone",    "net",   "hub",    "packet", "echo",     "area",    "tosser",   "mailer",
    "binkp",   "crash", "hold",   "route",  "sysop",    "point",   "config",   "update",
    "weekly",  "diff",  "please", "check",  "your",     "setup",   "thanks",   "again",
    "tonight", "call",  "back",   "about",  "problem",  "with",    "outbound", "queue",
    "and",     "that",  "is",     "not",    "working",  "since",   "Monday",   "file",
    "request", "freq",  "magic",  "name",   "password", "secure",  "inbound",  "unknown"};
const char* const kSubjects[] = {"Re: nodelist update", "poll schedule", "Re: your packets",
                                 "routing question",    "new point",     "Re: Re: setup",
                                 "password change",     "weekly diff",   "hello",
                                 "Re: outbound stuck",  "binkp session", "echo link request"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kSoftware[] = {"GoldED+/LNX 1.1.5-b20240306", "msged/lnx 6.3", "hpt/lnx 1.9.0",
                                 "Golded+/W32-MSVC 1.1.5"};

// The array is taken by reference so that K is deduced from it and the index always stays inside
// the table.
template <size_t K>
const char* pick(Rng& r, const char* const (&list)[K]) {
  return list[r.range(0, static_cast<int64_t>(K) - 1)];
}

std::string person(Rng& r) { return std::string(pick(r, kFirst)) + " " + pick(r, kLast); }

// A watched name as a sender would type it: the stored upper-case form in mixed case.
std::string watched_name(Rng& r) {
  std::string name = kWatchedNames[static_cast<size_t>(
      r.range(0, static_cast<int64_t>(kWatchedNames.size()) - 1))];
  // In about 70 of 100 cases letters are lowered except at the start and after a space or full
  // stop: "J. SYSOP" becomes "J. Sysop". Otherwise the stored form is returned as it is.
  if (r.chance(70)) {
    bool start = true;
    for (char& c : name) {
      if (!start) c = mailpal::ascii_lower(c);
      start = (c == ' ' || c == '.');
    }
  }
  return name;
}

std::string fmt(const char* f, auto... args) {
  char buf[256];
  // snprintf returns the length the whole text would have had, or a negative number on an error.
  // The clamp keeps the string inside buf: a result of 300 gives the 255 characters that were
  // stored, and -1 gives an empty string.
  int n = std::snprintf(buf, sizeof buf, f, args...);
  return std::string(buf, static_cast<size_t>(std::max(0, std::min(n, 255))));
}

// One line of prose of 20 to 78 characters, sometimes quoted.
std::string prose_line(Rng& r) {
  std::string line;
  if (r.chance(15))
    line = fmt(" %c%c> ", 'A' + static_cast<int>(r.range(0, 25)),
               'A' + static_cast<int>(r.range(0, 25)));
  size_t want = static_cast<size_t>(r.range(20, 78));
  // Whole words are added until the wanted length is reached, so the line can run past it. The
  // quote prefix already ends in a space and gets no second one.
  while (line.size() < want) {
    if (!line.empty() && line.back() != ' ') line += ' ';
    line += pick(r, kWords);
  }
  // With want at 78 and 77 characters so far, a space and "outbound" make 86; the cut brings that
  // back to 78, if need be in the middle of a word.
  if (line.size() > 78) line.resize(78);
  return line;
}

}  // namespace

const char* name_case_text(NameCase c) {
  switch (c) {
    case NameCase::kLower:
      return "lower";
    case NameCase::kMixed:
      return "mixed";
    // Leaves the switch for the common return, which also answers for a value outside the enum.
    // Without a default label, compilers can warn when a new enumerator is not handled.
    case NameCase::kUpper:
      break;
  }
  return "upper";
}

std::string message_file_name(int n, NameCase c) {
  const char* ext = c == NameCase::kLower ? ".msg" : c == NameCase::kMixed ? ".Msg" : ".MSG";
  return std::to_string(n) + ext;
}

// Checks the lengths of the three paths and the number of names in each list before encoding; out
// is written only on success.
bool encode_config(const ConfigSpec& spec, std::array<uint8_t, kConfigSize>& out,
                   std::string& error) {
  struct Path {
    const char* what;
    const std::string& text;
  };
  for (const Path& p :
       {Path{"netmail path", spec.netmail_path}, Path{"log path", spec.logging_file},
        Path{"semaphore path", spec.semaphore_path}}) {
    // 39 characters and the closing NUL fill a 40-byte field.
    if (p.text.size() > 39) {
      error = std::string(p.what) + " \"" + p.text + "\" is longer than 39 characters";
      return false;
    }
  }
  if (spec.include_names.size() > 10 || spec.exclude_names.size() > 10) {
    error = "more than 10 names in a list";
    return false;
  }
  // Designated initializers have to follow the order in which TestRecord declares its members.
  const mailpal::TestRecord r{.netmail_path = spec.netmail_path,
                              .logging_file = spec.logging_file,
                              .semaphore_path = spec.semaphore_path,
                              .deputy_name = spec.deputy_name,
                              .deputy_address = spec.deputy_address,
                              .include_names = spec.include_names,
                              .exclude_names = spec.exclude_names,
                              .active_days = spec.active_days,
                              .active_timeslot = spec.active_timeslot,
                              .netmail_flags = spec.netmail_flags};
  out = mailpal::encode_config(r.record());
  return true;
}

namespace {

// Where a message comes from and goes to: the sender somewhere in zone 2 (now and then another
// zone), the recipient our own node, sometimes a point of it.
struct Route {
  // These four and dest_point have no default; draw_route sets them all before the route is used.
  int16_t orig_zone, orig_net, orig_node, orig_point;
  int16_t dest_zone = 2, dest_net = 5020, dest_node = 1234;
  int16_t dest_point;
};

Route draw_route(Rng& r) {
  Route a;
  // The second draw can give zone 2 as well, so about 89 of 100 senders are in zone 2: 85 directly
  // and a quarter of the other 15.
  a.orig_zone = static_cast<int16_t>(r.chance(85) ? 2 : r.range(1, 4));
  a.orig_net = static_cast<int16_t>(r.range(450, 6100));
  a.orig_node = static_cast<int16_t>(r.range(1, 999));
  // Point 0 stands for the node itself, and append_kludges then leaves out the point parts.
  a.orig_point = static_cast<int16_t>(r.chance(30) ? r.range(1, 99) : 0);
  a.dest_point = static_cast<int16_t>(r.chance(10) ? r.range(1, 9) : 0);
  return a;
}

// The 190-byte header; to is the recipient's name, which the body greets.
std::string header_bytes(Rng& r, const Route& a, bool is_new, std::string& to) {
  mailpal::MessageHeader h;
  // Senders never start with an excluded name, so every new message is copied.
  std::string from = r.chance(3) ? std::string("Areafix Daemon Reply") : person(r);
  if (is_new && from.rfind("Areafix", 0) == 0) from = person(r);
  // About 30 of 100 old messages go to a watched name too, so the recipient alone does not mark a
  // message as new; its file time has to. For a new message the chance is not drawn at all.
  to = (is_new || r.chance(30)) ? watched_name(r) : person(r);
  // An attachment shows in two places that must agree: the subject becomes a file path, and
  // Attribute gets bit 0x0010.
  bool attach = r.chance(2);
  std::string subject =
      attach ? fmt("/var/spool/ftn/outbound/%08x.pkt", static_cast<unsigned>(r.next()))
             : pick(r, kSubjects);
  // Days stop at 28 so that every month has them. The text is always 19 characters, which with its
  // NUL exactly fills the 20-byte DateTime field. It is drawn independently of the file time that
  // generate_folder sets.
  int day = static_cast<int>(r.range(1, 28));
  std::string date = fmt("%02d %s %02d  %02d:%02d:%02d", day, pick(r, kMonths),
                         static_cast<int>(r.range(0, 99)), static_cast<int>(r.range(0, 23)),
                         static_cast<int>(r.range(0, 59)), static_cast<int>(r.range(0, 59)));
  mailpal::set_field_text(h.fromUserName, from);
  mailpal::set_field_text(h.toUserName, to);
  mailpal::set_field_text(h.subject, subject);
  mailpal::set_field_text(h.DateTime, date);
  h.timesRead = static_cast<uint16_t>(r.chance(20) ? 1 : 0);
  h.destNode = a.dest_node;
  h.origNode = a.orig_node;
  h.origNet = a.orig_net;
  h.destNet = a.dest_net;
  // Mailers differ in what they leave in the zone and point words; the reader ignores them.
  h.destZone = static_cast<int16_t>(r.chance(50) ? a.dest_zone : 0);
  h.origZone = static_cast<int16_t>(r.chance(50) ? a.orig_zone : 0);
  h.destPoint = static_cast<int16_t>(r.chance(50) ? a.dest_point : 0);
  h.origPoint = static_cast<int16_t>(r.chance(50) ? a.orig_point : 0);
  // Private is always set, the other bits by chance. A message with an attachment and the Kill
  // bit, for example, has 0x0001 | 0x0010 | 0x0080 = 0x0091.
  h.Attribute = static_cast<uint16_t>(0x0001 | (r.chance(50) ? 0x0004 : 0) | (attach ? 0x0010 : 0) |
                                      (r.chance(20) ? 0x0080 : 0));
  auto hb = mailpal::encode_header(h);
  return std::string(reinterpret_cast<const char*>(hb.data()), hb.size());
}

// The kludge lines at the top of the text, as the mailers and tossers on the way leave them.
void append_kludges(Rng& r, const Route& a, const char* eol, std::string& t) {
  bool domain = r.chance(60);
  unsigned serial = static_cast<unsigned>(r.next());
  // MSGID comes first because the tests expect the text to open with it. The byte 0x01 at the
  // start of a line marks it as a kludge.
  t += fmt("\x01MSGID: %d:%d/%d", a.orig_zone, a.orig_net, a.orig_node);
  if (a.orig_point) t += fmt(".%d", a.orig_point);
  if (domain) t += "@fidonet";
  t += fmt(" %08x", serial);
  t += eol;
  if (r.chance(40)) {
    t += fmt("\x01REPLY: %d:%d/%d %08x", a.dest_zone, a.dest_net, a.dest_node,
             static_cast<unsigned>(r.next()));
    t += eol;
  }
  // The literal is split because a hex escape takes every hex digit that follows: "\x01CHRS" would
  // begin with the byte 0x1C and lose its C. FMPT below is split for the same reason.
  if (r.chance(50)) t += std::string("\x01") + "CHRS: CP437 2" + eol;
  if (r.chance(30)) t += std::string("\x01") + "TZUTC: 0100" + eol;
  // The destination comes before the origin here. INTL carries no points, so TOPT and FMPT add
  // them when they are not 0.
  t += fmt("\x01INTL %d:%d/%d %d:%d/%d", a.dest_zone, a.dest_net, a.dest_node, a.orig_zone,
           a.orig_net, a.orig_node);
  t += eol;
  if (a.dest_point) t += fmt("\x01TOPT %d", a.dest_point) + eol;
  if (a.orig_point)
    t += fmt("\x01"
             "FMPT %d",
             a.orig_point) +
         eol;
  if (r.chance(60)) t += std::string("\x01PID: ") + pick(r, kSoftware) + eol;
  if (r.chance(20)) t += eol;  // an empty line before the text, as some editors leave
}

// The body: greeting, prose of about body bytes, tear line, origin, SEEN-BY and PATH lines and
// the Via lines that every system on the way adds, and the text's NUL.
void append_body(Rng& r, const Route& a, const std::string& to, size_t body, const char* eol,
                 std::string& t) {
  // The size is counted from here, so the header and kludge lines already in t do not use up the
  // body's share.
  size_t start = t.size();
  // A name without a space, such as POSTMASTER, is greeted whole: find returns npos and substr
  // then takes everything.
  std::string to_first = to.substr(0, to.find(' '));
  t += "Hello " + to_first + "!" + eol + eol;
  // The size is tested before each line, so the prose ends at or just above body, over by less
  // than one line and a blank one. A big message therefore never falls short of big_size.
  while (t.size() - start < body) {
    t += prose_line(r);
    t += eol;
    if (r.chance(8)) t += eol;
  }
  t += std::string("--- ") + pick(r, kSoftware) + eol;
  t += fmt(" * Origin: %s BBS (%d:%d/%d)", pick(r, kLast), a.orig_zone, a.orig_net, a.orig_node) +
       eol;
  t += fmt("SEEN-BY: %d/%d %d/100 5020/1234", a.orig_net, a.orig_node, a.orig_net) + eol;
  t += fmt("\x01PATH: %d/%d %d/100 5020/1234", a.orig_net, a.orig_node, a.orig_net) + eol;
  for (int via = static_cast<int>(r.range(1, 3)); via > 0; --via)
    t += fmt("\x01Via %d:%d/100 @20261222.%06d hpt/lnx 1.9.0", a.orig_zone, a.orig_net,
             static_cast<int>(r.range(0, 235959))) +
         eol;
  // Added as a character: appending the literal "\0" would add nothing, since a C string ends at
  // its first NUL.
  t += '\0';
}

}  // namespace

// The parts are drawn from one generator in a fixed order, so a seed and a number always give
// the same bytes.
Message make_message(const FolderSpec& spec, int n, bool is_new, bool big) {
  // Seeding from the seed and the number lets any message be built alone, without making those
  // before it. The unsigned arithmetic wraps, which is harmless here.
  Rng r(spec.seed * 0x100000001B3ull + static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull);
  r.next();
  Message m;
  m.number = n;
  m.is_new = is_new;
  m.name = message_file_name(n, spec.name_case);
  const Route route = draw_route(r);
  std::string to;
  // Has to run before append_body, because it fills in to, the name the body greets.
  m.bytes = header_bytes(r, route, is_new, to);
  // Some mailers end lines with CR LF; the reader drops the LF.
  const char* eol = r.chance(5) ? "\r\n" : "\r";
  append_kludges(r, route, eol, m.bytes);
  // A big message takes its size from the spec and draws nothing here, so the generator stands
  // elsewhere when its body starts.
  size_t body = big ? spec.big_size : static_cast<size_t>(r.range(512, 8192));
  append_body(r, route, to, body, eol, m.bytes);
  return m;
}

namespace {

// Adds the text of the current errno to what. The result is always false, so a caller can return
// it directly.
bool fail(std::string& error, const std::string& what) {
  error = what + ": " + std::strerror(errno);
  return false;
}

// Creates or empties the file, writes the bytes and sets both file times. With empty bytes it
// truncates, which is how reset_folder clears the log.
bool write_file(const std::string& path, const std::string& bytes, int64_t sec, long nsec,
                std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return fail(error, "can't create " + path);
  size_t done = 0;
  while (done < bytes.size()) {
    // write may store fewer bytes than asked, so the loop goes on from done; a call interrupted by
    // a signal is repeated.
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return fail(error, "can't write " + path);
    }
    done += static_cast<size_t>(w);
  }
  // The times are set after the last write, since writing would move the modification time to now.
  // The pair is access time, then modification time.
  struct timespec times[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  if (::futimens(fd, times) != 0) {
    ::close(fd);
    return fail(error, "can't set the time of " + path);
  }
  if (::close(fd) != 0) return fail(error, "can't close " + path);
  return true;
}

bool make_dir(const std::string& path, std::string& error) {
  // A path that already exists counts as success. Only the last component is created, so the
  // parent of the folder's root must be there.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return fail(error, "mkdir " + path);
  return true;
}

bool set_time(const std::string& path, int64_t sec, std::string& error) {
  struct timespec times[2] = {{static_cast<time_t>(sec), 0}, {static_cast<time_t>(sec), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return fail(error, "utimensat " + path);
  return true;
}

}  // namespace

bool remove_tree(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link is itself unlinked and its target left alone.
  // A path that does not exist counts as removed.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return false;
    // The names are collected and the directory closed before anything is deleted, so removal does
    // not disturb the listing and a deep tree does not hold a descriptor open per level.
    std::vector<std::string> entries;
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        entries.emplace_back(e->d_name);
    }
    ::closedir(d);
    // The first failure ends the work and leaves the rest of the tree in place.
    for (const auto& e : entries)
      if (!remove_tree(path + "/" + e)) return false;
    return ::rmdir(path.c_str()) == 0;
  }
  return ::unlink(path.c_str()) == 0;
}

namespace {

// The configuration of a bench folder: its paths, the watched and excluded names, the deputy.
ConfigSpec folder_config(const Folder& folder) {
  // The active days and time slot keep their ConfigSpec defaults, every day from 00:00 to 23:59,
  // so the hour at which a bench runs does not matter.
  ConfigSpec cfg;
  cfg.netmail_path = folder.netmail;
  cfg.logging_file = folder.log;
  cfg.semaphore_path = folder.semaphores;
  cfg.deputy_name = kDeputyName;
  cfg.deputy_address = kDeputyAddress;
  cfg.include_names = kWatchedNames;
  cfg.exclude_names = kExcludedNames;
  cfg.netmail_flags = 0x0001 | 0x0100 | 0x0080;  // Private, Local, Kill
  return cfg;
}

// Which numbers are new, and of those which are big, by a seeded shuffle: indexed by number
// (1..count), 0 old, 1 new, 2 new and big.
std::vector<uint8_t> message_kinds(const FolderSpec& spec) {
  std::vector<int> order(static_cast<size_t>(spec.count));
  std::iota(order.begin(), order.end(), 1);
  // A generator of its own keeps this choice apart from the draws that make the messages.
  Rng pickr(spec.seed ^ 0xA5A5A5A5DEADBEEFull);
  // A Fisher-Yates shuffle. It needs at least one message, as size() - 1 would wrap round for an
  // empty list; generate_folder refuses a count below 1 first.
  for (size_t i = order.size() - 1; i > 0; --i)
    std::swap(order[i], order[static_cast<size_t>(pickr.range(0, static_cast<int64_t>(i)))]);
  // Rounds to the nearest whole message: 10 percent of 50 gives (500 + 50) / 100 = 5, of 4 gives
  // 90 / 100 = 0. The product is taken in 64 bits so that a large count does not overflow.
  // new_percent has to lie in 0 to 100, where new_count cannot exceed the length of order.
  size_t new_count =
      static_cast<size_t>((static_cast<int64_t>(spec.count) * spec.new_percent + 50) / 100);
  // One big message per big_every, at least one, but no more than there are new ones: 12000
  // messages at 5000 give 2, and a folder without new messages has none. The inner max guards
  // against division by zero.
  size_t big_count = std::min(
      new_count, static_cast<size_t>(std::max(1, spec.count / std::max(1, spec.big_every))));
  // One slot more than there are messages, so that numbers index it directly; slot 0 is unused.
  std::vector<uint8_t> kind(static_cast<size_t>(spec.count) + 1, 0);
  for (size_t i = 0; i < new_count; ++i)
    kind[static_cast<size_t>(order[i])] = i < big_count ? 2 : 1;
  return kind;
}

}  // namespace

bool generate_folder(const FolderSpec& spec, Folder& folder, std::string& error) {
  if (spec.count < 1) {
    error = "a folder needs at least one message";
    return false;
  }
  folder = Folder{};
  folder.root = spec.root;
  folder.netmail = spec.root + "/netmail";
  folder.semaphores = spec.root + "/sem";
  folder.log = spec.root + "/mailpal.log";
  folder.config = spec.root + "/MAILPAL.CFG";
  folder.timestamp = folder.netmail + "/MAILPAL.TIM";
  folder.mark_sec = spec.mark_sec;

  std::array<uint8_t, kConfigSize> record;
  // Done before anything on disk is touched, so a path that is too long leaves an existing folder
  // intact. The log path is the longest: "/mailpal.log" takes 12 of the 39 characters, leaving 27
  // for root.
  if (!encode_config(folder_config(folder), record, error)) return false;

  // Deletes whatever stands at root, not just an earlier bench folder.
  if (!remove_tree(spec.root)) return fail(error, "can't remove " + spec.root);
  if (!make_dir(spec.root, error) || !make_dir(folder.netmail, error) ||
      !make_dir(folder.semaphores, error))
    return false;
  if (!write_file(folder.config, std::string(record.begin(), record.end()), spec.mark_sec, 0,
                  error))
    return false;

  const std::vector<uint8_t> kind = message_kinds(spec);
  // File times have their own generator, so drawing them does not affect the message bytes.
  Rng timer(spec.seed ^ 0x5151515151515151ull);
  for (int n = 1; n <= spec.count; ++n) {
    uint8_t k = kind[static_cast<size_t>(n)];
    Message m = make_message(spec, n, k != 0, k == 2);
    // Old messages arrived up to 30 days before the last run; new ones in the half hour after.
    int64_t sec =
        k ? spec.mark_sec + timer.range(0, 1800) : spec.mark_sec - timer.range(1, 2592000);
    // An old message lies at least one whole second before the mark, so even 999999999 nanoseconds
    // leave it older.
    long nsec = static_cast<long>(timer.range(0, 999999999));
    // A new message drawn in the very second of the mark gets exactly the mark's time, which
    // covers the edge where equal still counts as new.
    if (k && sec == spec.mark_sec) nsec = 0;
    if (!write_file(folder.netmail + "/" + m.name, m.bytes, sec, nsec, error)) return false;
    folder.names.push_back(m.name);
    folder.bytes += m.bytes.size();
    if (k) {
      folder.new_names.push_back(m.name);
      ++folder.new_count;
      folder.new_bytes += m.bytes.size();
      if (k == 2) ++folder.big_count;
    }
  }
  // The file is empty: its modification time alone carries the mark.
  if (!write_file(folder.timestamp, "", spec.mark_sec, 0, error)) return false;
  return write_file(folder.log, "", spec.mark_sec, 0, error);
}

namespace {

// Case is ignored, so ".mailpal.jnl" is recognised as well.
bool is_journal_name(const std::string& name) { return mailpal::ascii_iequal(name, ".MAILPAL.JNL"); }

}  // namespace

// Removes what was added and does not rewrite messages, so it relies on a run leaving the
// generated ones unchanged.
bool reset_folder(const Folder& folder, std::string& error) {
  std::set<std::string> keep(folder.names.begin(), folder.names.end());
  // The timestamp file is not among the generated names and would otherwise be removed as an
  // extra.
  keep.insert("MAILPAL.TIM");
  for (const std::string& dir : {folder.netmail, folder.semaphores}) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return fail(error, "can't list " + dir);
    std::vector<std::string> extra;
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      // Nothing in the semaphore folder is kept. In the netmail folder names are compared exactly,
      // so "12.msg" is an extra where "12.MSG" was generated.
      if (dir == folder.semaphores || !keep.count(name)) extra.push_back(name);
    }
    ::closedir(d);
    for (const auto& name : extra) {
      const std::string path = dir + "/" + name;
      // The run's journal stays, empty, as every complete run leaves it: a folder in use has
      // one, and only a first run ever creates it.
      if (dir == folder.netmail && is_journal_name(name)) {
        if (::truncate(path.c_str(), 0) != 0) return fail(error, "can't empty " + path);
        continue;
      }
      if (!remove_tree(path)) return fail(error, "can't remove " + path);
    }
  }
  if (!write_file(folder.log, "", folder.mark_sec, 0, error)) return false;
  // A run renews this time. Without putting it back, the new messages would count as old in the
  // next run.
  if (!write_file(folder.timestamp, "", folder.mark_sec, 0, error)) return false;
  return set_time(folder.timestamp, folder.mark_sec, error);
}

}  // namespace benchgen
